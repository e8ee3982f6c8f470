#!/usr/bin/env bash
# Installs the build tools a fresh Debian machine lacks. Safe to run again.
set -euo pipefail
need=()
command -v cmake   >/dev/null 2>&1 || need+=(cmake)
command -v ninja   >/dev/null 2>&1 || need+=(ninja-build)
command -v g++     >/dev/null 2>&1 || need+=(g++)
command -v bison   >/dev/null 2>&1 || need+=(bison)
command -v clang++ >/dev/null 2>&1 || need+=(clang)   # the fuzz targets (tools/fuzz.sh)
command -v clang-format >/dev/null 2>&1 || need+=(clang-format)   # tools/format.sh
[ -f /usr/include/gtest/gtest.h ]        || need+=(libgtest-dev)
[ -f /usr/include/benchmark/benchmark.h ] || need+=(libbenchmark-dev)
if [ ${#need[@]} -gt 0 ]; then
  SUDO=""; [ "$(id -u)" -ne 0 ] && SUDO=sudo
  $SUDO apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y -qq "${need[@]}"
fi
