#!/usr/bin/env bash
# A normal end whose score could not be saved is no success: exit code 1, one line that
# says so, and the rest of the shut-down still done (the sound capture is finished, its
# header counting every sample). A saved score ends with 0.
source "$(dirname "$0")/lib.sh"

printf '0\n' >"$WORK/input.txt"
chmod 755 "$WORK"
chmod 644 "$WORK/input.txt"
mkdir "$WORK/out"
chmod 777 "$WORK/out"

# The player is an ordinary user: as root, file modes would stop nothing.
set_ordinary_player

# play SETUP: a fresh game folder made ready by SETUP (a function), then a short run as the
# player with a sound capture; prints the exit code.
play() {
  rm -rf "$WORK/game" "$WORK/out/sound.wav"
  copy_game "$BUILD_DIR/game" "$WORK/game"
  [ "$(id -u)" = 0 ] && chown -hR nobody:nogroup "$WORK/game"
  "$1"
  local code=0
  (cd "$WORK/game" && "${as_player[@]}" env MURUKUNO_HEADLESS=1 MURUKUNO_INPUT="$WORK/input.txt" \
    MURUKUNO_EXIT_FRAME=10 MURUKUNO_TIME=1000000 MURUKUNO_AUDIO_CAPTURE="$WORK/out/sound.wav" \
    ./murukuno >/dev/null 2>"$WORK/stderr.txt") || code=$?
  chmod -R u+w "$WORK/game"
  echo "$code"
}

# The capture is whole: its RIFF and data sizes count every byte that follows them.
sound_finished() {
  local size riff data
  size=$(stat -c %s "$WORK/out/sound.wav")
  riff=$(od -An -t u4 -j 4 -N 4 --endian=little "$WORK/out/sound.wav" | tr -d ' ')
  data=$(od -An -t u4 -j 40 -N 4 --endian=little "$WORK/out/sound.wav" | tr -d ' ')
  [ "$riff" = $((size - 8)) ] && [ "$data" = $((size - 44)) ] && [ "$data" -gt 0 ] ||
    fail "$1: the sound capture was not finished ($size bytes, RIFF $riff, data $data)"
}

writable() { :; }
read_only_file_and_folder() {
  head -c 32 /dev/urandom >"$WORK/game/score.dat"
  chmod 444 "$WORK/game/score.dat"
  chmod 555 "$WORK/game"
}
read_only_folder() { chmod 555 "$WORK/game"; }

for case in "writable 0" "read_only_file_and_folder 1" "read_only_folder 1"; do
  set -- $case
  code=$(play "$1")
  [ "$code" = "$2" ] || { cat "$WORK/stderr.txt" >&2; fail "$1: exit code $code, wanted $2"; }
  if [ "$2" = 1 ]; then
    [ "$(grep -c . "$WORK/stderr.txt")" = 1 ] && grep -q "the score was not saved" "$WORK/stderr.txt" ||
      { cat "$WORK/stderr.txt" >&2; fail "$1: wanted one line saying the score was not saved"; }
  else
    [ ! -s "$WORK/stderr.txt" ] || { cat "$WORK/stderr.txt" >&2; fail "$1: the game complained"; }
    [ "$(stat -c %s "$WORK/game/score.dat")" = 32 ] || fail "$1: no score saved"
  fi
  sound_finished "$1"
done

# Under a file-size limit below the 32 bytes of the score (no sound capture, which the
# limit would stop too; the line goes through a pipe, which the limit does not apply to).
rm -rf "$WORK/game"
copy_game "$BUILD_DIR/game" "$WORK/game"
set +e
(cd "$WORK/game" && ulimit -f 0 && exec env MURUKUNO_HEADLESS=1 MURUKUNO_INPUT="$WORK/input.txt" \
  MURUKUNO_EXIT_FRAME=10 ./murukuno 2>&1 >/dev/null) | cat >"$WORK/stderr.txt"
code=${PIPESTATUS[0]}
set -e
[ "$code" = 1 ] || { cat "$WORK/stderr.txt" >&2; fail "file-size limit: exit code $code, wanted 1"; }
grep -q "the score was not saved" "$WORK/stderr.txt" || fail "file-size limit: no line about the score"
[ ! -e "$WORK/game/score.dat" ] || fail "file-size limit: a score.dat appeared"
echo "ok"
