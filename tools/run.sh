#!/usr/bin/env bash
# Builds the engine, the client and the terminal help pages (nothing else)
# and runs a script through them: `zbl --help NAME` and the pages named
# under errors work after it. Its first line says that it builds. On a
# terminal the build shows its one-line progress on standard error;
# elsewhere the build's output is shown only when the build fails, so the
# script's output comes alone.
# JOBS sets the build's parallel jobs (default: one per processor). The
# build happens in the repository; the scripts run in the caller's folder,
# so that their names and the data files they read are the caller's.
#   tools/run.sh examples/hello.zbl
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
source "$root/tools/jobs.sh"
echo "tools/run.sh: building the engine, the client and the help pages in $root/build with $jobs jobs" \
     "(the first build takes minutes)" >&2
bash "$root/tools/setup.sh"
log=$(mktemp)
trap 'rm -f "$log"' EXIT
failed() {
  echo "tools/run.sh: the build failed (output above)" >&2
  exit 1
}
cmake -S "$root" -B "$root/build" -G Ninja >"$log" 2>&1 || { cat "$log" >&2; failed; }
build=(cmake --build "$root/build" -j "$jobs" --target zorbelsrv zbl helppages)
if [ -t 2 ] && [ "${TERM:-dumb}" != dumb ]; then
  # Ninja writing to a terminal keeps its progress on one line and shows the
  # output of a step that fails.
  "${build[@]}" >&2 || failed
else
  "${build[@]}" >"$log" 2>&1 || { cat "$log" >&2; failed; }
fi
rm -f "$log"
trap - EXIT
exec "$root/build/bin/zbl" "$@"
