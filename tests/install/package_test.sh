#!/usr/bin/env bash
# Builds the Debian package from the build tree into a temporary directory
# and checks what it carries: the four programs without debug information,
# the command pages, and under usr/share/doc/zorbel the copyright file, the
# changelog, the README and the examples; its description has an extended
# part, and lintian finds no error in it.
# Usage: package_test.sh BUILD_DIR
set -euo pipefail
build=$1
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

fail() { echo "FAIL: $*" >&2; exit 1; }

# The dependency list is left out: working it out runs `file` on every packed
# file (minutes on a busy machine) and changes nothing the test looks at.
cpack -G DEB --config "$build/CPackConfig.cmake" -B "$work/out" \
      -D CPACK_DEBIAN_PACKAGE_SHLIBDEPS=OFF > "$work/cpack.log" 2>&1 || {
    cat "$work/cpack.log" >&2
    fail "cpack -G DEB"
}
debs=("$work"/out/*.deb)
[[ ${#debs[@]} -eq 1 && -f ${debs[0]} ]] || fail "no single .deb in $work/out"
deb=${debs[0]}

dpkg-deb -c "$deb" > "$work/contents" || fail "dpkg-deb -c"
for path in usr/bin/zbl usr/bin/zorbelsrv usr/bin/zblhelp usr/bin/lauvika \
            usr/share/doc/zorbel/copyright usr/share/doc/zorbel/changelog.gz \
            usr/share/doc/zorbel/README.md \
            usr/share/doc/zorbel/examples/hello.zbl; do
    grep -q " \./$path\$" "$work/contents" || fail "the package lacks /$path"
done
grep -q ' \./usr/share/zorbel/help/text/.*\.txt$' "$work/contents" || fail "no command pages"

dpkg-deb -x "$deb" "$work/root" || fail "dpkg-deb -x"
for program in zbl zorbelsrv zblhelp lauvika; do
    sections=$(readelf -S --wide "$work/root/usr/bin/$program") || fail "readelf $program"
    if grep -q '\.debug_' <<< "$sections"; then fail "/usr/bin/$program keeps its debug information"; fi
done
cmp -s "$work/root/usr/share/doc/zorbel/copyright" "$(dirname "$0")/../../packaging/copyright" ||
    fail "the copyright file differs from packaging/copyright"
# The changelog: packaging/changelog compressed without a name or time
# stamp, its latest entry for the package's version.
doc=$work/root/usr/share/doc/zorbel
gzip -dc "$doc/changelog.gz" | cmp -s - "$(dirname "$0")/../../packaging/changelog" ||
    fail "changelog.gz is not packaging/changelog"
[[ $(od -An -tx1 -j4 -N4 "$doc/changelog.gz" | tr -d ' ') == 00000000 ]] ||
    fail "changelog.gz carries a time stamp"
version=$(dpkg-deb -f "$deb" Version)
[[ $(gzip -dc "$doc/changelog.gz" | head -n 1) == "zorbel ($version) "* ]] ||
    fail "the changelog's latest entry is not for version $version"
# The description: a summary line and an extended part.
(( $(dpkg-deb -f "$deb" Description | wc -l) > 1 )) || fail "the description has no extended part"

command -v lintian > /dev/null || fail "lintian is not installed (tools/setup.sh installs it)"
lintian --fail-on error "$deb" > "$work/lintian.txt" 2>&1 || {
    cat "$work/lintian.txt" >&2
    fail "lintian reports errors"
}
! grep -q '^E:' "$work/lintian.txt" || { cat "$work/lintian.txt" >&2; fail "lintian reports errors"; }
echo "$(basename "$deb"): $(stat -c %s "$deb") bytes"
