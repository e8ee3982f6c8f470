#!/usr/bin/env bash
# Builds the engine and runs a script through it with the command-line client.
#   tools/run.sh examples/hello.zbl
set -euo pipefail
cd "$(dirname "$0")/.."
bash tools/setup.sh
cmake -S . -B build -G Ninja >/dev/null
cmake --build build -j "${JOBS:-$(nproc)}"
if [ ! -x build/bin/zbl ]; then
  echo "the engine and its client are not built yet" >&2
  exit 1
fi
exec build/bin/zbl "$@"
