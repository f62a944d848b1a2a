#!/usr/bin/env bash
# Installs what the build and the tests need, only where it is missing, and
# configures and builds the project into build/ (and build-asan/ with --asan).
# With --programs only the programs are built, not the tests.
set -euo pipefail
cd "$(dirname "$0")/.."

need=()
for p in g++ cmake ninja-build pkg-config libc6-dev libgmp-dev libgtest-dev libbenchmark-dev z3 minisat python3; do
  dpkg -s "$p" >/dev/null 2>&1 || need+=("$p")
done
if [ ${#need[@]} -gt 0 ]; then
  SUDO=""
  [ "$(id -u)" -eq 0 ] || SUDO="sudo"
  $SUDO apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y -qq "${need[@]}"
fi

jobs=$(nproc)
targets=()
[ "${1:-}" = "--programs" ] && targets=(--target vorn vorn-portable tamsel)
build() {  # build DIR [cmake options...]
  local dir=$1; shift
  cmake -S . -B "$dir" -G Ninja "$@" >/dev/null
  cmake --build "$dir" -j "$jobs" "${targets[@]}"
}
build build -DCMAKE_BUILD_TYPE=Release
if [ "${1:-}" = "--asan" ]; then
  build build-asan -DCMAKE_BUILD_TYPE=Debug "-DCMAKE_CXX_FLAGS_DEBUG=-g1 -O1" -DSANITIZE=ON
fi
