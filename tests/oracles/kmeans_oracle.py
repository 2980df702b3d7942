"""Weighted k-means of scikit-learn (Lloyd, started from given instances,
tol 0), for the toolkit's kMeansSparse. Reads from standard input the line
"n d K max_iterations", the K seed instances, then n lines "weight x1 .. xd";
prints the label of every instance on one line, then the K centroids.
"""
import sys

import numpy as np
from sklearn.cluster import KMeans


def main():
    lines = sys.stdin.read().split('\n')
    n, d, K, iterations = (int(v) for v in lines[0].split())
    seeds = [int(v) for v in lines[1].split()]
    rows = np.array([[float(v) for v in line.split()] for line in lines[2:2 + n]])
    w, X = rows[:, 0], rows[:, 1:]
    kmeans = KMeans(n_clusters=K, init=X[seeds], n_init=1, algorithm='lloyd', tol=0,
                    max_iter=iterations).fit(X, sample_weight=w)
    print(' '.join(str(label) for label in kmeans.labels_))
    for centre in kmeans.cluster_centers_:
        print(' '.join(repr(float(v)) for v in centre))


main()
