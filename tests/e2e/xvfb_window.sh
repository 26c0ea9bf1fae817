#!/usr/bin/env bash
# The real window under Xvfb: the game starts in mode 0, its window is 640x480 and titled
# "ムルクノ", a screenshot of it shows the title screen, and Escape ends it with code 0.
# Then once more on the clock of a machine that has been up for about 37 days (a
# preloaded clock_gettime), where the tick count lies past 2^31 ms: the same.
source "$(dirname "$0")/lib.sh"

command -v Xvfb >/dev/null || fail "Xvfb is not installed"
shim="$BUILD_DIR/tests/libclock_shift_shim.so"
[ -f "$shim" ] || fail "no clock shim at $shim"
copy_game "$BUILD_DIR/game" "$WORK/game"

start_xvfb
xvfb_pid=$XVFB_PID
game_pid=""
# A game that hangs ignores SIGTERM (SDL turns it into a quit event that nobody reads).
trap '[ -z "$game_pid" ] || kill -KILL "$game_pid" 2>/dev/null; kill $xvfb_pid 2>/dev/null || true; rm -rf "$WORK"' EXIT
export DISPLAY="$XVFB_DISPLAY"

# play_in_window LABEL [PRELOAD]: runs the game in a window, checks it and ends it.
play_in_window() {
  local label="$1" preload="${2:-}"
  # The X11, GL and D-Bus libraries keep memory until the process ends, which a sanitizer
  # build would report as leaks; the game's own memory is checked by the headless runs.
  # A preloaded library comes before the sanitizer runtime, which must then not insist on
  # being first.
  local asan="${ASAN_OPTIONS:+$ASAN_OPTIONS:}detect_leaks=0${preload:+:verify_asan_link_order=0}"
  (cd "$WORK/game" && SDL_AUDIODRIVER=dummy ASAN_OPTIONS="$asan" LD_PRELOAD="$preload" \
    exec ./murukuno >"$WORK/stdout.txt" 2>"$WORK/stderr.txt") &
  game_pid=$!

  # The window once the game has made it, or the game's end, which fails here at once.
  window=""
  wait_for 120 eval 'window=$(xdotool search --class murukuno 2>/dev/null | head -1); [ -n "$window" ] || ! kill -0 "$game_pid" 2>/dev/null' || true
  [ -n "$window" ] || { cat "$WORK/stderr.txt" >&2; fail "$label: no window of the game"; }
  title=$(xwininfo -id "$window" | sed -n 's/^xwininfo: Window id: [^"]*"\(.*\)"$/\1/p')
  [ "$title" = "ムルクノ" ] || fail "$label: the window is titled '$title'"

  # The title screen, once the data is loaded: its picture has many colours where the
  # window before it has a few. The game's end stops the wait.
  colours=0
  wait_for 120 eval 'import -window "$window" "$WORK/window.png" 2>/dev/null &&
    colours=$(convert "$WORK/window.png" -format "%k" info:) && [ "$colours" -gt 8 ] ||
    ! kill -0 "$game_pid" 2>/dev/null' || true
  [ "$colours" -gt 8 ] || { cat "$WORK/stderr.txt" >&2; fail "$label: the window shows only $colours colours"; }
  geometry=$(xwininfo -id "$window" | awk '/Width:/{w=$2} /Height:/{h=$2} END{print w "x" h}')
  [ "$geometry" = 640x480 ] || fail "$label: window is $geometry"
  shot=$(identify -format '%wx%h' "$WORK/window.png")
  [ "$shot" = 640x480 ] || fail "$label: screenshot is $shot"

  # Escape held until the game has ended: a press released before the game's next look at
  # the keys would go unseen.
  timeout 120 xdotool windowfocus --sync "$window" || true
  xdotool keydown Escape
  ended=0
  wait_for 120 eval '! kill -0 "$game_pid" 2>/dev/null' && ended=1
  xdotool keyup Escape
  [ "$ended" = 1 ] || fail "$label: Escape did not end the game"
  wait "$game_pid" && code=0 || code=$?
  [ "$code" = 0 ] || { cat "$WORK/stderr.txt" >&2; fail "$label: exit code $code"; }
  game_pid=""
}

play_in_window "plain clock"
play_in_window "37 days of uptime" "$shim"
echo "ok"
