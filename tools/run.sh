#!/usr/bin/env bash
# Builds the engine and runs a script through it with the command-line client.
#   tools/run.sh examples/hello.zbl
set -euo pipefail
cd "$(dirname "$0")/.."
bash tools/setup.sh
cmake -S . -B build -G Ninja >/dev/null
cmake --build build -j "${JOBS:-$(nproc)}"
exec build/bin/zbl "$@"
