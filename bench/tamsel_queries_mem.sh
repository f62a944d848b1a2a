#!/bin/bash
# Peak resident memory of each tamsel query benchmark at each size.
# Usage: bash bench/tamsel_queries_mem.sh <build dir configured with -DBUILD_BENCH=ON>
exec bash "$(dirname "$0")/peak_mem.sh" "${1:?build directory}" tamsel_queries_bench \
  BM_LinearChain:4,16,32,64 BM_NestedApps:4,8,16,20 BM_SharedVars:4,16,32,64
