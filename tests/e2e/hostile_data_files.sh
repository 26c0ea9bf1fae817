#!/usr/bin/env bash
# Small data files that claim huge sizes, a music track damaged past its start, and a
# machine with no thread to spare. Under an address-space limit a file that would need
# gigabytes must be refused like an undecodable one: a missing effect or title picture
# plays on, a bad music track fails the start with one line, and nothing aborts.
source "$(dirname "$0")/lib.sh"

# Far above what the game needs (it runs in less than half of this), far below what the
# files below would cost if they were believed.
MEMORY_LIMIT=$((300 * 1024 * 1024))

printf '0\n' > "$WORK/input.txt"

# fresh_game: a clean copy of the game folder in $WORK/game.
fresh_game() {
  rm -rf "$WORK/game"
  copy_game "$BUILD_DIR/game" "$WORK/game"
}

# A sanitized build reserves terabytes of address space for its shadow memory: it runs
# the same files without the limit (and without the leak check's own thread further down).
SANITIZED="${MURUKUNO_SANITIZED:-OFF}"

# run_limited [LIMIT]: the game headless for 50 passes, under the memory limit (in bytes,
# MEMORY_LIMIT by default); prints its exit code.
run_limited() {
  local code=0 limit=(prlimit --as="${1:-$MEMORY_LIMIT}")
  [ "$SANITIZED" = ON ] && limit=()
  (cd "$WORK/game" && env MURUKUNO_HEADLESS=1 MURUKUNO_INPUT="$WORK/input.txt" MURUKUNO_EXIT_FRAME=50 \
    MURUKUNO_TIME=1000000 "${limit[@]}" ./murukuno >"$WORK/stdout.txt" 2>"$WORK/stderr.txt") || code=$?
  echo "$code"
}

# noise COUNT: COUNT bytes of repeatable pseudo-random noise.
noise() {
  LC_ALL=C awk -v count="$1" 'BEGIN { srand(11); for (i = 0; i < count; i++) printf "%c", int(rand() * 256) }'
}

# A 44-byte WAV: 8-bit mono at 1 Hz, no samples. In place of the first sound effect.
fresh_game
printf 'RIFF\x24\x00\x00\x00WAVEfmt \x10\x00\x00\x00\x01\x00\x01\x00\x01\x00\x00\x00\x01\x00\x00\x00\x01\x00\x08\x00data\x00\x00\x00\x00' \
  > "$WORK/game/dat/se_start.wav"
[ "$(stat -c %s "$WORK/game/dat/se_start.wav")" = 44 ] || fail "the 1 Hz WAV is not 44 bytes"
# Under the tighter limit SDL's resampler runs out first and fails cleanly; the looser one
# leaves it room, and then the converter's own gigabyte ran out, uncaught.
for limit in "$MEMORY_LIMIT" $((1200 * 1024 * 1024)); do
  code=$(run_limited "$limit")
  [ "$code" = 0 ] || fail "a 44-byte WAV at 1 Hz under $limit bytes: exit code $code ($(tail -n 1 "$WORK/stderr.txt"))"
done

# An 84-byte PNG whose header declares 16384 x 16384 pixels, as the title picture.
fresh_game
printf '\x89\x50\x4e\x47\x0d\x0a\x1a\x0a\x00\x00\x00\x0d\x49\x48\x44\x52\x00\x00\x40\x00\x00\x00\x40\x00\x01\x00\x00\x00\x00\x81\xb3\x2d\x29\x00\x00\x00\x27\x49\x44\x41\x54\x78\xda\xec\xc1\x31\x01\x00\x00\x00\xc2\xa0\xf5\x4f\x6d\x0d\x0f\xa0\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x80\x17\x03\x00\x00\xff\xff\xdd\x83\x17\x5d' \
  > "$WORK/game/dat/ztitle.png"
code=$(run_limited)
[ "$code" = 0 ] || fail "a PNG declaring 16384 x 16384: exit code $code ($(tail -n 1 "$WORK/stderr.txt"))"

# A small progressive JPEG whose frame header is made to declare 16384 x 16384.
fresh_game
convert -size 16x16 xc:gray -interlace JPEG "jpeg:$WORK/small.jpg"
frame=$(LC_ALL=C grep -obUaP '\xff\xc2' "$WORK/small.jpg" | head -n 1 | cut -d: -f1)
[ -n "$frame" ] || fail "ImageMagick wrote no progressive JPEG"
cp "$WORK/small.jpg" "$WORK/game/dat/ztitle.png"
printf '\x40\x00\x40\x00' | dd of="$WORK/game/dat/ztitle.png" bs=1 seek=$((frame + 5)) conv=notrunc status=none
code=$(run_limited)
[ "$code" = 0 ] || fail "a JPEG declaring 16384 x 16384: exit code $code ($(tail -n 1 "$WORK/stderr.txt"))"

# A music track of more than 256 KB: its first 4 KB, then noise. The start fails and says so.
fresh_game
track="$WORK/game/dat/game_zumiteka_1_battle31.mp3"
head -c 4096 "$BUILD_DIR/game/dat/game_zumiteka_1_battle31.mp3" > "$track"
noise 400000 >> "$track"
code=$(run_headless "$WORK/game" "$WORK/input.txt" 50 "$WORK/captures" "")
[ "$code" = 1 ] || fail "a damaged music track of $(stat -c %s "$track") bytes: exit code $code"
grep -q "cannot load .*battle31.mp3: not a WAV, Ogg Vorbis or MP3 sound, or damaged" "$WORK/stderr.txt" ||
  fail "a damaged music track: $(cat "$WORK/stderr.txt")"
[ ! -e "$WORK/game/score.dat" ] || fail "score.dat written after a failed start"

# byte_wav FILE RATE SECONDS: a valid WAV of silence, 8-bit mono.
byte_wav() {
  local rate="$2" bytes=$(($2 * $3))
  # shellcheck disable=SC2059
  {
    printf "RIFF$(le32 $((bytes + 36)))WAVEfmt \\x10\\x00\\x00\\x00\\x01\\x00\\x01\\x00$(le32 "$rate")$(le32 "$rate")\\x01\\x00\\x08\\x00data$(le32 "$bytes")"
    head -c "$bytes" /dev/zero | tr '\0' '\200'
  } > "$1"
}
# long_wav FILE: 9 min 50 s at 4000 Hz (2.4 MB): 104 MB once converted, so that two fit
# in the sounds' memory and three do not.
long_wav() { byte_wav "$1" 4000 590; }
# le32 N: N as the printf escapes of four little-endian bytes.
le32() { printf '\\x%02x\\x%02x\\x%02x\\x%02x' $(($1 & 255)) $(($1 >> 8 & 255)) $(($1 >> 16 & 255)) $(($1 >> 24 & 255)); }
long_wav "$WORK/long.wav"
[ "$(stat -c %s "$WORK/long.wav")" = $((590 * 4000 + 44)) ] || fail "the long WAV is not 44 bytes and its samples"

# One long sound as an effect plays.
fresh_game
cp "$WORK/long.wav" "$WORK/game/dat/se_start.wav"
code=$(run_headless "$WORK/game" "$WORK/input.txt" 50 "$WORK/captures" "")
[ "$code" = 0 ] || fail "one long effect: exit code $code ($(tail -n 1 "$WORK/stderr.txt"))"

# Six of them as the six effects, or three as the music: the file that would pass the
# bound is named, and the start is refused before any of the sounds is decoded.
fresh_game
for effect in se_start.wav se_step.wav se_death.ogg se_prize.ogg se_break.wav se_goal.ogg; do
  cp "$WORK/long.wav" "$WORK/game/dat/$effect"
done
code=$(run_headless "$WORK/game" "$WORK/input.txt" 50 "$WORK/captures" "")
[ "$code" = 1 ] || fail "six long effects: exit code $code"
[ "$(grep -c . "$WORK/stderr.txt")" = 1 ] || fail "six long effects: not one line: $(cat "$WORK/stderr.txt")"
grep -q "cannot load .*/dat/se_death.ogg: the sounds need too much memory" "$WORK/stderr.txt" ||
  fail "six long effects: $(cat "$WORK/stderr.txt")"
[ ! -e "$WORK/game/score.dat" ] || fail "score.dat written after a start refused for memory"

fresh_game
for track in game_zumiteka_1_battle31.mp3 game_zumiteka_5_town22.mp3 game_zumiteka_1_battle28.mp3; do
  cp "$WORK/long.wav" "$WORK/game/dat/$track"
done
code=$(run_headless "$WORK/game" "$WORK/input.txt" 50 "$WORK/captures" "")
[ "$code" = 1 ] || fail "three long tracks: exit code $code"
grep -q "cannot load .*/dat/game_zumiteka_1_battle28.mp3: the sounds need too much memory" "$WORK/stderr.txt" ||
  fail "three long tracks: $(cat "$WORK/stderr.txt")"

# Sound files refused for what they are. An effect stays silent and the game plays on,
# with one line that names the file and says why; a missing effect is one that the list
# may name and leaves out, without a word; a music track fails the start for the reason.
too_long() { byte_wav "$1" 1000 601; }  # 10 min 1 s: refused by its header, never converted
too_large() {                           # a WAV's header, then a hole to 128 MiB and a byte
  byte_wav "$1" 8000 1
  truncate -s $((128 * 1024 * 1024 + 1)) "$1"
}
not_sound() { printf 'not a sound at all\n' > "$1"; }
missing() { rm "$1"; }
while IFS='|' read -r target maker expected_code expected_line <&3; do
  fresh_game
  "$maker" "$WORK/game/$target"
  code=$(run_headless "$WORK/game" "$WORK/input.txt" 50 "$WORK/captures" "")
  what="$target $maker"
  [ "$code" = "$expected_code" ] || fail "$what: exit code $code ($(cat "$WORK/stderr.txt"))"
  if [ -z "$expected_line" ]; then
    [ ! -s "$WORK/stderr.txt" ] || fail "$what: said $(cat "$WORK/stderr.txt")"
  else
    [ "$(wc -l < "$WORK/stderr.txt")" = 1 ] || fail "$what: not one line: $(cat "$WORK/stderr.txt")"
    grep -qx "murukuno: $expected_line" "$WORK/stderr.txt" || fail "$what: $(cat "$WORK/stderr.txt")"
  fi
done 3<<'ROWS'
dat/se_step.wav|too_long|0|the sound effect .*/dat/se_step\.wav stays silent: longer than 10 minutes
dat/se_prize.ogg|too_large|0|the sound effect .*/dat/se_prize\.ogg stays silent: larger than 128 MiB
dat/se_death.ogg|not_sound|0|the sound effect .*/dat/se_death\.ogg stays silent: not a WAV, Ogg Vorbis or MP3 sound, or damaged
dat/se_goal.ogg|missing|0|
dat/game_zumiteka_5_town22.mp3|too_long|1|cannot load .*/dat/game_zumiteka_5_town22\.mp3: longer than 10 minutes
dat/game_zumiteka_1_battle28.mp3|too_large|1|cannot load .*/dat/game_zumiteka_1_battle28\.mp3: larger than 128 MiB
dat/game_zumiteka_1_battle31.mp3|missing|1|cannot load .*/dat/game_zumiteka_1_battle31\.mp3: no such file
ROWS

# The game's tracks with their tags made to claim 9 1/2 minutes each: nothing is reserved
# on the claim's word, so they start within the limit as the true tracks do.
fresh_game
for track in game_zumiteka_1_battle31.mp3 game_zumiteka_5_town22.mp3 game_zumiteka_1_battle28.mp3; do
  tag=$(LC_ALL=C grep -obUa -m 1 'Info\|Xing' "$WORK/game/dat/$track" | head -n 1 | cut -d: -f1)
  [ -n "$tag" ] || fail "$track has no Info tag"
  printf '\x00\x00\x55\x3c' | dd of="$WORK/game/dat/$track" bs=1 seek=$((tag + 8)) conv=notrunc status=none
done
code=$(run_limited)
[ "$code" = 0 ] || fail "tracks claiming 9 1/2 minutes: exit code $code ($(tail -n 1 "$WORK/stderr.txt"))"

# No thread to spare: the limit on processes counts per user, and root is exempt from it,
# so the game runs as nobody, with no room for one more thread.
if [ "$(id -u)" = 0 ] && id nobody >/dev/null 2>&1; then
  fresh_game
  chmod 755 "$WORK"
  # The archived game too: its archive reader reads ahead on a thread of its own.
  rm -rf "$WORK/archived"
  cp -rL "$BUILD_DIR/game-archived" "$WORK/archived"
  rm -f "$WORK/archived/score.dat"
  chmod -R a+rwX "$WORK/game" "$WORK/archived"
  chmod a+r "$WORK/input.txt"
  for folder in game archived; do
    code=0
    # A reader that waited for a thread that never came would hang: the timeout guards
    # against that only, and kills a game that ignores its SIGTERM.
    (cd "$WORK/$folder" && timeout -k 10 180 env MURUKUNO_HEADLESS=1 MURUKUNO_INPUT="$WORK/input.txt" MURUKUNO_EXIT_FRAME=50 \
      MURUKUNO_TIME=1000000 ASAN_OPTIONS="${ASAN_OPTIONS:-}:detect_leaks=0" setpriv --reuid=nobody --regid="$(id -g nobody)" --clear-groups \
      prlimit --nproc=1 ./murukuno >"$WORK/stdout.txt" 2>"$WORK/stderr.txt") || code=$?
    [ "$code" = 0 ] || fail "no thread to spare, $folder: exit code $code ($(tail -n 1 "$WORK/stderr.txt"))"
  done
  # The tracks then decode one after another, and a damaged one still fails the start.
  head -c 4096 "$BUILD_DIR/game/dat/game_zumiteka_5_town22.mp3" > "$WORK/game/dat/game_zumiteka_5_town22.mp3"
  noise 400000 >> "$WORK/game/dat/game_zumiteka_5_town22.mp3"
  code=0
  (cd "$WORK/game" && env MURUKUNO_HEADLESS=1 MURUKUNO_INPUT="$WORK/input.txt" MURUKUNO_EXIT_FRAME=50 \
    MURUKUNO_TIME=1000000 ASAN_OPTIONS="${ASAN_OPTIONS:-}:detect_leaks=0" setpriv --reuid=nobody --regid="$(id -g nobody)" --clear-groups \
    prlimit --nproc=1 ./murukuno >"$WORK/stdout.txt" 2>"$WORK/stderr.txt") || code=$?
  [ "$code" = 1 ] || fail "no thread to spare, a damaged track: exit code $code"
  grep -q "cannot load .*town22" "$WORK/stderr.txt" || fail "no thread to spare, a damaged track: $(cat "$WORK/stderr.txt")"
else
  echo "no thread limit case: it needs root to run the game as nobody"
fi
echo "ok"
