"""Cross-validated k-NN scores with scikit-learn, as an independent check of
the k-ensemble cross-validation. Block f of F holds the instances
f*n//F .. (f+1)*n//F - 1 and is classified by KNeighborsClassifier
(algorithm="brute") trained on the selected instances outside it (one fold:
every instance by every selected instance). Each k scores the mean, over the
non-empty blocks, of the weighted accuracy and of the G-mean of the positive
class taken from the weighted confusion matrix (a rate whose denominator is 0
counts 0).

Input file: one instance a line, "class weight selected x1 x2 ...". Each
case is "FOLDS,WEIGHTED,SELECTED" (WEIGHTED: votes weighed by e^-d; SELECTED:
only the instances marked selected are prototypes).
usage: kcv_sklearn_oracle.py FILE MIN_K MAX_K POSITIVE CASE...
prints "case k accuracy g-mean" for each case and k.
"""
import sys

import numpy as np
from sklearn.metrics import accuracy_score, confusion_matrix
from sklearn.neighbors import KNeighborsClassifier


def g_mean(truth, predicted, weights, classes, positive):
    C = confusion_matrix(truth, predicted, labels=range(classes), sample_weight=weights)
    tp = C[positive, positive]
    fn = C[positive].sum() - tp
    tn = sum(C[c, c] for c in range(classes) if c != positive)
    fp = sum(C[c].sum() - C[c, c] for c in range(classes) if c != positive)
    tpr = tp / (tp + fn) if tp + fn > 0 else 0.0
    tnr = tn / (tn + fp) if tn + fp > 0 else 0.0
    return np.sqrt(tpr * tnr)


def scores(X, y, w, selected, folds, weighted, min_k, max_k, positive):
    n = len(y)
    classes = y.max() + 1
    blocks = [(0, n)] if folds == 1 else \
        [(f * n // folds, (f + 1) * n // folds) for f in range(folds)]
    blocks = [(lo, hi) for lo, hi in blocks if hi > lo]
    for k in range(min_k, max_k + 1):
        accuracy = gm = 0.0
        for lo, hi in blocks:
            train = selected.copy()
            if folds != 1:
                train[lo:hi] = False
            model = KNeighborsClassifier(
                n_neighbors=k, algorithm='brute',
                weights=(lambda d: np.exp(-d)) if weighted else 'uniform')
            model.fit(X[train], y[train])
            predicted = model.predict(X[lo:hi])
            accuracy += accuracy_score(y[lo:hi], predicted, sample_weight=w[lo:hi])
            gm += g_mean(y[lo:hi], predicted, w[lo:hi], classes, positive)
        yield k, accuracy / len(blocks), gm / len(blocks)


def main():
    table = np.loadtxt(sys.argv[1], ndmin=2)
    min_k, max_k, positive = (int(a) for a in sys.argv[2:5])
    y = table[:, 0].astype(int)
    w = table[:, 1]
    X = table[:, 3:]
    for case, text in enumerate(sys.argv[5:]):
        folds, weighted, selected = (int(a) for a in text.split(','))
        mask = table[:, 2] != 0 if selected else np.ones(len(y), dtype=bool)
        for k, accuracy, gm in scores(X, y, w, mask, folds, weighted, min_k, max_k, positive):
            print(case, k, repr(accuracy), repr(gm))


main()
