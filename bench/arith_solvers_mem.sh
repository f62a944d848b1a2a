#!/bin/bash
# Peak resident memory of each arithmetic-solver benchmark at each size.
# Usage: bash bench/arith_solvers_mem.sh <build dir configured with -DBUILD_BENCH=ON>
exec bash "$(dirname "$0")/peak_mem.sh" "${1:?build directory}" arith_solvers_bench \
  BM_Simplex:8,16,32,64 BM_IDB2:16,64,256,512 BM_LinEq:4,16,32,64 BM_LinEqChain:4,16,32,64
