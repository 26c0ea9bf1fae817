# Shared by the end-to-end scripts: a throwaway copy of a game folder and headless runs.
# Sourced, not run. Expects MURUKUNO_BUILD_DIR (set by CTest).

set -euo pipefail

BUILD_DIR="${MURUKUNO_BUILD_DIR:?set by ctest}"
SOURCE_DIR="${MURUKUNO_SOURCE_DIR:-$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)}"
GOLDEN_DIR="$SOURCE_DIR/tests/e2e/golden"
WORK="$(mktemp -d)"
trap 'rm -rf "$WORK"' EXIT

fail() {
  echo "FAIL: $*" >&2
  exit 1
}

# copy_game SOURCE_FOLDER DEST: the game folder without any score.dat, so runs start fresh.
copy_game() {
  cp -r "$1" "$2"
  rm -f "$2/score.dat"
}

# run_headless FOLDER SCRIPT EXIT_PASS CAPTURE_DIR FRAMES [TIME]: runs the game there and
# prints its exit code (never fails on its own).
run_headless() {
  local folder="$1" script="$2" exit_pass="$3" captures="$4" frames="$5" time="${6:-1000000}"
  local capture_env=()
  if [ -n "$frames" ]; then
    mkdir -p "$captures"
    capture_env=(MURUKUNO_CAPTURE_DIR="$captures" MURUKUNO_CAPTURE_FRAMES="$frames")
  fi
  local code=0
  (cd "$folder" && env MURUKUNO_HEADLESS=1 MURUKUNO_INPUT="$script" MURUKUNO_EXIT_FRAME="$exit_pass" \
    MURUKUNO_TIME="$time" "${capture_env[@]}" ./murukuno >"$WORK/stdout.txt" 2>"$WORK/stderr.txt") || code=$?
  echo "$code"
}

# same_picture A B: the two PNGs have identical pixels.
same_picture() {
  local differing
  differing=$(compare -metric AE "$1" "$2" null: 2>&1 || true)
  [ "$differing" = "0" ]
}

# matches_golden CAPTURE NAME: compares with tests/e2e/golden/NAME.png. With
# MURUKUNO_UPDATE_GOLDEN=1 the capture becomes the new golden instead.
matches_golden() {
  local capture="$1" name="$2"
  if [ "${MURUKUNO_UPDATE_GOLDEN:-0}" = 1 ]; then
    mkdir -p "$GOLDEN_DIR"
    cp "$capture" "$GOLDEN_DIR/$name.png"
    return 0
  fi
  [ -f "$GOLDEN_DIR/$name.png" ] || fail "no golden picture $name.png (run with MURUKUNO_UPDATE_GOLDEN=1)"
  same_picture "$capture" "$GOLDEN_DIR/$name.png" || fail "$name differs from its golden picture"
}

# score_flags FILE: the eight little-endian integers of a score file, space-separated.
score_fields() {
  od -An -t d4 -v --endian=little "$1" | tr -s ' \n' ' ' | sed 's/^ //; s/ $//'
}

# wait_for SECONDS COMMAND...: runs COMMAND every tenth of a second until it succeeds;
# returns 1 only once SECONDS have passed without that. The bound guards against a hang and
# is no guess at how long the wait takes: keep it generous, for a slow and loaded machine.
wait_for() {
  local deadline=$((SECONDS + $1))
  shift
  until "$@"; do
    [ "$SECONDS" -lt "$deadline" ] || return 1
    sleep 0.1
  done
}

# start_xvfb: an X server of the test's own, on a display it picks itself, once it takes
# clients (the number it writes can come before that on a loaded machine); an X server
# that ends on the way fails at once. Sets XVFB_PID and XVFB_DISPLAY (":N").
start_xvfb() {
  rm -f "$WORK/display"
  Xvfb -displayfd 3 -screen 0 1024x768x24 -nolisten tcp 3>"$WORK/display" >"$WORK/xvfb.log" 2>&1 &
  XVFB_PID=$!
  wait_for 120 eval '[ -s "$WORK/display" ] || ! kill -0 "$XVFB_PID" 2>/dev/null' || true
  [ -s "$WORK/display" ] || { cat "$WORK/xvfb.log" >&2; fail "Xvfb did not start"; }
  XVFB_DISPLAY=":$(head -1 "$WORK/display")"
  wait_for 120 eval 'xdpyinfo -display "$XVFB_DISPLAY" >/dev/null 2>&1 || ! kill -0 "$XVFB_PID" 2>/dev/null' || true
  xdpyinfo -display "$XVFB_DISPLAY" >/dev/null 2>&1 && return 0
  cat "$WORK/xvfb.log" >&2
  fail "Xvfb on $XVFB_DISPLAY takes no clients"
}

# write_score FILE: a score that the game must keep: trophies 0 and 3 and a best total of
# 1234, and 8 bytes more, which a save drops; so a saved file is told from one left
# untouched. write_score_to_keep EXPECTED: the 32 bytes that a save of it writes.
write_score() {
  printf '\1\0\0\0\0\0\0\0\0\0\0\0\1\0\0\0\0\0\0\0\0\0\0\0\0\0\0\0\322\4\0\0' >"$1"
  printf 'trailing' >>"$1"
}
write_score_to_keep() {
  write_score "$WORK/score.full"
  head -c 32 "$WORK/score.full" >"$1"
}

# set_ordinary_player: sets as_player, the prefix that runs a command as an ordinary user
# (nobody) when the tests run as root, and nothing otherwise.
set_ordinary_player() {
  as_player=()
  if [ "$(id -u)" = 0 ]; then
    command -v setpriv >/dev/null || fail "setpriv is needed to run the game as an ordinary user"
    as_player=(setpriv --reuid=nobody --regid=nogroup --clear-groups)
  fi
}
