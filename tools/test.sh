#!/bin/bash
# The whole test suite: installs what is missing, builds, and runs every test
# in the release build and again under AddressSanitizer and
# UndefinedBehaviorSanitizer.
set -euo pipefail
cd "$(dirname "$0")/.."
bash tools/setup.sh sanitize

jobs=$(nproc 2>/dev/null || echo 2)
echo "== Tests (release build)"
(cd build && ctest --output-on-failure -j"$jobs")
echo "== Tests (AddressSanitizer and UndefinedBehaviorSanitizer)"
export ASAN_OPTIONS=abort_on_error=0:detect_leaks=1
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
(cd build-sanitize && ctest --output-on-failure -j"$jobs")
