#!/bin/bash
# Peak resident memory of each tamsel query benchmark at each size.
# Usage: bash bench/tamsel_queries_mem.sh <build dir configured with -DBUILD_BENCH=ON>
set -euo pipefail
bin="${1:?build directory}/bench/tamsel_queries_bench"
for spec in BM_LinearChain:4,16,32,64 BM_NestedApps:4,8,16,20 BM_SharedVars:4,16,32,64; do
  name=${spec%%:*}
  for n in $(echo "${spec#*:}" | tr , " "); do
    kb=$( { /usr/bin/time -v "$bin" --benchmark_filter="^$name/$n\$" --benchmark_min_time=0.01 >/dev/null; } 2>&1 |
          awk -F': ' '/Maximum resident set size/ {print $2}')
    echo "$name/$n peak_rss_kb=$kb"
  done
done
