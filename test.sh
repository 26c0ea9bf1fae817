#!/usr/bin/env bash
# Installs, builds and runs every test: the format check, the Release build with warnings as
# errors, then the whole suite again under AddressSanitizer and UndefinedBehaviorSanitizer,
# then the fuzzers for a bounded time each.
set -euo pipefail
cd "$(dirname "$0")"
scripts/install-deps.sh
jobs="$(nproc)"
scripts/check-format.sh

cmake -S . -B build -DCMAKE_BUILD_TYPE=Release -DMURUKUNO_WERROR=ON
cmake --build build -j"$jobs"
ctest --test-dir build --output-on-failure -j"$jobs"

cmake -S . -B build-sanitize -DCMAKE_BUILD_TYPE=RelWithDebInfo -DMURUKUNO_WERROR=ON -DMURUKUNO_SANITIZE=ON -DMURUKUNO_BENCH=OFF
cmake --build build-sanitize -j"$jobs"
ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
  ctest --test-dir build-sanitize --output-on-failure -j"$jobs"

if [ -x fuzz/run_all.sh ]; then
  fuzz/run_all.sh
fi
