"""Leave-one-out performance of ML-kNN on a training file, written directly
from the definitions with numpy, as an independent check of the k search.
Every instance is left out of its own neighbour list, both when the tables
are estimated and when it is classified; other neighbours are ordered by
(distance, index). The performance is 1 - Hamming loss. Prints one line
"k performance" per k.

usage: mlknn_loo_oracle.py TRAIN MIN_K MAX_K S
"""
import sys

import numpy as np

from ml_data import loo_order, read


def performance(order, Y, k, s):
    n, L = Y.shape
    prior = (s + Y.sum(0)) / (2 * s + n)
    C = Y[order[:, :k]].sum(1)  # n x L neighbours carrying each label
    labels = np.arange(L)
    c1 = np.zeros((L, k + 1))
    c0 = np.zeros((L, k + 1))
    for j in range(n):
        c1[labels[Y[j] == 1], C[j, Y[j] == 1]] += 1
        c0[labels[Y[j] == 0], C[j, Y[j] == 0]] += 1
    post1 = (s + c1) / (s * (k + 1) + c1.sum(1, keepdims=True))
    post0 = (s + c0) / (s * (k + 1) + c0.sum(1, keepdims=True))
    p1 = prior * post1[labels, C]
    p0 = (1 - prior) * post0[labels, C]
    predicted = (p1 > p0).astype(int)
    return 1 - np.mean(predicted != Y)


def main():
    X, Y = read(sys.argv[1])
    first, last, s = int(sys.argv[2]), int(sys.argv[3]), float(sys.argv[4])
    order = loo_order(X)
    for k in range(first, last + 1):
        print(k, repr(performance(order, Y, k, s)))


main()
