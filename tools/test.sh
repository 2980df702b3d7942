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
# ctest counts a skipped test among the passed ones: each suite's closing line
# names the skipped ones apart (a test skips when what it needs is absent,
# such as the shared data folder: see README, "Tests").
summaries=()
status=0
RunSuite() {
  local name="$1" folder="$2" log
  log="$(mktemp)"
  set +e
  (cd "$folder" && ctest --output-on-failure -j"$jobs") 2>&1 | tee "$log"
  local code=${PIPESTATUS[0]}
  set -e
  local total failed skipped
  total=$(sed -n 's/.*tests failed out of \([0-9]*\).*/\1/p' "$log" | tail -1)
  failed=$(sed -n 's/.*, \([0-9]*\) tests failed out of .*/\1/p' "$log" | tail -1)
  skipped=$(grep -c '(Skipped)$' "$log" || true)
  rm -f "$log"
  [ "$code" -eq 0 ] || status=$code
  if [ -z "$total" ]; then
    summaries+=("$name: ctest ended with status $code before its summary")
  else
    summaries+=("$name: $((total - failed - skipped)) passed, $failed failed, $skipped skipped")
  fi
}
echo "== Tests (release build)"
RunSuite Release build
echo "== Tests (AddressSanitizer and UndefinedBehaviorSanitizer)"
export ASAN_OPTIONS=abort_on_error=0:detect_leaks=1
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
RunSuite Sanitized build-sanitize
echo "== Summary"
for line in "${summaries[@]}"; do
  echo "$line"
done
exit "$status"
