#!/usr/bin/env bash
# A start that cannot load its picture sheet or a music track fails loudly: exit code 1
# and one line naming the file, and no score.dat written.
source "$(dirname "$0")/lib.sh"

printf '0\n' > "$WORK/input.txt"
for target in "dat/game_zumiteka_5_town22.mp3" "imagedat/bmp.bmp"; do
  rm -rf "$WORK/game"
  copy_game "$BUILD_DIR/game" "$WORK/game"
  [ -e "$WORK/game/$target" ] || fail "the game folder has no $target"
  rm -f "$WORK/game/$target"
  code=$(run_headless "$WORK/game" "$WORK/input.txt" 50 "$WORK/captures" "")
  [ "$code" = 1 ] || fail "removing $target: exit code $code"
  name="$(basename "$target")"
  grep -q "cannot load .*$name" "$WORK/stderr.txt" || fail "removing $target: no message naming it"
  [ ! -e "$WORK/game/score.dat" ] || fail "score.dat written after a failed start"
done
echo "ok"
