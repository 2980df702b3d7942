"""Reference values from numpy and scikit-learn for the linear algebra and
k-means tests. Matrices are text files with one row per line.

usage: numeric_oracle.py pinv A...
           numpy.linalg.pinv(A, rcond=1e-15) of each file, one row per line,
           each followed by a line "end"
       numeric_oracle.py eigh X
           eigenvalues of the correlation matrix of X in decreasing order on
           one line, then the matching unit eigenvectors, one per line
       numeric_oracle.py kmeans X SEEDS MAX_ITER
           Lloyd's k-means from the given seed centres: the labels on one
           line, then the final centres, one per line
"""
import sys

import numpy as np


def emit(rows):
    for row in np.atleast_2d(rows):
        print(' '.join('%.17g' % v for v in row))


def main():
    command, path = sys.argv[1], sys.argv[2]
    X = np.loadtxt(path, ndmin=2)
    if command == 'pinv':
        for path in sys.argv[2:]:
            emit(np.linalg.pinv(np.loadtxt(path, ndmin=2), rcond=1e-15))
            print('end')
    elif command == 'eigh':
        values, vectors = np.linalg.eigh(np.corrcoef(X, rowvar=False))
        order = np.argsort(values)[::-1]
        emit(values[order])
        emit(vectors[:, order].T)
    elif command == 'kmeans':
        from sklearn.cluster import KMeans
        seeds = np.loadtxt(sys.argv[3], ndmin=2)
        model = KMeans(n_clusters=len(seeds), init=seeds, n_init=1, algorithm='lloyd', tol=0,
                       max_iter=int(sys.argv[4])).fit(X)
        print(' '.join(str(v) for v in model.labels_))
        emit(model.cluster_centers_)


main()
