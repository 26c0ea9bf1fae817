#!/usr/bin/env bash
# When the X server goes away under the game, at any moment from its first connection to
# it on, the game ends with one line and exit code 1, without a crash or a hang, and its
# score file is whole: untouched while the game was still starting, saved once it runs.
# (The ending signals have a test of their own.)
source "$(dirname "$0")/lib.sh"

start_display_tests

# end_display LABEL [FROM_START]: kills the X server and fails unless the game ended as it
# must; sets score_state to what became of score.dat.
end_display() {
  judge_lost_display "${2:-}"
  case "$outcome" in
  "cannot start") score_state="not started" ;;
  "lost, score untouched") score_state=untouched ;;
  "lost, score saved") score_state=saved ;;
  *) fail "$1: $outcome" ;;
  esac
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
until_game "lost on the title screen" "title screen" shows_title
end_display "lost on the title screen"
[ "$score_state" = saved ] || fail "lost on the title screen: the score was not saved"
echo "ok"
