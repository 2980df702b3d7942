"""ML-kNN written directly from its definition with numpy, as an independent
check of the toolkit's classifier. Neighbours are ordered by (distance,
training index); the instance itself counts among its own training
neighbours, or, with exclude-self, is left out of them (the published
algorithm). Prints, per test instance, the predicted label flags.

usage: mlknn_oracle.py TRAIN TEST K S [exclude-self]
"""
import sys

import numpy as np

from ml_data import read, squared_distances


def neighbours(D, k):
    order = np.arange(D.shape[1])
    return np.array([np.lexsort((order, row))[:k] for row in D])


def train(X, Y, k, s, exclude_self=False):
    """Priors and likelihood tables of ML-kNN on (X, Y)."""
    n, L = Y.shape
    prior = (s + Y.sum(0)) / (2 * s + n)
    D = squared_distances(X, X)
    if exclude_self:
        np.fill_diagonal(D, np.inf)
    N = neighbours(D, k)
    c1 = np.zeros((L, k + 1))
    c0 = np.zeros((L, k + 1))
    for j in range(n):
        E = Y[N[j]].sum(0)
        for l in range(L):
            (c1 if Y[j, l] else c0)[l, E[l]] += 1
    post1 = (s + c1) / (s * (k + 1) + c1.sum(1, keepdims=True))
    post0 = (s + c0) / (s * (k + 1) + c0.sum(1, keepdims=True))
    return prior, post1, post0


def predict(model, X, Y, T, k):
    """Predicted label flags of the rows of T, one boolean row each."""
    prior, post1, post0 = model
    labels = np.arange(Y.shape[1])
    rows = []
    for row in neighbours(squared_distances(T, X), k):
        C = Y[row].sum(0)
        rows.append(prior * post1[labels, C] > (1 - prior) * post0[labels, C])
    return rows


def main():
    X, Y = read(sys.argv[1])
    T, _ = read(sys.argv[2], keep_unlabelled=True)
    k, s = int(sys.argv[3]), float(sys.argv[4])
    exclude_self = len(sys.argv) > 5 and sys.argv[5] == 'exclude-self'
    for flags in predict(train(X, Y, k, s, exclude_self), X, Y, T, k):
        print(' '.join(str(int(b)) for b in flags))


if __name__ == '__main__':
    main()
