#!/usr/bin/env bash
# When the X server goes away under the game, at any moment from its first connection to
# it on, the game ends with one line and exit code 1, without a crash or a hang, and its
# score file is whole: untouched while the game was still starting, saved once it runs.
# (The ending signals have a test of their own.)
source "$(dirname "$0")/lib.sh"

command -v Xvfb >/dev/null || fail "Xvfb is not installed"

write_score_to_keep "$WORK/score.expected"

# wait_until WHAT PID COMMAND...: polls COMMAND until it succeeds; fails the test once
# 60 s have passed or the process PID ended first.
wait_until() {
  local what="$1" pid="$2"
  shift 2
  local deadline=$((SECONDS + 60))
  until "$@"; do
    kill -0 "$pid" 2>/dev/null || { cat "$WORK/stderr.txt" >&2; fail "the game ended before $what"; }
    [ "$SECONDS" -lt "$deadline" ] || fail "no sign of $what within 60 s"
    sleep 0.02
  done
}

game_pid=""
xvfb_pid=""
trap '[ -z "$game_pid" ] || kill -KILL "$game_pid" 2>/dev/null; [ -z "$xvfb_pid" ] || kill "$xvfb_pid" 2>/dev/null; rm -rf "$WORK"' EXIT

# The game's window on the test's X server, or nothing yet.
game_window() { DISPLAY="$XVFB_DISPLAY" xdotool search --class murukuno 2>/dev/null | head -1; }
has_window() { [ -n "$(game_window)" ]; }
# The title screen is up: the window shows more than the black of the start. The window
# can be missing for a moment (SDL makes it anew for GL), and `import` without one would
# wait for a click, holding the X server.
shows_title() {
  local window colours
  window=$(game_window)
  [ -n "$window" ] || return 1
  colours=$(timeout 20 import -display "$XVFB_DISPLAY" -window "$window" png:- 2>/dev/null |
    convert - -format '%k' info: 2>/dev/null) && [ "${colours:-0}" -gt 8 ]
}

# launch_game: a fresh game folder holding the score, a fresh X server, and the game on it;
# sets game_pid and xvfb_pid.
launch_game() {
  rm -rf "$WORK/game"
  copy_game "$BUILD_DIR/game" "$WORK/game"
  write_score "$WORK/game/score.dat"
  ls -A "$WORK/game" >"$WORK/files.before"
  start_xvfb
  xvfb_pid=$XVFB_PID
  # The X11 and GL libraries keep memory until the process ends, which a sanitizer build
  # would report as leaks.
  (cd "$WORK/game" && exec env DISPLAY="$XVFB_DISPLAY" SDL_AUDIODRIVER=dummy \
    ASAN_OPTIONS="${ASAN_OPTIONS:+$ASAN_OPTIONS:}detect_leaks=0" ./murukuno >"$WORK/stdout.txt" 2>"$WORK/stderr.txt") &
  game_pid=$!
}

# open_game_window LABEL: a fresh game folder holding the score, a fresh X server, and the
# game on it, once its window has appeared; sets game_pid and xvfb_pid. A game that finds
# no display at all is told apart from one that fails in its window: the first is the
# machine's doing and gets two more tries.
open_game_window() {
  local label="$1" attempt
  for attempt in 1 2 3; do
    launch_game
    local deadline=$((SECONDS + 60))
    while kill -0 "$game_pid" 2>/dev/null && [ "$SECONDS" -lt "$deadline" ]; do
      has_window && return 0
      sleep 0.02
    done
    kill -KILL "$game_pid" 2>/dev/null || true
    wait "$game_pid" 2>/dev/null || true
    kill "$xvfb_pid" 2>/dev/null || true
    wait "$xvfb_pid" 2>/dev/null || true
    grep -q -e "no display to open a window on" -e "does not answer" "$WORK/stderr.txt" || break
    echo "$label: the game found no display (attempt $attempt); trying with a new X server"
  done
  cat "$WORK/stderr.txt" >&2
  fail "$label: no window of the game"
}

# end_display LABEL [FROM_START]: kills the X server and checks how the game ended; sets
# score_state to "untouched" or "saved". With FROM_START the game may also have found no
# display at all, killed before its first connection: then it could not start, and
# score_state is "not started".
end_display() {
  local label="$1" from_start="${2:-}"
  kill -KILL "$xvfb_pid"
  wait "$xvfb_pid" 2>/dev/null || true
  xvfb_pid=""
  local deadline=$((SECONDS + 60))
  while kill -0 "$game_pid" 2>/dev/null && [ "$SECONDS" -lt "$deadline" ]; do sleep 0.05; done
  kill -0 "$game_pid" 2>/dev/null && fail "$label: the game hangs without its display"
  local code=0
  wait "$game_pid" || code=$?
  game_pid=""
  if [ -n "$from_start" ] && [ "$code" = 255 ] &&
    grep -qx "murukuno: cannot start: the display :[0-9]* does not answer.*" "$WORK/stderr.txt"; then
    cmp -s "$WORK/score.full" "$WORK/game/score.dat" || fail "$label: a game that did not start changed score.dat"
    score_state="not started"
    return 0
  fi
  [ "$code" = 1 ] || { cat "$WORK/stderr.txt" >&2; fail "$label: exit code $code"; }
  [ "$(cat "$WORK/stderr.txt")" = "murukuno: the display was lost" ] ||
    { cat "$WORK/stderr.txt" >&2; fail "$label: wanted the one line saying the display was lost"; }
  ls -A "$WORK/game" | diff "$WORK/files.before" - >&2 || fail "$label: files left in the game folder"
  if cmp -s "$WORK/score.full" "$WORK/game/score.dat"; then
    score_state=untouched
  elif cmp -s "$WORK/score.expected" "$WORK/game/score.dat"; then
    score_state=saved
  else
    od -An -c "$WORK/game/score.dat" >&2
    fail "$label: score.dat is neither as it was nor the saved score"
  fi
}

# Lost at stated moments after the game was started, every 25 ms over its first 400 ms:
# before it reaches the display, while it connects, opens its window and makes its
# renderer. Whatever the moment, the game cannot start or ends through the kit.
for moment in $(seq 0 25 400); do
  launch_game
  sleep "$(printf '0.%03d' "$moment")"
  end_display "lost ${moment} ms after the start" from_start
  echo "lost ${moment} ms after the start: score $score_state"
done

# Lost at stated moments after the window first appears: while the game still starts (its
# renderer, the first present, its data) and once it runs.
for moment in 0 0.1 0.2 0.3 0.45 0.6 0.75 0.9 1.05 1.2; do
  open_game_window "lost ${moment} s after the window appeared"
  sleep "$moment"
  end_display "lost ${moment} s after the window appeared"
  echo "lost ${moment} s after the window appeared: score $score_state"
done

# Lost once the title screen shows: the game has read the score and saves it.
open_game_window "lost on the title screen"
wait_until "the title screen" "$game_pid" shows_title
end_display "lost on the title screen"
[ "$score_state" = saved ] || fail "lost on the title screen: the score was not saved"
echo "ok"
