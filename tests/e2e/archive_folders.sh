#!/usr/bin/env bash
# The archived game starts and plays as from the plain folders in any folder that Linux
# allows: names without a Shift-JIS form or that come back from it changed, a case twin
# beside the folder, a name ending in a double-byte character whose second byte is the
# backslash, a backslash in the name, and folders deeper than a Windows path can be.
source "$(dirname "$0")/lib.sh"

archived_source="$BUILD_DIR/game-archived"
[ -f "$archived_source/dat.dxa" ] && [ -f "$archived_source/imagedat.dxa" ] ||
  fail "no archived game folder (target game_archived)"

printf '30 Z\n' > "$WORK/input.txt"  # into stage 1
capture=57
name="frame-$(printf %06d "$capture").png"
copy_game "$BUILD_DIR/game" "$WORK/plain"
code=$(run_headless "$WORK/plain" "$WORK/input.txt" 60 "$WORK/plain_captures" "$capture")
[ "$code" = 0 ] || fail "plain folders: exit code $code"

# deep_folder BYTES: a folder under $WORK at least that many bytes deep.
deep_folder() {
  local folder="$WORK/deep$1" segment
  segment=$(printf 'd%.0s' $(seq 60))
  while [ ${#folder} -lt "$1" ]; do folder="$folder/$segment"; done
  echo "$folder"
}

mkdir -p "$WORK/twin/GAME"  # an empty sibling that differs only in case
folders=(
  "$WORK/café"
  "$WORK/テスト〜版"
  "$WORK/a—b−c"
  "$WORK/twin/game"
  "$WORK/表"
  "$WORK/ソ"
  "$WORK/予"
  "$WORK/back\\slash"
  "$(deep_folder 230)"
  "$(deep_folder 3900)"
)
for folder in "${folders[@]}"; do
  mkdir -p "$(dirname "$folder")"
  cp -rL "$archived_source" "$folder"
  rm -f "$folder/score.dat"
  captures="$WORK/captures_$RANDOM$RANDOM"
  code=$(run_headless "$folder" "$WORK/input.txt" 60 "$captures" "$capture")
  label="${folder:0:80}"
  [ "$code" = 0 ] || { cat "$WORK/stderr.txt" >&2; fail "$label: exit code $code"; }
  same_picture "$WORK/plain_captures/$name" "$captures/$name" || fail "$label: stage 1 differs"
  [ -s "$folder/score.dat" ] || fail "$label: no score.dat written in the folder"
  rm -rf "$folder"
done
echo "ok"
