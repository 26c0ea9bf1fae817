#!/usr/bin/env bash
# The title screen, headless: its picture at pass 5 against the golden one, the cursor moved
# by the script, the fps line after "8", and "終了" ending the program with exit code 0
# without presenting its last frame.
source "$(dirname "$0")/lib.sh"

copy_game "$BUILD_DIR/game" "$WORK/game"
cat > "$WORK/input.txt" <<'SCRIPT'
0
10 8
11
20 DOWN
21
30 DOWN
31
40 Z
SCRIPT
code=$(run_headless "$WORK/game" "$WORK/input.txt" 100 "$WORK/captures" 5,12,22,32,39,40,41)
[ "$code" = 0 ] || { cat "$WORK/stderr.txt" >&2; fail "exit code $code"; }
capture() { echo "$WORK/captures/frame-$(printf %06d "$1").png"; }

matches_golden "$(capture 5)" title_pass5

# yellow_in PASS ENTRY: pure yellow pixels in the 12-pixel band of a menu entry.
yellow_in() {
  convert "$(capture "$1")" -crop "320x12+0+$((180 + 12 * $2))" +repage txt:- |
    grep -c -i '#FFFF00' || true
}
# The selected entry is yellow, and the same entry unselected is not.
for pass_entry in 5:0 22:1 32:2; do
  pass="${pass_entry%:*}"
  entry="${pass_entry#*:}"
  selected=$(yellow_in "$pass" "$entry")
  other_pass=$([ "$entry" = 0 ] && echo 22 || echo 5)
  unselected=$(yellow_in "$other_pass" "$entry")
  [ "$selected" -gt "$unselected" ] ||
    fail "pass $pass: entry $entry is not highlighted ($selected yellow pixels, $unselected unselected)"
done

# The fps line appears at the top left after "8" and changes nothing else of the screen.
rows_equal() {  # rows_equal A B Y HEIGHT
  local a b
  a=$(convert "$(capture "$1")" -crop "320x$4+0+$3" +repage rgb:- | md5sum)
  b=$(convert "$(capture "$2")" -crop "320x$4+0+$3" +repage rgb:- | md5sum)
  [ "$a" = "$b" ]
}
! rows_equal 5 12 0 13 || fail "no fps line at pass 12"
rows_equal 5 12 13 227 || fail "pass 12 differs from pass 5 below the fps line"

# "終了" at pass 40: that frame is drawn but never presented, and the program ends.
[ -s "$(capture 39)" ] || fail "pass 39 was not presented"
[ ! -e "$(capture 40)" ] || fail "the quit frame was presented"
[ ! -e "$(capture 41)" ] || fail "the program went on after quitting"
[ "$(stat -c %s "$WORK/game/score.dat" 2>/dev/null)" = 32 ] || fail "score.dat not written on quitting"
echo "ok"
