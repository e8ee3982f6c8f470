#!/usr/bin/env bash
# The engine under valgrind's memcheck on a small script (texts, a sort, an
# inverse): the deliberate read of the allocator's size word is reported
# without tools/valgrind.supp, and nothing is reported with it, with
# valgrind's operator new and with the engine's own.
#   valgrind_test.sh BUILD_DIR
set -uo pipefail
build=$(cd "$1" && pwd)
src=$(cd "$(dirname "$0")/../.." && pwd)
fail() { echo "FAIL: $*" >&2; exit 1; }
command -v valgrind >/dev/null 2>&1 || fail "valgrind is not installed (tools/setup.sh installs it)"
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
cat > "$tmp/small.zbl" <<'ZBL'
x = (1:200) / 200
t = string("%g", x)
s = sort(-x)
m = inv((2 ~ 1) | (1 ~ 3))
s[1] ~ m[1, 1] ~ rows(t)
ZBL

# Errors memcheck counted with the given options; the script's output is
# checked each time, so that the engine is known to have run it.
errors() {
  printf '#!/bin/sh\nexec valgrind --error-limit=no --log-file=%s/vg.log %s %s/bin/zorbelsrv "$@"\n' \
    "$tmp" "$*" "$build" > "$tmp/engine.sh"
  chmod +x "$tmp/engine.sh"
  (cd "$tmp" && "$build/bin/zbl" --engine "$tmp/engine.sh" small.zbl > out.txt 2> err.txt) ||
    fail "zbl under valgrind $*: $(cat "$tmp/err.txt")"
  # -1 (the least of -x), 3/5 (the inverse of [2 1; 1 3] begins with 3/5), 200.
  tr -s ' \r\n' ' ' < "$tmp/out.txt" | grep -q '\[1,\] -1 0.6 200' ||
    fail "unexpected output under valgrind $*: $(cat "$tmp/out.txt")"
  sed -n 's/.*ERROR SUMMARY: \([0-9]*\) errors.*/\1/p' "$tmp/vg.log"
}

n=$(errors) || exit 1
[ "${n:-0}" -gt 0 ] || fail "without suppressions memcheck reports nothing: the script no longer reaches the size word"
for opts in "" "--soname-synonyms=somalloc=nouserintercepts"; do
  n=$(errors --suppressions="$src/tools/valgrind.supp" $opts) || exit 1
  [ "$n" = 0 ] || { cat "$tmp/vg.log"; fail "memcheck reports $n errors with the suppressions $opts"; }
done
echo "memcheck: no error with tools/valgrind.supp"
