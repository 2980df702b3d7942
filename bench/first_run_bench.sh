#!/bin/bash
# A newcomer's first build, timed: the build of the main job
# (tools/run_example.sh: mlsel and the core library it links) against the
# build of the test command (tools/test.sh: everything, in the release build
# and again under the sanitizers), each configured in an empty build folder
# with the same commands as tools/setup.sh, without ccache, back to back.
# Wall time depends on what else the machine runs; processor time (user +
# system, of the compilers and linkers) much less, so both are shown.
# Run from anywhere; the build folders are made in a temporary folder and
# removed. JOBS sets the parallel jobs (default: the number of cores).
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
jobs="${JOBS:-$(nproc 2>/dev/null || echo 2)}"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
export CCACHE_DISABLE=1

# build <folder> <build type> <target or "all"> [cmake options...]: prints
# the wall and the processor seconds of configuring and building (every
# process the build waited for counts).
build() {
  local folder="$1" type="$2" target="$3"
  shift 3
  local what=()
  [ "$target" = all ] || what=(--target "$target")
  /usr/bin/time -f "%e %U %S" -o "$work/$folder.time" bash -c '
    set -e
    cmake -S "$1" -B "$2" -DCMAKE_BUILD_TYPE="$3" "${@:6}" >/dev/null
    cmake --build "$2" -j"$4" $5 >/dev/null' _ "$root" "$work/$folder" "$type" "$jobs" \
    "${what[*]}" "$@" || return 1
  awk '{ printf "%.1f %.1f\n", $1, $2 + $3 }' "$work/$folder.time"
}

row() { printf "%-46s %10s %14s\n" "$1" "$2" "$3"; }
ratio() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.3f", a / b }'; }

echo "Builds from empty folders, $jobs jobs, ccache off, one after the other"
echo "load before: $(cut -d' ' -f1-3 /proc/loadavg)"
row "" "wall (s)" "processor (s)"
result=$(build main Release mlsel)
read -r main_wall main_cpu <<< "$result"
row "main job (mlsel and the core library)" "$main_wall" "$main_cpu"
echo "load: $(cut -d' ' -f1-3 /proc/loadavg)"
result=$(build release Release all)
read -r release_wall release_cpu <<< "$result"
row "test command: release build, every target" "$release_wall" "$release_cpu"
echo "load: $(cut -d' ' -f1-3 /proc/loadavg)"
result=$(build sanitize RelWithDebInfo all -DTOOLKIT_SANITIZE=ON)
read -r sanitize_wall sanitize_cpu <<< "$result"
row "test command: sanitizer build, every target" "$sanitize_wall" "$sanitize_cpu"
tests_wall=$(awk -v a="$release_wall" -v b="$sanitize_wall" 'BEGIN { printf "%.1f", a + b }')
tests_cpu=$(awk -v a="$release_cpu" -v b="$sanitize_cpu" 'BEGIN { printf "%.1f", a + b }')
row "test command, both builds" "$tests_wall" "$tests_cpu"
row "main job / test command" "$(ratio "$main_wall" "$tests_wall")" "$(ratio "$main_cpu" "$tests_cpu")"
row "main job / release build alone" "$(ratio "$main_wall" "$release_wall")" \
    "$(ratio "$main_cpu" "$release_cpu")"
echo "load after: $(cut -d' ' -f1-3 /proc/loadavg)"
