"""Baseline for bench/br_bench.sh: scikit-learn's
MultiOutputClassifier(SVC(kernel="linear", C=1)) fit + predict on the same
files, best of the repetitions, reading excluded.

usage: br_sklearn_baseline.py TRAIN TEST REPETITIONS
"""
import os
import sys
import time

import numpy as np
from sklearn.multioutput import MultiOutputClassifier
from sklearn.svm import SVC

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), '..', 'tests', 'oracles'))
import ml_data  # noqa: E402

X, Y = ml_data.read(sys.argv[1])
T, Z = ml_data.read(sys.argv[2])
repetitions = int(sys.argv[3])
best = None
for _ in range(repetitions):
    start = time.perf_counter()
    model = MultiOutputClassifier(SVC(kernel="linear", C=1.0)).fit(X, Y)
    predicted = model.predict(T)
    elapsed = time.perf_counter() - start
    best = elapsed if best is None else min(best, elapsed)
print("scikit-learn MultiOutputClassifier(SVC linear) %4d x %4d, %3d inputs, %2d labels: "
      "fit + predict best of %d %.4f s, label decisions right %.6f"
      % (len(T), len(X), X.shape[1], Y.shape[1], repetitions, best, np.mean(predicted == Z)))
