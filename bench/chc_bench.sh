#!/bin/bash
# CHC instance selection on the shared benchmark sets with examples/chc.params:
# for emotions, yeast and scene, ML-kNN (k 10) on the test file without and
# with selection (reduction, Hamming loss, micro F1, average precision), the
# wall time of the whole mlsel run with 1 and 2 threads (their outputs must
# agree), and the fitness evaluations per second of the search (chc_bench,
# hash table off) with 1 and 2 threads. Run from the project root after
# building into build/ (or give the build directory as the first argument).
set -euo pipefail
cd "$(dirname "$0")/.."
build="${1:-build}"
root="$PWD"
shared="$(cd .. && pwd)/shared"
[ -d "$shared/data" ] || { echo "no shared data at $shared/data"; exit 1; }
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
sed 's/^ML instance selection algorithm: .*/ML instance selection algorithm: None/' \
  examples/chc.params > "$work/none.params"
sed 's/^Show progress: .*/Show progress: 0/' examples/chc.params > "$work/chc.params"

value() { grep -m1 "^$2" "$1" | sed 's/.*: //'; }
run() {  # run <set> <params> <threads> <output>; prints seconds
  local start end
  start=$(date +%s.%N)
  (cd "$work" && HOME="$shared" OMP_NUM_THREADS="$3" "$root/$build/mlsel" "$1" "$2" "$4" >/dev/null)
  end=$(date +%s.%N)
  awk -v s="$start" -v e="$end" 'BEGIN { printf "%.2f", e - s }'
}
strip() { grep -v -e time -e '^Random seed' "$1"; }

printf "%-9s %-10s %9s %9s %9s %9s %9s %9s\n" set selection reduction "HL" "F1 micro" "AP" "wall 1t" "wall 2t"
for set in emotions yeast scene; do
  t0=$(run "$set" none.params 1 "$set.none")
  printf "%-9s %-10s %9s %9s %9s %9s %8ss\n" "$set" none 0 \
    "$(value "$work/$set.none" '@ML-kNN Hamming Loss')" \
    "$(value "$work/$set.none" '@ML-kNN F1 micro')" \
    "$(value "$work/$set.none" '@ML-kNN Average precision')" "$t0"
  t1=$(run "$set" chc.params 1 "$set.chc1")
  t2=$(run "$set" chc.params 2 "$set.chc2")
  same="outputs of 1 and 2 threads agree"
  cmp -s <(strip "$work/$set.chc1") <(strip "$work/$set.chc2") || same="OUTPUTS OF 1 AND 2 THREADS DIFFER"
  printf "%-9s %-10s %9s %9s %9s %9s %8ss %8ss  (%s)\n" "$set" CHC \
    "$(value "$work/$set.chc1" '@Reduction')" \
    "$(value "$work/$set.chc1" '@ML-kNN Hamming Loss')" \
    "$(value "$work/$set.chc1" '@ML-kNN F1 micro')" \
    "$(value "$work/$set.chc1" '@ML-kNN Average precision')" "$t1" "$t2" "$same"
done
echo
echo "Fitness evaluations per second of the search (examples/chc.params, hash table off):"
for set in emotions yeast scene; do
  for threads in 1 2; do
    printf "%-9s " "$set"
    OMP_NUM_THREADS=$threads "$build/chc_bench" "$shared/data/$set/$set.train" examples/chc.params
  done
done
