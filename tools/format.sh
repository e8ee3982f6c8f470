#!/usr/bin/env bash
# Formats the tracked C++ sources with the project's .clang-format.
#   tools/format.sh          rewrite every file that differs
#   tools/format.sh --check  list the files that differ and exit 1 if there are any (CI)
set -euo pipefail
cd "$(dirname "$0")/.."
command -v clang-format >/dev/null 2>&1 || bash tools/setup.sh
mapfile -t files < <(git ls-files -- '*.cpp' '*.h')
if [ "${1:-}" = "--check" ]; then
  mapfile -t bad < <(printf '%s\0' "${files[@]}" |
    xargs -0 -n 16 -P "$(nproc)" sh -c 'for f; do clang-format --dry-run --Werror "$f" >/dev/null 2>&1 || echo "$f"; done' sh)
  if [ ${#bad[@]} -gt 0 ]; then
    printf 'differs from .clang-format (tools/format.sh rewrites it): %s\n' "${bad[@]}" >&2
    exit 1
  fi
  echo "format: ${#files[@]} files as .clang-format says"
else
  clang-format -i "${files[@]}"
fi
