#!/usr/bin/env bash
# Runs clang-tidy with the project's .clang-tidy over the tracked C++ sources
# of the programs (engine/, launcher/, tools/) as build/compile_commands.json
# compiles them; prints every finding and exits 1 when there is one, 2 when
# clang-tidy could not check a file. The tests and benchmarks are not
# checked: they copy, move from and compare values on purpose and size their
# tables with small int products.
#   tools/tidy.sh              every tracked source of the programs
#   tools/tidy.sh FILE...      only these, one at a time
#   TIDY_JOBS=N tools/tidy.sh  N clang-tidy processes at once (default: nproc)
#
# Every source alone would have clang read the standard headers and ours
# anew (about three of a source's eight seconds) and its checks walk them
# again (most of the rest), so the whole run reads the sources in batches: a
# generated file under build/ includes up to eight sources of one folder,
# target and compile command, and is checked with that command. A finding in
# a source is reported as when the source is checked alone, with two
# differences that come from the batch being one translation unit:
# bugprone-exception-escape and bugprone-forward-declaration-namespace may
# also see the other sources of the batch (more findings, never fewer), and
# a source that lacks an include a batch-mate happens to give is not caught
# here (the build catches it; for the standard headers the engine's
# libraries precompile, ZBL_STD_HEADERS, the fuzz build does). Sources that
# do not compile together (two files' helpers of one name) fail their batch,
# which is then checked a source at a time; so are sources compiled more than once (launcher/main.cpp
# for two programs) and sources whose command the database does not hold.
set -euo pipefail
# Files named relative to the caller's folder, as paths from the top folder.
args=()
for a in "$@"; do [[ $a == /* ]] && args+=("$a") || args+=("$PWD/$a"); done
cd "$(dirname "$0")/.."
for i in "${!args[@]}"; do
  a=$(realpath -m "${args[$i]}")
  args[$i]=${a#"$PWD/"}
done
command -v clang-tidy >/dev/null 2>&1 || { echo "tidy: clang-tidy is not installed" >&2; exit 2; }
[ -f build/compile_commands.json ] || { echo "tidy: build/compile_commands.json is missing (configure build/ first)" >&2; exit 2; }
jobs=${TIDY_JOBS:-$(nproc)}
if ! [[ $jobs =~ ^[1-9][0-9]*$ ]]; then
  echo "tidy: TIDY_JOBS=\"$jobs\" is not a number of clang-tidy processes; give a whole number of 1 or more" >&2
  exit 2
fi
# Files left out, each with its reason (none today).
skip='^$'
batch_size=8
out=$(mktemp -d)
batches=""
trap 'rm -rf "$out" ${batches:+"$batches"}' EXIT
# The build's commands without the precompiled standard headers: clang cannot
# read the compiler's precompiled file, and a source checked without it must
# include the headers it uses.
mkdir "$out/db"
# GCC's form (-include, the path quoted where it holds a space) and clang's.
sed -E 's# -Winvalid-pch -include (\\"[^"]*/cmake_pch\.hxx\\"|[^ "]*/cmake_pch\.hxx)##;
        s# -Winvalid-pch -Xclang -include-pch -Xclang (\\"[^"]*\.pch\\"|[^ "]*\.pch) -Xclang -include -Xclang (\\"[^"]*/cmake_pch\.hxx\\"|[^ "]*/cmake_pch\.hxx)##' \
  build/compile_commands.json >"$out/db/compile_commands.json"

# clang-tidy over the given files, a process per file; its output and exit
# status go to $out, named after the file (an underscore doubled, a slash as
# _s: two paths never share a name).
run_tidy() {  # compile-commands-dir file...
  local db=$1
  shift
  [ $# -gt 0 ] || return 0
  printf '%s\0' "$@" | xargs -0 -n 1 -P "$jobs" sh -c '
    o="$1/$(printf %s "$2" | sed "s/_/__/g; s|/|_s|g")"
    clang-tidy -p "$0" --quiet "$2" >"$o.tidy" 2>/dev/null
    echo $? >"$o.rc"' "$db" "$out"
}
name_of() { printf '%s/%s' "$out" "$(printf %s "$1" | sed 's/_/__/g; s|/|_s|g')"; }

if [ ${#args[@]} -gt 0 ]; then
  files=("${args[@]}")
  singles=("${files[@]}")
else
  mapfile -d '' -t files < <(git -c core.quotePath=false ls-files -z -- 'engine/*.cpp' 'launcher/*.cpp' 'tools/*.cpp' |
    { grep -zEv "$skip" || true; })
  singles=()
  # Under build/, so that clang-tidy finds the project's .clang-tidy above
  # the batches; a folder of this run's own.
  batches=$(mktemp -d build/tidy-batches.XXXXXX)
  # file <TAB> directory <TAB> target <TAB> command without its -o and -c
  # parts, for each entry of the compile database (CMake writes one field a
  # line; the target is the CMakeFiles/<target>.dir of the object's path).
  awk -v root="$PWD/" '
    /^ *"directory": / { d = $0; sub(/^ *"directory": "/, "", d); sub(/",?$/, "", d) }
    /^ *"command": /   { c = $0; sub(/^ *"command": "/, "", c); sub(/",?$/, "", c) }
    /^ *"file": /      { f = $0; sub(/^ *"file": "/, "", f); sub(/",?$/, "", f)
                         if (index(f, root) == 1) f = substr(f, length(root) + 1)
                         t = ""; if (match(c, /CMakeFiles\/[^\/ ]+\.dir/)) t = substr(c, RSTART, RLENGTH)
                         sub(/ -o [^ ]+ -c [^ ]+$/, "", c)
                         print f "\t" d "\t" t "\t" c }
  ' "$out/db/compile_commands.json" >"$out/db.tsv"
  declare -A dir_of cmd_of target_of entries
  while IFS=$'\t' read -r f d t c; do
    dir_of[$f]=$d; target_of[$f]=$t; cmd_of[$f]=$c
    entries[$f]=$((${entries[$f]:-0} + 1))
  done <"$out/db.tsv"
  # The batches: sources of one folder, one program or library and one
  # compile command, in the order of the list.
  n=0; count=0; prev_key=""
  json="$batches/compile_commands.json"
  echo "[" >"$json"
  sep=""
  for f in "${files[@]}"; do
    if [ "${entries[$f]:-0}" != 1 ] || [[ $f == *[[:space:]\"\\]* ]]; then
      singles+=("$f")
      continue
    fi
    key="$(dirname "$f")|${target_of[$f]}|${cmd_of[$f]}"
    if [ "$key" != "$prev_key" ] || [ "$count" -ge "$batch_size" ]; then
      n=$((n + 1)); count=0; prev_key=$key
      batch="$PWD/$batches/batch$n.cpp"
      : >"$batch"
      printf '%s{\n  "directory": "%s",\n  "command": "%s -o %s.o -c %s",\n  "file": "%s"\n}' \
        "$sep" "${dir_of[$f]}" "${cmd_of[$f]}" "$batch" "$batch" "$batch" >>"$json"
      sep=$',\n'
    fi
    echo "#include \"$PWD/$f\"" >>"$batch"
    count=$((count + 1))
  done
  printf '\n]\n' >>"$json"
  mapfile -t batch_files < <(find "$PWD/$batches" -name 'batch*.cpp' | sort -V)
  run_tidy "$batches" "${batch_files[@]}"
  # A batch whose sources do not compile together (clang-tidy's status is
  # not 0: a compiler error, as no check's finding is an error here) is
  # checked a source at a time.
  for b in "${batch_files[@]}"; do
    o=$(name_of "$b")
    if [ "$(cat "$o.rc" 2>/dev/null)" != 0 ]; then
      mapfile -t members < <(sed -n 's|^#include "'"$PWD"'/\(.*\)"$|\1|p' "$b")
      singles+=("${members[@]}")
      rm -f "$o.tidy"
    fi
  done
fi
batched=$((${#files[@]} - ${#singles[@]}))
run_tidy "$out/db" "${singles[@]}"

# A file that clang-tidy did not check (its status not 0 without a
# diagnostic: no such file, no command for it, a crash) fails the run.
failed=0
for f in "${singles[@]}"; do
  o=$(name_of "$f")
  if [ "$(cat "$o.rc" 2>/dev/null)" != 0 ] &&
     ! grep -qE '^[^ ].*:[0-9]+:[0-9]+: (warning|error): ' "$o.tidy" 2>/dev/null; then
    echo "tidy: clang-tidy failed on $f" >&2
    failed=1
  fi
done
[ "$failed" -eq 0 ] || exit 2

# A header's finding is reported once per file that includes it: count each
# place once. The batch files' own lines (their includes of sources) are no
# finding.
mapfile -t findings < <(cat "$out"/*.tidy 2>/dev/null |
  grep -E '^[^ ].*:[0-9]+:[0-9]+: (warning|error): ' | sed "s|^$PWD/||" |
  grep -v '^build/tidy-batches\.' | sort -u || true)
if [ ${#findings[@]} -gt 0 ]; then
  printf '%s\n' "${findings[@]}"
  printf '%s\n' "${findings[@]}" | grep -oE '\[[a-z.,-]+\]$' | sort | uniq -c | sort -rn >&2
  echo "tidy: ${#findings[@]} findings" >&2
  exit 1
fi
echo "tidy: ${#files[@]} files ($batched of them in batches of up to $batch_size), no findings"
