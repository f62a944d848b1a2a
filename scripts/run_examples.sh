#!/usr/bin/env bash
# Runs the examples through each engine built in BUILD (default build/) and
# shows the interpolants where vorn wrote them.  Any failing example stops the
# run with a non-zero status.
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build}
out=$build/demo-interpolants.txt
echo "== vorn examples/query.txt $out"
"$build/vorn/vorn" examples/query.txt "$out"
echo "== the interpolants vorn wrote to $out, one per cut:"
cat "$out"
echo
echo "== tamsel < examples/queries.pl"
"$build/tamsel/tamsel" < examples/queries.pl
