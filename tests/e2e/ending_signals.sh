#!/usr/bin/env bash
# Ending signals (the terminal closed included) end a running game the way closing its
# window does: exit code 0 and the score saved. Each is sent once the game shows that it
# runs: its first passes captured.
source "$(dirname "$0")/lib.sh"

printf '0\n' > "$WORK/input.txt"

write_score_to_keep "$WORK/score.expected"

game_pid=""
trap '[ -z "$game_pid" ] || kill -KILL "$game_pid" 2>/dev/null; rm -rf "$WORK"' EXIT
for signal in HUP TERM INT; do
  rm -rf "$WORK/game" "$WORK/captures"
  copy_game "$BUILD_DIR/game" "$WORK/game"
  write_score "$WORK/game/score.dat"
  mkdir "$WORK/captures"
  (cd "$WORK/game" && exec env MURUKUNO_HEADLESS=1 MURUKUNO_INPUT="$WORK/input.txt" \
    MURUKUNO_EXIT_FRAME=100000000000 MURUKUNO_CAPTURE_DIR="$WORK/captures" MURUKUNO_CAPTURE_FRAMES=2 \
    ./murukuno >"$WORK/stdout.txt" 2>"$WORK/stderr.txt") &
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
done
echo "ok"
