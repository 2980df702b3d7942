#!/bin/bash
# Speed of the whole mlsel run (read, standardise, train ML-kNN with k 10,
# test, metrics) on the shared benchmark sets: best of 5 wall-clock times with
# one thread; then the neighbours cache of tmc2007's training file with 1 and
# 2 threads. Run from the project root after building into build/.
set -euo pipefail
cd "$(dirname "$0")/.."
shared="$(cd .. && pwd)/shared"
[ -d "$shared/data" ] || { echo "no shared data at $shared/data"; exit 1; }
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cat > "$work/params" <<'PARAMS'
#########multi-label
Data directory: "data"
Seed: 1
Evaluate ML with ML-kNN: true
ML-kNN k: 10
PARAMS
for set in emotions yeast scene; do
  best=""
  for run in 1 2 3 4 5; do
    start=$(date +%s.%N)
    (cd "$work" && HOME="$shared" OMP_NUM_THREADS=1 "$OLDPWD/build/mlsel" "$set" params out >/dev/null)
    end=$(date +%s.%N)
    best=$(awk -v s="$start" -v e="$end" -v b="$best" 'BEGIN { t = e - s; print (b == "" || t < b) ? t : b }')
  done
  baseline="(no scikit-learn)"
  if /usr/bin/python3 -c 'import sklearn' 2>/dev/null; then
    baseline="$(OMP_NUM_THREADS=1 OPENBLAS_NUM_THREADS=1 /usr/bin/python3 bench/mlknn_sklearn_baseline.py \
      "$shared/data/$set/$set.train" "$shared/data/$set/$set.gen") s"
  fi
  printf "mlsel %-9s best of 5, 1 thread: %.3f s (whole run)   scikit-learn ML-kNN train+predict only: %s\n" \
    "$set" "$best" "$baseline"
done
./build/neighbours_cache_bench "$shared/data/tmc2007/tmc2007.train" 1
