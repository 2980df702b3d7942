"""Leave-one-out scores behind the per-label k searches, written directly
from the definitions with numpy and scikit-learn, as an independent check.
Every instance is left out of its own neighbour list; other neighbours are
ordered by (distance, index).

perpendicular: ML-kNN with one k per label (label l counts its first k_l
neighbours and has k_l + 1 likelihoods); every label at GLOBAL except label
l at k. The score is 1 - Hamming loss over all labels.
single: label l alone as a two-class k-NN (positive on a strict majority of
the k neighbours), scored by scikit-learn's Cohen's kappa.

Prints one line "l k score" per label (from 1) and k.

usage: ksnn_oracle.py perpendicular|single TRAIN MIN_K MAX_K GLOBAL_K S
"""
import sys

import numpy as np

from ml_data import loo_order, read


def label_predictions(order, y, k, s):
    """ML-kNN predictions of one label with k neighbours."""
    n = len(y)
    prior = (s + y.sum()) / (2 * s + n)
    C = y[order[:, :k]].sum(1)
    c1 = np.bincount(C[y == 1], minlength=k + 1)
    c0 = np.bincount(C[y == 0], minlength=k + 1)
    post1 = (s + c1) / (s * (k + 1) + c1.sum())
    post0 = (s + c0) / (s * (k + 1) + c0.sum())
    return (prior * post1[C] > (1 - prior) * post0[C]).astype(int)


def perpendicular(order, Y, first, last, global_k, s):
    n, L = Y.shape
    errors = [np.sum(label_predictions(order, Y[:, l], global_k, s) != Y[:, l]) for l in range(L)]
    for l in range(L):
        others = sum(errors) - errors[l]
        for k in range(first, last + 1):
            mine = np.sum(label_predictions(order, Y[:, l], k, s) != Y[:, l])
            print(l + 1, k, repr(1 - (others + mine) / (n * L)))


def single(order, Y, first, last):
    from sklearn.metrics import cohen_kappa_score
    for l in range(Y.shape[1]):
        y = Y[:, l]
        for k in range(first, last + 1):
            votes = y[order[:, :k]].sum(1)
            predicted = (votes > k - votes).astype(int)
            if np.array_equal(predicted, y):
                score = 1.0
            else:
                score = cohen_kappa_score(y, predicted)
            print(l + 1, k, repr(float(score)))


def main():
    mode, path = sys.argv[1], sys.argv[2]
    first, last, global_k, s = int(sys.argv[3]), int(sys.argv[4]), int(sys.argv[5]), float(sys.argv[6])
    X, Y = read(path)
    order = loo_order(X)
    if mode == 'perpendicular':
        perpendicular(order, Y, first, last, global_k, s)
    else:
        single(order, Y, first, last)


main()
