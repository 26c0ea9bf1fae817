#!/usr/bin/env bash
# The sound a player hears, captured headless (MURUKUNO_AUDIO_CAPTURE) over a whole game:
# the five stages with their prizes, the ending and credits, and three throws of the ring
# toss. The capture has 882 frames for each pass and no sample at full scale however many
# effects play over the music; the three tracks, where they play alone, lie within 2 dB
# of one another, and the effects stand clear of the stage music. The capture does not
# change the game: the credits look as without it.
source "$(dirname "$0")/lib.sh"

levels="$BUILD_DIR/tools/datagen/murukuno_sound_levels"
routes="$SOURCE_DIR/tests/e2e/stages_input.txt"
ending_start=$(sed -n 's/^# exit: //p' "$routes")
ring_toss=$((ending_start + 242))  # the fresh press at the credits' end
{
  grep -v '^# \(capture\|exit\):' "$routes"
  echo "$((ending_start + 1)) Z"
  echo "$((ending_start + 240))"
  echo "$ring_toss Z"
  echo "$((ring_toss + 1))"
  # The ring toss's own script (tests/e2e/minigame.sh) from leaving its intro on, shifted.
  for step in "15 Z" 16 "20 Z" 37 "110 Z" 111 "115 Z" 132 "210 Z" 211 "215 Z" 232 "310 Z" 311; do
    set -- $step
    echo "$(($1 - 11 + ring_toss)) ${2:-}"
  done
} > "$WORK/whole.txt"
exit_pass=$((ring_toss + 330))

# median_of / loudest_of RANGE REPORT: the dBFS figures of the report's line for that range.
median_of() { sed -n "s/^$1 median \([-0-9.]*\) .*/\1/p" "$2"; }
loudest_of() { sed -n "s/^$1 median [-0-9.]* loudest \([-0-9.]*\)$/\1/p" "$2"; }

copy_game "$BUILD_DIR/game" "$WORK/game"
credits_end=$((ending_start + 235))
code=$(MURUKUNO_AUDIO_CAPTURE="$WORK/whole.wav" run_headless "$WORK/game" "$WORK/whole.txt" $exit_pass \
  "$WORK/captures" $credits_end)
[ "$code" = 0 ] || { cat "$WORK/stderr.txt" >&2; fail "whole game: exit code $code"; }
matches_golden "$WORK/captures/frame-$(printf %06d "$credits_end").png" credits_end

stages="40-$((ending_start - 20))"
ending="$((ending_start + 10))-$((ending_start + 230))"
# Between the first throw and its landing the ring toss's music plays alone.
ring_music="$((ring_toss + 30))-$((ring_toss + 90))"
"$levels" capture "$WORK/whole.wav" "$stages" "$ending" "$ring_music" > "$WORK/whole-levels.txt" ||
  fail "cannot measure the capture"
cat "$WORK/whole-levels.txt"
grep -qx "passes $((exit_pass + 1)) ($(((exit_pass + 1) * 882)) frames, 0 over)" "$WORK/whole-levels.txt" ||
  fail "the capture does not hold 882 frames for each of the $((exit_pass + 1)) passes"
grep -q ", 0 samples at full scale$" "$WORK/whole-levels.txt" || fail "the mix reached full scale"

# The stage music alone: a new game left standing on stage 1.
printf '0\n30 Z\n31\n' > "$WORK/idle.txt"
rm -rf "$WORK/game"
copy_game "$BUILD_DIR/game" "$WORK/game"
code=$(MURUKUNO_AUDIO_CAPTURE="$WORK/idle.wav" run_headless "$WORK/game" "$WORK/idle.txt" 400 "" "")
[ "$code" = 0 ] || fail "idle stage: exit code $code"
"$levels" capture "$WORK/idle.wav" 100-400 > "$WORK/idle-levels.txt" || fail "cannot measure the idle capture"
cat "$WORK/idle-levels.txt"

stage_music=$(median_of 100-400 "$WORK/idle-levels.txt")
ending_music=$(median_of "$ending" "$WORK/whole-levels.txt")
ring_toss_music=$(median_of "$ring_music" "$WORK/whole-levels.txt")
loudest_in_stages=$(loudest_of "$stages" "$WORK/whole-levels.txt")
awk -v a="$stage_music" -v b="$ending_music" -v c="$ring_toss_music" 'BEGIN {
  hi = a; lo = a
  if (b > hi) hi = b; if (c > hi) hi = c; if (b < lo) lo = b; if (c < lo) lo = c
  exit !(hi - lo <= 2.0 && lo > -60)
}' || fail "music medians: stage $stage_music, ending $ending_music, ring toss $ring_toss_music dBFS, more than 2 dB apart"
awk -v m="$stage_music" -v e="$loudest_in_stages" 'BEGIN { exit !(e - m >= 3.0) }' ||
  fail "the stages' effects peak at $loudest_in_stages dBFS, not 3 dB over the music's $stage_music"
echo "ok"
