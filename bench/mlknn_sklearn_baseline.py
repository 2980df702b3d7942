"""Baseline for bench/mlsel_bench.sh: ML-kNN (k 10, s 1) training and
prediction with scikit-learn's brute-force neighbour search and numpy, timed
without reading the files. Prints the best of 5 runs.

usage: mlknn_sklearn_baseline.py TRAIN TEST
"""
import os
import sys
import time

import numpy as np
from sklearn.neighbors import NearestNeighbors

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), '..', 'tests', 'oracles'))
from ml_data import read  # noqa: E402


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
