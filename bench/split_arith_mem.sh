#!/bin/bash
# Peak resident memory of constant mining at neighbourhoods up to 100000000
# and of the split arithmetic chain at each size.
# Usage: bash bench/split_arith_mem.sh <build dir configured with -DBUILD_BENCH=ON>
exec bash "$(dirname "$0")/peak_mem.sh" "${1:?build directory}" split_arith_bench \
  BM_MineConstants:1000,1000000,100000000 BM_SplitArithChain:16,32,64,128
