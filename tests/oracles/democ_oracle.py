"""Independent checks of the democratic threshold evaluations and of the data
complexity measures.

usage: democ_oracle.py scores FILE CASES
  FILE: one instance a line, "class subset x1 x2 ...". CASES: one case a line,
  "FOLDS K FEATURES KEPT" with FEATURES and KEPT strings of 0/1 (the inputs
  the learner sees, the instances it may train on). For each subset (its
  instances in file order, c of them) and fold f < F (F = FOLDS, or c when
  FOLDS is 0) the validation block is positions f*c//F .. (f+1)*c//F - 1 (the
  last fold ends at c; an empty block is skipped); KNeighborsClassifier
  (algorithm="brute", K neighbours, at most as many as training instances) is
  fitted on the kept instances of the subset outside the block, taken from
  the end of the block round to its start (F = 1: the kept instances of the
  whole subset), and predicts the block; a fold without training instances
  is skipped. Prints per case "accuracy kappa balanced_accuracy classified",
  accuracy counting every instance of the file (unclassified ones as
  errors), kappa and balanced accuracy by scikit-learn over the classified
  instances, classified 1 when every instance was classified. A case that
  keeps no input or no instance prints "-1 -1 -1 0".

usage: democ_oracle.py complexity FILE SUBSETS
  FILE: "class x1 x2 ..." a line; SUBSETS: one 0/1 string of the inputs a
  line. Prints per subset F1, then F2 and F3 of every class pair (i > j, i
  outer), then the leave-one-out 1-NN error, computed with numpy and
  scikit-learn.
"""
import sys

import numpy as np
from sklearn.metrics import balanced_accuracy_score, cohen_kappa_score
from sklearn.neighbors import KNeighborsClassifier


def scores(path, cases_path):
    table = np.loadtxt(path, ndmin=2)
    y = table[:, 0].astype(int)
    subset = table[:, 1].astype(int)
    X = table[:, 2:]
    n = len(y)
    for line in open(cases_path):
        folds, k, features, kept = line.split()
        folds, k = int(folds), int(k)
        columns = [f for f, c in enumerate(features) if c == "1"]
        kept = np.array([c == "1" for c in kept])
        if not columns or not kept.any():
            # nothing to learn from: the caller expects no score here
            print("-1 -1 -1 0")
            continue
        predicted = np.full(n, -1)
        for s in sorted(set(subset)):
            members = np.flatnonzero(subset == s)
            c = len(members)
            F = folds if folds > 0 else c
            for f in range(F):
                lo, hi = f * c // F, (c if f == F - 1 else (f + 1) * c // F)
                if hi <= lo:
                    continue
                if F == 1:
                    positions = list(range(c))
                else:
                    positions = [t % c for t in range(hi, c + lo)]
                train = [members[t] for t in positions if kept[members[t]]]
                if not train:
                    continue
                model = KNeighborsClassifier(n_neighbors=min(k, len(train)), algorithm="brute")
                model.fit(X[train][:, columns], y[train])
                block = members[lo:hi]
                predicted[block] = model.predict(X[block][:, columns])
        done = predicted >= 0
        if not done.any():
            print(repr(0.0), "-1 -1 0")
            continue
        accuracy = np.sum(predicted[done] == y[done]) / n
        kappa = cohen_kappa_score(y[done], predicted[done])
        balanced = balanced_accuracy_score(y[done], predicted[done])
        print(repr(accuracy), repr(kappa), repr(balanced), int(done.all()))


def complexity(path, subsets_path):
    table = np.loadtxt(path, ndmin=2)
    y = table[:, 0].astype(int)
    X = table[:, 1:]
    classes = y.max() + 1
    for line in open(subsets_path):
        columns = [f for f, c in enumerate(line.strip()) if c == "1"]
        Z = X[:, columns]
        present = [c for c in range(classes) if np.any(y == c)]
        p = np.array([np.mean(y == c) for c in present])
        mu = np.array([Z[y == c].mean(axis=0) for c in present])
        var = np.array([Z[y == c].var(axis=0) for c in present])
        if classes == 2:
            f1 = (mu[0] - mu[1]) ** 2 / (var[0] + var[1])
        else:
            between = sum(p[a] * p[b] * (mu[a] - mu[b]) ** 2
                          for a in range(len(present)) for b in range(a + 1, len(present)))
            f1 = between / (p[:, None] * var).sum(axis=0)
        values = [f1.max()]
        for i in range(classes):
            for j in range(i):
                A, B = Z[y == i], Z[y == j]
                low = np.maximum(A.min(axis=0), B.min(axis=0))
                high = np.minimum(A.max(axis=0), B.max(axis=0))
                span = np.maximum(A.max(axis=0), B.max(axis=0)) - \
                    np.minimum(A.min(axis=0), B.min(axis=0))
                values.append(np.prod(np.maximum(0, high - low) / span))
                both = np.vstack([A, B])
                inside = ((both >= low) & (both <= high)).sum(axis=0)
                values.append((1 - inside / len(both)).max())
        model = KNeighborsClassifier(1, algorithm="brute").fit(Z, y)
        nearest = model.kneighbors(return_distance=False)[:, 0]
        values.append(np.mean(y[nearest] != y))
        print(" ".join(repr(float(v)) for v in values))


if __name__ == "__main__":
    {"scores": scores, "complexity": complexity}[sys.argv[1]](sys.argv[2], sys.argv[3])
