#!/usr/bin/env bash
# Makes the fuzzer's seed corpus from the smaller Access files of the tests. Files with a
# password get it in front ("TWPW", its length in one byte, the password), as
# fuzz_access_read.cpp reads it.
set -euo pipefail
testdata="$1"
corpus="$2"
mkdir -p "$corpus"
find "$testdata/access" -type f \( -name '*.mdb' -o -name '*.accdb' \) -size -400k |
    while read -r file; do
        cp "$file" "$corpus/$(basename "$(dirname "$file")")-$(basename "$file")"
    done

with_password() {
    local file="$1" password="$2"
    local out
    out="$corpus/pw-$(basename "$file")"
    {
        printf 'TWPW'
        printf "\\$(printf '%03o' "${#password}")"
        printf '%s' "$password"
        cat "$testdata/access/$file"
    } >"$out"
}
with_password encrypted/db2007-enc.accdb Test123
with_password encrypted/db2007-oldenc.accdb Test123
with_password encrypted/db2013-enc.accdb 1234
with_password encrypted/db-nonstandard.accdb password
with_password encrypted/office-agile-4.2.accdb password
with_password encrypted/office-agile-4.4.accdb password
with_password password/V2000_with-password.mdb password
