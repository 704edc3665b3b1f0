#!/usr/bin/env bash
# Fails when a C++ source of the project is not laid out as .clang-format says, and names the files.
# `scripts/check_format.sh --fix` rewrites them in place instead.
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/install-deps.sh
format=clang-format-14
mapfile -t sources < <(git ls-files '*.cpp' '*.h')
if [ "${1:-}" = "--fix" ]; then
  exec "$format" -i "${sources[@]}"
fi
if ! "$format" --dry-run --Werror "${sources[@]}" 2>/dev/null; then
  echo "Not formatted as .clang-format says (scripts/check_format.sh --fix mends them):" >&2
  for f in "${sources[@]}"; do
    "$format" --dry-run --Werror "$f" >/dev/null 2>&1 || echo "  $f" >&2
  done
  exit 1
fi
echo "Every C++ source is formatted."
