#!/usr/bin/env bash
# The game played from archives: the game folder whose "dat" and "imagedat" are packed into
# dat.dxa and imagedat.dxa plays the five stages exactly as the plain folders do (the same
# captures, sound, exit code and score file). An archive packed under another key is refused: the
# game then reads nothing from that folder, so with no plain folder beside it the start
# fails on its first data file, and with one it plays from the plain files. Damaged
# archives end the start with its message at worst, never with a crash.
source "$(dirname "$0")/lib.sh"

archived_source="$BUILD_DIR/game-archived"
packer="$BUILD_DIR/tools/dxapack/murukuno_dxapack"
[ -f "$archived_source/dat.dxa" ] && [ -f "$archived_source/imagedat.dxa" ] ||
  fail "no archived game folder (target game_archived)"
[ -x "$packer" ] || fail "no packer at $packer"

script="$SOURCE_DIR/tests/e2e/stages_input.txt"
captures=$(sed -n 's/^# capture: //p' "$script")
exit_pass=$(sed -n 's/^# exit: //p' "$script")
[ -n "$captures" ] && [ -n "$exit_pass" ] || fail "stages_input.txt names no captures or exit pass"

copy_game "$BUILD_DIR/game" "$WORK/plain"
# -L: the archived folder links its executable from the plain one.
cp -rL "$archived_source" "$WORK/archived"
rm -f "$WORK/archived/score.dat"
[ ! -e "$WORK/archived/dat" ] && [ ! -e "$WORK/archived/imagedat" ] || fail "the archived folder still has plain data folders"

plain_code=$(MURUKUNO_AUDIO_CAPTURE="$WORK/plain.wav" \
  run_headless "$WORK/plain" "$script" "$exit_pass" "$WORK/plain_captures" "$captures")
archived_code=$(MURUKUNO_AUDIO_CAPTURE="$WORK/archived.wav" \
  run_headless "$WORK/archived" "$script" "$exit_pass" "$WORK/archived_captures" "$captures")
[ "$plain_code" = 0 ] || fail "plain folders: exit code $plain_code"
[ "$archived_code" = 0 ] || { cat "$WORK/stderr.txt" >&2; fail "archives: exit code $archived_code"; }
IFS=, read -r -a passes <<<"$captures"
for pass in "${passes[@]}"; do
  name="frame-$(printf %06d "$pass").png"
  [ -s "$WORK/archived_captures/$name" ] || fail "pass $pass was not captured from the archives"
  same_picture "$WORK/plain_captures/$name" "$WORK/archived_captures/$name" || fail "pass $pass differs"
done
cmp -s "$WORK/plain/score.dat" "$WORK/archived/score.dat" || fail "the score files differ"
cmp -s "$WORK/plain.wav" "$WORK/archived.wav" || fail "the sound heard differs"

# Another key: the archive is refused and nothing is read from the folder it names.
printf '0\n' > "$WORK/short.txt"
cp -rL "$archived_source" "$WORK/otherkey"
"$packer" --quiet --key Other "$WORK/plain/dat" "$WORK/otherkey/dat.dxa"
code=$(run_headless "$WORK/otherkey" "$WORK/short.txt" 50 "" "")
[ "$code" != 0 ] || fail "an archive under another key was read"
grep -q "cannot load" "$WORK/stderr.txt" || fail "no message about the data file that could not be read"

# Damaged archives never bring the game down: a file that cannot be read from one is
# missing, and the start fails with its message or the game plays on without it.
damage() {
  cp -rL "$archived_source" "$WORK/damaged"
  "$@"
  code=$(run_headless "$WORK/damaged" "$script" "$exit_pass" "" "")
  [ "$code" -lt 2 ] || { cat "$WORK/stderr.txt" >&2; fail "a damaged archive ($*): exit code $code"; }
  rm -rf "$WORK/damaged"
}
size=$(stat -c %s "$archived_source/dat.dxa")
damage truncate -s $((size / 2)) "$WORK/damaged/dat.dxa"
# overwrite FILE OFFSET COUNT: a fixed pattern over COUNT bytes at OFFSET.
overwrite() {
  { yes 'Damaged!' || true; } | head -c "$3" | dd of="$1" bs=1 seek="$2" conv=notrunc status=none
}
damage overwrite "$WORK/damaged/dat.dxa" $((size / 3)) 4096
damage overwrite "$WORK/damaged/dat.dxa" $((size - 600)) 300
damage overwrite "$WORK/damaged/imagedat.dxa" 100 64

# Sound effects from an archive as from the folder: one that the archive lacks stays
# silent without a word, one that is no sound is named once with the reason.
cp -rL "$archived_source" "$WORK/effects"
cp -r "$WORK/plain/dat" "$WORK/effects_dat"
rm "$WORK/effects_dat/se_goal.ogg"
printf 'not a sound at all\n' > "$WORK/effects_dat/se_death.ogg"
"$packer" --quiet "$WORK/effects_dat" "$WORK/effects/dat.dxa"
code=$(run_headless "$WORK/effects" "$WORK/short.txt" 50 "" "")
[ "$code" = 0 ] || fail "effects from an archive: exit code $code ($(cat "$WORK/stderr.txt"))"
[ "$(wc -l < "$WORK/stderr.txt")" = 1 ] &&
  grep -qx "murukuno: the sound effect .*se_death\.ogg stays silent: not a WAV, Ogg Vorbis or MP3 sound, or damaged" \
    "$WORK/stderr.txt" || fail "effects from an archive: $(cat "$WORK/stderr.txt")"

# The same refused archive beside the plain folder: the plain files serve.
cp -r "$WORK/plain/dat" "$WORK/otherkey/dat"
code=$(run_headless "$WORK/otherkey" "$script" "$exit_pass" "$WORK/otherkey_captures" "$captures")
[ "$code" = 0 ] || fail "plain folder beside a refused archive: exit code $code"
last="frame-$(printf %06d "${passes[-1]}").png"
same_picture "$WORK/plain_captures/$last" "$WORK/otherkey_captures/$last" || fail "the ending differs"
echo "ok"
