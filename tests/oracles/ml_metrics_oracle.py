#!/usr/bin/python3
"""Independent values of the multi-label metrics, computed by scikit-learn.

Input file: a line "n L", then n lines of L actual 0/1 flags, n lines of L
predicted 0/1 flags and n lines of L scores. Output: one "name value" line per
metric, named as the fields of the toolkit's metrics record.

The data must keep every instance with at least one non-actual label, give
every label both classes and hold no tied scores: there scikit-learn and the
toolkit define these metrics alike. Instances without any actual label may
be present: the per-instance ranking measures (one-error, coverage, ranking
loss, average precision, example-based AUC) are taken over the instances
that have a label, as the multi-label literature takes them.
"""
import sys

import numpy as np
from sklearn import metrics


def read_case(path):
    with open(path) as f:
        n, L = (int(t) for t in f.readline().split())
        rows = [f.readline().split() for _ in range(3 * n)]
    actual = np.array(rows[:n], dtype=int).reshape(n, L)
    predicted = np.array(rows[n:2 * n], dtype=int).reshape(n, L)
    scores = np.array(rows[2 * n:], dtype=float).reshape(n, L)
    return actual, predicted, scores


def oracle(y, p, s):
    n, L = y.shape
    z = dict(zero_division=0)
    out = {}
    out["subset_accuracy"] = metrics.accuracy_score(y, p)
    out["hamming_loss"] = metrics.hamming_loss(y, p)
    out["accuracy"] = metrics.jaccard_score(y, p, average="samples", **z)
    out["precision"] = metrics.precision_score(y, p, average="samples", **z)
    out["recall"] = metrics.recall_score(y, p, average="samples", **z)
    out["f1_instance"] = metrics.f1_score(y, p, average="samples", **z)
    out["accuracy_macro"] = np.mean([metrics.accuracy_score(y[:, l], p[:, l]) for l in range(L)])
    out["accuracy_micro"] = metrics.accuracy_score(y.ravel(), p.ravel())
    for average in ("macro", "micro"):
        out["precision_" + average] = metrics.precision_score(y, p, average=average, **z)
        out["recall_" + average] = metrics.recall_score(y, p, average=average, **z)
        out["f1_" + average] = metrics.f1_score(y, p, average=average, **z)
    labelled = y.sum(1) > 0
    yl, sl = y[labelled], s[labelled]
    # numpy's argmax takes the first of equal maxima, as one-error does.
    out["one_error"] = np.mean(yl[np.arange(len(yl)), np.argmax(sl, axis=1)] == 0)
    out["coverage"] = metrics.coverage_error(yl, sl) - 1.0
    out["ranking_loss"] = metrics.label_ranking_loss(yl, sl)
    out["average_precision"] = metrics.label_ranking_average_precision_score(yl, sl)
    out["auc_macro"] = np.mean([metrics.roc_auc_score(y[:, l], s[:, l]) for l in range(L)])
    out["auc_micro"] = metrics.roc_auc_score(y, s, average="micro")
    out["auc_instance"] = metrics.roc_auc_score(yl, sl, average="samples")
    return out


def main():
    y, p, s = read_case(sys.argv[1])
    for name, value in oracle(y, p, s).items():
        print("%s %.17g" % (name, value))


if __name__ == "__main__":
    main()
