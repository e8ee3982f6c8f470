#!/usr/bin/env bash
# Builds the engine and the client (nothing else) and runs a script through
# them. The build's output is shown only when the build fails, so a first
# run shows the script's output.
#   tools/run.sh examples/hello.zbl
set -euo pipefail
cd "$(dirname "$0")/.."
bash tools/setup.sh
log=$(mktemp)
trap 'rm -f "$log"' EXIT
if ! { cmake -S . -B build -G Ninja &&
       cmake --build build -j "${JOBS:-$(nproc)}" --target zorbelsrv zbl; } >"$log" 2>&1; then
  cat "$log" >&2
  echo "tools/run.sh: the build failed (output above)" >&2
  exit 1
fi
rm -f "$log"
trap - EXIT
exec build/bin/zbl "$@"
