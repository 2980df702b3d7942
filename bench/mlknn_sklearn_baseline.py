"""Baseline for bench/mlsel_bench.sh: ML-kNN (k 10, s 1) training and
prediction with scikit-learn's brute-force neighbour search and numpy, timed
without reading the files. Prints the best of 5 runs.

usage: mlknn_sklearn_baseline.py TRAIN TEST
"""
import sys
import time

import numpy as np
from sklearn.neighbors import NearestNeighbors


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
    return X, Y


def mlknn(X, Y, T, k=10, s=1.0):
    n, L = Y.shape
    nn = NearestNeighbors(n_neighbors=k, algorithm='brute').fit(X)
    prior = (s + Y.sum(0)) / (2 * s + n)
    E = Y[nn.kneighbors(X, k, return_distance=False)].sum(1)
    c1 = np.zeros((L, k + 1))
    c0 = np.zeros((L, k + 1))
    for l in range(L):
        c1[l] = np.bincount(E[Y[:, l] == 1, l], minlength=k + 1)
        c0[l] = np.bincount(E[Y[:, l] == 0, l], minlength=k + 1)
    post1 = (s + c1) / (s * (k + 1) + c1.sum(1, keepdims=True))
    post0 = (s + c0) / (s * (k + 1) + c0.sum(1, keepdims=True))
    C = Y[nn.kneighbors(T, k, return_distance=False)].sum(1)
    labels = np.arange(L)
    p1 = prior * post1[labels, C]
    p0 = (1 - prior) * post0[labels, C]
    return p1 > p0


X, Y = read(sys.argv[1])
T, _ = read(sys.argv[2])
best = None
for _ in range(5):
    start = time.perf_counter()
    mlknn(X, Y, T)
    elapsed = time.perf_counter() - start
    best = elapsed if best is None else min(best, elapsed)
print("%.3f" % best)
