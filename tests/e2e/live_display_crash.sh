#!/usr/bin/env bash
# A crash of the game while its display is alive stays the crash it is, never taken for a
# lost display: the game dies by the signal (under the sanitizers, with the sanitizer's
# report where it takes the signal), says no line of its own, and leaves score.dat as it
# was, since nothing can be trusted in a process that crashed.
source "$(dirname "$0")/lib.sh"

start_display_tests

for signal in SEGV BUS ABRT; do
  # On the title screen the game has read the score and would save it on a lost display.
  open_game_window "SIG$signal"
  until_game "SIG$signal" "title screen" shows_title
  kill -"$signal" "$game_pid"
  wait_for 120 eval '! kill -0 "$game_pid" 2>/dev/null' || fail "SIG$signal: the game hangs after the crash"
  code=0
  wait "$game_pid" || code=$?
  game_pid=""
  if [ "${MURUKUNO_SANITIZED:-OFF}" = ON ] && grep -q "ERROR: AddressSanitizer: $signal" "$WORK/stderr.txt"; then
    [ "$code" != 0 ] || fail "SIG$signal: the sanitizer's report, and exit code 0"
  else
    [ "$code" = $((128 + $(kill -l "$signal"))) ] || { cat "$WORK/stderr.txt" >&2; fail "SIG$signal: exit code $code"; }
  fi
  ! grep -q "^murukuno:" "$WORK/stderr.txt" || { cat "$WORK/stderr.txt" >&2; fail "SIG$signal: the kit took the crash for its own"; }
  cmp -s "$WORK/score.full" "$WORK/game/score.dat" || fail "SIG$signal: score.dat changed"
  kill "$xvfb_pid"
  wait "$xvfb_pid" 2>/dev/null || true
  xvfb_pid=""
  echo "SIG$signal: the crash it is"
done
echo "ok"
