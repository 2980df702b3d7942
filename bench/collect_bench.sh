#!/bin/bash
# The results collector on many output files: 2,000 copies of the example
# run's output (seeds changed, so the seed column differs), against reading
# the same files' "@" lines with grep as the floor. Prints seconds and files
# per second. Run from the project root after building into build/ (or give
# the build directory as the first argument).
set -euo pipefail
cd "$(dirname "$0")/.."
build="${1:-build}"
root="$PWD"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
(cd "$work" && HOME="$root/examples" "$root/$build/mlsel" example "$root/examples/example.params" one.out >/dev/null)
count=2000
for i in $(seq 1 $count); do
  sed "s/^Random seed: 5 (fixed)/Random seed: $i (fixed)/" "$work/one.out" > "$work/example.s$i.out"
done
seconds() {  # seconds <command...>
  local start end
  start=$(date +%s.%N)
  "$@" >/dev/null
  end=$(date +%s.%N)
  awk -v s="$start" -v e="$end" 'BEGIN { printf "%.2f", e - s }'
}
cd "$work"
floor=$(seconds grep -h '^@' example.s*.out)
collect=$(seconds "$root/$build/mlsel-collect" --csv table.csv example.s*.out)
printf "%-28s %8s %12s\n" "$count files of $(wc -c < one.out) bytes" seconds "files/s"
printf "%-28s %8s %12.0f\n" "grep of the @ lines" "$floor" "$(echo "$count / $floor" | bc -l)"
printf "%-28s %8s %12.0f\n" "mlsel-collect" "$collect" "$(echo "$count / $collect" | bc -l)"
echo "table: $(($(wc -l < table.csv) - 1)) rows, $(head -1 table.csv | tr ',' '\n' | wc -l) columns"
