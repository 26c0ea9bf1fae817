#!/usr/bin/env bash
# Kills the game's X server at seeded moments, many times over, and judges each end as the
# lost-display test does: either "cannot start: the display ... does not answer", exit
# 255, score.dat untouched, or the one line "the display was lost", exit 1, score.dat
# untouched or saved. Prints the count of each outcome; exits 1 if there was any other.
#
# Moments spread evenly over the start seldom meet the races, so it first finds, on the
# machine at hand, the moment from which the game no longer fails to start but loses its
# display, and when its window first appears, and then kills densely around both, shortly
# after the window is seen, and shortly after the game's first connection. Not part of the
# suite: run it by hand, for example on two cores while other work loads the machine:
#
#   MURUKUNO_BUILD_DIR=build taskset -c 0,1 tests/stress/lost_display.sh 1000 [SEED]
set -euo pipefail
kills="${1:?usage: lost_display.sh KILLS [SEED]}"
seed="${2:-1}"
MURUKUNO_SOURCE_DIR="${MURUKUNO_SOURCE_DIR:-$(cd "$(dirname "$0")/../.." && pwd)}"
source "$MURUKUNO_SOURCE_DIR/tests/e2e/lib.sh"

start_display_tests

declare -A counts=()
others=0
done_kills=0

# record WHERE: counts the outcome of the kill just judged; an unexpected one is printed
# whole.
record() {
  counts["$outcome"]=$((${counts["$outcome"]:-0} + 1))
  done_kills=$((done_kills + 1))
  case "$outcome" in
  other:*)
    others=$((others + 1))
    echo "kill $done_kills, $1: $outcome" >&2
    ;;
  esac
}

# kill_after MILLISECONDS: launches the game, kills its X server that long after, judges.
kill_after() {
  launch_game
  sleep "$(printf '%d.%03d' $(($1 / 1000)) $(($1 % 1000)))"
  judge_lost_display from_start
  record "$1 ms after the start"
}

now_ms() { echo $(($(date +%s%N) / 1000000)); }

# The moment the outcome turns: the first kill that ends in a loss, in 10 ms steps.
turn=""
for moment in $(seq 0 10 1000); do
  kill_after "$moment"
  if [ "${outcome#lost}" != "$outcome" ]; then
    turn=$moment
    break
  fi
done
[ -n "$turn" ] || fail "no kill within the first second ended in a loss"

# When the window first appears: the median of five starts, each then killed at once.
appearances=()
for _ in 1 2 3 4 5; do
  launch_game
  started=$(now_ms)
  wait_for 600 eval 'has_window || ! kill -0 "$game_pid" 2>/dev/null' || true
  appearances+=($(($(now_ms) - started)))
  judge_lost_display from_start
  record "as the window appeared"
done
window=$(printf '%s\n' "${appearances[@]}" | sort -n | sed -n 3p)
echo "the outcome turns at about $turn ms after the start; the window appears at about $window ms"

# server_files: how many files the X server holds open; one more once a client connects.
server_files() {
  local files=(/proc/"$xvfb_pid"/fd/*)
  echo "${#files[@]}"
}

# How many files an X server without clients holds open.
start_xvfb
xvfb_pid=$XVFB_PID
sleep 0.5
idle_files=$(server_files)
kill -KILL "$xvfb_pid"
wait "$xvfb_pid" 2>/dev/null || true

# The rest, seeded: a quarter each within 50 ms of the turn, within 100 ms of the window's
# appearance, up to 300 ms after the window is seen, and up to 40 ms after the game's first
# connection (while SDL makes its own), seen from the server's open files.
RANDOM=$seed
while [ "$done_kills" -lt "$kills" ]; do
  region=$((RANDOM % 4))
  if [ "$region" = 2 ]; then
    moment=$((RANDOM % 301))
    open_game_window "stress"
    sleep "$(printf '0.%03d' "$moment")"
    judge_lost_display
    record "$moment ms after the window appeared"
  elif [ "$region" = 3 ]; then
    moment=$((RANDOM % 41))
    launch_game
    until [ "$(server_files)" -gt "$idle_files" ] || ! kill -0 "$game_pid" 2>/dev/null; do :; done
    sleep "$(printf '0.%03d' "$moment")"
    judge_lost_display from_start
    record "$moment ms after the game connected"
  else
    if [ "$region" = 0 ]; then moment=$((turn - 50 + RANDOM % 101)); else moment=$((window - 100 + RANDOM % 201)); fi
    kill_after $((moment < 0 ? 0 : moment))
  fi
  [ $((done_kills % 100)) != 0 ] || echo "$done_kills kills, $others other outcomes"
done

echo "$done_kills kills (seed $seed):"
for key in "${!counts[@]}"; do echo "  ${counts[$key]}  $key"; done | sort -k2
[ "$others" = 0 ]
