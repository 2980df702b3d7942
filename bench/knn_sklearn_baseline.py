"""Baseline for bench/knn_bench.sh: scikit-learn's brute-force
KNeighborsClassifier.predict on the halves that knn_bench wrote, timed
without reading the files or fitting. Prints the best of the repetitions.

usage: knn_sklearn_baseline.py TRAIN TEST K REPETITIONS
"""
import os
import sys
import time

import numpy as np
from sklearn.neighbors import KNeighborsClassifier

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), '..', 'tests', 'oracles'))
from single_label_oracle import read_set  # noqa: E402

X, y = read_set(sys.argv[1])
T, t = read_set(sys.argv[2])
k, repetitions = int(sys.argv[3]), int(sys.argv[4])
model = KNeighborsClassifier(n_neighbors=k, algorithm="brute").fit(X, y)
best = None
for _ in range(repetitions):
    start = time.perf_counter()
    predicted = model.predict(T)
    elapsed = time.perf_counter() - start
    best = elapsed if best is None else min(best, elapsed)
print("scikit-learn brute %4d x %4d, %3d inputs, k %d: best of %d %.6f s, accuracy %.6f"
      % (len(T), len(X), X.shape[1], k, repetitions, best, np.mean(predicted == t)))
