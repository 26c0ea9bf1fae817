#!/usr/bin/env bash
# What a game holds when its display goes away is never lost, whatever holds the score's
# folder, and the abrupt end keeps its bound:
# - the folder's lock held by another program: the game ends by its own exit (code 1), not
#   by its watchdog, and after the next start the trophy it held is in score.dat;
# - six windowed games on one X server, each holding a trophy none of the others holds, on a
#   disk where every sync takes 600 ms, the server killed: all end with code 1, and after the
#   next start score.dat holds all six trophies, with nothing else left in the folder.
# Each game holds its trophy from score.dat as it was when the game started; the file is
# changed after that, so the trophy is in the game alone.
source "$(dirname "$0")/lib.sh"

start_display_tests
command -v flock >/dev/null || fail "flock is not installed"
shim="$BUILD_DIR/tests/libslow_fsync_shim.so"
[ -f "$shim" ] || fail "no fsync shim at $shim"
printf '0\n' >"$WORK/idle.txt"
game_files="cnf dat imagedat murukuno score.dat"

# trophy_only N: a score file holding trophy N alone.
trophy_only() {
  head -c 32 /dev/zero >"$WORK/game/score.dat"
  printf '\1' | dd of="$WORK/game/score.dat" bs=4 seek="$1" conv=notrunc status=none
}

# next_start LABEL: a short headless run of the game in its folder, which must end well.
next_start() {
  local code
  code=$(run_headless "$WORK/game" "$WORK/idle.txt" 10 "" "")
  [ "$code" = 0 ] || { cat "$WORK/stderr.txt" >&2; fail "$1: the next start ended with code $code"; }
}

# folder_clean LABEL: nothing of the saves is left beside score.dat.
folder_clean() {
  local left
  left=$(cd "$WORK/game" && ls -A | tr '\n' ' ')
  [ "$left" = "$game_files " ] || fail "$1: the folder holds $left"
}

# ended_by_loss LABEL STDERR CODE: the game ended through the kit after the display was lost.
ended_by_loss() {
  [ "$3" = 1 ] || { cat "$2" >&2; fail "$1: exit code $3, wanted 1 (142 is the watchdog)"; }
  [ "$(head -1 "$2")" = "murukuno: the display was lost" ] || { cat "$2" >&2; fail "$1: not ended as a lost display"; }
  ! grep -q "not saved" "$2" || { cat "$2" >&2; fail "$1: the score was not saved"; }
}

# The folder's lock held by another program when the display goes.
open_game_window "held lock"
until_game "held lock" "title screen" shows_title
head -c 32 /dev/zero >"$WORK/game/score.dat"
# The lock held by another process until the test gives it back, or ends.
flock "$WORK/game" sh -c 'touch "$1/held"; while [ -e "$1/held" ] && [ ! -e "$1/release" ]; do sleep 0.05; done' sh "$WORK" &
holder=$!
wait_for 120 test -e "$WORK/held" || fail "held lock: the lock's holder did not start"
kill -KILL "$xvfb_pid"
wait "$xvfb_pid" 2>/dev/null || true
xvfb_pid=""
wait_for 120 eval '! kill -0 "$game_pid" 2>/dev/null' || fail "held lock: the game hangs without its display"
code=0
wait "$game_pid" || code=$?
game_pid=""
ended_by_loss "held lock" "$WORK/stderr.txt" "$code"
touch "$WORK/release"
wait "$holder"
rm -f "$WORK/held" "$WORK/release"
next_start "held lock"
[ "$(score_fields "$WORK/game/score.dat")" = "1 0 0 1 0 0 0 1234" ] ||
  fail "held lock: score.dat holds $(score_fields "$WORK/game/score.dat") after the next start"
folder_clean "held lock"
echo "held lock: kept"

# Six games on one display and a slow disk.
rm -rf "$WORK/game"
copy_game "$BUILD_DIR/game" "$WORK/game"
start_xvfb
xvfb_pid=$XVFB_PID
pids=()
trap 'for pid in "${pids[@]}"; do kill -KILL "$pid" 2>/dev/null; done; [ -z "$xvfb_pid" ] || kill "$xvfb_pid" 2>/dev/null; rm -rf "$WORK"' EXIT
asan="${ASAN_OPTIONS:+$ASAN_OPTIONS:}detect_leaks=0:verify_asan_link_order=0"
# shows_title_of PID: that game's window shows its title screen, so it has read score.dat.
shows_title_of() {
  local window colours
  window=$(DISPLAY="$XVFB_DISPLAY" xdotool search --all --pid "$1" --class murukuno 2>/dev/null | head -1)
  [ -n "$window" ] || return 1
  colours=$(timeout 20 import -display "$XVFB_DISPLAY" -window "$window" png:- 2>/dev/null |
    convert - -format '%k' info: 2>/dev/null) && [ "${colours:-0}" -gt 8 ]
}
for game in 0 1 2 3 4 5; do
  trophy_only "$game"
  (cd "$WORK/game" && exec env DISPLAY="$XVFB_DISPLAY" SDL_AUDIODRIVER=dummy LD_PRELOAD="$shim" ASAN_OPTIONS="$asan" \
    ./murukuno >/dev/null 2>"$WORK/stderr-$game.txt") &
  pids+=($!)
  seen=""
  wait_for 600 eval 'shows_title_of ${pids[$game]} && seen=1 || ! kill -0 ${pids[$game]} 2>/dev/null' || true
  [ -n "$seen" ] || { cat "$WORK/stderr-$game.txt" >&2; fail "six games: game $game showed no title screen"; }
  # Out of the way: a window not yet drawn keeps the pixels of the one beneath, and the next
  # game's would seem to show its title before it has read score.dat.
  DISPLAY="$XVFB_DISPLAY" xdotool search --all --pid "${pids[$game]}" --class murukuno windowunmap %@ 2>/dev/null ||
    fail "six games: the window of game $game cannot be put away"
done
for game in 0 1 2 3 4 5; do
  kill -0 "${pids[$game]}" 2>/dev/null || { cat "$WORK/stderr-$game.txt" >&2; fail "six games: game $game ended early"; }
done
rm -f "$WORK/game/score.dat"
kill -KILL "$xvfb_pid"
wait "$xvfb_pid" 2>/dev/null || true
xvfb_pid=""
for game in 0 1 2 3 4 5; do
  pid=${pids[$game]}
  wait_for 120 eval '! kill -0 $pid 2>/dev/null' || fail "six games: game $game hangs without its display"
  code=0
  wait "$pid" || code=$?
  ended_by_loss "six games: game $game" "$WORK/stderr-$game.txt" "$code"
done
pids=()
next_start "six games"
[ "$(score_fields "$WORK/game/score.dat")" = "1 1 1 1 1 1 0 0" ] ||
  fail "six games: score.dat holds $(score_fields "$WORK/game/score.dat") after the next start, wanted trophies 1 to 6"
folder_clean "six games"
echo "ok"
