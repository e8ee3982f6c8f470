#!/usr/bin/env bash
# Installs the build tools a fresh Debian machine lacks, quietly when that
# succeeds. Safe to run again.
set -euo pipefail
need=()
command -v cmake   >/dev/null 2>&1 || need+=(cmake)
command -v ninja   >/dev/null 2>&1 || need+=(ninja-build)
command -v g++     >/dev/null 2>&1 || need+=(g++)
command -v bison   >/dev/null 2>&1 || need+=(bison)
command -v clang++ >/dev/null 2>&1 || need+=(clang)   # the fuzz targets (tools/fuzz.sh)
command -v clang-format >/dev/null 2>&1 || need+=(clang-format)   # tools/format.sh
command -v clang-tidy >/dev/null 2>&1 || need+=(clang-tidy)   # tools/tidy.sh
[ -f /usr/include/gtest/gtest.h ]        || need+=(libgtest-dev)
[ -f /usr/include/benchmark/benchmark.h ] || need+=(libbenchmark-dev)
[ -f /usr/include/editline/readline.h ]  || need+=(libedit-dev)   # zbl's line editing
command -v pkg-config >/dev/null 2>&1 || need+=(pkg-config)
command -v valgrind >/dev/null 2>&1 || need+=(valgrind)   # the memcheck test
command -v lintian  >/dev/null 2>&1 || need+=(lintian)    # the package test
# The package manager's output is shown only when it fails.
if [ ${#need[@]} -gt 0 ]; then
  SUDO=""; [ "$(id -u)" -ne 0 ] && SUDO=sudo
  log=$(mktemp)
  if ! { $SUDO apt-get update -qq &&
         DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y -qq "${need[@]}"; } >"$log" 2>&1; then
    cat "$log" >&2
    rm -f "$log"
    echo "tools/setup.sh: installing ${need[*]} failed (output above)" >&2
    exit 1
  fi
  rm -f "$log"
fi
