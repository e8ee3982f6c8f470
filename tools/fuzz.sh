#!/usr/bin/env bash
# Builds the libFuzzer targets with clang (AddressSanitizer + UBSan) in
# build-fuzz/ and runs each from its seed corpus under fuzz/corpus/ for a
# fixed time with a fixed seed. Any crash, sanitizer report, leak or timeout
# fails the run; the input that caused it is kept in build-fuzz/findings/.
# The engine's folders of the fuzz processes go to build-fuzz/tmp, removed at
# the end: a process ended by a finding cannot remove its own.
#   tools/fuzz.sh                 every target for FUZZ_SECONDS (default 60)
#   FUZZ_SECONDS=1800 tools/fuzz.sh protocol   one target for 30 minutes
set -euo pipefail
cd "$(dirname "$0")/.."
source tools/jobs.sh
bash tools/setup.sh
seconds=${FUZZ_SECONDS:-60}
targets=("$@")
[ ${#targets[@]} -eq 0 ] && targets=(protocol script files)

# Without the precompiled standard headers of the other builds: a source
# that uses one of them without including it fails to compile here.
CXX=clang++ cmake -S . -B build-fuzz -G Ninja -DZBL_FUZZ=ON -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DCMAKE_DISABLE_PRECOMPILE_HEADERS=ON >/dev/null
cmake --build build-fuzz -j "$jobs" --target "${targets[@]/#/fuzz_}"

export ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
mkdir -p build-fuzz/findings
export TMPDIR=$PWD/build-fuzz/tmp
rm -rf "$TMPDIR"
mkdir -p "$TMPDIR"
trap 'rm -rf "$TMPDIR"' EXIT
# The targets run side by side, all at once: each is one process for its
# fixed time, so the run takes that time however many processors there are
# (on two processors three targets share them, two thirds of one each,
# where a round of two and a round of one left a processor idle for the
# second round). JOBS, when set, caps how many run at once (each may use
# up to 3 GB).
at_once=${#targets[@]}
[ -n "${JOBS:-}" ] && [ "$jobs" -lt "$at_once" ] && at_once=$jobs
pids=()
for t in "${targets[@]}"; do
  while [ "$(jobs -rp | wc -l)" -ge "$at_once" ]; do wait -n || true; done
  work=build-fuzz/corpus-$t
  mkdir -p "$work"
  echo "fuzz_$t: ${seconds}s"
  # New inputs go to the work corpus; the committed seeds stay as they are.
  build-fuzz/fuzz/fuzz_$t "$work" "fuzz/corpus/$t" -seed=1 -max_total_time="$seconds" \
    -timeout=20 -rss_limit_mb=3072 -max_len=4096 -print_final_stats=1 \
    -artifact_prefix="build-fuzz/findings/$t-" >"build-fuzz/fuzz-$t.log" 2>&1 &
  pids+=("$!")
done
failed=0
for i in "${!targets[@]}"; do
  status=0
  wait "${pids[$i]}" || status=$?
  echo "fuzz_${targets[$i]}: exit $status"
  tail -n 12 "build-fuzz/fuzz-${targets[$i]}.log"
  [ "$status" -eq 0 ] || failed=1
done
if [ "$failed" -ne 0 ]; then
  echo "fuzzing: a target found a fault (inputs in build-fuzz/findings/)" >&2
  exit 1
fi
echo "fuzzing: ${targets[*]} ran ${seconds}s each without a finding"
