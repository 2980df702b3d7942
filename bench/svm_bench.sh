#!/bin/bash
# Support vector machine on scikit-learn's breast_cancer (odd instances
# against even ones, standardised): the toolkit's training and prediction
# beside LIBSVM's svm-train + svm-predict on the same problem, in one run,
# alternating, best of 20 each. The programs' times include their start and
# their reading and writing of files, as a user running them pays. Run from
# the project root after building into build/.
set -euo pipefail
cd "$(dirname "$0")/.."
data=/usr/lib/python3/dist-packages/sklearn/datasets/data
[ -f "$data/breast_cancer.csv" ] || { echo "scikit-learn data absent"; exit 1; }
command -v svm-train >/dev/null || { echo "svm-train absent (libsvm-tools)"; exit 1; }
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cp "$data/breast_cancer.csv" "$work/breast_cancer.csv"
# knn_bench writes the standardised halves.
./build/knn_bench "$work/breast_cancer.csv" 1 1 "$work/train" "$work/test" >/dev/null
for setting in "0.0333 1" "0.01 10" "0.1 100"; do
  OMP_NUM_THREADS=1 ./build/svm_bench "$work/train" "$work/test" $setting 20 "$work"
done
