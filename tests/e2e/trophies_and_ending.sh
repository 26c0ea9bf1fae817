#!/usr/bin/env bash
# Trophies across runs and the way out of the ending, headless, with the stage routes of
# stages_input.txt:
# - a run that clears stage 1 with its prize and exits leaves score.dat with only trophy 0;
# - a second run in the same folder shows that trophy in the exhibition room (golden);
# - a run through all five stages reaches the credits' end with the action key held, and a
#   fresh press there hands over to the mini-game (goldens of both).
source "$(dirname "$0")/lib.sh"

routes="$SOURCE_DIR/tests/e2e/stages_input.txt"
capture() { echo "$WORK/captures/frame-$(printf %06d "$1").png"; }

# Run 1: the routes up to the start of stage 2, then a normal exit.
stage2_line=$(grep -n '^# stage 2' "$routes" | cut -d: -f1)
sed -n "1,$((stage2_line - 1))p" "$routes" | grep -v '^# \(capture\|exit\):' > "$WORK/stage1.txt"
last_pass=$(grep -E '^[0-9]+' "$WORK/stage1.txt" | tail -1 | cut -d' ' -f1)
copy_game "$BUILD_DIR/game" "$WORK/game"
code=$(run_headless "$WORK/game" "$WORK/stage1.txt" $((last_pass + 5)) "$WORK/captures" "")
[ "$code" = 0 ] || { cat "$WORK/stderr.txt" >&2; fail "run 1: exit code $code"; }
[ "$(score_fields "$WORK/game/score.dat")" = "1 0 0 0 0 0 0 0" ] ||
  fail "run 1: score.dat holds $(score_fields "$WORK/game/score.dat")"

# Run 2: down to "展示室" and into the room; the earned trophy shows with its texts.
cat > "$WORK/gallery.txt" <<'SCRIPT'
0
5 DOWN
6
8 Z
9
SCRIPT
code=$(run_headless "$WORK/game" "$WORK/gallery.txt" 40 "$WORK/captures" 30)
[ "$code" = 0 ] || fail "run 2: exit code $code"
matches_golden "$(capture 30)" gallery_trophy0

# Run 3: the whole game into the ending, the action key held through the credits, then a
# fresh press at their end.
ending_start=$(sed -n 's/^# exit: //p' "$routes")
{
  grep -v '^# \(capture\|exit\):' "$routes"
  echo "$((ending_start + 1)) Z"
  echo "$((ending_start + 240))"
  echo "$((ending_start + 242)) Z"
  echo "$((ending_start + 243))"
} > "$WORK/ending.txt"
rm -rf "$WORK/game"
copy_game "$BUILD_DIR/game" "$WORK/game"
credits_end=$((ending_start + 235))
minigame=$((ending_start + 250))
code=$(run_headless "$WORK/game" "$WORK/ending.txt" $((minigame + 1)) "$WORK/captures" "$credits_end,$minigame")
[ "$code" = 0 ] || fail "run 3: exit code $code"
matches_golden "$(capture "$credits_end")" credits_end
matches_golden "$(capture "$minigame")" ending_to_minigame
echo "ok"
