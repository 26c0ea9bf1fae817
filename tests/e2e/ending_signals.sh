#!/usr/bin/env bash
# Ending signals (the terminal closed included) end a running game the way closing its
# window does: exit code 0, the score saved and the sound capture whole. Each is sent once
# the game shows that it runs: its first passes captured.
source "$(dirname "$0")/lib.sh"

# whole_capture FILE: the sound capture's header counts exactly the samples that follow
# it, whole passes of them.
whole_capture() {
  local size riff data
  size=$(stat -c %s "$1")
  riff=$(od -An -t u4 -j 4 -N 4 --endian=little "$1" | tr -d ' ')
  data=$(od -An -t u4 -j 40 -N 4 --endian=little "$1" | tr -d ' ')
  [ "$riff" = $((size - 8)) ] && [ "$data" = $((size - 44)) ] && [ "$data" -gt 0 ] && [ $((data % 3528)) = 0 ]
}

printf '0\n' > "$WORK/input.txt"

write_score_to_keep "$WORK/score.expected"

game_pid=""
trap '[ -z "$game_pid" ] || kill -KILL "$game_pid" 2>/dev/null; rm -rf "$WORK"' EXIT
for signal in HUP TERM INT; do
  rm -rf "$WORK/game" "$WORK/captures" "$WORK/sound.wav"
  copy_game "$BUILD_DIR/game" "$WORK/game"
  write_score "$WORK/game/score.dat"
  mkdir "$WORK/captures"
  (cd "$WORK/game" && exec env MURUKUNO_HEADLESS=1 MURUKUNO_INPUT="$WORK/input.txt" \
    MURUKUNO_EXIT_FRAME=100000000000 MURUKUNO_CAPTURE_DIR="$WORK/captures" MURUKUNO_CAPTURE_FRAMES=2 \
    MURUKUNO_AUDIO_CAPTURE="$WORK/sound.wav" ./murukuno >"$WORK/stdout.txt" 2>"$WORK/stderr.txt") &
  game_pid=$!
  # Pass 2 captured: the game is in its main loop, past every step of its start.
  wait_for 120 eval '[ -e "$WORK/captures/frame-000002.png" ] || ! kill -0 "$game_pid" 2>/dev/null' || true
  [ -e "$WORK/captures/frame-000002.png" ] || { cat "$WORK/stderr.txt" >&2; fail "SIG$signal: the game did not run"; }
  kill -"$signal" "$game_pid"
  wait_for 120 eval '! kill -0 "$game_pid" 2>/dev/null' || fail "SIG$signal: the game did not end"
  code=0
  wait "$game_pid" || code=$?
  game_pid=""
  [ "$code" = 0 ] || { cat "$WORK/stderr.txt" >&2; fail "SIG$signal: exit code $code"; }
  cmp -s "$WORK/score.expected" "$WORK/game/score.dat" || fail "SIG$signal: the score was not saved"
  whole_capture "$WORK/sound.wav" || fail "SIG$signal: the sound capture is not whole ($(stat -c %s "$WORK/sound.wav") bytes)"
done

# A picture at the pass after the one waited for, whose name holds a pipe that nobody
# reads: a game that waited on the pipe would wait for good, the signal noted but never
# acted on. Whichever comes first, the signal (exit code 0, nothing said) or the refusal
# of the pipe (exit code 1 and its line), the run ends with the score saved and the pipe
# left as it was.
rm -rf "$WORK/game" "$WORK/captures"
copy_game "$BUILD_DIR/game" "$WORK/game"
write_score "$WORK/game/score.dat"
mkdir "$WORK/captures"
mkfifo "$WORK/captures/frame-000003.png"
(cd "$WORK/game" && exec env MURUKUNO_HEADLESS=1 MURUKUNO_INPUT="$WORK/input.txt" \
  MURUKUNO_EXIT_FRAME=100000000000 MURUKUNO_CAPTURE_DIR="$WORK/captures" MURUKUNO_CAPTURE_FRAMES=2,3 \
  ./murukuno >"$WORK/stdout.txt" 2>"$WORK/stderr.txt") &
game_pid=$!
wait_for 120 eval '[ -e "$WORK/captures/frame-000002.png" ] || ! kill -0 "$game_pid" 2>/dev/null' || true
[ -e "$WORK/captures/frame-000002.png" ] || { cat "$WORK/stderr.txt" >&2; fail "the pipe: the game did not run"; }
kill -TERM "$game_pid" 2>/dev/null || true  # it may have ended already, on the refusal
wait_for 120 eval '! kill -0 "$game_pid" 2>/dev/null' || fail "the pipe: the game did not end"
code=0
wait "$game_pid" || code=$?
game_pid=""
case $code in
  0) [ ! -s "$WORK/stderr.txt" ] || fail "the pipe: exit code 0 and said: $(cat "$WORK/stderr.txt")" ;;
  1) [ "$(cat "$WORK/stderr.txt")" = "murukuno: could not write $WORK/captures/frame-000003.png: not a regular file" ] ||
    fail "the pipe: exit code 1 and said: $(cat "$WORK/stderr.txt")" ;;
  *) fail "the pipe: exit code $code" ;;
esac
cmp -s "$WORK/score.expected" "$WORK/game/score.dat" || fail "the pipe: the score was not saved"
[ -p "$WORK/captures/frame-000003.png" ] || fail "the pipe at the picture's name was changed"
echo "ok"
