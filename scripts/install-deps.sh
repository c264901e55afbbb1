#!/usr/bin/env bash
# Installs what building, running and testing Tarrowind need on Debian 12, and only what is missing.
set -euo pipefail

# With --wizard only what building and running the wizard needs (the README's first command);
# otherwise everything the tests, the package and its checks need too.
wizard_packages=(
    build-essential cmake ninja-build
    qt6-base-dev qt6-base-dev-tools qt6-qpa-plugins
    libsqlite3-dev libssl-dev libpq-dev
    fonts-liberation
)
packages=("${wizard_packages[@]}"
    git sqlite3
    mdbtools
    postgresql
    clang libclang-rt-14-dev lld
    qt6-l10n-tools qt6-tools-dev
    dpkg-dev fakeroot lintian desktop-file-utils appstream man-db bash-completion
    xvfb x11-utils xdotool
)
wizard_only=false
[ "${1:-}" != --wizard ] || { wizard_only=true; packages=("${wizard_packages[@]}"); }

missing=()
for package in "${packages[@]}"; do
    dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q 'install ok installed' ||
        missing+=("$package")
done

# node and npm run mdb-reader; a node installed otherwise (nodesource) is fine as it is.
$wizard_only || { command -v node >/dev/null && command -v npm >/dev/null; } || missing+=(nodejs npm)

if ((${#missing[@]})); then
    sudo_cmd=()
    [ "$(id -u)" -eq 0 ] || sudo_cmd=(sudo)
    "${sudo_cmd[@]}" apt-get update
    DEBIAN_FRONTEND=noninteractive "${sudo_cmd[@]}" apt-get install -y --no-install-recommends "${missing[@]}"
fi

if $wizard_only; then
    exit 0
fi

# mdb-reader (npm), the second independent reader that the Access write tests run through
# node; kept in the build folder, never committed.
node_dir="$(cd "$(dirname "$0")/.." && pwd)/build/node"
if [ ! -f "$node_dir/node_modules/mdb-reader/package.json" ]; then
    mkdir -p "$node_dir"
    (cd "$node_dir" && npm install --no-audit --no-fund --silent mdb-reader@3.2.0)
fi
