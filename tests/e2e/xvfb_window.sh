#!/usr/bin/env bash
# The real window under Xvfb: the game runs about 100 frames in mode 0, its window is
# 640x480 and titled "ムルクノ", a screenshot of it is taken, and Escape ends it with code 0.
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

  window=""
  for _ in $(seq 300); do
    window=$(xdotool search --class murukuno 2>/dev/null | head -1 || true)
    [ -n "$window" ] && break
    sleep 0.1
  done
  [ -n "$window" ] || { cat "$WORK/stderr.txt" >&2; fail "$label: no window of the game"; }
  title=$(xwininfo -id "$window" | sed -n 's/^xwininfo: Window id: [^"]*"\(.*\)"$/\1/p')
  [ "$title" = "ムルクノ" ] || fail "$label: the window is titled '$title'"
  sleep 2  # about 100 frames

  geometry=$(xwininfo -id "$window" | awk '/Width:/{w=$2} /Height:/{h=$2} END{print w "x" h}')
  [ "$geometry" = 640x480 ] || fail "$label: window is $geometry"
  import -window "$window" "$WORK/window.png"
  shot=$(identify -format '%wx%h' "$WORK/window.png")
  [ "$shot" = 640x480 ] || fail "$label: screenshot is $shot"
  colours=$(convert "$WORK/window.png" -format '%k' info:)
  [ "$colours" -gt 8 ] || fail "$label: the window shows only $colours colours"

  timeout 5 xdotool windowfocus --sync "$window" || true
  xdotool keydown Escape; sleep 0.3; xdotool keyup Escape  # held across a few samplings
  for _ in $(seq 50); do kill -0 "$game_pid" 2>/dev/null || break; sleep 0.1; done
  if kill -0 "$game_pid" 2>/dev/null; then
    fail "$label: Escape did not end the game"
  fi
  wait "$game_pid" && code=0 || code=$?
  [ "$code" = 0 ] || { cat "$WORK/stderr.txt" >&2; fail "$label: exit code $code"; }
  game_pid=""
}

play_in_window "plain clock"
play_in_window "37 days of uptime" "$shim"
echo "ok"
