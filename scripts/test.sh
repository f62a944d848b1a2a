#!/usr/bin/env bash
# Set up, build the plain and the sanitizer builds, and run every test in both.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh --asan
jobs=$(nproc)
status=0
echo "== tests (plain build)"
ctest --test-dir build -j "$jobs" --output-on-failure || status=1
echo "== tests (AddressSanitizer + UndefinedBehaviorSanitizer build)"
ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1 \
  ctest --test-dir build-asan -j "$jobs" --output-on-failure || status=1
exit $status
