#!/usr/bin/env bash
# Installs what the wizard needs and is missing, builds the wizard alone (no tests, no
# benchmarks, no package files) and starts it. Arguments go to the wizard (a database file).
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/install-deps.sh --wizard
cmake --preset release >/dev/null
cmake --build --preset release --target tarrowind
exec build/release/app/tarrowind "$@"
