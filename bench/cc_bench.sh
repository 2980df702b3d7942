#!/bin/bash
# Cooperative coevolution beside CHC on emotions: the same seed, population
# size and generations (ML-kNN, k 10, fitness 0.25 reduction + (1 - Hamming
# loss) + average precision). For CHC and for CC under the CHCGA and SSGA
# schemes with every merge method: reduction and the test file's Hamming loss
# and average precision after selection, with ML-kNN on all instances as the
# baseline of the same run; the wall time with 1 and 2 threads and whether
# the two outputs agree. Run from the project root after building into
# build/ (or give the build directory as the first argument); the population
# and generations may follow (default 20 and 10).
set -euo pipefail
cd "$(dirname "$0")/.."
build="${1:-build}"
population="${2:-20}"
generations="${3:-10}"
root="$PWD"
shared="$(cd .. && pwd)/shared"
[ -d "$shared/data" ] || { echo "no shared data at $shared/data"; exit 1; }
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

common() {
  cat <<PARAMS
#########multi-label
Data directory: "data"
Seed: 1
Evaluate ML with ML-kNN: true
ML-kNN k: 10
ML-kNN minimum k: 10
ML-kNN maximum k: 10
Population size: $population
Generations: $generations
Use neighbors cache: true
ML evaluate with leave-one-out: true
ML Use hash table: true
Population fitness weight reduction: 0.25
Population fitness weight EB Hamming loss: 1
Population fitness weight EB average precision: 1
PARAMS
}
{ common; echo "ML instance selection algorithm: None"; } > "$work/none.params"
{ common; echo "ML instance selection algorithm: CHCIS"
  echo "ML CHC initialization probability: 0.25"; echo "ML CHC minimum distance factor: 4"; } \
  > "$work/chc.params"
for scheme in CHCGA SSGA; do
  for merge in And Or MajorityVoting QuorumSensing; do
    { common; cat <<PARAMS
ML instance selection algorithm: CooperativeCoevolution
ML CC population evolutionary scheme: $scheme
Merge method: $merge
Subpopulations size: $population
Np: 2
Nsp: 2
Subpopulation fitness weight one label: 1
Subpopulation fitness weight difference: 0.5
ML elitism: 0.1
PARAMS
    } > "$work/cc-$scheme-$merge.params"
  done
done

value() { grep -m1 "^$2" "$1" | sed 's/.*: //'; }
run() {  # run <params> <threads> <output>; prints seconds
  local start end
  start=$(date +%s.%N)
  (cd "$work" && HOME="$shared" OMP_NUM_THREADS="$2" "$root/$build/mlsel" emotions "$1" "$3" >/dev/null)
  end=$(date +%s.%N)
  awk -v s="$start" -v e="$end" 'BEGIN { printf "%.2f", e - s }'
}
strip() { grep -v -e time -e '^Random seed' "$1"; }

echo "emotions, population $population, generations $generations, seed 1"
printf "%-24s %9s %9s %9s %8s %8s\n" selection reduction "HL" "AP" "wall 1t" "wall 2t"
t0=$(run none.params 1 none.out)
printf "%-24s %9s %9s %9s %7ss\n" "none (all instances)" 0 \
  "$(value "$work/none.out" '@ML-kNN Hamming Loss')" \
  "$(value "$work/none.out" '@ML-kNN Average precision')" "$t0"
for name in chc cc-CHCGA-And cc-CHCGA-Or cc-CHCGA-MajorityVoting cc-CHCGA-QuorumSensing \
            cc-SSGA-And cc-SSGA-Or cc-SSGA-MajorityVoting cc-SSGA-QuorumSensing; do
  t1=$(run "$name.params" 1 "$name.1")
  t2=$(run "$name.params" 2 "$name.2")
  same="1 and 2 threads agree"
  cmp -s <(strip "$work/$name.1") <(strip "$work/$name.2") || same="1 AND 2 THREADS DIFFER"
  grep -q '^@Ok' "$work/$name.2" || same="$same, NO @Ok"
  printf "%-24s %9s %9s %9s %7ss %7ss  (%s)\n" "$name" \
    "$(value "$work/$name.1" '@Reduction')" \
    "$(value "$work/$name.1" '@ML-kNN Hamming Loss')" \
    "$(value "$work/$name.1" '@ML-kNN Average precision')" "$t1" "$t2" "$same"
done
