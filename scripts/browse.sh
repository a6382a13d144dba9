#!/usr/bin/env bash
# Installs what is missing, builds Dorvane and runs the terminal data browser,
# by default on the demo's local database (created on first use under
# ~/.local/share/dorvane/demo). Arguments go to dorvane-browse (--help).
set -euo pipefail
cd "$(dirname "$0")/.."
./scripts/install-deps.sh
cmake -S . -B build/release -G Ninja -DCMAKE_BUILD_TYPE=Release -DDORVANE_TESTS=OFF -DDORVANE_BENCH=OFF >/dev/null
cmake --build build/release -j "$(nproc)" --target dorvane-browse
exec build/release/bin/dorvane-browse "$@"
