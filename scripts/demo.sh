#!/usr/bin/env bash
# Set up, build the two programs (not the tests), and run the examples through
# each engine.  Any example that fails stops the demo with a non-zero status.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh --programs
out=build/demo-interpolants.txt
echo
echo "== vorn examples/query.txt $out"
build/vorn/vorn examples/query.txt "$out"
echo "== the interpolants vorn wrote to $out, one per cut:"
cat "$out"
echo
echo "== tamsel < examples/queries.pl"
build/tamsel/tamsel < examples/queries.pl
