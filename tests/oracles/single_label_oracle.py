#!/usr/bin/python3
"""Independent values for the single-label learners, from scikit-learn.

Set files: a line "n d", then n lines of d values and the class.

  knn TRAIN TEST K...     per k: "k gap p_1 ... p_m", the predictions of
                          KNeighborsClassifier(algorithm="brute") and the
                          smallest relative gap between the k-th and the
                          (k+1)-th nearest squared distance (0: a tie, where
                          the choice of neighbour is not defined alike)
  cv TRAIN F MINK MAXK    per k: "k accuracy kappa" of F-fold cross-validation
                          over contiguous blocks of n // F instances: fold f
                          validates [f*s, f*s + s) and trains on the n - s
                          instances that follow it cyclically
  measures CASES          per case (a line "c", a line of true classes and a
                          line of predicted ones): one "name value" line per
                          multi-class measure, then an empty line
"""
import sys

import numpy as np
from sklearn import metrics
from sklearn.neighbors import KNeighborsClassifier


def read_set(path):
    with open(path) as f:
        n, d = (int(t) for t in f.readline().split())
        rows = np.array([f.readline().split() for _ in range(n)], dtype=float).reshape(n, d + 1)
    return rows[:, :d], rows[:, d].astype(int)


def knn(train, test, ks):
    X, y = read_set(train)
    T, _ = read_set(test)
    D = np.sort(((T[:, None, :] - X[None, :, :]) ** 2).sum(2), axis=1)
    for k in ks:
        gap = np.min((D[:, k] - D[:, k - 1]) / D[:, k]) if k < len(X) else 1.0
        predicted = KNeighborsClassifier(n_neighbors=k, algorithm="brute").fit(X, y).predict(T)
        print(k, "%.17g" % gap, " ".join(str(p) for p in predicted))


def cv(train, folds, min_k, max_k):
    X, y = read_set(train)
    n = len(y)
    s = n // folds
    for k in range(min_k, max_k + 1):
        truth, predicted = [], []
        for f in range(folds):
            start = f * s
            valid = [(start + j) % n for j in range(s)]
            rest = [(start + s + t) % n for t in range(n - s)]
            model = KNeighborsClassifier(n_neighbors=min(k, len(rest)), algorithm="brute")
            model.fit(X[rest], y[rest])
            truth.extend(y[valid])
            predicted.extend(model.predict(X[valid]))
        print(k, "%.17g" % metrics.accuracy_score(truth, predicted),
              "%.17g" % metrics.cohen_kappa_score(truth, predicted))


def measures(y, p, c):
    labels = list(range(c))
    z = dict(labels=labels, zero_division=0)
    out = {}
    out["accuracy"] = metrics.accuracy_score(y, p)
    for average in ("micro", "macro"):
        out["precision_" + average] = metrics.precision_score(y, p, average=average, **z)
        out["recall_" + average] = metrics.recall_score(y, p, average=average, **z)
    out["f1_micro"] = metrics.f1_score(y, p, average="micro", **z)
    # The toolkit's macro F1 is the harmonic mean of macro precision and recall.
    P, R = out["precision_macro"], out["recall_macro"]
    out["f1_macro"] = 2 * P * R / (P + R) if P + R > 0 else 0.0
    per_class = metrics.multilabel_confusion_matrix(y, p, labels=labels)  # [[tn, fp], [fn, tp]]
    n = len(y)
    out["average_accuracy"] = np.mean([(m[1, 1] + m[0, 0]) / n for m in per_class])
    out["error_rate"] = np.mean([(m[0, 1] + m[1, 0]) / n for m in per_class])
    recalls = metrics.recall_score(y, p, average=None, **z)
    present = [recalls[i] for i in labels if i in set(y)]
    out["recall_macro_gmean"] = np.prod(present) ** (1.0 / c)
    out["kappa"] = metrics.cohen_kappa_score(y, p, labels=labels)
    out["mcc"] = metrics.matthews_corrcoef(y, p)
    for name, value in out.items():
        print("%s %.17g" % (name, value))
    print()


def main():
    command = sys.argv[1]
    if command == "knn":
        knn(sys.argv[2], sys.argv[3], [int(k) for k in sys.argv[4:]])
    elif command == "cv":
        cv(sys.argv[2], *(int(a) for a in sys.argv[3:6]))
    else:
        with open(sys.argv[2]) as f:
            lines = [line.split() for line in f if line.strip()]
        for i in range(0, len(lines), 3):
            c = int(lines[i][0])
            measures([int(t) for t in lines[i + 1]], [int(t) for t in lines[i + 2]], c)


if __name__ == "__main__":
    main()
