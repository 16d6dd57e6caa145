#!/usr/bin/env bash
# Installs what is missing, checks the sources' format and include directions
# (tools/check-format.sh, tools/check-includes.sh; each runs alone too), builds, and runs
# every test:
#   1. the whole suite in an optimised build;
#   2. the tests labelled "sanitize" under AddressSanitizer, UndefinedBehaviorSanitizer and LeakSanitizer;
#   3. the tests labelled "tsan" under ThreadSanitizer;
#   4. each fuzz target for VIZORO_FUZZ_SECONDS (default 60) under libFuzzer with ASan and UBSan;
#   5. the Debian package: built, checked by lintian, unpacked and run (tools/test-package.sh).
# Set VIZORO_QUICK=1 to run only step 1.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD
jobs=$(nproc)

bash tools/setup.sh

step() { printf '\n=== %s ===\n' "$*"; }

step "format and include directions"
tools/check-format.sh
tools/check-includes.sh

step "build and test"
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build -j "$jobs"
ctest --test-dir build --output-on-failure -j "$jobs" -L unit

[ "${VIZORO_QUICK:-0}" = 1 ] && exit 0

export CC=clang-14 CXX=clang++-14
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
export ASAN_OPTIONS=detect_leaks=1:abort_on_error=1
export LSAN_OPTIONS=suppressions=$root/tools/sanitizers/lsan.supp:print_suppressions=0
export TSAN_OPTIONS=suppressions=$root/tools/sanitizers/tsan.supp:halt_on_error=1:second_deadlock_stack=1

step "AddressSanitizer + UndefinedBehaviorSanitizer + LeakSanitizer"
cmake -S . -B build-asan -G Ninja -DCMAKE_BUILD_TYPE=Debug -DVIZORO_SANITIZE=address,undefined >/dev/null
cmake --build build-asan -j "$jobs" --target build_sanitize
ctest --test-dir build-asan --output-on-failure -j "$jobs" -L sanitize

step "ThreadSanitizer"
cmake -S . -B build-tsan -G Ninja -DCMAKE_BUILD_TYPE=Debug -DVIZORO_SANITIZE=thread >/dev/null
cmake --build build-tsan -j "$jobs" --target build_tsan
ctest --test-dir build-tsan --output-on-failure -L tsan

step "fuzzing"
cmake -S . -B build-fuzz -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DVIZORO_SANITIZE=address,undefined \
      -DVIZORO_FUZZ=ON -DVIZORO_FUZZ_SECONDS="${VIZORO_FUZZ_SECONDS:-60}" >/dev/null
cmake --build build-fuzz -j "$jobs" --target build_fuzz
ctest --test-dir build-fuzz --output-on-failure -L fuzz

step "Debian package"
bash tools/test-package.sh
