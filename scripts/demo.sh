#!/usr/bin/env bash
# Set up, build the two programs (not the tests), and run the examples through
# each engine.  Any example that fails stops the demo with a non-zero status.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh --programs
out=$(mktemp -d)
trap 'rm -rf "$out"' EXIT
echo
echo "== vorn examples/query.txt $out/interpolants.txt"
build/vorn/vorn examples/query.txt "$out/interpolants.txt"
echo "== the interpolants vorn wrote to $out/interpolants.txt, one per cut:"
cat "$out/interpolants.txt"
echo
echo "== tamsel < examples/queries.pl"
build/tamsel/tamsel < examples/queries.pl
