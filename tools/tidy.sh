#!/usr/bin/env bash
# Runs clang-tidy with the project's .clang-tidy over the tracked C++ sources
# of the programs (engine/, launcher/, tools/) as build/compile_commands.json
# compiles them; prints every finding and exits 1 when there is one. The
# tests and benchmarks are not checked: they copy, move from and compare
# values on purpose and size their tables with small int products.
#   tools/tidy.sh              every tracked source of the programs
#   tools/tidy.sh FILE...      only these
#   TIDY_JOBS=N tools/tidy.sh  N clang-tidy processes at once (default: nproc)
set -euo pipefail
cd "$(dirname "$0")/.."
command -v clang-tidy >/dev/null 2>&1 || { echo "tidy: clang-tidy is not installed" >&2; exit 2; }
[ -f build/compile_commands.json ] || { echo "tidy: build/compile_commands.json is missing (configure build/ first)" >&2; exit 2; }
# Files left out, each with its reason (none today).
skip='^$'
if [ $# -gt 0 ]; then
  files=("$@")
else
  mapfile -t files < <(git ls-files -- 'engine/*.cpp' 'launcher/*.cpp' 'tools/*.cpp' | grep -Ev "$skip")
fi
out=$(mktemp)
trap 'rm -f "$out"' EXIT
printf '%s\0' "${files[@]}" |
  xargs -0 -n 4 -P "${TIDY_JOBS:-$(nproc)}" clang-tidy -p build --quiet >"$out" 2>/dev/null || true
# A header's finding is reported once per file that includes it: count each
# place once.
mapfile -t findings < <(grep -E '^[^ ].*:[0-9]+:[0-9]+: (warning|error): ' "$out" | sed "s|^$PWD/||" | sort -u)
if [ ${#findings[@]} -gt 0 ]; then
  printf '%s\n' "${findings[@]}"
  printf '%s\n' "${findings[@]}" | grep -oE '\[[a-z.,-]+\]$' | sort | uniq -c | sort -rn >&2
  echo "tidy: ${#findings[@]} findings" >&2
  exit 1
fi
echo "tidy: ${#files[@]} files, no findings"
