#!/usr/bin/env bash
# The ring-toss mini-game end to end: S on the title's last entry opens it, three throws
# are played, the result screen shows the total, the action key returns to the title with
# the new high score, and the normal exit keeps that total in score.dat.
#
# The pinned clock seeds the generator, so the gauge climbs the same way on every run and
# the three throws below (held for 17 frames from the starting place) score 84, 80 and 81.
# After a change of the art or the font, refresh the golden picture with
# MURUKUNO_UPDATE_GOLDEN=1 ctest -R e2e_minigame, and look at it before keeping it.
source "$(dirname "$0")/lib.sh"

copy_game "$BUILD_DIR/game" "$WORK/game"
cat > "$WORK/input.txt" <<'SCRIPT'
# Down twice to the last menu entry, then S.
0
5 DOWN
6
8 DOWN
9
11 S
12
# Leave the intro.
15 Z
16
# Three throws, each charged for 17 frames, and a press to leave each landing.
20 Z
37
110 Z
111
115 Z
132
210 Z
211
215 Z
232
310 Z
311
# Result screen from pass 310 on; the messages of the throws have gone by pass 560.
570 Z
571
SCRIPT

code=$(run_headless "$WORK/game" "$WORK/input.txt" 600 "$WORK/captures" 10,560,590 1000000)
[ "$code" = 0 ] || { cat "$WORK/stderr.txt" >&2; fail "exit code $code"; }
for f in 000010 000560 000590; do
  [ -s "$WORK/captures/frame-$f.png" ] || fail "capture $f missing"
done

matches_golden "$WORK/captures/frame-000560.png" minigame_result

# Back on the title, with the cursor still on the last entry: only the high-score line
# at the bottom may differ from the title seen before the mini-game.
crop() { convert "$1" -crop "$2" +repage "$3"; }
crop "$WORK/captures/frame-000010.png" 320x228+0+0 "$WORK/before-top.png"
crop "$WORK/captures/frame-000590.png" 320x228+0+0 "$WORK/after-top.png"
same_picture "$WORK/before-top.png" "$WORK/after-top.png" || fail "the title above the high-score line changed"
crop "$WORK/captures/frame-000010.png" 320x12+0+228 "$WORK/before-score.png"
crop "$WORK/captures/frame-000590.png" 320x12+0+228 "$WORK/after-score.png"
same_picture "$WORK/before-score.png" "$WORK/after-score.png" && fail "the title still shows the old high score"

fields=$(score_fields "$WORK/game/score.dat")
[ "$fields" = "0 0 0 0 0 0 0 245" ] || fail "score.dat holds $fields"
echo "ok"
