#!/usr/bin/env bash
# The end of a run from outside. Ending signals (the terminal closed included) end the game
# the way closing its window does: exit code 0 and the score saved. When the X server goes
# away under the game, it ends at once with one line and exit code 1, without a crash or a
# hang, and the score it had is saved. Repeated, since the moment of the loss varies.
source "$(dirname "$0")/lib.sh"

command -v Xvfb >/dev/null || fail "Xvfb is not installed"
printf '0\n' > "$WORK/input.txt"

# A score that the game must keep: trophies 0 and 3 and a best total of 1234, and 8 bytes
# more, which the save drops; so a saved file is told from one left untouched.
write_score() {
  printf '\1\0\0\0\0\0\0\0\0\0\0\0\1\0\0\0\0\0\0\0\0\0\0\0\0\0\0\0\322\4\0\0' >"$1"
  printf 'trailing' >>"$1"
}
write_score "$WORK/score.full"
head -c 32 "$WORK/score.full" >"$WORK/score.expected"

for signal in HUP TERM INT; do
  rm -rf "$WORK/game"
  copy_game "$BUILD_DIR/game" "$WORK/game"
  write_score "$WORK/game/score.dat"
  (cd "$WORK/game" && exec env MURUKUNO_HEADLESS=1 MURUKUNO_INPUT="$WORK/input.txt" MURUKUNO_EXIT_FRAME=100000000000 \
    ./murukuno >"$WORK/stdout.txt" 2>"$WORK/stderr.txt") &
  game_pid=$!
  sleep 1
  kill -"$signal" "$game_pid"
  code=0
  wait "$game_pid" || code=$?
  [ "$code" = 0 ] || { cat "$WORK/stderr.txt" >&2; fail "SIG$signal: exit code $code"; }
  cmp -s "$WORK/score.expected" "$WORK/game/score.dat" || fail "SIG$signal: the score was not saved"
done

# open_game_window ROUND: a fresh game folder and X server, and the game in a window on it;
# sets game_pid and xvfb_pid. A game that finds no display at all is told apart from one
# that fails in its window: the first is the machine's doing and gets two more tries.
open_game_window() {
  local round="$1" attempt
  for attempt in 1 2 3; do
    rm -rf "$WORK/game"
    copy_game "$BUILD_DIR/game" "$WORK/game"
    write_score "$WORK/game/score.dat"
    start_xvfb
    xvfb_pid=$XVFB_PID
    trap 'kill $xvfb_pid 2>/dev/null || true; rm -rf "$WORK"' EXIT

    # The X11 and GL libraries keep memory until the process ends, which a sanitizer build
    # would report as leaks.
    (cd "$WORK/game" && exec env DISPLAY="$XVFB_DISPLAY" SDL_AUDIODRIVER=dummy \
      ASAN_OPTIONS="${ASAN_OPTIONS:+$ASAN_OPTIONS:}detect_leaks=0" ./murukuno >"$WORK/stdout.txt" 2>"$WORK/stderr.txt") &
    game_pid=$!
    for _ in $(seq 300); do
      [ -n "$(DISPLAY="$XVFB_DISPLAY" xdotool search --class murukuno 2>/dev/null | head -1 || true)" ] && return 0
      kill -0 "$game_pid" 2>/dev/null || break
      sleep 0.1
    done
    wait "$game_pid" 2>/dev/null || true
    kill "$xvfb_pid" 2>/dev/null || true
    wait "$xvfb_pid" 2>/dev/null || true
    grep -q "no display to open a window on" "$WORK/stderr.txt" || break
    echo "round $round: the game found no display (attempt $attempt); trying with a new X server"
  done
  cat "$WORK/stderr.txt" >&2
  fail "round $round: no window of the game"
}

for round in 1 2 3 4 5; do
  open_game_window "$round"
  sleep "0.$((round * 2))"

  kill -KILL "$xvfb_pid"
  wait "$xvfb_pid" 2>/dev/null || true
  for _ in $(seq 100); do kill -0 "$game_pid" 2>/dev/null || break; sleep 0.1; done
  if kill -0 "$game_pid" 2>/dev/null; then
    kill -KILL "$game_pid"
    fail "round $round: the game hangs without its display"
  fi
  code=0
  wait "$game_pid" || code=$?
  [ "$code" = 1 ] || { cat "$WORK/stderr.txt" >&2; fail "round $round: exit code $code"; }
  [ "$(wc -l <"$WORK/stderr.txt")" = 1 ] && grep -q "display was lost" "$WORK/stderr.txt" ||
    { cat "$WORK/stderr.txt" >&2; fail "round $round: wanted one line saying the display was lost"; }
  cmp -s "$WORK/score.expected" "$WORK/game/score.dat" || fail "round $round: the score was not kept"
done
echo "ok"
