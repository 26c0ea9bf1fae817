#!/usr/bin/env bash
# The game started by any path from any current folder: it finds its data beside the path
# it was started by (a symlink beside the data is not followed to its target's folder), writes score.dat
# there, takes relative paths in its MURUKUNO_* variables from where it was started, and
# names the full host path of a data file that is missing.
source "$(dirname "$0")/lib.sh"

printf '30 Z\n' > "$WORK/input.txt"  # into stage 1
capture=57
name="frame-$(printf %06d "$capture").png"
copy_game "$BUILD_DIR/game" "$WORK/game"
code=$(run_headless "$WORK/game" "$WORK/input.txt" 60 "$WORK/reference" "$capture")
[ "$code" = 0 ] || fail "from its own folder: exit code $code"
rm -f "$WORK/game/score.dat"

# The archived folder's executable is a link to one that has no data beside it.
mkdir -p "$WORK/bin" "$WORK/elsewhere/deeper"
cp "$BUILD_DIR/game/murukuno" "$WORK/bin/murukuno"
cp -rL "$BUILD_DIR/game-archived" "$WORK/archived"
rm -f "$WORK/archived/score.dat" "$WORK/archived/murukuno"
ln -s ../bin/murukuno "$WORK/archived/murukuno"

# start FROM_FOLDER COMMAND [ENV...]: runs COMMAND headless from FROM_FOLDER, with the
# input script and the capture folder given relative to FROM_FOLDER; prints the exit code.
start() {
  local from="$1" command="$2"
  shift 2
  local code=0
  (cd "$from" && env MURUKUNO_HEADLESS=1 MURUKUNO_INPUT="$(realpath --relative-to=. "$WORK/input.txt")" \
    MURUKUNO_EXIT_FRAME=60 MURUKUNO_TIME=1000000 MURUKUNO_CAPTURE_DIR=captures MURUKUNO_CAPTURE_FRAMES="$capture" \
    "$@" $command >"$WORK/stdout.txt" 2>"$WORK/stderr.txt") || code=$?
  echo "$code"
}

# check LABEL FROM_FOLDER GAME_FOLDER COMMAND [ENV...]
check() {
  local label="$1" from="$2" folder="$3"
  shift 3
  rm -rf "$from/captures"
  local code
  code=$(start "$from" "$@")
  [ "$code" = 0 ] || { cat "$WORK/stderr.txt" >&2; fail "$label: exit code $code"; }
  [ -s "$from/captures/$name" ] || fail "$label: no capture in the folder it was started from"
  same_picture "$WORK/reference/$name" "$from/captures/$name" || fail "$label: stage 1 differs"
  [ -s "$folder/score.dat" ] || fail "$label: no score.dat beside the executable"
  rm -f "$folder/score.dat"
}

check "a relative path" "$WORK/elsewhere/deeper" "$WORK/game" ../../game/murukuno
check "an absolute path from /" / "$WORK/game" "$WORK/game/murukuno"
check "a name found along PATH" "$WORK/elsewhere" "$WORK/game" murukuno PATH="$WORK/game:$PATH"
check "a symlink beside archives" "$WORK/elsewhere" "$WORK/archived" ../archived/murukuno
check "a symlink along PATH" "$WORK/elsewhere" "$WORK/archived" murukuno PATH="$WORK/archived:$PATH"
[ ! -e "$WORK/bin/score.dat" ] || fail "score.dat written beside the symlink's target"

# A missing data file: the message names the host path that was tried.
rm "$WORK/game/imagedat/bmp.bmp"
code=$(start "$WORK/elsewhere" ../game/murukuno)
[ "$code" = 1 ] || fail "missing sheet: exit code $code"
grep -qF "murukuno: cannot load $WORK/game/imagedat/bmp.bmp" "$WORK/stderr.txt" ||
  { cat "$WORK/stderr.txt" >&2; fail "the message does not name $WORK/game/imagedat/bmp.bmp"; }
echo "ok"
