#!/bin/bash
# Test accuracy of the random forest and of C4.5 beside scikit-learn on iris,
# wine and breast_cancer. The forest: the even instances train, the odd ones
# test, ten seeds; scikit-learn's RandomForestClassifier without bootstrap
# with the same trees, inputs per split, minimum size to split and depth.
# C4.5: ten seeded stratified splits (30% test), pruned and unpruned, beside
# DecisionTreeClassifier(criterion="entropy", min_samples_leaf=2), with the
# tree sizes. Prints means over the seeds and the mean seconds of training
# and testing. Run from the project root after building into build/.
set -euo pipefail
cd "$(dirname "$0")/.."
data=/usr/lib/python3/dist-packages/sklearn/datasets/data
oracle=tests/oracles/tree_oracle.py
[ -f "$data/iris.csv" ] || { echo "scikit-learn data absent"; exit 1; }
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
seeds="1 2 3 4 5 6 7 8 9 10"
mean() { awk -v c="$1" '{ s += $c } END { printf "%.4f", s / NR }'; }
for set in iris wine_data breast_cancer; do
  /usr/bin/python3 - "$data/$set.csv" "$work" <<'PY'
import sys
rows = [l.split(",") for l in open(sys.argv[1]).read().split("\n")[1:] if l.strip()]
def write(path, part):
    with open(path, "w") as f:
        f.write("%d %d\n" % (len(part), len(part[0]) - 1))
        for r in part:
            f.write(" ".join(r[:-1]) + " %d\n" % int(float(r[-1])))
write(sys.argv[2] + "/all", rows)
write(sys.argv[2] + "/train", rows[0::2])
write(sys.argv[2] + "/test", rows[1::2])
PY
  d=$(head -1 "$work/all" | cut -d' ' -f2)
  ./build/tree_accuracy_bench RF "$work/train" "$work/test" $seeds > "$work/rf"
  /usr/bin/python3 $oracle forest "$work/train" "$work/test" $((d / 2)) 10 100 100 $seeds \
    > "$work/rf.sk"
  echo "== $set"
  echo "RF    toolkit accuracy $(mean 2 < "$work/rf") ($(mean 3 < "$work/rf") s)," \
       "scikit-learn $(mean 1 < "$work/rf.sk") ($(mean 2 < "$work/rf.sk") s)"
  mkdir -p "$work/splits"
  /usr/bin/python3 $oracle splits "$work/all" 0.3 "$work/splits" $seeds > "$work/c45.sk"
  : > "$work/c45"
  : > "$work/c45u"
  for s in $seeds; do
    ./build/tree_accuracy_bench C4.5 "$work/splits/train.$s" "$work/splits/test.$s" $s >> "$work/c45"
    ./build/tree_accuracy_bench C4.5-unpruned "$work/splits/train.$s" "$work/splits/test.$s" $s \
      >> "$work/c45u"
  done
  echo "C4.5  pruned $(mean 2 < "$work/c45") ($(mean 4 < "$work/c45") nodes)," \
       "unpruned $(mean 2 < "$work/c45u") ($(mean 4 < "$work/c45u") nodes)," \
       "scikit-learn entropy tree $(mean 1 < "$work/c45.sk")"
done
