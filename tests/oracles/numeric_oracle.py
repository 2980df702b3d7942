"""Reference values from numpy and scikit-learn for the linear algebra and
k-means tests. Matrices are text files with one row per line.

usage: numeric_oracle.py pinv A...
           numpy.linalg.pinv(A, rcond=1e-15) of each file, one row per line,
           each followed by a line "end"
       numeric_oracle.py eigh X
           eigenvalues of the correlation matrix of X in decreasing order on
           one line, then the matching unit eigenvectors, one per line
       numeric_oracle.py kmeans MAX_ITER X SEEDS [X SEEDS]...
           Lloyd's k-means of each X from the given seed centres: the labels
           on one line; on the next, for each non-empty cluster in order, the
           first instance nearest to its centre; then the final centres, one
           per line, and a line "end"
"""
import sys

import numpy as np


def emit(rows):
    for row in np.atleast_2d(rows):
        print(' '.join('%.17g' % v for v in row))


def main():
    command = sys.argv[1]
    if command == 'pinv':
        for path in sys.argv[2:]:
            emit(np.linalg.pinv(np.loadtxt(path, ndmin=2), rcond=1e-15))
            print('end')
    elif command == 'eigh':
        X = np.loadtxt(sys.argv[2], ndmin=2)
        values, vectors = np.linalg.eigh(np.corrcoef(X, rowvar=False))
        order = np.argsort(values)[::-1]
        emit(values[order])
        emit(vectors[:, order].T)
    elif command == 'kmeans':
        from sklearn.cluster import KMeans
        max_iter = int(sys.argv[2])
        for x_path, seeds_path in zip(sys.argv[3::2], sys.argv[4::2]):
            X, seeds = np.loadtxt(x_path, ndmin=2), np.loadtxt(seeds_path, ndmin=2)
            model = KMeans(n_clusters=len(seeds), init=seeds, n_init=1, algorithm='lloyd', tol=0,
                           max_iter=max_iter).fit(X)
            labels = model.labels_
            print(' '.join(str(v) for v in labels))
            nearest = [np.argmin(((X - centre) ** 2).sum(1))
                       for k, centre in enumerate(model.cluster_centers_) if (labels == k).any()]
            print(' '.join(str(v) for v in nearest))
            emit(model.cluster_centers_)
            print('end')

main()
