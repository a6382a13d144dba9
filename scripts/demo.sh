#!/usr/bin/env bash
# Installs what is missing, builds Dorvane and runs the demo, a tour of the
# data-access components, on the default local database (created on first use
# under ~/.local/share/dorvane/demo, /var/lib/dorvane/demo for root).
set -euo pipefail
cd "$(dirname "$0")/.."
./scripts/install-deps.sh
cmake -S . -B build/release -G Ninja -DCMAKE_BUILD_TYPE=Release -DDORVANE_TESTS=OFF -DDORVANE_BENCH=OFF >/dev/null
cmake --build build/release -j "$(nproc)" --target dorvane-demo
exec build/release/bin/dorvane-demo "$@"
