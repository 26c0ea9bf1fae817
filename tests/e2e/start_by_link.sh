#!/usr/bin/env bash
# The game installed for oneself: its folder somewhere and a lone symbolic link to its
# binary in a bin folder on PATH. Started by name along PATH or by the link's path, it
# follows the link to the folder that holds its data, and keeps score.dat there; a link
# that sits beside archives (the archived game) still plays from those archives, whatever
# the letter case of their names, and a chain of links is followed however long it gets.
source "$(dirname "$0")/lib.sh"

printf '30 Z\n' >"$WORK/input.txt"  # into stage 1
capture=57
name="frame-$(printf %06d "$capture").png"
mkdir -p "$WORK/games"
copy_game "$BUILD_DIR/game" "$WORK/games/murukuno"
code=$(run_headless "$WORK/games/murukuno" "$WORK/input.txt" 60 "$WORK/reference" "$capture")
[ "$code" = 0 ] || fail "from its own folder: exit code $code"
rm -f "$WORK/games/murukuno/score.dat"

# A lone link in ~/.local/bin, and in ~/bin a link to that link.
mkdir -p "$WORK/home/.local/bin" "$WORK/home/bin" "$WORK/elsewhere"
ln -s "$WORK/games/murukuno/murukuno" "$WORK/home/.local/bin/murukuno"
ln -s ../.local/bin/murukuno "$WORK/home/bin/murukuno"
# The archived game beside a link to the full game: its own archives, not the folders
# that the link leads to.
cp -rL "$BUILD_DIR/game-archived" "$WORK/archived"
rm -f "$WORK/archived/score.dat" "$WORK/archived/murukuno"
ln -s ../games/murukuno/murukuno "$WORK/archived/murukuno"
ln -s "$WORK/archived/murukuno" "$WORK/home/bin/archived"

# The archived game once more, its archives named in capitals as a copy from Windows may
# have them: their folder is still the one that holds the data.
cp -rL "$BUILD_DIR/game-archived" "$WORK/capitals"
rm -f "$WORK/capitals/score.dat" "$WORK/capitals/murukuno"
mv "$WORK/capitals/imagedat.dxa" "$WORK/capitals/IMAGEDAT.DXA"
mv "$WORK/capitals/dat.dxa" "$WORK/capitals/DAT.DXA"
ln -s ../games/murukuno/murukuno "$WORK/capitals/murukuno"

# plays LABEL COMMAND [ENV...]: started from another folder, it plays stage 1.
plays() {
  local label="$1" command="$2"
  shift 2
  rm -rf "$WORK/elsewhere/captures"
  local code=0
  (cd "$WORK/elsewhere" && env MURUKUNO_HEADLESS=1 MURUKUNO_INPUT="$WORK/input.txt" MURUKUNO_EXIT_FRAME=60 \
    MURUKUNO_TIME=1000000 MURUKUNO_CAPTURE_DIR=captures MURUKUNO_CAPTURE_FRAMES="$capture" "$@" $command \
    >"$WORK/stdout.txt" 2>"$WORK/stderr.txt") || code=$?
  [ "$code" = 0 ] || { cat "$WORK/stderr.txt" >&2; fail "$label: exit code $code"; }
  same_picture "$WORK/reference/$name" "$WORK/elsewhere/captures/$name" || fail "$label: stage 1 differs"
}

# check LABEL GAME_FOLDER COMMAND [ENV...]: started from another folder, it plays stage 1
# and saves score.dat in GAME_FOLDER.
check() {
  local label="$1" folder="$2"
  shift 2
  plays "$label" "$@"
  [ -s "$folder/score.dat" ] || fail "$label: no score.dat in $folder"
  rm -f "$folder/score.dat"
  local strays
  strays=$(find "$WORK/home" "$WORK/games" "$WORK/archived" "$WORK/capitals" -name score.dat)
  [ -z "$strays" ] || fail "$label: score.dat also in $strays"
}

check "by name along PATH" "$WORK/games/murukuno" murukuno PATH="$WORK/home/.local/bin:$PATH"
check "by the link's path" "$WORK/games/murukuno" ../home/.local/bin/murukuno
check "through a link to the link" "$WORK/games/murukuno" murukuno PATH="$WORK/home/bin:$PATH"
check "the archived game by its own link" "$WORK/archived" ../archived/murukuno
check "the archived game through a link on PATH" "$WORK/archived" archived PATH="$WORK/home/bin:$PATH"
check "the archived game with its archives in capitals" "$WORK/capitals" ../capitals/murukuno

# A chain of links whose spelled paths add up past PATH_MAX: a link on PATH, an absolute
# link of over 2,000 bytes, a relative one of as many, and the game in a folder deeper than
# any path can name. Such a folder is made, filled and looked into one half at a time.
half() { local part i; part=$(printf "$1%.0s" {1..240}); for i in 1 2 3 4 5 6 7 8 9; do printf '%s/' "$part"; done; }
upper="$WORK/deep/$(half u)"
lower="$(half l)game"
mkdir -p "$upper" "$WORK/deep/bin"
(cd "$upper" && mkdir -p "$lower" && cd "$lower" && cp -r "$BUILD_DIR/game/." . && rm -f score.dat)
ln -s "$lower/murukuno" "$upper/murukuno"
ln -s "$upper/murukuno" "$WORK/deep/bin/murukuno"
[ $((${#upper} + ${#lower})) -gt "$(getconf PATH_MAX /)" ] || fail "the deep folder is not deeper than PATH_MAX"
plays "through links past PATH_MAX" murukuno PATH="$WORK/deep/bin:$PATH"
(cd "$upper" && cd "$lower" && [ -s score.dat ]) || fail "through links past PATH_MAX: no score.dat in the game's folder"
[ "$(find "$WORK/deep" -name score.dat | wc -l)" = 1 ] || fail "through links past PATH_MAX: score.dat also elsewhere"
echo "ok"
