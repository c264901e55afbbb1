#!/usr/bin/env bash
# Builds the Debian package from a build folder and checks it as a user would meet it:
# lintian, the package's dependencies against this machine, then the files unpacked into a
# throwaway root (the programs find their shipped files relative to their own folder, so an
# unpacked tree works like an installed one): the installed tool's --version and a split, the
# installed wizard's window under a virtual X server, the desktop entry, the metainfo, the
# manual pages against --help, and the completion of table names.
#
#   bash scripts/test-package.sh [BUILD_DIR]      (default build/dev, built already)
set -euo pipefail
cd "$(dirname "$0")/.."
build=$(cd "${1:-build/dev}" && pwd)
work=$(mktemp -d)
xvfb_pid=
wizard_pid=
cleanup() {
    [ -z "$wizard_pid" ] || kill "$wizard_pid" 2>/dev/null || true
    [ -z "$xvfb_pid" ] || kill "$xvfb_pid" 2>/dev/null || true
    rm -rf "$work"
}
trap cleanup EXIT
checks=0
pass() {
    checks=$((checks + 1))
    echo "ok: $*"
}
fail() {
    echo "FAILED: $*" >&2
    exit 1
}

echo "== package"
rm -f "$build"/tarrowind_*.deb
(cd "$build" && cpack -G DEB >"$work/cpack.log" 2>&1) || { cat "$work/cpack.log"; fail "cpack"; }
deb=$(ls "$build"/tarrowind_*.deb)
pass "built $(basename "$deb")"

lintian --fail-on error "$deb" >"$work/lintian.log" 2>&1 ||
    { cat "$work/lintian.log"; fail "lintian found errors"; }
pass "lintian: no errors ($(grep -c '^W:' "$work/lintian.log" || true) warnings)"

depends=$(dpkg-deb -f "$deb" Depends)
for library in libqt6widgets6 libsqlite3-0 libpq5 libssl3 qt6-qpa-plugins; do
    [[ $depends == *"$library"* ]] || fail "Depends lacks $library: $depends"
done
# What apt would do with the package here: install it, nothing it cannot find.
apt-get install --simulate --no-install-recommends "$deb" >"$work/apt.log" 2>&1 ||
    { cat "$work/apt.log"; fail "apt-get cannot install the package"; }
pass "dependencies found from the binaries and met: $depends"

root="$work/root"
dpkg-deb -x "$deb" "$root"
bin="$root/usr/bin"

echo "== installed tool"
version=$("$bin/tarrowind-split" --version)
[[ $version == "tarrowind-split "[0-9]* ]] || fail "tarrowind-split --version said: $version"
pass "$version"
db="$work/shop.db"
sqlite3 "$db" "CREATE TABLE Contacts (Id INTEGER PRIMARY KEY, FullName TEXT);
    INSERT INTO Contacts (FullName) VALUES ('Ann Lee'), ('Bo Ek Berg'), ('Cy');"
"$bin/tarrowind-split" --database "$db" --table Contacts --field FullName --separator space \
    --label Part >"$work/split.log" 2>&1 || { cat "$work/split.log"; fail "the split"; }
[ "$(sqlite3 "$db" "SELECT Part1, ifnull(Part2, '-'), ifnull(Part3, '-') FROM Contacts
    ORDER BY Id")" = $'Ann|Lee|-\nBo|Ek|Berg\nCy|-|-' ] || fail "the split wrote $(sqlite3 "$db" 'SELECT * FROM Contacts')"
pass "the installed tool split a table"
tables=$("$bin/tarrowind-split" --database "$root/usr/share/tarrowind/Samples/sample.mdb" --list-tables)
[[ $tables == *Contacts* ]] || fail "the installed sample database lists: $tables"
pass "the sample database is installed"

echo "== manual pages and completion"
for program in tarrowind tarrowind-split; do
    page="$root/usr/share/man/man1/$program.1.gz"
    MANWIDTH=100 man -l "$page" >"$work/$program.man" 2>/dev/null || fail "man -l $page"
    grep -q "EXIT STATUS" "$work/$program.man" || fail "$program's manual has no exit codes"
    QT_QPA_PLATFORM=offscreen "$bin/$program" --help | grep -oE -- '--[a-z][a-z-]*' | sort -u >"$work/help-options"
    grep -oE -- '--[a-z][a-z-]*' "$work/$program.man" | sort -u >"$work/man-options"
    diff "$work/help-options" "$work/man-options" || fail "$program: --help and the manual name different options"
done
pass "manual pages show, with the options of --help"
completion="$root/usr/share/bash-completion/completions/tarrowind-split"
offered=$(PATH="$bin:$PATH" bash -c '
    source /usr/share/bash-completion/bash_completion
    source "$1"
    COMP_WORDS=(tarrowind-split --database "$2" --table "")
    COMP_CWORD=4
    COMP_LINE="tarrowind-split --database $2 --table "
    COMP_POINT=${#COMP_LINE}
    _tarrowind_split tarrowind-split "" --table
    printf "%s\n" "${COMPREPLY[@]}"
    COMP_WORDS=(tarrowind-split --dat)
    COMP_CWORD=1
    COMP_LINE="tarrowind-split --dat"
    COMP_POINT=${#COMP_LINE}
    _tarrowind_split tarrowind-split --dat tarrowind-split
    printf "%s\n" "${COMPREPLY[@]}"' _ "$completion" "$db")
[ "$offered" = $'Contacts\n--database' ] || fail "completion offered: $offered"
pass "bash completion offers table names and options"

echo "== desktop entry and metainfo"
desktop-file-validate "$root/usr/share/applications/com.corvatek.Tarrowind.desktop" ||
    fail "desktop-file-validate"
pass "desktop entry valid"
appstreamcli validate --no-net --pedantic \
    "$root/usr/share/metainfo/com.corvatek.Tarrowind.metainfo.xml" >"$work/appstream.log" 2>&1 ||
    { cat "$work/appstream.log"; fail "appstreamcli validate"; }
pass "metainfo valid"
for side in 16 24 32 48 64 128 256; do
    [ -s "$root/usr/share/icons/hicolor/${side}x$side/apps/tarrowind.png" ] || fail "no ${side}px icon"
done
[ -s "$root/usr/share/icons/hicolor/scalable/apps/tarrowind.svg" ] || fail "no scalable icon"
pass "icons in the hicolor theme"

echo "== installed wizard"
# A display number of its own: Xvfb picks a free one and writes it to fd 3.
Xvfb -displayfd 3 -nolisten tcp -screen 0 1280x1024x24 3>"$work/display" >"$work/xvfb.log" 2>&1 &
xvfb_pid=$!
for _ in $(seq 100); do
    [ -s "$work/display" ] && break
    sleep 0.1
done
[ -s "$work/display" ] || { cat "$work/xvfb.log"; fail "Xvfb did not start"; }
display=:$(head -n 1 "$work/display")
# A home of its own: fresh settings, so the database page is what shows.
mkdir -p "$work/home"
HOME="$work/home" XDG_CONFIG_HOME="$work/home/.config" DISPLAY=$display QT_QPA_PLATFORM=xcb \
    "$bin/tarrowind" "$db" >"$work/wizard.log" 2>&1 &
wizard_pid=$!
# window_sizes: "WIDTHxHEIGHT" of every visible window named Tarrowind.
window_sizes() {
    local id
    for id in $(DISPLAY=$display xdotool search --onlyvisible --name '^Tarrowind$' 2>/dev/null); do
        DISPLAY=$display xwininfo -id "$id" | awk '/Width:/ { w = $2 } /Height:/ { h = $2 }
            END { print w "x" h }'
    done
}
# First the splash, whose picture is found only in the installed data folder, then the database
# page (8055 by 2085 twips, wider than the splash) once the splash has had its 4 seconds.
seen=
for _ in $(seq 300); do
    sizes=$(window_sizes)
    for size in $sizes; do
        [[ " $seen " == *" $size "* ]] || seen="$seen $size"
    done
    [[ $seen == *" 480x320"* ]] && [ "$(echo "$sizes" | awk -Fx '$1 > 500' | wc -l)" -gt 0 ] && break
    kill -0 "$wizard_pid" 2>/dev/null || { cat "$work/wizard.log"; fail "the wizard ended"; }
    sleep 0.1
done
[[ $seen == *" 480x320"* ]] || { cat "$work/wizard.log"; fail "no splash (windows seen:$seen)"; }
pass "the installed wizard shows its splash, found in the data folder"
page=$(window_sizes | awk -Fx '$1 > 500' | head -n 1)
[ -n "$page" ] || { cat "$work/wizard.log"; fail "no database page (windows seen:$seen)"; }
pass "the installed wizard shows its database page ($page)"
kill "$wizard_pid"
wizard_pid=

echo "package: $checks passed, 0 failed"
