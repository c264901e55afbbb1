#!/usr/bin/env bash
# Installs what building, running and testing Tarrowind need on Debian 12, and only what is missing.
set -euo pipefail

packages=(
    build-essential cmake ninja-build git
    qt6-base-dev qt6-base-dev-tools
    libsqlite3-dev sqlite3
    libssl-dev
    fonts-liberation
    mdbtools
    postgresql libpq-dev
    clang libclang-rt-14-dev
)

missing=()
for package in "${packages[@]}"; do
    dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q 'install ok installed' ||
        missing+=("$package")
done

# node and npm run mdb-reader; a node installed otherwise (nodesource) is fine as it is.
command -v node >/dev/null && command -v npm >/dev/null || missing+=(nodejs npm)

if ((${#missing[@]})); then
    sudo_cmd=()
    [ "$(id -u)" -eq 0 ] || sudo_cmd=(sudo)
    "${sudo_cmd[@]}" apt-get update
    DEBIAN_FRONTEND=noninteractive "${sudo_cmd[@]}" apt-get install -y --no-install-recommends "${missing[@]}"
fi

# mdb-reader (npm), the second independent reader that the Access write tests run through
# node; kept in the build folder, never committed.
node_dir="$(cd "$(dirname "$0")/.." && pwd)/build/node"
if [ ! -f "$node_dir/node_modules/mdb-reader/package.json" ]; then
    mkdir -p "$node_dir"
    (cd "$node_dir" && npm install --no-audit --no-fund --silent mdb-reader@3.2.0)
fi
