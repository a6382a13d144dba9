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
  # A test that fails runs once more: the terminal programs' tests drive a real
  # tmux session on a loaded machine. A failure is still printed, and a test that
  # fails twice fails the run.
  (cd "$dir" && ctest -j "$jobs" --output-on-failure --timeout 900 --repeat until-pass:2)
}

echo "== clang++ with ASan and UBSan"
ASAN_OPTIONS=detect_leaks=1:abort_on_error=0:intercept_tls_get_addr=0 UBSAN_OPTIONS=print_stacktrace=1 \
  run_build build/asan clang++ clang -DCMAKE_BUILD_TYPE=Debug -DDORVANE_SANITIZE=ON -DDORVANE_BENCH=OFF
echo "== g++"
run_build build/gcc g++ gcc -DCMAKE_BUILD_TYPE=Release

# ---- The installed package, built against from outside the source tree ------------
# Installs the g++ build into a temporary prefix and checks that nothing in it
# leads back here; builds the examples against it as an outside project and runs
# them, the engine example on the database that the g++ tests leave (its server
# starts on demand through the installed client library); compiles every installed
# header and the dataset example through pkg-config, for both packages; and
# compiles the examples with Dorvane's sources added to their own project, where
# Dorvane's tests and -Werror must stay out.
check_installed_package() (
  local build=$1 tmp prefix
  tmp=$(mktemp -d /tmp/dorvane-package.XXXXXX)
  trap 'rm -rf "$tmp"' EXIT
  prefix=$tmp/prefix
  cmake --install "$build" --prefix "$prefix" >/dev/null
  if grep -rlIF "$PWD" "$prefix"; then
    echo "installed files name $PWD" >&2
    exit 1
  fi
  local f runpath status=0
  for f in "$prefix"/lib/*.so "$prefix"/bin/*; do
    runpath=$(readelf -d "$f" | sed -n 's/.*R\(UN\)\{0,1\}PATH.*\[\(.*\)\]/\2/p')
    # shellcheck disable=SC2016 # $ORIGIN is the loader's, not the shell's
    if [[ $runpath != '$ORIGIN'* ]]; then
      echo "$f finds its libraries in '$runpath', not from \$ORIGIN" >&2
      exit 1
    fi
  done
  "$prefix/bin/dorvane-demo" --no-such-option 2>/dev/null || status=$?
  if [ "$status" -ne 2 ]; then
    echo "the installed demo does not start (status $status)" >&2
    exit 1
  fi
  status=0
  "$prefix/bin/dorvane-browse" --no-such-option 2>/dev/null || status=$?
  if [ "$status" -ne 2 ]; then
    echo "the installed browser does not start (status $status)" >&2
    exit 1
  fi

  cmake -S examples -B "$tmp/examples" -G Ninja -DCMAKE_PREFIX_PATH="$prefix" -DCMAKE_CXX_COMPILER=g++ >/dev/null
  cmake --build "$tmp/examples" -j "$jobs" >/dev/null
  "$tmp/examples/dataset/example_dataset" >/dev/null
  local dbf dbn pwfile out
  dbf=$(sed -n 's/^DORVANE_TEST_DBF:INTERNAL=//p' "$build/CMakeCache.txt")
  dbn=$(sed -n 's/^DORVANE_TEST_DBN:INTERNAL=//p' "$build/CMakeCache.txt")
  pwfile=$(sed -n 's/^DORVANE_TEST_PWFILE:INTERNAL=//p' "$build/CMakeCache.txt")
  out=$("$tmp/examples/engine/example_engine" "$dbf" "$dbn" "$pwfile")
  if [[ $out != "1 Ada Lovelace"* ]]; then
    echo "example_engine printed: $out" >&2
    exit 1
  fi
  "$tmp/examples/connect/example_connect" "$dbf" "$dbn" "$pwfile" >/dev/null
  out=$("$tmp/examples/query/example_query" "$dbf" "$pwfile" "$dbn")
  if [[ $out != *"Ada: #10 120.5 #11 8.25"* ]]; then
    echo "example_query printed: $out" >&2
    exit 1
  fi
  out=$("$tmp/examples/storedproc/example_storedproc" "$dbf" "$pwfile" "$dbn")
  if [[ $out != *"share 33.33, remainder 0.01"*"and back: 5 4 3 2 1"* ]]; then
    echo "example_storedproc printed: $out" >&2
    exit 1
  fi
  out=$("$tmp/examples/table/example_table" "$dbf" "$dbn" "$pwfile")
  if [[ $out != "FindKey(2): Brian"*"order 3: paper"* ]]; then
    echo "example_table printed: $out" >&2
    exit 1
  fi
  out=$("$tmp/examples/forms/example_forms" "$dbf" "$dbn" "$pwfile")
  if [[ $out != "001 Ada      250.00: pen ink"*"003 Chen    1200.50: paper"* ]]; then
    echo "example_forms printed: $out" >&2
    exit 1
  fi
  out=$("$tmp/examples/cached_updates/example_cached_updates" "$dbf" "$dbn" "$pwfile")
  if [[ $out != *"after ApplyUpdates:"*"Tiago      Porto"* ]]; then
    echo "example_cached_updates printed: $out" >&2
    exit 1
  fi
  out=$("$tmp/examples/browse/example_browse" "$dbf" "$dbn" "$pwfile")
  if [[ $out != *"forward: 1/5 Mercury"*"5/5 Jupiter"*"back to the bookmark: Earth (record 3)"* ]]; then
    echo "example_browse printed: $out" >&2
    exit 1
  fi
  out=$("$tmp/examples/edit/example_edit" "$dbf" "$dbn" "$pwfile")
  if [[ $out != *"refused (error code 0x2702, native error -208)"*"after the retry: 1 bolts 11; 2 nuts 24;"* ]]; then
    echo "example_edit printed: $out" >&2
    exit 1
  fi
  out=$("$tmp/examples/blobs/example_blobs" "$dbf" "$dbn" "$pwfile")
  if [[ $out != "notes is a Memo field, image a Blob field"*"blob: 1000 bytes, as written"* ]]; then
    echo "example_blobs printed: $out" >&2
    exit 1
  fi
  "$prefix/bin/dorvane-dbinit" stop --dir "$dbf" >/dev/null

  export PKG_CONFIG_PATH=$prefix/lib/pkgconfig
  (cd "$prefix/include/dorvane" && find . -name '*.h' | sort | sed 's|^\./\(.*\)|#include "\1"|') >"$tmp/headers.cpp"
  for pc in dorvane5 dorvane4; do
    # shellcheck disable=SC2046 # pkg-config's flags are meant to split
    g++ -std=c++20 -Wall -Wextra -Wpedantic -Werror -fsyntax-only $(pkg-config --cflags $pc) "$tmp/headers.cpp"
    # shellcheck disable=SC2046
    g++ -std=c++20 $(pkg-config --cflags $pc) examples/dataset/main.cpp $(pkg-config --libs $pc) \
      -Wl,-rpath,"$(pkg-config --variable=libdir $pc)" -o "$tmp/dataset_$pc"
    "$tmp/dataset_$pc" >/dev/null
  done

  cmake -S examples -B "$tmp/subdir" -G Ninja -DDORVANE_SOURCE_DIR="$PWD" -DCMAKE_CXX_COMPILER=g++ \
    -DCMAKE_C_COMPILER=gcc >/dev/null
  cmake --build "$tmp/subdir" -- dataset/CMakeFiles/example_dataset.dir/main.cpp.o \
    engine/CMakeFiles/example_engine.dir/main.cpp.o >/dev/null
  local werror tests
  werror=$(ninja -C "$tmp/subdir" -t commands | grep -c -e -Werror || true)
  tests=$(ctest --test-dir "$tmp/subdir" -N | grep -c 'Test *#' || true)
  if [ "$werror" -ne 0 ] || [ "$tests" -ne 0 ]; then
    echo "added as a subdirectory, Dorvane brings $werror commands with -Werror and $tests tests" >&2
    exit 1
  fi
)
echo "== the installed package"
check_installed_package build/gcc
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
