#!/bin/bash
# The whole test suite: installs what is missing, builds, and runs every test
# in the release build and again under AddressSanitizer and
# UndefinedBehaviorSanitizer.
set -euo pipefail
cd "$(dirname "$0")/.."
bash tools/setup.sh sanitize

# The strata farm's tests need a PVM daemon: a private one for this checkout,
# stopped at the end (also when a suite fails) if this run started it.
mark="$(mktemp -u /tmp/mlsel-pvm-started.XXXXXX)"
trap 'bash tools/pvm.sh stop --if-marked "$mark"' EXIT
bash tools/pvm.sh start --mark "$mark" ||
  echo "== No PVM daemon could be started: the strata farm's tests will fail"

jobs=$(nproc 2>/dev/null || echo 2)
echo "== Tests (release build)"
(cd build && ctest --output-on-failure -j"$jobs")
echo "== Tests (AddressSanitizer and UndefinedBehaviorSanitizer)"
export ASAN_OPTIONS=abort_on_error=0:detect_leaks=1
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
(cd build-sanitize && ctest --output-on-failure -j"$jobs")
