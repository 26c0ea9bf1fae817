#!/usr/bin/env bash
# The memory of the start. Sound files that the bound on decoded sounds admits start within
# their decoded size plus 100 MB of resident memory, and under an address-space limit of as
# much, from a plain data folder and from an archive alike; the game's own data, plain or
# archived, starts under every address-space limit from 80 MB on, the same way every time,
# and under a smaller one, down to what its libraries take, says in one line that the
# machine's memory limit is too small, never crashing.
source "$(dirname "$0")/lib.sh"

# A sanitized build reserves terabytes of address space for its shadow memory and holds
# freed memory back in quarantine: neither limit nor peak says anything there.
if [ "${MURUKUNO_SANITIZED:-OFF}" = ON ]; then
  echo "skipped: the sanitized build's memory is not the game's"
  exit 77
fi
command -v prlimit >/dev/null || fail "prlimit is needed"
[ -x /usr/bin/time ] || fail "GNU time is needed for the peak resident memory"

MIB=$((1024 * 1024))
printf '0\n' >"$WORK/input.txt"

# run_measured FOLDER [LIMIT_BYTES]: the game headless for a few passes, under the
# address-space limit when one is given; prints its exit code and leaves its peak resident
# memory in KiB in $WORK/peak.txt.
run_measured() {
  local folder="$1" limit=()
  [ -n "${2:-}" ] && limit=(prlimit --as="$2")
  local code=0
  (cd "$folder" && env MURUKUNO_HEADLESS=1 MURUKUNO_INPUT="$WORK/input.txt" MURUKUNO_EXIT_FRAME=5 \
    MURUKUNO_TIME=1000000 "${limit[@]}" /usr/bin/time -f %M -o "$WORK/peak.txt" ./murukuno \
    >"$WORK/stdout.txt" 2>"$WORK/stderr.txt") || code=$?
  echo "$code"
}

# The game's own data under limits from 80 MB up, from its folders and from its archives:
# each start succeeds, every time.
copy_game "$BUILD_DIR/game" "$WORK/own"
cp -rL "$BUILD_DIR/game-archived" "$WORK/archived"
for folder in own archived; do
  for limit in 80 100 150 200 250 400 600; do
    for run in 1 2 3; do
      code=$(run_measured "$WORK/$folder" $((limit * MIB)))
      [ "$code" = 0 ] ||
        fail "$folder data under $limit MB, run $run: exit code $code ($(tail -n 1 "$WORK/stderr.txt"))"
    done
  done
done
# refused_for_memory NAME CODE PATTERN: the run just made ended with exit code 1 and one
# line on stderr that matches PATTERN, ending in the machine's memory limit.
refused_for_memory() {
  [ "$2" = 1 ] || fail "$1: exit code $2 ($(tail -n 2 "$WORK/stderr.txt"))"
  [ "$(grep -c . "$WORK/stderr.txt")" = 1 ] || fail "$1: not one line: $(cat "$WORK/stderr.txt")"
  grep -q "$3: the machine's memory limit is too small$" "$WORK/stderr.txt" || fail "$1: $(cat "$WORK/stderr.txt")"
}

# Under a limit too small for them the sounds are refused with one line that blames the
# machine, not the sounds.
for limit in 40 60; do
  for run in 1 2 3; do
    code=$(run_measured "$WORK/own" $((limit * MIB)))
    refused_for_memory "own data under $limit MB, run $run" "$code" "cannot load .*"
  done
done

# Under limits that leave the game room for little more than its libraries, every step of
# the start that allocates (finding its folder, the settings, the picture sheet, an
# archive) either gets its memory or ends the run with one line that blames the machine,
# for the plain folders and the archives alike; nothing is saved. A limit at which the
# system's loader cannot even map the libraries, or set up the C library's tables of them
# or the first thread's local storage, never reaches the game.
for folder in own archived; do
  rm -f "$WORK/$folder/score.dat"
  for limit in 25 26 27 28 30 34 35; do
    for run in 1 2 3; do
      code=$(run_measured "$WORK/$folder" $((limit * MIB)))
      if [ "$code" = 127 ] &&
        grep -q "error while loading shared libraries\|^Fatal glibc error: cannot allocate memory\|cannot allocate TLS data structures for initial thread" \
          "$WORK/stderr.txt"; then
        continue
      fi
      refused_for_memory "$folder under $limit MB, run $run" "$code" "^murukuno\(: cannot load .*\)\?"
    done
  done
  [ ! -e "$WORK/$folder/score.dat" ] || fail "$folder: a start refused for its memory saved a score"
done
rm -rf "$WORK/archived"

# le16 N, le32 N: N as little-endian bytes.
le16() { printf "\\x$(printf %02x $(($1 & 255)))\\x$(printf %02x $(($1 >> 8 & 255)))"; }
le32() { le16 $(($1 & 65535)); le16 $(($1 >> 16 & 65535)); }

# silent_wav FILE TAG CHANNELS RATE BITS SECONDS: a WAV of silence; TAG 1 integers, 3 floats.
silent_wav() {
  local file="$1" tag="$2" channels="$3" rate="$4" bits="$5" seconds="$6"
  local frame=$((channels * bits / 8))
  local bytes=$((frame * rate * seconds))
  {
    printf 'RIFF'; le32 $((bytes + 36)); printf 'WAVEfmt '; le32 16; le16 "$tag"; le16 "$channels"
    le32 "$rate"; le32 $((rate * frame)); le16 "$frame"; le16 "$bits"; printf 'data'; le32 "$bytes"
    head -c "$bytes" /dev/zero
  } >"$file"
  [ "$(stat -c %s "$file")" = $((bytes + 44)) ] || fail "$file is not 44 bytes and its samples"
}

# decoded_bytes SECONDS: what SECONDS of sound take once decoded (44,100 Hz, 16-bit stereo).
decoded_bytes() { echo $(($1 * 44100 * 4)); }

# within_memory NAME FOLDER DECODED_BYTES: the start succeeds within the decoded total plus
# 100 MB of resident memory without a limit (the decodes side by side), and under an
# address-space limit of as much (one after another).
within_memory() {
  local name="$1" folder="$2" allowed=$(($3 + 100 * MIB))
  local code
  code=$(run_measured "$folder")
  [ "$code" = 0 ] || fail "$name: exit code $code ($(tail -n 1 "$WORK/stderr.txt"))"
  local peak=$(($(cat "$WORK/peak.txt") * 1024))
  echo "$name: peak resident $((peak / MIB)) MiB for $(($3 / MIB)) MiB decoded"
  [ "$peak" -le "$allowed" ] || fail "$name: a peak of $((peak / MIB)) MiB, more than $((allowed / MIB)) MiB"
  code=$(run_measured "$folder" "$allowed")
  [ "$code" = 0 ] ||
    fail "$name under an address-space limit of $((allowed / MIB)) MiB: exit code $code ($(tail -n 1 "$WORK/stderr.txt"))"
}

# within_memory_archived NAME FOLDER DECODED_BYTES: within_memory, once more with FOLDER's
# dat folder packed into dat.dxa in its place. A packed file is decoded as it is read, never
# held whole: the archive keeps the promise that the folder keeps.
within_memory_archived() {
  "$BUILD_DIR/tools/dxapack/murukuno_dxapack" --quiet "$2/dat" "$2/dat.dxa" || fail "$1: the packer failed"
  rm -rf "$2/dat"
  within_memory "$1 from dat.dxa" "$2" "$3"
}

# Six 64-bit float stereo WAVs of 120 MB as the six effects.
copy_game "$BUILD_DIR/game" "$WORK/effects"
silent_wav "$WORK/float.wav" 3 2 44100 64 170
for effect in se_start.wav se_step.wav se_death.ogg se_prize.ogg se_break.wav se_goal.ogg; do
  ln -f "$WORK/float.wav" "$WORK/effects/dat/$effect"
done
within_memory "six 120 MB float WAVs" "$WORK/effects" $((6 * $(decoded_bytes 170)))
within_memory_archived "six 120 MB float WAVs" "$WORK/effects" $((6 * $(decoded_bytes 170)))
rm -rf "$WORK/effects" "$WORK/float.wav"

# Three 16-bit WAVs of 440 s as the music.
copy_game "$BUILD_DIR/game" "$WORK/music"
silent_wav "$WORK/track.wav" 1 2 44100 16 440
for track in game_zumiteka_1_battle31.mp3 game_zumiteka_5_town22.mp3 game_zumiteka_1_battle28.mp3; do
  ln -f "$WORK/track.wav" "$WORK/music/dat/$track"
done
within_memory "three 440 s WAV tracks" "$WORK/music" $((3 * $(decoded_bytes 440)))
within_memory_archived "three 440 s WAV tracks" "$WORK/music" $((3 * $(decoded_bytes 440)))
rm -rf "$WORK/music" "$WORK/track.wav"

# One WAV of almost ten minutes at 4,000 Hz, resampled eleven-fold, as an effect.
copy_game "$BUILD_DIR/game" "$WORK/slow"
silent_wav "$WORK/slow/dat/se_start.wav" 1 1 4000 16 590
within_memory "a 590 s WAV at 4 kHz" "$WORK/slow" "$(decoded_bytes 590)"
within_memory_archived "a 590 s WAV at 4 kHz" "$WORK/slow" "$(decoded_bytes 590)"
rm -rf "$WORK/slow"

# ---- Tags ----
# A sound's tags cost no memory: with an effect whose Ogg Vorbis comment and a music track
# whose ID3v2 TXXX frame each hold 120 MiB, the start peaks as the game's own does and
# starts under the same address-space limits, every time; under a limit too small for the
# rest of the start, it says so in one line, never crashing.
tagged="$BUILD_DIR/tools/datagen/murukuno_tagged_sound"
[ -x "$tagged" ] || fail "$tagged is not built"
code=$(run_measured "$WORK/own")
[ "$code" = 0 ] || fail "own data: exit code $code"
own_peak=$(($(cat "$WORK/peak.txt") * 1024))

# tags_cost_nothing NAME ALLOWANCE_MIB LIMITS: the game in $WORK/tagged starts without a
# word, peaks at most ALLOWANCE_MIB above the game's own data, and starts so under each of
# the LIMITS (MB, space-separated) every time; under 40 and 60 MB it is refused for the
# machine's memory.
tags_cost_nothing() {
  local name="$1" allowance=$(($2 * MIB)) limit run code peak
  code=$(run_measured "$WORK/tagged")
  [ "$code" = 0 ] || fail "$name: exit code $code ($(tail -n 1 "$WORK/stderr.txt"))"
  [ ! -s "$WORK/stderr.txt" ] || fail "$name: $(cat "$WORK/stderr.txt")"
  peak=$(($(cat "$WORK/peak.txt") * 1024))
  echo "$name: peak resident $((peak / MIB)) MiB, the game's own data $((own_peak / MIB)) MiB"
  [ "$peak" -le $((own_peak + allowance)) ] || fail "$name: a peak of $((peak / MIB)) MiB"
  for limit in $3; do
    for run in 1 2 3; do
      code=$(run_measured "$WORK/tagged" $((limit * MIB)))
      [ "$code" = 0 ] || fail "$name under $limit MB, run $run: exit code $code ($(tail -n 1 "$WORK/stderr.txt"))"
      [ ! -s "$WORK/stderr.txt" ] || fail "$name under $limit MB, run $run: $(cat "$WORK/stderr.txt")"
    done
  done
  for limit in 40 60; do
    for run in 1 2 3; do
      code=$(run_measured "$WORK/tagged" $((limit * MIB)))
      refused_for_memory "$name under $limit MB, run $run" "$code" "cannot load .*"
    done
  done
}

copy_game "$BUILD_DIR/game" "$WORK/tagged"
"$tagged" "$BUILD_DIR/game/dat/se_death.ogg" "$WORK/tagged/dat/se_death.ogg" $((120 * MIB)) ||
  fail "cannot tag the effect"
"$tagged" "$BUILD_DIR/game/dat/game_zumiteka_1_battle31.mp3" "$WORK/tagged/dat/game_zumiteka_1_battle31.mp3" \
  $((120 * MIB)) || fail "cannot tag the music"
tags_cost_nothing "tagged sounds" 8 "80 100 120 150 160 200 260"

# The same sounds packed into dat.dxa, read a piece at a time: their tags are passed over
# as they are read, and cost no more than any large packed file does (one window of 16 MiB
# that its decoding keeps), under the limits that leave room for that window.
"$BUILD_DIR/tools/dxapack/murukuno_dxapack" --quiet "$WORK/tagged/dat" "$WORK/tagged/dat.dxa" ||
  fail "tagged sounds: the packer failed"
rm -rf "$WORK/tagged/dat"
tags_cost_nothing "tagged sounds from dat.dxa" 24 "100 150 260"
echo "ok"
