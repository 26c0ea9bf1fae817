#!/usr/bin/env bash
# Two copies of the game in one folder share score.dat: what either earned is kept, and
# saves that meet each other wait instead of one of them being dropped.
# - game A starts from a file with no trophies; game B clears all five stages and saves
#   its trophies; A ends afterwards, and B's trophies are still in the file;
# - twenty pairs are ended by one signal at the same moment: every game saves.
source "$(dirname "$0")/lib.sh"

routes="$SOURCE_DIR/tests/e2e/stages_input.txt"
printf '0\n' >"$WORK/idle.txt"
copy_game "$BUILD_DIR/game" "$WORK/game"

# start_idle NAME: a game that idles on the title screen until it is signalled, in the
# background; sets PID_<NAME>. Its first picture shows it has read score.dat.
start_idle() {
  local name="$1"
  rm -rf "$WORK/captures-$name"
  mkdir -p "$WORK/captures-$name"
  (cd "$WORK/game" && exec env MURUKUNO_HEADLESS=1 MURUKUNO_INPUT="$WORK/idle.txt" MURUKUNO_TIME=1000000 \
    MURUKUNO_CAPTURE_DIR="$WORK/captures-$name" MURUKUNO_CAPTURE_FRAMES=1 ./murukuno \
    >"$WORK/stdout-$name.txt" 2>"$WORK/stderr-$name.txt") &
  printf -v "PID_$name" '%s' "$!"
}

# shown NAME: waits until game NAME has presented its first captured picture, which comes
# only after it has read score.dat; a game that ends before it fails at once. The bound
# only guards against a hang: on a loaded machine the start (the sounds are decoded first)
# can take minutes.
shown() {
  local pid_name="PID_$1"
  local pid="${!pid_name}" picture="$WORK/captures-$1/frame-000001.png"
  wait_for 600 eval '[ -s "$picture" ] || ! kill -0 "$pid" 2>/dev/null' || fail "game $1 hangs before its first picture"
  [ -s "$picture" ] || { cat "$WORK/stderr-$1.txt" >&2; fail "game $1 ended before its first picture"; }
}

# ended NAME PID: waits for the game, which must have saved and exited 0; the bound only
# guards against a game that hangs at its end.
ended() {
  local pid="$2" code=0
  wait_for 600 eval '! kill -0 "$pid" 2>/dev/null' || { kill -KILL "$pid"; fail "game $1 hangs at its end"; }
  wait "$pid" || code=$?
  [ "$code" = 0 ] || { cat "$WORK/stderr-$1.txt" >&2; fail "game $1: exit code $code"; }
  ! grep -q "not saved" "$WORK/stderr-$1.txt" || { cat "$WORK/stderr-$1.txt" >&2; fail "game $1 did not save"; }
}

# Game A from a file with no trophies, then game B through the whole game.
start_idle A
shown A
exit_pass=$(sed -n 's/^# exit: //p' "$routes")
code=$(run_headless "$WORK/game" "$routes" "$exit_pass" "$WORK/captures-B" "")
[ "$code" = 0 ] || { cat "$WORK/stderr.txt" >&2; fail "game B: exit code $code"; }
won=$(score_fields "$WORK/game/score.dat")
[ "$won" = "1 1 1 1 1 1 1 0" ] || fail "game B saved $won, wanted all seven trophies"
kill -TERM "$PID_A"
ended A "$PID_A"
[ "$(score_fields "$WORK/game/score.dat")" = "$won" ] ||
  fail "game A's save left $(score_fields "$WORK/game/score.dat") of game B's $won"

# Pairs ended together.
rm -f "$WORK/game/score.dat"
for pair in $(seq 20); do
  start_idle P
  start_idle Q
  shown P
  shown Q
  kill -TERM "$PID_P" "$PID_Q"
  ended P "$PID_P"
  ended Q "$PID_Q"
  [ "$(stat -c %s "$WORK/game/score.dat")" = 32 ] || fail "pair $pair: score.dat is not 32 bytes"
done
leftovers=$(cd "$WORK/game" && ls -A | { grep -v -x -e cnf -e dat -e imagedat -e murukuno -e score.dat || true; })
[ -z "$leftovers" ] || fail "the pairs left $leftovers"
echo "ok"
