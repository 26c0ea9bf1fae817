#!/usr/bin/env bash
# Builds the archive reader's libFuzzer targets with clang under AddressSanitizer and
# UndefinedBehaviorSanitizer, runs each from its seed corpus for a bounded time, and fails
# on any finding (the input that found it is kept under the build folder).
#
# usage: fuzz/run_all.sh [SECONDS_PER_TARGET]        (default 60)
# env:   FUZZ_BUILD_DIR (default: build-fuzz in the source folder), CLANG, CLANGXX
#        (default clang-14, clang++-14), FUZZ_JOBS (build jobs, default 3)
set -euo pipefail

source_dir="$(cd "$(dirname "$0")/.." && pwd)"
seconds="${1:-60}"
build="${FUZZ_BUILD_DIR:-$source_dir/build-fuzz}"
targets=(decode_lz archive_routing full_path lz_round_trip)

cmake -S "$source_dir" -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DCMAKE_C_COMPILER="${CLANG:-clang-14}" -DCMAKE_CXX_COMPILER="${CLANGXX:-clang++-14}" \
  -DMURUKUNO_FUZZ=ON -DMURUKUNO_TESTS=OFF -DMURUKUNO_BENCH=OFF -DMURUKUNO_WERROR=OFF >/dev/null
cmake --build "$build" -j"${FUZZ_JOBS:-3}" --target "${targets[@]/#/fuzz_}"

work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
findings="$build/fuzz_findings"
mkdir -p "$findings"
status=0
for target in "${targets[@]}"; do
  corpus="$work/$target"
  mkdir -p "$corpus"
  for seed in "$source_dir/fuzz/seeds/$target"/*; do
    case "$seed" in
      *.hex) xxd -r -p "$seed" >"$corpus/$(basename "$seed" .hex)" ;;
      *) cp "$seed" "$corpus/" ;;
    esac
  done
  echo "== fuzz_$target for ${seconds}s"
  # The time is a budget, not a wait: a loaded machine runs fewer inputs in it, never fails
  # for it. The time per input only catches a hang (each input takes milliseconds), so it
  # is generous enough for a slow, loaded sanitizer machine.
  if (cd "$work" && "$build/fuzz/fuzz_$target" -max_total_time="$seconds" -timeout=120 -rss_limit_mb=2048 \
      -print_final_stats=1 -artifact_prefix="$findings/$target-" "$corpus" >"$work/$target.log" 2>&1); then
    grep -E "stat::number_of_executed_units|stat::new_units_added|cov:.*DONE" "$work/$target.log" || true
  else
    status=1
    tail -n 60 "$work/$target.log"
    echo "FAIL: fuzz_$target found a fault; its input is in $findings"
  fi
done
exit "$status"
