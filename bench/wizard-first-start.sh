#!/usr/bin/env bash
# Times the way from a fresh clone to the wizard's window on screen, for the README's wizard
# command and for the old one (which built everything, tests included, in release):
#
#   bash bench/wizard-first-start.sh REPO NEW_REV OLD_REV
#
# Each run clones REPO at a revision into a temporary folder, runs its build and then starts
# the wizard under a virtual X server until its window shows. Both runs share the machine, so
# they run one after the other and the ratio is what to quote. Packages must be installed
# already (scripts/install-deps.sh); the clone's build folder starts empty.
set -euo pipefail
repo=$(cd "$1" && pwd)
new_rev=$2
old_rev=$3
work=$(mktemp -d)
xvfb_pid=
trap '[ -z "$xvfb_pid" ] || kill "$xvfb_pid" 2>/dev/null; rm -rf "$work"' EXIT

# Xvfb picks a free display number and writes it to fd 3.
Xvfb -displayfd 3 -nolisten tcp 3>"$work/display" >/dev/null 2>&1 &
xvfb_pid=$!
for _ in $(seq 100); do
    [ -s "$work/display" ] && break
    sleep 0.1
done
display=:$(head -n 1 "$work/display")

# time_to_window NAME REV BUILD_COMMAND...
time_to_window() {
    local name=$1 rev=$2
    shift 2
    git clone -q "$repo" "$work/$name"
    git -C "$work/$name" checkout -q "$rev"
    local start end
    start=$(date +%s.%N)
    (cd "$work/$name" && "$@") >"$work/$name.log" 2>&1 || { tail -n 30 "$work/$name.log"; exit 1; }
    HOME="$work/home-$name" DISPLAY=$display "$work/$name/build/release/app/tarrowind" &
    local pid=$!
    DISPLAY=$display timeout 60 xdotool search --sync --onlyvisible --name '^Tarrowind$' >/dev/null
    end=$(date +%s.%N)
    kill "$pid"
    echo "$name: $(awk -v a="$start" -v b="$end" 'BEGIN { printf "%.0f", b - a }') s to the window ($(grep -c '^\[' "$work/$name.log") build steps)"
}

time_to_window new "$new_rev" bash -c 'cmake --preset release >/dev/null &&
    cmake --build --preset release --target tarrowind'
time_to_window old "$old_rev" bash -c 'cmake --preset release >/dev/null &&
    cmake --build --preset release'
