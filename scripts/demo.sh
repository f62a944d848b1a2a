#!/usr/bin/env bash
# Set up, build, and run one example through each engine.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh
echo "== vorn examples/query.txt examples/out.txt"
build/vorn/vorn examples/query.txt /tmp/vorn-demo-out.txt || true
echo "== interpolants:"
cat /tmp/vorn-demo-out.txt 2>/dev/null || true
echo "== tamsel < examples/queries.pl"
build/tamsel/tamsel < examples/queries.pl || true
