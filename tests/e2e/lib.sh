# Shared by the end-to-end scripts: a throwaway copy of a game folder and headless runs.
# Sourced, not run. Expects MURUKUNO_BUILD_DIR (set by CTest).

set -euo pipefail

BUILD_DIR="${MURUKUNO_BUILD_DIR:?set by ctest}"
SOURCE_DIR="${MURUKUNO_SOURCE_DIR:-$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)}"
GOLDEN_DIR="$SOURCE_DIR/tests/e2e/golden"
WORK="$(mktemp -d)"
trap 'rm -rf "$WORK"' EXIT

fail() {
  echo "FAIL: $*" >&2
  exit 1
}

# copy_game SOURCE_FOLDER DEST: the game folder without any score.dat, so runs start fresh.
copy_game() {
  cp -r "$1" "$2"
  rm -f "$2/score.dat"
}

# run_headless FOLDER SCRIPT EXIT_PASS CAPTURE_DIR FRAMES [TIME]: runs the game there and
# prints its exit code (never fails on its own).
run_headless() {
  local folder="$1" script="$2" exit_pass="$3" captures="$4" frames="$5" time="${6:-1000000}"
  local capture_env=()
  if [ -n "$frames" ]; then
    mkdir -p "$captures"
    capture_env=(MURUKUNO_CAPTURE_DIR="$captures" MURUKUNO_CAPTURE_FRAMES="$frames")
  fi
  local code=0
  (cd "$folder" && env MURUKUNO_HEADLESS=1 MURUKUNO_INPUT="$script" MURUKUNO_EXIT_FRAME="$exit_pass" \
    MURUKUNO_TIME="$time" "${capture_env[@]}" ./murukuno >"$WORK/stdout.txt" 2>"$WORK/stderr.txt") || code=$?
  echo "$code"
}

# same_picture A B: the two PNGs have identical pixels.
same_picture() {
  local differing
  differing=$(compare -metric AE "$1" "$2" null: 2>&1 || true)
  [ "$differing" = "0" ]
}

# matches_golden CAPTURE NAME: compares with tests/e2e/golden/NAME.png. With
# MURUKUNO_UPDATE_GOLDEN=1 the capture becomes the new golden instead.
matches_golden() {
  local capture="$1" name="$2"
  if [ "${MURUKUNO_UPDATE_GOLDEN:-0}" = 1 ]; then
    mkdir -p "$GOLDEN_DIR"
    cp "$capture" "$GOLDEN_DIR/$name.png"
    return 0
  fi
  [ -f "$GOLDEN_DIR/$name.png" ] || fail "no golden picture $name.png (run with MURUKUNO_UPDATE_GOLDEN=1)"
  same_picture "$capture" "$GOLDEN_DIR/$name.png" || fail "$name differs from its golden picture"
}

# score_flags FILE: the eight little-endian integers of a score file, space-separated.
score_fields() {
  od -An -t d4 -v --endian=little "$1" | tr -s ' \n' ' ' | sed 's/^ //; s/ $//'
}

# wait_for SECONDS COMMAND...: runs COMMAND every tenth of a second until it succeeds;
# returns 1 only once SECONDS have passed without that. The bound guards against a hang and
# is no guess at how long the wait takes: keep it generous, for a slow and loaded machine.
wait_for() {
  local deadline=$((SECONDS + $1))
  shift
  until "$@"; do
    [ "$SECONDS" -lt "$deadline" ] || return 1
    sleep 0.1
  done
}

# start_xvfb: an X server of the test's own, once it takes clients (the number it writes
# can come before that on a loaded machine). Its display number is drawn at random from a
# wide range rather than the first free one, which X servers starting at the same moment
# would all pick; one that ends on the way or takes no clients is replaced, four times at
# most. Sets XVFB_PID and XVFB_DISPLAY (":N").
start_xvfb() {
  local attempt
  for attempt in 1 2 3 4 5; do
    rm -f "$WORK/display"
    XVFB_DISPLAY=":$((100 + SRANDOM % 900))"
    Xvfb "$XVFB_DISPLAY" -displayfd 3 -screen 0 1024x768x24 -nolisten tcp 3>"$WORK/display" >"$WORK/xvfb.log" 2>&1 &
    XVFB_PID=$!
    wait_for 120 eval '[ -s "$WORK/display" ] || ! kill -0 "$XVFB_PID" 2>/dev/null' || true
    if [ -s "$WORK/display" ]; then
      wait_for 120 eval 'xdpyinfo -display "$XVFB_DISPLAY" >/dev/null 2>&1 || ! kill -0 "$XVFB_PID" 2>/dev/null' || true
      kill -0 "$XVFB_PID" 2>/dev/null && xdpyinfo -display "$XVFB_DISPLAY" >/dev/null 2>&1 && return 0
    fi
    kill -KILL "$XVFB_PID" 2>/dev/null || true
    wait "$XVFB_PID" 2>/dev/null || true
    echo "Xvfb on $XVFB_DISPLAY took no clients (attempt $attempt): $(tail -1 "$WORK/xvfb.log")" >&2
  done
  cat "$WORK/xvfb.log" >&2
  fail "Xvfb on $XVFB_DISPLAY takes no clients"
}

# write_score FILE: a score that the game must keep: trophies 0 and 3 and a best total of
# 1234, and 8 bytes more, which a save drops; so a saved file is told from one left
# untouched. write_score_to_keep EXPECTED: the 32 bytes that a save of it writes.
write_score() {
  printf '\1\0\0\0\0\0\0\0\0\0\0\0\1\0\0\0\0\0\0\0\0\0\0\0\0\0\0\0\322\4\0\0' >"$1"
  printf 'trailing' >>"$1"
}
write_score_to_keep() {
  write_score "$WORK/score.full"
  head -c 32 "$WORK/score.full" >"$1"
}

# set_ordinary_player: sets as_player, the prefix that runs a command as an ordinary user
# (nobody) when the tests run as root, and nothing otherwise.
set_ordinary_player() {
  as_player=()
  if [ "$(id -u)" = 0 ]; then
    command -v setpriv >/dev/null || fail "setpriv is needed to run the game as an ordinary user"
    as_player=(setpriv --reuid=nobody --regid=nogroup --clear-groups)
  fi
}

# The game on an X server of its own, killed at chosen moments (the lost-display tests and
# the stress run beside them). They set game_pid and xvfb_pid, and judge by the score kept
# in WORK.

# start_display_tests: first of all in such a script: the score a save must write, and the
# game and its X server ended with the script.
start_display_tests() {
  command -v Xvfb >/dev/null || fail "Xvfb is not installed"
  write_score_to_keep "$WORK/score.expected"
  game_pid=""
  xvfb_pid=""
  trap '[ -z "$game_pid" ] || kill -KILL "$game_pid" 2>/dev/null; [ -z "$xvfb_pid" ] || kill "$xvfb_pid" 2>/dev/null; rm -rf "$WORK"' EXIT
}

# game_window: the game's window on the test's X server, or nothing yet.
game_window() { DISPLAY="$XVFB_DISPLAY" xdotool search --class murukuno 2>/dev/null | head -1; }
has_window() { [ -n "$(game_window)" ]; }
# shows_title: the title screen is up: the window shows more than the black of the start.
# The window is missing until the game has made it (and where GL fails, for a moment while
# SDL makes the still hidden window anew for the renderers it tries), and `import` without
# one would wait for a click, holding the X server.
shows_title() {
  local window colours
  window=$(game_window)
  [ -n "$window" ] || return 1
  colours=$(timeout 20 import -display "$XVFB_DISPLAY" -window "$window" png:- 2>/dev/null |
    convert - -format '%k' info: 2>/dev/null) && [ "${colours:-0}" -gt 8 ]
}

# launch_game: a fresh game folder holding the score, a fresh X server, and the game on it,
# started through what the array game_launcher holds, if set: settings for env (a preloaded
# library) and a command that runs the game from its arguments.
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
    ASAN_OPTIONS="${ASAN_OPTIONS:+$ASAN_OPTIONS:}detect_leaks=0" ${game_launcher[@]+"${game_launcher[@]}"} \
    ./murukuno >"$WORK/stdout.txt" 2>"$WORK/stderr.txt") &
  game_pid=$!
}

# open_game_window LABEL: launch_game, returning once the window has appeared. A game that
# finds no display at all is told apart from one that fails in its window: the first is
# the machine's doing and gets two more tries.
open_game_window() {
  local label="$1" attempt
  for attempt in 1 2 3; do
    launch_game
    # Seen once is enough: where GL fails, the window can be missing for a moment right
    # after (see shows_title).
    local seen=""
    wait_for 600 eval 'has_window && seen=1 || ! kill -0 "$game_pid" 2>/dev/null' || true
    [ -z "$seen" ] || return 0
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

# until_game LABEL WHAT CHECK: waits until the command CHECK has succeeded once while the
# game runs; fails if the game ends first.
until_game() {
  local label="$1" what="$2" check="$3" seen=""
  wait_for 600 eval "$check"' && seen=1 || ! kill -0 "$game_pid" 2>/dev/null' || fail "$label: no $what within 600 s"
  [ -n "$seen" ] || { cat "$WORK/stderr.txt" >&2; fail "$label: the game ended before $what"; }
}

# judge_lost_display [FROM_START]: kills the X server and sets outcome to how the game
# ended: "lost, score untouched", "lost, score saved", with FROM_START also "cannot start"
# (killed before the game's first connection: "does not answer", exit 255, score.dat as it
# was), and anything else to "other: " and what was wrong. The game is killed if it hangs.
judge_lost_display() {
  local from_start="${1:-}" code=0
  kill -KILL "$xvfb_pid"
  wait "$xvfb_pid" 2>/dev/null || true
  xvfb_pid=""
  if ! wait_for 120 eval '! kill -0 "$game_pid" 2>/dev/null'; then
    kill -KILL "$game_pid"
    wait "$game_pid" 2>/dev/null || true
    game_pid=""
    outcome="other: the game hangs without its display"
    return 0
  fi
  wait "$game_pid" || code=$?
  game_pid=""
  local said
  said=$(cat "$WORK/stderr.txt")
  if [ -n "$from_start" ] && [ "$code" = 255 ] &&
    grep -qx "murukuno: cannot start: the display :[0-9]* does not answer.*" <<<"$said"; then
    if cmp -s "$WORK/score.full" "$WORK/game/score.dat"; then
      outcome="cannot start"
    else
      outcome="other: a game that did not start changed score.dat"
    fi
    return 0
  fi
  if [ "$code" != 1 ] || [ "$said" != "murukuno: the display was lost" ]; then
    outcome="other: exit code $code, said: $said"
  elif ! ls -A "$WORK/game" | diff -q "$WORK/files.before" - >/dev/null; then
    outcome="other: files left in the game folder: $(ls -A "$WORK/game" | tr '\n' ' ')"
  elif cmp -s "$WORK/score.full" "$WORK/game/score.dat"; then
    outcome="lost, score untouched"
  elif cmp -s "$WORK/score.expected" "$WORK/game/score.dat"; then
    outcome="lost, score saved"
  else
    outcome="other: score.dat is neither as it was nor the saved score: $(od -An -c "$WORK/game/score.dat" | tr -s ' \n' ' ')"
  fi
}
