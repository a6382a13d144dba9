#!/usr/bin/env bash
# Installs what is missing, builds everything and runs every test:
#   1. clang++ with AddressSanitizer and UndefinedBehaviorSanitizer, all tests;
#   2. g++ with -O3 (the build the demo uses), all tests again.
# The integration tests start their own private PostgreSQL server.
set -euo pipefail
cd "$(dirname "$0")/.."
./scripts/install-deps.sh

jobs=$(nproc)

# As root the test server runs as the postgres account, which must reach the
# database directory; a checkout it cannot reach keeps the database under /tmp.
database_dir() {
  local name=$1
  if [ "$(id -u)" -eq 0 ] && id postgres >/dev/null 2>&1 && ! runuser -u postgres -- test -x "$PWD"; then
    local base
    base=/tmp/dorvane-tests-$(printf %s "$PWD" | cksum | cut -d' ' -f1)
    mkdir -p "$base" && chmod 755 "$base"
    echo "-DDORVANE_TEST_DATABASE_DIR=$base/$name"
  else
    echo "-DDORVANE_TEST_DATABASE_DIR="
  fi
}

run_build() {
  local dir=$1 cxx=$2 cc=$3
  shift 3
  cmake -S . -B "$dir" -G Ninja -DCMAKE_CXX_COMPILER="$cxx" -DCMAKE_C_COMPILER="$cc" \
    "$(database_dir "$(basename "$dir")")" "$@" >/dev/null
  cmake --build "$dir" -j "$jobs"
  (cd "$dir" && ctest -j "$jobs" --output-on-failure --timeout 900)
}

echo "== clang++ with ASan and UBSan"
ASAN_OPTIONS=detect_leaks=1:abort_on_error=0 UBSAN_OPTIONS=print_stacktrace=1 \
  run_build build/asan clang++ clang -DCMAKE_BUILD_TYPE=Debug -DDORVANE_SANITIZE=ON -DDORVANE_BENCH=OFF
echo "== g++"
run_build build/gcc g++ gcc -DCMAKE_BUILD_TYPE=Release

# ---- libFuzzer targets ------------------------------------------------------
# Every fuzzer is built (and only the fuzzers) with the libraries it drives
# instrumented, then each runs a fixed number of inputs from its seed corpus:
# enough to keep them building and a crash once found fixed, in a few seconds.
echo "== libFuzzer targets"
cmake -S . -B build/fuzz -G Ninja -DCMAKE_CXX_COMPILER=clang++ -DCMAKE_C_COMPILER=clang \
  -DCMAKE_BUILD_TYPE=Debug -DDORVANE_SANITIZE=ON -DDORVANE_FUZZ=ON -DDORVANE_TESTS=OFF -DDORVANE_BENCH=OFF >/dev/null
cmake --build build/fuzz -j "$jobs" --target fuzz_targets
(cd build/fuzz && ctest -L fuzz -j "$jobs" --output-on-failure --timeout 300)
# ---- end of libFuzzer targets -----------------------------------------------

# ---- ThreadSanitizer --------------------------------------------------------
# Only the programs whose tests run threads (CTest label "threads"), built with
# ThreadSanitizer, which fails a test on any data race it sees.
echo "== clang++ with ThreadSanitizer, the tests that run threads"
cmake -S . -B build/tsan -G Ninja -DCMAKE_CXX_COMPILER=clang++ -DCMAKE_C_COMPILER=clang \
  "$(database_dir tsan)" -DCMAKE_BUILD_TYPE=Debug -DDORVANE_TSAN=ON -DDORVANE_BENCH=OFF >/dev/null
cmake --build build/tsan -j "$jobs" --target test_engine_threads test_dblib
(cd build/tsan && ctest -L threads -j "$jobs" --output-on-failure --timeout 900)
# ---- end of ThreadSanitizer -------------------------------------------------
