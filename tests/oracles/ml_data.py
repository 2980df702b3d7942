"""Multi-label data files of the toolkit for the Python checks and
benchmarks: the reader (instances without labels are dropped, as the
toolkit's reader does, unless asked for) and squared Euclidean distances.
"""
import numpy as np


def read(path, keep_unlabelled=False):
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
    keep = (Y.sum(1) > 0) | keep_unlabelled
    return X[keep], Y[keep]


def squared_distances(A, B):
    # In blocks of rows: the full difference array would not fit in memory.
    return np.vstack([((A[i:i + 16, None, :] - B[None, :, :]) ** 2).sum(2)
                      for i in range(0, len(A), 16)])


def loo_order(X):
    """Each instance's neighbours by (distance, index), itself last."""
    D = squared_distances(X, X)
    np.fill_diagonal(D, np.inf)
    index = np.arange(len(X))
    return np.array([np.lexsort((index, row)) for row in D])
