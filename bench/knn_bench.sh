#!/bin/bash
# k-NN classification of the test half of scikit-learn's breast_cancer and
# digits sets (odd instances against even ones, standardised), the toolkit
# beside scikit-learn's brute-force KNeighborsClassifier.predict on the same
# halves, in one run: best of 20 repetitions each, the interpreter's start,
# reading and fitting excluded. Run from the project root after building into
# build/.
set -euo pipefail
cd "$(dirname "$0")/.."
data=/usr/lib/python3/dist-packages/sklearn/datasets/data
[ -f "$data/breast_cancer.csv" ] || { echo "scikit-learn data absent"; exit 1; }
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cp "$data/breast_cancer.csv" "$work/breast_cancer.csv"
(echo "1797,64,0,1,2,3,4,5,6,7,8,9"; zcat "$data/digits.csv.gz") > "$work/digits.csv"
for set in breast_cancer digits; do
  for k in 1 7; do
    echo "== $set, k $k"
    for threads in 1 2; do
      OMP_NUM_THREADS=$threads ./build/knn_bench "$work/$set.csv" $k 20 "$work/train" "$work/test"
    done
    OMP_NUM_THREADS=1 OPENBLAS_NUM_THREADS=1 /usr/bin/python3 bench/knn_sklearn_baseline.py \
      "$work/train" "$work/test" $k 20
    OMP_NUM_THREADS=2 OPENBLAS_NUM_THREADS=2 /usr/bin/python3 bench/knn_sklearn_baseline.py \
      "$work/train" "$work/test" $k 20 | sed 's/$/ (2 threads)/'
  done
done
