#!/usr/bin/env bash
# The real window under Xvfb: the game starts in mode 0 and shows one window, 640x480 and
# titled "ムルクノ", made once and shown once (a window shown, thrown away and made anew
# flickers on a desktop, and whoever looks at the first one finds it gone); a screenshot
# of it shows the title screen, and Escape ends it with code 0. So with each renderer the
# game can end up with: SDL's first (GL here), the software renderer when it is named, and
# the software renderer when GL fails, where SDL may make the still hidden window anew
# while it tries the renderers before. Then once more on the clock of a machine that has
# been up for about 37 days (a preloaded clock_gettime), where the tick count lies past
# 2^31 ms: the same.
source "$(dirname "$0")/lib.sh"

command -v Xvfb >/dev/null || fail "Xvfb is not installed"
shim="$BUILD_DIR/tests/libclock_shift_shim.so"
[ -f "$shim" ] || fail "no clock shim at $shim"
recorder="$BUILD_DIR/tests/window_events"
[ -x "$recorder" ] || fail "no window event recorder at $recorder"
copy_game "$BUILD_DIR/game" "$WORK/game"

start_xvfb
xvfb_pid=$XVFB_PID
game_pid=""
recorder_pid=""
# A game that hangs ignores SIGTERM (SDL turns it into a quit event that nobody reads).
trap '[ -z "$game_pid" ] || kill -KILL "$game_pid" 2>/dev/null; [ -z "$recorder_pid" ] || kill "$recorder_pid" 2>/dev/null
  kill $xvfb_pid 2>/dev/null || true; rm -rf "$WORK"' EXIT
export DISPLAY="$XVFB_DISPLAY"

game_runs() { kill -0 "$game_pid" 2>/dev/null; }

# shown_window: the game's window that is shown now, as the X server tells it when asked
# (in hex, as the recorder writes it); nothing while there is none.
shown_window() {
  local id
  for id in $(xdotool search --onlyvisible --class murukuno 2>/dev/null); do
    if xwininfo -id "$id" 2>/dev/null | grep -q "Map State: IsViewable"; then
      printf '0x%x\n' "$id"
      return 0
    fi
  done
  return 1
}

# check_window_record LABEL WINDOW HOW: the recorded events of the run, once they hold the
# end of WINDOW (the server ends it at the latest when the game's connection closes): one
# window was shown, WINDOW, and it was made, shown and ended, nothing else. With HOW
# "made once", no other window of its size was made either: it was made of the kind its
# renderer draws on.
check_window_record() {
  local label="$1" window="$2" how="$3" size
  wait_for 120 grep -qx "destroy $window" "$WORK/events.txt" || fail "$label: the record never shows the end of $window"
  grep '^map ' "$WORK/events.txt" | diff - <(echo "map $window") >/dev/null ||
    fail "$label: windows shown: $(grep '^map ' "$WORK/events.txt" | tr '\n' ' ')"
  local own
  own=$(grep " $window\\b" "$WORK/events.txt" | cut -d' ' -f1 | tr '\n' ' ')
  [ "$own" = "create map unmap destroy " ] || [ "$own" = "create map destroy " ] ||
    fail "$label: the game's window went through: $own"
  [ "$how" = "made once" ] || return 0
  size=$(sed -n "s/^create $window //p" "$WORK/events.txt")
  local made
  made=$(grep -c "^create .* $size\$" "$WORK/events.txt")
  [ "$made" = 1 ] || fail "$label: $made windows of ${size} made: $(tr '\n' ' ' <"$WORK/events.txt")"
}

# play_in_window LABEL HOW [VARIABLE=VALUE...]: runs the game in a window, with these in
# its environment, checks it and ends it; HOW as for check_window_record.
play_in_window() {
  local label="$1" how="$2"
  shift 2
  # The X server's account of its top-level windows, from before the game's first
  # request on.
  "$recorder" >"$WORK/events.txt" 2>"$WORK/events.err" &
  recorder_pid=$!
  wait_for 120 eval '[ "$(head -1 "$WORK/events.txt")" = ready ] || ! kill -0 "$recorder_pid" 2>/dev/null' || true
  [ "$(head -1 "$WORK/events.txt")" = ready ] || { cat "$WORK/events.err" >&2; fail "$label: the recorder did not start"; }

  # The X11, GL and D-Bus libraries keep memory until the process ends, which a sanitizer
  # build would report as leaks; the game's own memory is checked by the headless runs.
  # A preloaded library comes before the sanitizer runtime, which must then not insist on
  # being first.
  local asan="${ASAN_OPTIONS:+$ASAN_OPTIONS:}detect_leaks=0:verify_asan_link_order=0"
  (cd "$WORK/game" && exec env SDL_AUDIODRIVER=dummy ASAN_OPTIONS="$asan" "$@" \
    ./murukuno >"$WORK/stdout.txt" 2>"$WORK/stderr.txt") &
  game_pid=$!

  # The window once the game shows it, or the game's end, which fails here at once.
  window=""
  wait_for 120 eval 'window=$(shown_window) || ! game_runs' || true
  [ -n "$window" ] || { cat "$WORK/stderr.txt" >&2; fail "$label: no window of the game"; }
  title=$(xwininfo -id "$window" | sed -n 's/^xwininfo: Window id: [^"]*"\(.*\)"$/\1/p')
  [ "$title" = "ムルクノ" ] || fail "$label: the window is titled '$title'"

  # The title screen, once the data is loaded: its picture has many colours where the
  # window before it has a few. The game's end stops the wait.
  colours=0
  wait_for 120 eval 'import -window "$window" "$WORK/window.png" 2>/dev/null &&
    colours=$(convert "$WORK/window.png" -format "%k" info:) && [ "$colours" -gt 8 ] || ! game_runs' || true
  [ "$colours" -gt 8 ] || { cat "$WORK/stderr.txt" >&2; fail "$label: the window shows only $colours colours"; }
  # Still the window shown at first: never thrown away meanwhile.
  [ "$(shown_window)" = "$window" ] || fail "$label: the window shown is now '$(shown_window)', not $window"
  geometry=$(xwininfo -id "$window" | awk '/Width:/{w=$2} /Height:/{h=$2} END{print w "x" h}')
  [ "$geometry" = 640x480 ] || fail "$label: window is $geometry"
  shot=$(identify -format '%wx%h' "$WORK/window.png")
  [ "$shot" = 640x480 ] || fail "$label: screenshot is $shot"

  # Escape held until the game has ended: a press released before the game's next look at
  # the keys would go unseen.
  timeout 120 xdotool windowfocus --sync "$window" || true
  xdotool keydown Escape
  ended=0
  wait_for 120 eval '! game_runs' && ended=1
  xdotool keyup Escape
  [ "$ended" = 1 ] || fail "$label: Escape did not end the game"
  wait "$game_pid" && code=0 || code=$?
  [ "$code" = 0 ] || { cat "$WORK/stderr.txt" >&2; fail "$label: exit code $code"; }
  game_pid=""

  check_window_record "$label" "$window" "$how"
  kill "$recorder_pid"
  wait "$recorder_pid" 2>/dev/null || true
  recorder_pid=""
  echo "$label: $(grep -c '^create ' "$WORK/events.txt") windows made, one shown"
}

play_in_window "plain clock" "made once"
play_in_window "37 days of uptime" "made once" LD_PRELOAD="$shim"
play_in_window "software renderer named" "made once" SDL_RENDER_DRIVER=software
# A GL driver that cannot be loaded: a GL context of the server's own, which Xvfb refuses
# as servers do by default, and then none.
play_in_window "GL that fails" "shown once" LIBGL_DRIVERS_PATH=/nonexistent
echo "ok"
