#!/usr/bin/env bash
# The game's own settings files are read only when they are regular files: a link to an
# endless device or a named pipe in their place counts as a missing file, and the game
# starts and ends as usual. The headless tools refuse what they cannot use with one line
# and a non-zero exit code.
source "$(dirname "$0")/lib.sh"

printf '0\n' > "$WORK/input.txt"

for name in 0screen.txt 0wav.txt; do
  for kind in device pipe; do
    rm -rf "$WORK/game"
    copy_game "$BUILD_DIR/game" "$WORK/game"
    rm "$WORK/game/cnf/$name"
    if [ "$kind" = device ]; then ln -s /dev/zero "$WORK/game/cnf/$name"; else mkfifo "$WORK/game/cnf/$name"; fi
    code=0
    # A game that waited for the pipe's writer would wait for good: the timeout only guards
    # against that hang, and kills a game that ignores its SIGTERM.
    (cd "$WORK/game" && timeout -k 10 180 env MURUKUNO_HEADLESS=1 MURUKUNO_INPUT="$WORK/input.txt" MURUKUNO_EXIT_FRAME=3 \
      ./murukuno >"$WORK/stdout.txt" 2>"$WORK/stderr.txt") || code=$?
    [ "$code" = 0 ] || fail "cnf/$name as a $kind: exit code $code"
    [ -s "$WORK/game/score.dat" ] || fail "cnf/$name as a $kind: the game did not end normally"
  done
done

# expect_refusal WHAT PATTERN: the last run failed with one line matching the pattern.
expect_refusal() {
  [ "$code" != 0 ] || fail "$1: exit code 0"
  [ "$(wc -l <"$WORK/stderr.txt")" = 1 ] && grep -q "$2" "$WORK/stderr.txt" ||
    { cat "$WORK/stderr.txt" >&2; fail "$1: wanted one line about '$2'"; }
}

rm -rf "$WORK/game"
copy_game "$BUILD_DIR/game" "$WORK/game"
code=$(run_headless "$WORK/game" "$WORK" 3 "$WORK/captures" "")
expect_refusal "MURUKUNO_INPUT naming a folder" "MURUKUNO_INPUT"

# A capture folder that takes no files: here a file where the capture should go.
mkdir -p "$WORK/captures"
mkdir "$WORK/captures/frame-000001.png"
code=$(run_headless "$WORK/game" "$WORK/input.txt" 3 "$WORK/captures" 1)
expect_refusal "a capture that cannot be written" "frame-000001.png"

# Only a regular file takes a capture. Anything else at a capture's name is refused as it
# is found, never waited on, and left as it was: a pipe that nobody reads, one whose
# reader never reads, a device (even one that takes all), a link to one. The sound
# capture is refused at the start (exit code 255), a picture at its pass (exit code 1,
# after an end that saved the score). A game that waited on the pipe would wait for
# good: the bound only guards against that hang, and the game is killed with the script.
game_pid=""
trap '[ -z "$game_pid" ] || kill -KILL "$game_pid" 2>/dev/null; rm -rf "$WORK"' EXIT
# run_guarded WHAT VARIABLE...: the game headless for 50 passes with these variables; sets code.
run_guarded() {
  local what="$1"
  shift
  (cd "$WORK/game" && exec env MURUKUNO_HEADLESS=1 MURUKUNO_INPUT="$WORK/input.txt" MURUKUNO_EXIT_FRAME=50 "$@" \
    ./murukuno >"$WORK/stdout.txt" 2>"$WORK/stderr.txt") &
  game_pid=$!
  wait_for 180 eval '! kill -0 "$game_pid" 2>/dev/null' || fail "$what: the game hangs"
  code=0
  wait "$game_pid" || code=$?
  game_pid=""
}
mkfifo "$WORK/pipe" "$WORK/read-pipe"
exec 7<>"$WORK/read-pipe"  # a reader that never reads: a writer would fill the pipe and wait
ln -s /dev/zero "$WORK/link-to-device"
for target in "$WORK/pipe" "$WORK/read-pipe" /dev/null /dev/full "$WORK/link-to-device"; do
  [ -e "$target" ] || continue
  type_before=$(stat -L -c %F "$target")
  run_guarded "a sound capture into $target" MURUKUNO_AUDIO_CAPTURE="$target"
  expect_refusal "a sound capture into $target" "MURUKUNO_AUDIO_CAPTURE: cannot write '$target': not a regular file"
  [ "$code" = 255 ] || fail "a sound capture into $target: exit code $code, wanted 255"
  [ "$(stat -L -c %F "$target")" = "$type_before" ] || fail "a sound capture into $target changed it"
done
picture="$WORK/pictures/frame-000001.png"
for kind in pipe device; do
  rm -rf "$WORK/pictures" "$WORK/game/score.dat"
  mkdir "$WORK/pictures"
  if [ $kind = pipe ]; then mkfifo "$picture"; else ln -s /dev/null "$picture"; fi
  run_guarded "a picture into a $kind" MURUKUNO_CAPTURE_DIR="$WORK/pictures" MURUKUNO_CAPTURE_FRAMES=1
  expect_refusal "a picture into a $kind" "could not write $picture: not a regular file$"
  [ "$code" = 1 ] || fail "a picture into a $kind: exit code $code, wanted 1"
  [ -s "$WORK/game/score.dat" ] || fail "a picture into a $kind: the game did not end normally"
  case $kind in
    pipe) [ -p "$picture" ] || fail "the pipe at the picture's name was changed" ;;
    device) [ "$(readlink "$picture")" = /dev/null ] || fail "the link to a device at the picture's name was changed" ;;
  esac
done
exec 7>&-
# run_limited BYTES EXIT_PASS VARIABLE...: a run under a file-size limit, whose error goes
# through a pipe, since a file under the same limit could not take it; prints the exit code.
run_limited() {
  local bytes="$1" exit_pass="$2"
  shift 2
  (cd "$WORK/game" && env MURUKUNO_HEADLESS=1 MURUKUNO_INPUT="$WORK/input.txt" MURUKUNO_EXIT_FRAME="$exit_pass" "$@" \
    prlimit --fsize="$bytes" ./murukuno 2>&1 >/dev/null | { cat >"$WORK/stderr.txt"; }; echo "${PIPESTATUS[0]}")
}

# A sound capture that outgrows the file-size limit: the write fails instead of killing
# the game by SIGXFSZ, and the run ends as for any capture that cannot be written, with
# no cut-off capture left behind. 50 KiB hold the header and 14 passes: the run that
# ends there keeps its whole capture, the ones that go on leave none, wherever they stop.
rm -rf "$WORK/game"
copy_game "$BUILD_DIR/game" "$WORK/game"
for exit_pass in 13 14 15 50; do
  rm -f "$WORK/limited.wav"
  code=$(run_limited 51200 $exit_pass MURUKUNO_AUDIO_CAPTURE="$WORK/limited.wav")
  if [ $exit_pass = 13 ]; then
    [ "$code" = 0 ] || { cat "$WORK/stderr.txt" >&2; fail "a sound capture just within the file-size limit: exit code $code"; }
    [ "$(stat -c %s "$WORK/limited.wav")" = $((44 + 14 * 3528)) ] || fail "the capture within the limit is not whole"
    continue
  fi
  expect_refusal "a sound capture beyond the file-size limit" "sound capture"
  [ "$code" = 1 ] || fail "a sound capture beyond the file-size limit: exit code $code, wanted 1"
  [ ! -e "$WORK/limited.wav" ] ||
    fail "a sound capture beyond the file-size limit left $(stat -c %s "$WORK/limited.wav") bytes behind (to pass $exit_pass)"
done

# into_players_file KIND NAME WHAT LINE BYTES EXIT_PASS VARIABLE...: a capture that fails
# under a file-size limit, written to a NAME where the player's file stood before (KIND:
# the file itself, a symbolic link to it, a second hard link of it). A failed capture
# removes only a file that the run created itself: the names survive, the run ends with
# exit code 1 and one LINE, which says that the capture is left there incomplete.
into_players_file() {
  local kind="$1" name="$2" what="$3" line="$4" own="$2.mine"
  shift 4
  rm -f "$name" "$own"
  echo "the player's own" >"$own"
  case $kind in
    file) mv "$own" "$name" ;;
    symlink) ln -s "$(basename "$own")" "$name" ;;
    hardlink) ln "$own" "$name" ;;
  esac
  code=$(run_limited "$@")
  case $kind in
    file) [ -f "$name" ] || fail "the player's file at the $what's name was removed" ;;
    symlink) [ -L "$name" ] && [ -f "$own" ] || fail "the $what's link or the player's file behind it was removed" ;;
    hardlink) [ "$name" -ef "$own" ] || fail "a name of the player's hard-linked file was removed by the $what" ;;
  esac
  expect_refusal "a failed $what into the player's $kind" "$line"
  [ "$code" = 1 ] || fail "a failed $what into the player's $kind: exit code $code, wanted 1"
}
capture="$WORK/capture.wav"
incomplete="sound capture '$capture'; it is left there incomplete"
for kind in file symlink hardlink; do
  into_players_file $kind "$capture" "sound capture" "$incomplete" 51200 50 MURUKUNO_AUDIO_CAPTURE="$capture"
done

# The capture moved away during the run and the player's put at its name, a file of
# their own or a link to the moved capture; only then does the disk fill up (the run's
# file-size limit lowered below the capture's size). What the player put stays as it is,
# and so does the cut-off capture under its new name, which the line says is incomplete.
captured() { [ "$(stat -c %s "$capture" 2>/dev/null || echo 0)" -gt 8192 ]; }
for kind in file symlink; do
  rm -f "$capture" "$WORK/moved.wav"
  (cd "$WORK/game" && MURUKUNO_HEADLESS=1 MURUKUNO_INPUT="$WORK/input.txt" MURUKUNO_AUDIO_CAPTURE="$capture" \
    exec ./murukuno >/dev/null 2>"$WORK/stderr.txt") &
  game_pid=$!
  wait_for 600 eval 'captured || ! kill -0 "$game_pid" 2>/dev/null' || true
  captured || { cat "$WORK/stderr.txt" >&2; fail "the moved capture ($kind): the capture did not grow"; }
  mv "$capture" "$WORK/moved.wav"
  case $kind in
    file) echo "the player's own" >"$capture" ;;
    symlink) ln -s moved.wav "$capture" ;;
  esac
  prlimit --pid "$game_pid" --fsize=4096
  wait_for 600 eval '! kill -0 "$game_pid" 2>/dev/null' || fail "the moved capture ($kind): the game did not end"
  code=0
  wait "$game_pid" || code=$?
  game_pid=""
  case $kind in
    file) [ "$(cat "$capture")" = "the player's own" ] || fail "the player's file at the moved capture's name was touched" ;;
    symlink) [ "$(readlink "$capture")" = moved.wav ] || fail "the player's link to the moved capture was removed" ;;
  esac
  [ "$(stat -c %s "$WORK/moved.wav")" -gt 8192 ] || fail "the moved capture was removed"
  expect_refusal "a failed sound capture moved away ($kind at its name)" "$incomplete"
  [ "$code" = 1 ] || fail "a failed sound capture moved away ($kind at its name): exit code $code, wanted 1"
done

# A picture beyond the limit: the run ends the same way, and no cut-off picture is left.
rm -rf "$WORK/limited"
code=$(run_limited 4096 5 MURUKUNO_CAPTURE_DIR="$WORK/limited" MURUKUNO_CAPTURE_FRAMES=1,3)
expect_refusal "a picture beyond the file-size limit" "frame-000001.png"
[ "$code" = 1 ] || fail "a picture beyond the file-size limit: exit code $code, wanted 1"
[ -z "$(ls -A "$WORK/limited")" ] || fail "a picture beyond the file-size limit left $(ls "$WORK/limited")"

# A picture fails the same way as the sound capture, and leaves the player's file as it does.
picture="$WORK/limited/frame-000001.png"
for kind in file symlink hardlink; do
  into_players_file $kind "$picture" picture "$picture; it is left there incomplete" \
    4096 5 MURUKUNO_CAPTURE_DIR="$WORK/limited" MURUKUNO_CAPTURE_FRAMES=1,3
done

# Streams that hold no input script, refused at the start before they fill the memory: an
# endless device at its first NUL byte, an endless pipe of text at the bound. Should that
# fail, an address-space limit (not under the sanitizers, which reserve terabytes) keeps
# the run from taking the machine's memory.
as_limit=()
[ "${MURUKUNO_SANITIZED:-OFF}" = ON ] || as_limit=(prlimit --as=$((1 << 30)))
mkfifo "$WORK/endless"
yes '# endless' >"$WORK/endless" &  # ends on the closed pipe once the game stops reading
yes_pid=$!
trap 'kill "$yes_pid" 2>/dev/null || true; [ -z "$game_pid" ] || kill -KILL "$game_pid" 2>/dev/null; rm -rf "$WORK"' EXIT
for refusal in "/dev/zero NUL" "$WORK/endless 16 MiB"; do
  script=${refusal%% *}
  code=0
  (cd "$WORK/game" && timeout 60 env MURUKUNO_HEADLESS=1 MURUKUNO_INPUT="$script" MURUKUNO_EXIT_FRAME=3 \
    "${as_limit[@]}" ./murukuno >"$WORK/stdout.txt" 2>"$WORK/stderr.txt") || code=$?
  expect_refusal "MURUKUNO_INPUT from $script" "MURUKUNO_INPUT: '$script' .*${refusal#* }"
  [ "$code" = 255 ] || fail "MURUKUNO_INPUT from $script: exit code $code, wanted 255"
done
echo "ok"
