#!/bin/bash
# Peak resident memory of Google Benchmark cases, one process per case and size.
# Usage: bash bench/peak_mem.sh BUILD_DIR BENCH NAME:SIZE,SIZE,... [NAME:SIZES ...]
# e.g.   bash bench/peak_mem.sh build bench_x BM_Simplex:8,16,32
# BUILD_DIR is configured with -DBUILD_BENCH=ON.
set -euo pipefail
bin="${1:?build directory}/bench/${2:?benchmark program}"
shift 2
for spec in "$@"; do
  name=${spec%%:*}
  for n in $(echo "${spec#*:}" | tr , " "); do
    kb=$( { /usr/bin/time -v "$bin" --benchmark_filter="^$name/$n\$" --benchmark_min_time=0.01 >/dev/null; } 2>&1 |
          awk -F': ' '/Maximum resident set size/ {print $2}')
    echo "$name/$n peak_rss_kb=$kb"
  done
done
