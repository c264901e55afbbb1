#!/usr/bin/env bash
# Makes the fuzzer's seed corpus from the smaller Access files of the tests.
set -euo pipefail
testdata="$1"
corpus="$2"
mkdir -p "$corpus"
find "$testdata/access" -type f \( -name '*.mdb' -o -name '*.accdb' \) -size -400k |
    while read -r file; do
        cp "$file" "$corpus/$(basename "$(dirname "$file")")-$(basename "$file")"
    done
