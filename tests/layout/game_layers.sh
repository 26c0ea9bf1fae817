#!/usr/bin/env bash
# game/ reads from the top down: app (start-up, main loop, state machine) over screens over
# world over base. The mini-game sits between: it uses the game's world and base, and the
# game's screens host it. A module (a .cpp and its .h) may include modules of its own layer
# or below, and no chain of includes may lead back to where it started.
set -euo pipefail
cd "${MURUKUNO_SOURCE_DIR:-$(dirname "$0")/../..}"

rank() {
  case "$1" in
    game/app/*) echo 4 ;; game/screens/*) echo 3 ;; minigame/*) echo 2 ;;
    game/world/*) echo 1 ;; game/base/*) echo 0 ;;
    *) echo "unknown layer: $1" >&2; exit 1 ;;
  esac
}

edges=$(mktemp)
trap 'rm -f "$edges" "$edges.err"' EXIT
status=0
while IFS= read -r file; do
  module="${file%.*}"
  while IFS= read -r target; do
    [ "$target" = "$module" ] && continue
    echo "$module $target" >>"$edges"
    if [ "$(rank "$target")" -gt "$(rank "$module")" ]; then
      echo "$file includes $target.h from a layer above it"
      status=1
    fi
  done < <(sed -n 's@^#include "\(\(game\|minigame\)/.*\)\.h"$@\1@p' "$file")
done < <(find game/app game/screens game/world game/base minigame -name '*.cpp' -o -name '*.h' | sort)

if ! tsort "$edges" >/dev/null 2>"$edges.err"; then
  echo "include circle among the modules of game/ and minigame/:"
  cat "$edges.err"
  status=1
fi

# The libraries as built, where a declaration written by hand would slip past the includes:
# nothing that the mini-game or the game's lower layers leave undefined may be defined by
# the game's upper layers, nor anything that the lower layers leave undefined by the
# mini-game.
if [ -n "${MURUKUNO_BUILD_DIR:-}" ]; then
  game="$MURUKUNO_BUILD_DIR/game-build/libgame.a"
  core="$MURUKUNO_BUILD_DIR/game-build/libgame_core.a"
  minigame="$MURUKUNO_BUILD_DIR/minigame/libminigame.a"
  for library in "$game" "$core" "$minigame"; do
    [ -f "$library" ] || { echo "no library $library: build first"; exit 1; }
  done
  defined() { nm --defined-only -g "$1" | awk 'NF == 3 && $2 ~ /^[TDBR]$/ {print $3}' | sort -u; }
  needed() { nm -u "$@" | awk '$1 == "U" {print $2}' | sort -u; }
  upward=$(
    comm -12 <(defined "$game") <(needed "$minigame" "$core")
    comm -12 <(defined "$minigame") <(needed "$core")
  )
  if [ -n "$upward" ]; then
    echo "the mini-game or the game's lower layers use what a layer above them defines:"
    echo "$upward" | c++filt
    status=1
  fi
fi
exit "$status"
