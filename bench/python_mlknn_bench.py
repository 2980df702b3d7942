"""Speed of mlsel.MLkNN from Python: MLkNN().fit(X, Y).predict_proba(T)
(k 10, s 1, standardised inputs) beside ML-kNN written with numpy and
scikit-learn's brute-force neighbour search, on the same arrays. Best of 5
alternating rounds, wall-clock seconds, with 1 thread and with the default
threads; the scores of both are checked to agree.

usage: PYTHONPATH=build/python python3 bench/python_mlknn_bench.py [sets...]
"""
import os
import sys
import time

import numpy as np
from sklearn.neighbors import NearestNeighbors
from sklearn.preprocessing import StandardScaler
from threadpoolctl import threadpool_limits

import mlsel

SHARED = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "shared", "data")


def numpy_mlknn(X, Y, T, k=10, s=1.0):
    """ML-kNN scores of the rows of T; an instance counts among its own
    training neighbours, as in the toolkit."""
    scaler = StandardScaler().fit(X)
    X, T = scaler.transform(X), scaler.transform(T)
    n, L = Y.shape
    nn = NearestNeighbors(n_neighbors=k, algorithm="brute").fit(X)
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
    return p1 / (p0 + p1)


def best_of(rounds, functions):
    best = [np.inf] * len(functions)
    for _ in range(rounds):
        for i, function in enumerate(functions):
            start = time.perf_counter()
            function()
            best[i] = min(best[i], time.perf_counter() - start)
    return best


def main():
    for name in sys.argv[1:] or ["yeast", "scene"]:
        X, Y = mlsel.io.load(os.path.join(SHARED, name, name + ".train"))
        T, _ = mlsel.io.load(os.path.join(SHARED, name, name + ".gen"))
        ours = mlsel.MLkNN(k=10).fit(X, Y).predict_proba(T)
        theirs = numpy_mlknn(X, Y, T)
        agree = np.mean(np.abs(ours - theirs) < 1e-9)
        for threads in (1, None):
            with threadpool_limits(limits=threads):
                toolkit, baseline = best_of(5, [
                    lambda: mlsel.MLkNN(k=10, n_jobs=threads).fit(X, Y).predict_proba(T),
                    lambda: numpy_mlknn(X, Y, T)])
            print("%-6s %-16s mlsel.MLkNN %.4f s   numpy/scikit-learn ML-kNN %.4f s   "
                  "ratio %.1fx   scores agreeing %.1f%%"
                  % (name, "1 thread" if threads == 1 else "default threads", toolkit,
                     baseline, baseline / toolkit, 100 * agree))


if __name__ == "__main__":
    main()
