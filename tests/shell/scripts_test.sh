#!/usr/bin/env bash
# tools/run.sh, tools/test.sh and tools/fuzz.sh in a copy of the repository's
# tools/ whose build is already made (links to the real programs), with
# cmake, ctest and the set-up replaced by stand-ins that record their calls:
#   - a JOBS that is not a whole number of 1 or more ends each script with
#     status 2 and a message naming JOBS, before anything is built;
#   - tools/run.sh started from another folder builds in the repository and
#     runs the script, and the data file it reads, from the caller's folder.
#   scripts_test.sh BUILD_DIR
set -uo pipefail
build=$(cd "$1" && pwd)
src=$(cd "$(dirname "$0")/../.." && pwd)
fail() { echo "FAIL: $*" >&2; exit 1; }
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT

repo=$tmp/repo
mkdir -p "$repo/tools" "$repo/build/bin" "$tmp/stand-ins" "$tmp/work"
cp "$src/tools/run.sh" "$src/tools/test.sh" "$src/tools/fuzz.sh" "$src/tools/jobs.sh" "$repo/tools/"
printf '#!/bin/sh\nexit 0\n' > "$repo/tools/setup.sh"
ln -s "$build/bin/zbl" "$build/bin/zorbelsrv" "$repo/build/bin/"
for tool in cmake ctest; do
  printf '#!/bin/sh\necho "%s $*" >> "%s/calls"\n' "$tool" "$tmp" > "$tmp/stand-ins/$tool"
  chmod +x "$tmp/stand-ins/$tool"
done
export PATH=$tmp/stand-ins:$PATH

for script in run test fuzz; do
  for value in 0 abc -1 "2x" " 3" "1.5"; do
    rm -f "$tmp/calls"
    JOBS=$value bash "$repo/tools/$script.sh" > "$tmp/out" 2> "$tmp/err" < /dev/null
    status=$?
    [ $status = 2 ] || fail "$script.sh with JOBS='$value': status $status, not 2"
    grep -q "JOBS=\"$value\" is not a number of parallel build jobs" "$tmp/err" ||
      fail "$script.sh with JOBS='$value' says: $(cat "$tmp/err")"
    [ ! -e "$tmp/calls" ] || fail "$script.sh with JOBS='$value' went on: $(cat "$tmp/calls")"
  done
done

# A script and its data in the caller's folder, named relatively.
printf '1 2\n3 4\n' > "$tmp/work/pairs.dat"
printf 'd = read("pairs.dat")\nsum(d)\n' > "$tmp/work/my.zbl"
rm -f "$tmp/calls"
(cd "$tmp/work" && JOBS=3 bash "$repo/tools/run.sh" my.zbl > "$tmp/out" 2> "$tmp/err") ||
  fail "run.sh my.zbl from another folder: $(cat "$tmp/err")"
# The column sums 1 + 3 and 2 + 4.
tr -s ' \r\n' ' ' < "$tmp/out" | grep -q '\[1,\] 4 6' || fail "run.sh my.zbl printed: $(cat "$tmp/out")"
grep -q "^cmake -S $repo -B $repo/build " "$tmp/calls" || fail "not configured in the repository: $(cat "$tmp/calls")"
grep -q "^cmake --build $repo/build -j 3 " "$tmp/calls" || fail "not built in the repository: $(cat "$tmp/calls")"
# The help pages are built with the client, so that zbl --help works after it.
grep -q "^cmake --build $repo/build -j 3 --target .*zbl.* helppages" "$tmp/calls" ||
  fail "run.sh does not build the help pages: $(cat "$tmp/calls")"
echo "tools/run.sh, test.sh, fuzz.sh: JOBS checked; run.sh runs in the caller's folder"
