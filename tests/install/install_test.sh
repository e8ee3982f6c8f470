#!/usr/bin/env bash
# Installs the build into a temporary prefix as the README says (stripped)
# and runs a script with the installed zbl from another directory, with no
# build tree on the way: the programs (without debug information), the
# command pages and the documents must be in place, and zbl must find its
# engine beside itself.
# Usage: install_test.sh BUILD_DIR
set -euo pipefail
build=$1
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
prefix=$work/prefix

fail() { echo "FAIL: $*" >&2; exit 1; }

cmake --install "$build" --prefix "$prefix" --strip > "$work/install.log" || {
    cat "$work/install.log" >&2
    fail "cmake --install --strip"
}
for program in zbl zorbelsrv zblhelp lauvika; do
    [[ -x $prefix/bin/$program ]] || fail "bin/$program not installed"
    sections=$(readelf -S --wide "$prefix/bin/$program") || fail "readelf bin/$program"
    if grep -q '\.debug_' <<< "$sections"; then fail "bin/$program keeps its debug information"; fi
done
for doc in README.md copyright examples/hello.zbl; do
    [[ -s $prefix/share/doc/zorbel/$doc ]] || fail "share/doc/zorbel/$doc not installed"
done
pages=$(find "$prefix/share/zorbel/help" -name '*.txt' | wc -l)
(( pages > 0 )) || fail "no help pages under share/zorbel/help"

# A script and a data file in a directory of their own, run from there with
# only the system's programs on the path.
mkdir "$work/run"
printf '1 2\n3 4\n' > "$work/run/pairs.dat"
cat > "$work/run/tour.zbl" <<'ZBL'
x = read("pairs.dat")
sum(x)
ZBL
cd "$work/run"
status=0
env -i PATH=/usr/bin:/bin HOME="$work" "$prefix/bin/zbl" tour.zbl > out.txt 2> err.txt || status=$?
[[ $status -eq 0 ]] || { cat err.txt >&2; fail "zbl exited $status"; }
printf '\nContents of sum\n\n[1,]        4        6 \n' > want.txt
cmp -s out.txt want.txt || { diff want.txt out.txt >&2 || true; cat err.txt >&2; fail "unexpected output"; }
# The installed zbl finds its terminal help pages beside itself.
env -i PATH=/usr/bin:/bin HOME="$work" "$prefix/bin/zbl" --help Mean > help.txt 2>&1 ||
    { cat help.txt >&2; fail "zbl --help Mean"; }
grep -q '^Usage$' help.txt || { cat help.txt >&2; fail "zbl --help Mean shows no usage"; }
echo "installed $pages help pages; the installed zbl ran the script"
