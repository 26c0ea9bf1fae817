#!/usr/bin/env bash
# The game's sounds at 22050 Hz are resampled by SDL, whose way of holding frames back the
# sound converter follows for the SDL it was built against. With another SDL loaded in its
# place (a preloaded SDL_GetVersion), the game says so on stderr, once however many sounds
# it resamples, and plays on; with its own SDL it says nothing of the kind.
source "$(dirname "$0")/lib.sh"

shim="$BUILD_DIR/tests/libother_sdl_shim.so"
[ -f "$shim" ] || fail "no SDL version shim at $shim"
copy_game "$BUILD_DIR/game" "$WORK/game"
printf '0\n' > "$WORK/input.txt"
line="sound converter follows SDL 2.26's resampler"

code=$(run_headless "$WORK/game" "$WORK/input.txt" 30 "" "")
[ "$code" = 0 ] || { cat "$WORK/stderr.txt" >&2; fail "own SDL: exit code $code"; }
! grep -q "$line" "$WORK/stderr.txt" || fail "own SDL: the game says another SDL is loaded"

# A preloaded library comes before the sanitizer runtime, which must then not insist on
# being first.
code=$(LD_PRELOAD="$shim" ASAN_OPTIONS="${ASAN_OPTIONS:+$ASAN_OPTIONS:}verify_asan_link_order=0" \
  run_headless "$WORK/game" "$WORK/input.txt" 30 "" "")
[ "$code" = 0 ] || { cat "$WORK/stderr.txt" >&2; fail "another SDL: exit code $code"; }
said=$(grep -c "^murukuno: SDL 2\.28\.1 is loaded, but the $line; sounds not at 44100 Hz may be cut unevenly$" \
  "$WORK/stderr.txt" || true)
[ "$said" = 1 ] || { cat "$WORK/stderr.txt" >&2; fail "another SDL: the line was said $said times, not once"; }
echo "ok"
