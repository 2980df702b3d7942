#!/bin/bash
# Whole mlsel ML-kNN runs (k 10, sparse storage) on the large shared sets with
# 1 and 2 threads: the best wall-clock time of RUNS runs (default 3), the CPU
# seconds and peak memory of that run, beside the time to build the complete
# neighbours cache (every row fully sorted) of the same training set.
# BASELINE=/path/to/another/mlsel times that program too, in the same run, and
# says whether its output files equal this build's (time lines aside).
# Usage, from the project root after building mlsel and neighbours_cache_bench
# into build/:  bench/mlknn_large_bench.sh [set ...]   (default: bibtex tmc2007)
set -euo pipefail
cd "$(dirname "$0")/.."
root="$PWD"
shared="$(cd .. && pwd)/shared"
[ -d "$shared/data" ] || { echo "no shared data at $shared/data"; exit 1; }
runs="${RUNS:-3}"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cat > "$work/params" <<'PARAMS'
#########multi-label
Data directory: "data"
Seed: 1
Sparse format: true
Evaluate ML with ML-kNN: true
ML-kNN k: 10
Save outputs: true
PARAMS

# best <program> <set> <threads> <output folder>: prints "wall cpu peak-MB" of
# the fastest of the runs.
best() {
  local program="$1" set="$2" threads="$3" out="$4" line best_line="" best_wall=""
  mkdir -p "$out"
  for run in $(seq 1 "$runs"); do
    line=$(cd "$out" && HOME="$shared" OMP_NUM_THREADS="$threads" /usr/bin/time -f "%e %U %S %M" \
      "$program" "$set" "$work/params" out 2>&1 >/dev/null | tail -1)
    if [ -z "$best_wall" ] || awk -v a="${line%% *}" -v b="$best_wall" 'BEGIN { exit !(a < b) }'; then
      best_wall="${line%% *}"
      best_line="$line"
    fi
  done
  awk '{ printf "%7.2f s wall %7.2f s cpu %6.0f MB peak", $1, $2 + $3, $4 / 1024 }' <<<"$best_line"
}

same_outputs() {  # same_outputs <folder> <folder>
  local f
  for f in "$1"/*; do
    cmp -s <(grep -v -E "time: |@Total time" "$f") \
      <(grep -v -E "time: |@Total time" "$2/$(basename "$f")") || { echo "outputs DIFFER"; return; }
  done
  echo "outputs identical"
}

sets=("$@")
[ ${#sets[@]} -gt 0 ] || sets=(bibtex tmc2007)
for set in "${sets[@]}"; do
  for threads in 1 2; do
    printf "mlsel %-8s %d thread(s), best of %d: %s\n" "$set" "$threads" "$runs" \
      "$(best "$root/build/mlsel" "$set" "$threads" "$work/new")"
    if [ -n "${BASELINE:-}" ]; then
      printf "  baseline %-5s %d thread(s), best of %d: %s, %s\n" "" "$threads" "$runs" \
        "$(best "$BASELINE" "$set" "$threads" "$work/old")" "$(same_outputs "$work/new" "$work/old")"
    fi
  done
  printf "neighbours cache of %s.train:\n" "$set"
  ./build/neighbours_cache_bench "$shared/data/$set/$set.train" | sed 's/^/  /'
done
