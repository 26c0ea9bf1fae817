#!/usr/bin/env bash
# Fails, naming the files, when a C++ file of the repository does not follow .clang-format.
# Only clang-format 14 (Debian 12's) is used: other versions lay some lines out differently.
# With --fix, formats them instead.
set -euo pipefail
cd "$(dirname "$0")/.."

format=""
for candidate in clang-format-14 clang-format; do
  if command -v "$candidate" >/dev/null && "$candidate" --version | grep -q 'version 14\.'; then
    format="$candidate"
    break
  fi
done
if [ -z "$format" ]; then
  echo "check-format: clang-format 14 is not installed (scripts/install-deps.sh installs it)" >&2
  exit 1
fi

mapfile -t files < <(git ls-files '*.cpp' '*.h')
if [ "${1:-}" = "--fix" ]; then
  "$format" -i "${files[@]}"
  exit 0
fi
if ! "$format" --dry-run -Werror "${files[@]}" 2>/dev/null; then
  echo "check-format: these files are not formatted (scripts/check-format.sh --fix formats them):" >&2
  for file in "${files[@]}"; do
    "$format" --dry-run -Werror "$file" >/dev/null 2>&1 || echo "  $file" >&2
  done
  exit 1
fi
