#!/usr/bin/env bash
# Installs what the game needs, builds it (Release) with its data files, and starts it.
set -euo pipefail
cd "$(dirname "$0")"
scripts/install-deps.sh
cmake -S . -B build -DCMAKE_BUILD_TYPE=Release
cmake --build build -j"$(nproc)"
cd build/game
exec ./murukuno
