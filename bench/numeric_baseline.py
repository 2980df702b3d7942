"""Baseline for bench/numeric_bench.sh: scikit-learn's Lloyd k-means from the
same seeds, numpy's pseudo-inverse and numpy's eigen-decomposition of the
correlation matrix with the projection, on the inputs numeric_bench wrote.
Best of 5, without reading the files.

usage: numeric_baseline.py DIRECTORY
"""
import sys
import time

import numpy as np
from sklearn.cluster import KMeans


def best_of_five(work):
    best = None
    for _ in range(5):
        start = time.perf_counter()
        work()
        elapsed = time.perf_counter() - start
        best = elapsed if best is None else min(best, elapsed)
    return best


def pca(X):
    Z = (X - X.mean(0)) / X.std(0, ddof=1)
    values, vectors = np.linalg.eigh(np.corrcoef(X, rowvar=False))
    return Z @ vectors[:, ::-1]


d = sys.argv[1]
X, seeds = np.loadtxt(d + '/kmeans_x'), np.loadtxt(d + '/kmeans_seeds')
A, P = np.loadtxt(d + '/pinv_a'), np.loadtxt(d + '/pca_x')
kmeans = KMeans(n_clusters=len(seeds), init=seeds, n_init=1, algorithm='lloyd', tol=0, max_iter=300)
print('scikit-learn KMeans:  %.4f s' % best_of_five(lambda: kmeans.fit(X)))
print('numpy pinv:           %.4f s' % best_of_five(lambda: np.linalg.pinv(A, rcond=1e-15)))
print('numpy eigh + project: %.4f s' % best_of_five(lambda: pca(P)))
