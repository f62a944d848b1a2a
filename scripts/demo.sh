#!/usr/bin/env bash
# Set up, build the two programs (not the tests), and run the examples through
# each engine.  Any example that fails stops the demo with a non-zero status.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh --programs
echo
bash scripts/run_examples.sh build
