#!/bin/bash
# Binary relevance with a linear SVM (C 1) on yeast: the toolkit beside
# scikit-learn's MultiOutputClassifier(SVC(kernel="linear")), fit + predict on
# the same files, alternating for the given rounds (default 3), each the best
# of 3 repetitions. Run from the project root after building br_bench into
# build/.
set -euo pipefail
cd "$(dirname "$0")/.."
data=../shared/data/yeast
[ -f "$data/yeast.train" ] || { echo "shared data sets absent"; exit 1; }
rounds=${1:-3}
for ((r = 1; r <= rounds; r++)); do
  echo "== round $r"
  OMP_NUM_THREADS=1 ./build/br_bench "$data/yeast.train" "$data/yeast.gen" 3
  OMP_NUM_THREADS=1 OPENBLAS_NUM_THREADS=1 /usr/bin/python3 bench/br_sklearn_baseline.py \
    "$data/yeast.train" "$data/yeast.gen" 3
done
