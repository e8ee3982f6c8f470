#!/usr/bin/env bash
# Builds the engine and the client (nothing else) and runs a script through
# them. Its first line says that it builds. On a terminal the build shows
# its one-line progress on standard error; elsewhere the build's output is
# shown only when the build fails, so the script's output comes alone.
# JOBS sets the build's parallel jobs (default: one per processor).
#   tools/run.sh examples/hello.zbl
set -euo pipefail
cd "$(dirname "$0")/.."
jobs=${JOBS:-$(nproc)}
echo "tools/run.sh: building the engine and the client in build/ with $jobs jobs" \
     "(the first build takes minutes)" >&2
bash tools/setup.sh
log=$(mktemp)
trap 'rm -f "$log"' EXIT
failed() {
  echo "tools/run.sh: the build failed (output above)" >&2
  exit 1
}
cmake -S . -B build -G Ninja >"$log" 2>&1 || { cat "$log" >&2; failed; }
build=(cmake --build build -j "$jobs" --target zorbelsrv zbl)
if [ -t 2 ] && [ "${TERM:-dumb}" != dumb ]; then
  # Ninja writing to a terminal keeps its progress on one line and shows the
  # output of a step that fails.
  "${build[@]}" >&2 || failed
else
  "${build[@]}" >"$log" 2>&1 || { cat "$log" >&2; failed; }
fi
rm -f "$log"
trap - EXIT
exec build/bin/zbl "$@"
