#!/bin/bash
# A newcomer's first build, timed: the build of the main job
# (tools/run_example.sh: mlsel and the core library it links) against the
# build of the test command (tools/test.sh: everything, in the release build
# and again under the sanitizers), each configured in an empty build folder
# with the same commands as tools/setup.sh, without ccache, back to back.
# Run from anywhere; the build folders are made in a temporary folder and
# removed. JOBS sets the parallel jobs (default: the number of cores).
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
jobs="${JOBS:-$(nproc 2>/dev/null || echo 2)}"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
export CCACHE_DISABLE=1

now() { date +%s.%N; }
elapsed() { awk -v s="$1" -v e="$2" 'BEGIN { printf "%.1f", e - s }'; }

# build <folder> <build type> <target or "all"> [cmake options...]
build() {
  local folder="$1" type="$2" target="$3"
  shift 3
  cmake -S "$root" -B "$work/$folder" -DCMAKE_BUILD_TYPE="$type" "$@" >/dev/null
  if [ "$target" = all ]; then
    cmake --build "$work/$folder" -j"$jobs" >/dev/null
  else
    cmake --build "$work/$folder" -j"$jobs" --target "$target" >/dev/null
  fi
}

echo "Builds from empty folders, $jobs jobs, ccache off, one after the other; load before: $(cut -d' ' -f1-3 /proc/loadavg)"
start=$(now)
build main Release mlsel
main=$(elapsed "$start" "$(now)")
printf "%-52s %8s s\n" "main job (mlsel and the core library)" "$main"

start=$(now)
build release Release all
middle=$(now)
build sanitize RelWithDebInfo all -DTOOLKIT_SANITIZE=ON
end=$(now)
release=$(elapsed "$start" "$middle")
sanitize=$(elapsed "$middle" "$end")
tests=$(elapsed "$start" "$end")
printf "%-52s %8s s\n" "test command: release build, every target" "$release"
printf "%-52s %8s s\n" "test command: sanitizer build, every target" "$sanitize"
printf "%-52s %8s s\n" "test command, both builds" "$tests"
printf "%-52s %8s\n" "main job / test command" "$(awk -v a="$main" -v b="$tests" 'BEGIN { printf "%.3f", a / b }')"
printf "%-52s %8s\n" "main job / release build alone" "$(awk -v a="$main" -v b="$release" 'BEGIN { printf "%.3f", a / b }')"
echo "load after: $(cut -d' ' -f1-3 /proc/loadavg)"
