#!/usr/bin/env bash
# A save never drops the player's progress because score.dat's folder is locked:
# - a game that clears all five stages while something else holds the lock for longer
#   than a moment says once that it waits, saves when the lock is given back, exits 0;
# - six games ended together on a slow disk (every fsync slowed) take turns: each exits 0
#   and the file holds the trophy each of them held.
source "$(dirname "$0")/lib.sh"

command -v flock >/dev/null || fail "flock is not installed"
shim="$BUILD_DIR/tests/libslow_fsync_shim.so"
[ -f "$shim" ] || fail "no fsync shim at $shim"
routes="$SOURCE_DIR/tests/e2e/stages_input.txt"
printf '0\n' >"$WORK/idle.txt"
copy_game "$BUILD_DIR/game" "$WORK/game"

# The lock held by another process until the test gives it back, or ends.
flock "$WORK/game" sh -c 'touch "$1/held"; while [ -e "$1/held" ] && [ ! -e "$1/release" ]; do sleep 0.05; done' sh "$WORK" &
holder=$!
wait_for 120 test -e "$WORK/held" || fail "the lock's holder did not start"

exit_pass=$(sed -n 's/^# exit: //p' "$routes")
(cd "$WORK/game" && exec env MURUKUNO_HEADLESS=1 MURUKUNO_INPUT="$routes" MURUKUNO_EXIT_FRAME="$exit_pass" \
  MURUKUNO_TIME=1000000 ./murukuno >/dev/null 2>"$WORK/stderr-held.txt") &
game=$!
wait_for 600 eval 'grep -q "waiting to save the score to $WORK/game/score.dat" "$WORK/stderr-held.txt" || ! kill -0 $game 2>/dev/null' || true
grep -q "waiting" "$WORK/stderr-held.txt" || { cat "$WORK/stderr-held.txt" >&2; fail "held lock: no line saying the game waits"; }
# The line comes a second into the wait: two more make it longer than a short wait would give.
sleep 2
kill -0 "$game" 2>/dev/null || { cat "$WORK/stderr-held.txt" >&2; fail "held lock: the game ended while the lock was held"; }
touch "$WORK/release"
wait "$holder"
code=0
wait "$game" || code=$?
[ "$code" = 0 ] || { cat "$WORK/stderr-held.txt" >&2; fail "held lock: exit code $code"; }
[ "$(grep -c . "$WORK/stderr-held.txt")" = 1 ] || { cat "$WORK/stderr-held.txt" >&2; fail "held lock: wanted the one line"; }
won=$(score_fields "$WORK/game/score.dat")
[ "$won" = "1 1 1 1 1 1 1 0" ] || fail "held lock: saved $won, wanted all seven trophies"

# Six games, each holding one trophy that none of the others holds (read from the file as
# it was when that game started), on a disk where every fsync takes 600 ms; the file is
# then removed, and all six are ended at once.
asan="${ASAN_OPTIONS:+$ASAN_OPTIONS:}verify_asan_link_order=0"
pids=()
for game in 0 1 2 3 4 5; do
  rm -f "$WORK/game/score.dat"
  printf '\1\0\0\0' | dd of="$WORK/game/score.dat" bs=4 seek="$game" status=none
  head -c 32 /dev/zero | dd of="$WORK/game/score.dat" bs=1 seek=$((4 * game + 4)) conv=notrunc status=none
  mkdir -p "$WORK/captures-$game"
  (cd "$WORK/game" && exec env MURUKUNO_HEADLESS=1 MURUKUNO_INPUT="$WORK/idle.txt" MURUKUNO_TIME=1000000 \
    MURUKUNO_CAPTURE_DIR="$WORK/captures-$game" MURUKUNO_CAPTURE_FRAMES=1 LD_PRELOAD="$shim" ASAN_OPTIONS="$asan" \
    ./murukuno >/dev/null 2>"$WORK/stderr-$game.txt") &
  pids+=($!)
  # Its first picture shows it has read score.dat.
  wait_for 600 eval '[ -s "$WORK/captures-$game/frame-000001.png" ] || ! kill -0 ${pids[$game]} 2>/dev/null' || true
  [ -s "$WORK/captures-$game/frame-000001.png" ] || { cat "$WORK/stderr-$game.txt" >&2; fail "game $game showed no picture"; }
done
rm -f "$WORK/game/score.dat"
kill -TERM "${pids[@]}"
for game in 0 1 2 3 4 5; do
  code=0
  wait "${pids[$game]}" || code=$?
  [ "$code" = 0 ] || { cat "$WORK/stderr-$game.txt" >&2; fail "slow disk: game $game exit code $code"; }
done
saved=$(score_fields "$WORK/game/score.dat")
[ "$saved" = "1 1 1 1 1 1 0 0" ] || fail "slow disk: the file holds $saved, wanted trophies 1 to 6 of the six games"
leftovers=$(cd "$WORK/game" && ls -A | { grep -v -x -e cnf -e dat -e imagedat -e murukuno -e score.dat || true; })
[ -z "$leftovers" ] || fail "the saves left $leftovers"
echo "ok"
