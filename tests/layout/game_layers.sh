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
exit "$status"
