#!/usr/bin/env bash
# When the display goes away, the end that saves the score keeps its bounds whatever the
# save meets: on a disk that stalls the process is gone by SIGALRM within five seconds of
# the save's start, even when a launcher started the game with SIGALRM blocked, ignored and
# one pending; a save that crashes ends the run at once with exit code 1. Either way the
# line comes once and score.dat is whole.
source "$(dirname "$0")/lib.sh"

start_display_tests
command -v perl >/dev/null || fail "perl is not installed"
shim="$BUILD_DIR/tests/libslow_fsync_shim.so"
[ -f "$shim" ] || fail "no fsync shim at $shim"

# The kit's promise: the watchdog ends an end that hangs five seconds after it began. The
# margin covers a loaded machine's delays in ending the process and seeing it gone, and
# stays below what a later watchdog would take.
bound=5
margin=3
lost_line="murukuno: the display was lost"

# The launcher's signal state before it runs the game: SIGALRM blocked, ignored, and sent.
alarm_held='sigprocmask(SIG_BLOCK, POSIX::SigSet->new(SIGALRM)) or die "mask: $!";
  $SIG{ALRM} = "IGNORE"; kill("ALRM", $$) or die "kill: $!"; exec { $ARGV[0] } @ARGV or die "exec: $!"'

# lose_display_while_saving LABEL DISK LAUNCHER...: the game on the title screen, its syncs
# as DISK says ("stalled" or "crashing"), started through LAUNCHER (perhaps nothing); then
# its X server killed. Fails unless the game ended with the one line and left score.dat
# whole; sets code and took, the seconds from the save's first sync to the game's end.
lose_display_while_saving() {
  local label="$1" disk="$2"
  shift 2
  local mark="$WORK/sync-began"
  rm -f "$mark"
  game_launcher=(LD_PRELOAD="$shim" MURUKUNO_TEST_FSYNC_MARK="$mark"
    ASAN_OPTIONS="${ASAN_OPTIONS:+$ASAN_OPTIONS:}detect_leaks=0:verify_asan_link_order=0")
  case "$disk" in
  stalled) game_launcher+=(MURUKUNO_TEST_FSYNC_DELAY_MS=600000) ;;
  crashing) game_launcher+=(MURUKUNO_TEST_FSYNC_CRASH=1) ;;
  esac
  game_launcher+=("$@")
  open_game_window "$label"
  until_game "$label" "title screen" shows_title
  kill -KILL "$xvfb_pid"
  wait "$xvfb_pid" 2>/dev/null || true
  xvfb_pid=""
  # Far longer than any bound: only a game that hangs meets it.
  if ! wait_for 60 eval '! kill -0 "$game_pid" 2>/dev/null'; then
    kill -KILL "$game_pid"
    fail "$label: the game is still there 60 s after its display went away: $(cat "$WORK/stderr.txt")"
  fi
  local ended=$EPOCHREALTIME
  code=0
  wait "$game_pid" || code=$?
  game_pid=""
  local said
  said=$(cat "$WORK/stderr.txt")
  [ "$said" = "$lost_line" ] || fail "$label: wanted the one line, said: $said"
  [ -e "$mark" ] || fail "$label: the save never reached the disk (exit code $code)"
  took=$(LC_ALL=C awk -v began="$(date -r "$mark" +%s.%N)" -v ended="${ended/,/.}" 'BEGIN { printf "%.1f", ended - began }')
  cmp -s "$WORK/score.full" "$WORK/game/score.dat" || cmp -s "$WORK/score.expected" "$WORK/game/score.dat" ||
    fail "$label: score.dat is torn: $(od -An -c "$WORK/game/score.dat" | tr -s ' \n' ' ')"
}

sigalrm=$((128 + $(kill -l ALRM)))
for launcher in plain alarm_held; do
  case "$launcher" in
  plain) lose_display_while_saving "stalled disk" stalled ;;
  alarm_held) lose_display_while_saving "stalled disk, SIGALRM held by the launcher" stalled perl -MPOSIX -e "$alarm_held" ;;
  esac
  [ "$code" = "$sigalrm" ] || fail "$launcher: exit code $code, wanted the watchdog's SIGALRM"
  LC_ALL=C awk -v took="$took" -v most="$((bound + margin))" 'BEGIN { exit !(took <= most) }' ||
    fail "$launcher: gone $took s after the save began, wanted at most $bound s and a margin of $margin"
  echo "stalled disk, launcher $launcher: ended by the watchdog $took s after the save began"
done

# The crash comes back to the kit's crash handler, on the thread that runs the end.
lose_display_while_saving "crashing save" crashing
[ "$code" = 1 ] || fail "crashing save: exit code $code, wanted 1 at once"
echo "crashing save: exit code 1, $took s after the save began"
echo "ok"
