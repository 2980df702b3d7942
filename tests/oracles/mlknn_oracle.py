"""ML-kNN written directly from its definition with numpy, as an independent
check of the toolkit's classifier. Neighbours are ordered by (distance,
training index); the instance itself counts among its own training
neighbours. Prints, per test instance, the predicted label flags.

usage: mlknn_oracle.py TRAIN TEST K S
"""
import sys

import numpy as np


def read(path):
    with open(path) as f:
        lines = f.read().split('\n')
    sparse = 'SPARSE' in lines[0].upper()
    n, d, L = (int(lines[i].split()[1]) for i in (1, 2, 3))
    X = np.zeros((n, d))
    Y = np.zeros((n, L), dtype=int)
    for i in range(n):
        values, flags = lines[4 + i].split('[')
        for j, token in enumerate(values.replace(',', ' ').split()):
            if sparse:
                f_, v = token.split(':')
                X[i, int(f_) - 1] = float(v)
            else:
                X[i, j] = float(token)
        Y[i] = [int(t) != 0 for t in flags.split(']')[0].split()]
    keep = Y.sum(1) > 0
    return X[keep], Y[keep]


def neighbours(D, k):
    order = np.arange(D.shape[1])
    return np.array([np.lexsort((order, row))[:k] for row in D])


def squared_distances(A, B):
    # In blocks of rows: the full difference array would not fit in memory.
    return np.vstack([((A[i:i + 16, None, :] - B[None, :, :]) ** 2).sum(2)
                      for i in range(0, len(A), 16)])


def main():
    X, Y = read(sys.argv[1])
    T, _ = read(sys.argv[2])
    k, s = int(sys.argv[3]), float(sys.argv[4])
    n, L = Y.shape
    prior = (s + Y.sum(0)) / (2 * s + n)
    N = neighbours(squared_distances(X, X), k)
    c1 = np.zeros((L, k + 1))
    c0 = np.zeros((L, k + 1))
    for j in range(n):
        E = Y[N[j]].sum(0)
        for l in range(L):
            (c1 if Y[j, l] else c0)[l, E[l]] += 1
    post1 = (s + c1) / (s * (k + 1) + c1.sum(1, keepdims=True))
    post0 = (s + c0) / (s * (k + 1) + c0.sum(1, keepdims=True))
    labels = np.arange(L)
    for row in neighbours(squared_distances(T, X), k):
        C = Y[row].sum(0)
        p1 = prior * post1[labels, C]
        p0 = (1 - prior) * post0[labels, C]
        print(' '.join(str(int(b)) for b in p1 > p0))


main()
