#!/bin/bash
# The floating searches of the margin-based feature selection in their two
# forms: one conditional step per iteration (the default) and the textbook
# floating search ("MABUSE FS textbook floating search: true": conditional
# steps repeated while they beat the best selection of their size). SFFS and
# SFBS with the 1-NN filter and AdaBoost on wine and breast_cancer of
# scikit-learn (even instances train, odd ones test, standardised), seeds 1
# to 5: the mean number of selected features, the 1-NN test accuracy on them
# and the seconds of the selection. Run from the project root after building
# into build/.
set -euo pipefail
cd "$(dirname "$0")/.."
data=/usr/lib/python3/dist-packages/sklearn/datasets/data
[ -f "$data/wine_data.csv" ] || { echo "scikit-learn data absent"; exit 1; }
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
for set in wine_data breast_cancer; do
  mkdir -p "$work/data/$set"
  /usr/bin/python3 - "$data/$set.csv" "$work/data/$set/$set" <<'PY'
import sys
rows = [l.split(",") for l in open(sys.argv[1]).read().split("\n")[1:] if l.strip()]
classes = max(int(float(r[-1])) for r in rows) + 1
for name, part in ((".train", rows[0::2]), (".gen", rows[1::2])):
    with open(sys.argv[2] + name, "w") as f:
        f.write("[MULTILABEL, DENSE]\n$ %d\n$ %d\n$ %d\n" % (len(part), len(part[0]) - 1, classes))
        for r in part:
            flags = " ".join("1" if c == int(float(r[-1])) else "0" for c in range(classes))
            f.write(" ".join(r[:-1]) + " [ " + flags + " ]\n")
PY
done
printf "%-14s %-5s %-9s %9s %9s %8s\n" set search form selected accuracy seconds
for set in wine_data breast_cancer; do
  for search in SFFS SFBS; do
    for textbook in false true; do
      : > "$work/figures"
      for seed in 1 2 3 4 5; do
        cat > "$work/params" <<EOF
#########multi-label
Data directory: "data"
Seed: $seed
Evaluate with k-NN: true
k-NN k: 1
MABUSE FS classifier: k-NN
Heuristic search: $search
MABUSE FS textbook floating search: $textbook
MABUSE FS feature life: 3
EOF
        start=$(date +%s%N)
        (cd "$work" && HOME="$work" OMP_NUM_THREADS=1 \
          "$OLDPWD/build/featmargin_run" "$set" params out > /dev/null)
        end=$(date +%s%N)
        selected=$(sed -n 's/^@Selected features: \([0-9]*\) of.*/\1/p' "$work/out")
        accuracy=$(sed -n 's/^@k-NN Accuracy: //p' "$work/out")
        echo "$selected $accuracy $(( (end - start) / 1000000 ))" >> "$work/figures"
      done
      form=$([ $textbook = true ] && echo textbook || echo default)
      awk -v s=$set -v h=$search -v f=$form '{ n += $1; a += $2; t += $3 }
        END { printf "%-14s %-5s %-9s %9.1f %9.4f %8.2f\n", s, h, f, n / NR, a / NR,
              t / NR / 1000 }' "$work/figures"
    done
  done
done
