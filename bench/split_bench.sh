#!/bin/bash
# mlsplit and the LIBSVM converters on the shared sets, with baselines from
# the same run: copying the input (the floor of any tool that reads and
# writes it), the random split beside the stratified one, and scikit-learn's
# LIBSVM-format reader and writer beside the converters. Then the balance of
# five folds of yeast and scene (training and test files together): for each
# label the largest deviation of a fold's label proportion from the whole
# set's, averaged over the labels, stratified and random, over seeds 1 to 5.
# Run from the project root after building into build/ (or give the build
# directory as the first argument).
set -euo pipefail
cd "$(dirname "$0")/.."
build="${1:-build}"
data=../shared/data
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

seconds() {  # seconds <command...>: best of three
  local best="" start end t
  for _ in 1 2 3; do
    start=$(date +%s.%N)
    "$@" >/dev/null
    end=$(date +%s.%N)
    t=$(awk -v s="$start" -v e="$end" 'BEGIN { printf "%.3f", e - s }')
    best=$(awk -v a="$t" -v b="${best:-$t}" 'BEGIN { print (a < b ? a : b) }')
  done
  echo "$best"
}

printf "%-44s %8s\n" "5 folds (10 files) of training + test file" seconds
for set in bibtex tmc2007; do
  in="$data/$set/$set.train $data/$set/$set.gen"
  copy() { for k in 1 2 3 4 5; do cat $in > "$work/copy.$k.a"; cat $in > "$work/copy.$k.b"; done; }
  printf "%-44s %8s\n" "$set: copying the input 10 times" "$(seconds copy)"
  printf "%-44s %8s\n" "$set: mlsplit -random" \
    "$(seconds "$build/mlsplit" -random -folds 5 $in "$work/r")"
  printf "%-44s %8s\n" "$set: mlsplit (iterative stratification)" \
    "$(seconds "$build/mlsplit" -folds 5 $in "$work/s")"
done

echo
set=tmc2007
d=$(sed -n 3p "$data/$set/$set.train" | tr -d '$ ')
L=$(sed -n 4p "$data/$set/$set.train" | tr -d '$ ')
"$build/ml2libsvm" "$data/$set/$set.train" "$work/t.svm"
printf "%-44s %8s\n" "$set training file ($(wc -c < "$work/t.svm") bytes as LIBSVM)" seconds
printf "%-44s %8s\n" "ml2libsvm" "$(seconds "$build/ml2libsvm" "$data/$set/$set.train" "$work/t2.svm")"
printf "%-44s %8s\n" "libsvm2ml -sparse" \
  "$(seconds "$build/libsvm2ml" -features "$d" -labels "$L" "$work/t.svm" "$work/t.ml")"
if /usr/bin/python3 -c 'import sklearn' 2>/dev/null; then
  sk() {
    /usr/bin/python3 -c "
import sys, time
from sklearn.datasets import load_svmlight_file, dump_svmlight_file
from sklearn.preprocessing import MultiLabelBinarizer
t = time.time(); X, y = load_svmlight_file(sys.argv[1], multilabel=True, zero_based=False)
t1 = time.time(); Y = MultiLabelBinarizer().fit_transform(y)
dump_svmlight_file(X, Y, sys.argv[2], multilabel=True, zero_based=False); t2 = time.time()
print('%.3f %.3f' % (t1 - t, t2 - t1))" "$work/t.svm" "$work/sk.svm"
  }
  read -r load dump < <(sk)
  printf "%-44s %8s\n" "scikit-learn load_svmlight_file (in Python)" "$load"
  printf "%-44s %8s\n" "scikit-learn dump_svmlight_file (in Python)" "$dump"
fi

echo
printf "%-8s %6s %12s %12s\n" set seed stratified random
for set in yeast scene; do
  in="$data/$set/$set.train $data/$set/$set.gen"
  for seed in 1 2 3 4 5; do
    "$build/mlsplit" -seed "$seed" -folds 5 $in "$work/s" >/dev/null
    "$build/mlsplit" -random -seed "$seed" -folds 5 $in "$work/r" >/dev/null
    /usr/bin/python3 - "$work" "$set" "$seed" <<'PY'
import sys
import numpy as np
work, name, seed = sys.argv[1:]
def deviation(base):
    folds = []
    for f in range(1, 6):
        lines = open('%s-%d.gen' % (base, f)).read().split('\n')
        n = int(lines[1].split()[1])
        folds.append(np.array([[int(t) != 0 for t in l.split('[')[1].split(']')[0].split()]
                               for l in lines[4:4 + n]]))
    whole = np.vstack(folds).mean(0)
    return np.max([np.abs(F.mean(0) - whole) for F in folds], axis=0).mean()
print('%-8s %6s %12.5f %12.5f' % (name, seed, deviation(work + '/s'), deviation(work + '/r')))
PY
  done
done
