#!/usr/bin/env bash
# Scaling of vorn's split mode ("-p" N) on the families of the default mode:
# EUF chains and diamonds, difference cycles and many cuts, at growing sizes
# and bounds N.  One table per N, with time, peak memory and the answer
# ("undecided" when the split mode gives up), next to z3's time.  The
# family unitcycle (FAMILIES=unitcycle, sizes 0 1 2 4 8 16 32) measures what
# it costs the split mode to give up on cycles of sums at its work limits.
#
#   bash bench/vorn_split_scaling.sh [BUILD_DIR] [SIZES...]
#
# BOUNDS (default "0 4 32") lists the N values; FAMILIES and LIMIT are those
# of vorn_scaling.sh, which makes the inputs and runs them.
set -u
here=$(cd "$(dirname "$0")" && pwd)
for N in ${BOUNDS:-0 4 32}; do
  echo "== -p $N"
  OPTS="-p $N" FAMILIES="${FAMILIES:-eqchain diamond dbcycle cuts}" bash "$here/vorn_scaling.sh" "$@"
done
