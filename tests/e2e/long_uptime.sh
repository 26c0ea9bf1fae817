#!/usr/bin/env bash
# A machine that has been up for weeks: whatever the millisecond clock reads at the first
# frame (just below 2^31, past it, just below the wrap at 2^32), the game starts at once
# and paces and meters its frames exactly as from a fresh clock. The fps line, shown
# during stage 1, is captured after the meter's first and second updates.
source "$(dirname "$0")/lib.sh"

copy_game "$BUILD_DIR/game" "$WORK/game"
cat > "$WORK/input.txt" <<'SCRIPT'
30 Z
40 8
41
SCRIPT
frames=80,130

run_at() {  # run_at CLOCK_START NAME
  rm -f "$WORK/game/score.dat"
  local code
  code=$(MURUKUNO_CLOCK_START="$1" run_headless "$WORK/game" "$WORK/input.txt" 140 "$WORK/$2" "$frames")
  [ "$code" = 0 ] || { cat "$WORK/stderr.txt" >&2; fail "clock start $1: exit code $code"; }
}

run_at 1000000 fresh
for start in $(((1 << 31) - 1000)) $(((1 << 31) + 1000)) $(((1 << 32) - 1000)); do
  run_at "$start" "at_$start"
  for frame in ${frames//,/ }; do
    name="frame-$(printf %06d "$frame").png"
    same_picture "$WORK/fresh/$name" "$WORK/at_$start/$name" || fail "clock start $start: pass $frame differs"
  done
done
echo "ok"
