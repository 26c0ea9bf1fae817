#!/usr/bin/env bash
# A new game played headless through all five stages into the ending with the routes that
# test_game's stage search found (stages_input.txt): each stage's prize is taken and its
# goal reached without a death. Checks the exit code, a capture of every stage and of the
# ending against the golden pictures, and the seven trophies in the score file written at
# the exit.
source "$(dirname "$0")/lib.sh"

script="$SOURCE_DIR/tests/e2e/stages_input.txt"
captures=$(sed -n 's/^# capture: //p' "$script")
exit_pass=$(sed -n 's/^# exit: //p' "$script")
[ -n "$captures" ] && [ -n "$exit_pass" ] || fail "stages_input.txt names no captures or exit pass"

copy_game "$BUILD_DIR/game" "$WORK/game"
code=$(run_headless "$WORK/game" "$script" "$exit_pass" "$WORK/captures" "$captures")
[ "$code" = 0 ] || { cat "$WORK/stderr.txt" >&2; fail "exit code $code"; }

names=(stage1 stage2 stage3 stage4 stage5 ending)
IFS=, read -r -a passes <<<"$captures"
[ "${#passes[@]}" = "${#names[@]}" ] || fail "expected ${#names[@]} captures, the script names ${#passes[@]}"
for i in "${!names[@]}"; do
  capture="$WORK/captures/frame-$(printf %06d "${passes[$i]}").png"
  [ -s "$capture" ] || fail "pass ${passes[$i]} (${names[$i]}) was not captured"
  matches_golden "$capture" "stages_${names[$i]}"
done

# All five stage trophies, the one for all five, and the one for no death; no mini-game score.
[ "$(score_fields "$WORK/game/score.dat")" = "1 1 1 1 1 1 1 0" ] ||
  fail "score.dat holds $(score_fields "$WORK/game/score.dat")"
echo "ok"
