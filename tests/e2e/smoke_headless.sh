#!/usr/bin/env bash
# The real executable, headless, for a few hundred passes: it starts, draws, presents the
# listed frames and shuts down normally, writing score.dat.
source "$(dirname "$0")/lib.sh"

copy_game "$BUILD_DIR/game" "$WORK/game"
printf '0\n' > "$WORK/input.txt"
code=$(run_headless "$WORK/game" "$WORK/input.txt" 300 "$WORK/captures" 0,5,299)
[ "$code" = 0 ] || { cat "$WORK/stderr.txt" >&2; fail "exit code $code"; }
for f in 000000 000005 000299; do
  [ -s "$WORK/captures/frame-$f.png" ] || fail "capture $f missing"
  size=$(identify -format '%wx%h' "$WORK/captures/frame-$f.png")
  [ "$size" = 320x240 ] || fail "capture $f is $size"
done
# The title screen is not blank.
colours=$(convert "$WORK/captures/frame-000005.png" -format '%k' info:)
[ "$colours" -gt 8 ] || fail "the title screen shows only $colours colours"
[ "$(stat -c %s "$WORK/game/score.dat")" = 32 ] || fail "score.dat not written at the normal exit"
echo "ok"
