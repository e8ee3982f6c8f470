#!/usr/bin/env bash
# Runs clang-tidy with the project's .clang-tidy over the tracked C++ sources
# of the programs (engine/, launcher/, tools/) as build/compile_commands.json
# compiles them; prints every finding and exits 1 when there is one. The
# tests and benchmarks are not checked: they copy, move from and compare
# values on purpose and size their tables with small int products.
#   tools/tidy.sh              every tracked source of the programs
#   tools/tidy.sh FILE...      only these, one at a time
#   TIDY_JOBS=N tools/tidy.sh  N clang-tidy processes at once (default: nproc)
#
# Every source alone would have clang read the standard headers and ours
# anew (about three of a source's eight seconds) and its checks walk them
# again (most of the rest), so the whole run reads the sources of one folder
# in batches: a file under build/tidy-batches/ includes up to eight of them
# and is checked with their common compile command. A finding in a source is
# reported as when the source is checked alone. Sources that do not compile
# together (two files' helpers of one name) fail their batch, which is then
# checked a source at a time; so are sources whose compile commands differ
# from their folder's.
set -euo pipefail
cd "$(dirname "$0")/.."
command -v clang-tidy >/dev/null 2>&1 || { echo "tidy: clang-tidy is not installed" >&2; exit 2; }
[ -f build/compile_commands.json ] || { echo "tidy: build/compile_commands.json is missing (configure build/ first)" >&2; exit 2; }
# Files left out, each with its reason (none today).
skip='^$'
batch_size=8
jobs=${TIDY_JOBS:-$(nproc)}
out=$(mktemp -d)
trap 'rm -rf "$out"' EXIT

# clang-tidy over the given files, a process per file; its output and exit
# status go to $out, named after the file.
run_tidy() {  # compile-commands-dir file...
  local db=$1
  shift
  [ $# -gt 0 ] || return 0
  printf '%s\0' "$@" | xargs -0 -n 1 -P "$jobs" sh -c '
    o="$1/$(printf %s "$2" | tr / _)"
    clang-tidy -p "$0" --quiet "$2" >"$o.tidy" 2>/dev/null
    echo $? >"$o.rc"' "$db" "$out"
}

if [ $# -gt 0 ]; then
  files=("$@")
  singles=("${files[@]}")
else
  mapfile -t files < <(git ls-files -- 'engine/*.cpp' 'launcher/*.cpp' 'tools/*.cpp' | grep -Ev "$skip")
  singles=()
  batches=build/tidy-batches
  rm -rf "$batches"
  mkdir -p "$batches"
  # file <TAB> directory <TAB> target <TAB> command without its -o and -c
  # parts, for each entry of the compile database (CMake writes one field a
  # line; the target is the CMakeFiles/<target>.dir of the object's path).
  awk -v root="$PWD/" '
    /^ *"directory": / { d = $0; sub(/^ *"directory": "/, "", d); sub(/",?$/, "", d) }
    /^ *"command": /   { c = $0; sub(/^ *"command": "/, "", c); sub(/",?$/, "", c) }
    /^ *"file": /      { f = $0; sub(/^ *"file": "/, "", f); sub(/",?$/, "", f)
                         sub("^" root, "", f)
                         t = ""; if (match(c, /CMakeFiles\/[^\/ ]+\.dir/)) t = substr(c, RSTART, RLENGTH)
                         sub(/ -o [^ ]+ -c [^ ]+$/, "", c)
                         print f "\t" d "\t" t "\t" c }
  ' build/compile_commands.json >"$out/db.tsv"
  declare -A dir_of cmd_of target_of
  while IFS=$'\t' read -r f d t c; do dir_of[$f]=$d; target_of[$f]=$t; cmd_of[$f]=$c; done <"$out/db.tsv"
  # The batches: sources of one folder, one program or library and one
  # compile command, in order.
  n=0; count=0; prev_key=""
  json="$batches/compile_commands.json"
  echo "[" >"$json"
  sep=""
  for f in "${files[@]}"; do
    if [ -z "${cmd_of[$f]+x}" ]; then singles+=("$f"); continue; fi
    key="$(dirname "$f")|${target_of[$f]}|${cmd_of[$f]}"
    if [ "$key" != "$prev_key" ] || [ "$count" -ge "$batch_size" ]; then
      n=$((n + 1)); count=0; prev_key=$key
      batch="$batches/batch$n.cpp"
      : >"$batch"
      printf '%s{\n  "directory": "%s",\n  "command": "%s -o %s.o -c %s",\n  "file": "%s"\n}' \
        "$sep" "${dir_of[$f]}" "${cmd_of[$f]}" "$PWD/$batch" "$PWD/$batch" "$PWD/$batch" >>"$json"
      sep=$',\n'
    fi
    echo "#include \"$PWD/$f\"" >>"$batch"
    count=$((count + 1))
  done
  printf '\n]\n' >>"$json"
  mapfile -t batch_files < <(find "$batches" -name 'batch*.cpp' | sort -V)
  run_tidy "$batches" "${batch_files[@]}"
  # A batch whose sources do not compile together (clang-tidy's status is
  # not 0: a compiler error, as no check's finding is an error here) is
  # checked a source at a time.
  for b in "${batch_files[@]}"; do
    o="$out/$(printf %s "$b" | tr / _)"
    if [ "$(cat "$o.rc")" != 0 ]; then
      mapfile -t members < <(sed -n 's|^#include "'"$PWD"'/\(.*\)"$|\1|p' "$b")
      singles+=("${members[@]}")
      rm -f "$o.tidy"
    fi
  done
fi
batched=$((${#files[@]} - ${#singles[@]}))
run_tidy build "${singles[@]}"

# A header's finding is reported once per file that includes it: count each
# place once. The batch files' own lines (their includes of sources) are no
# finding.
mapfile -t findings < <(cat "$out"/*.tidy 2>/dev/null |
  grep -E '^[^ ].*:[0-9]+:[0-9]+: (warning|error): ' | sed "s|^$PWD/||" |
  grep -v '^build/tidy-batches/' | sort -u || true)
if [ ${#findings[@]} -gt 0 ]; then
  printf '%s\n' "${findings[@]}"
  printf '%s\n' "${findings[@]}" | grep -oE '\[[a-z.,-]+\]$' | sort | uniq -c | sort -rn >&2
  echo "tidy: ${#findings[@]} findings" >&2
  exit 1
fi
echo "tidy: ${#files[@]} files (${batched:-0} of them in batches of up to $batch_size), no findings"
