#!/bin/bash
# Differential evolution (DEIS) and RCGA relative multi-selection beside CHC
# on yeast, all with the settings of examples/chc.params (population 50, 100
# generations, ML-kNN with k 10, fitness 0.25 reduction + (1 - Hamming loss)
# + average precision): ML-kNN on the test file without selection and after
# each search (reduction, Hamming loss, average precision), the wall time of
# the whole mlsel run with 1 and 2 threads (their outputs must agree), and the
# fitness evaluations per second of each search with 1 and 2 threads (hash
# table off). Run from the project root after building mlsel, chc_bench and
# de_rcga_bench into build/ (or give the build directory as the first argument).
set -euo pipefail
cd "$(dirname "$0")/.."
build="${1:-build}"
root="$PWD"
shared="$(cd .. && pwd)/shared"
set_name=yeast
[ -d "$shared/data/$set_name" ] || { echo "no shared data at $shared/data/$set_name"; exit 1; }
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
quiet() { sed 's/^Show progress: .*/Show progress: 0/' examples/chc.params; }
quiet | sed 's/^ML instance selection algorithm: .*/ML instance selection algorithm: None/' > "$work/none.params"
quiet > "$work/chc.params"
{ quiet | sed 's/^ML instance selection algorithm: .*/ML instance selection algorithm: DEIS/'
  echo "DE NP: 50"; } > "$work/de.params"
{ quiet; echo "Multi-selection of instances: true"; echo "ML relative multi-selection: true"; } \
  > "$work/rcga.params"

value() { grep -m1 "^$2" "$1" | sed 's/.*: //'; }
run() {  # run <params> <threads> <output>; prints seconds
  local start end
  start=$(date +%s.%N)
  (cd "$work" && HOME="$shared" OMP_NUM_THREADS="$2" "$root/$build/mlsel" "$set_name" "$1" "$3" >/dev/null)
  end=$(date +%s.%N)
  awk -v s="$start" -v e="$end" 'BEGIN { printf "%.2f", e - s }'
}
strip() { grep -v -e time -e '^Random seed' "$1"; }

echo "$set_name, settings of examples/chc.params"
printf "%-6s %9s %9s %9s %9s %9s\n" search reduction "HL" "AP" "wall 1t" "wall 2t"
t0=$(run none.params 1 none.out)
printf "%-6s %9s %9s %9s %8ss\n" none 0 "$(value "$work/none.out" '@ML-kNN Hamming Loss')" \
  "$(value "$work/none.out" '@ML-kNN Average precision')" "$t0"
for search in chc de rcga; do
  t1=$(run "$search.params" 1 "$search.1")
  t2=$(run "$search.params" 2 "$search.2")
  same="outputs of 1 and 2 threads agree"
  cmp -s <(strip "$work/$search.1") <(strip "$work/$search.2") || same="OUTPUTS OF 1 AND 2 THREADS DIFFER"
  printf "%-6s %9s %9s %9s %8ss %8ss  (%s)\n" "$search" \
    "$(value "$work/$search.1" '@Reduction')" \
    "$(value "$work/$search.1" '@ML-kNN Hamming Loss')" \
    "$(value "$work/$search.1" '@ML-kNN Average precision')" "$t1" "$t2" "$same"
done
echo
echo "Fitness evaluations per second of the search (hash table off):"
train="$shared/data/$set_name/$set_name.train"
for threads in 1 2; do
  printf "CHC  "
  OMP_NUM_THREADS=$threads "$build/chc_bench" "$train" "$work/chc.params"
  OMP_NUM_THREADS=$threads "$build/de_rcga_bench" DE "$train" "$work/de.params"
  OMP_NUM_THREADS=$threads "$build/de_rcga_bench" RCGA "$train" "$work/rcga.params" | grep -v '^WARNING'
done
