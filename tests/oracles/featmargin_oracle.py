"""Leave-one-out 1-NN predictions of scikit-learn for the candidates of the
first step of the sequential feature searches, as an independent check of
the filter of the margin-based feature selection: for every feature f,
KNeighborsClassifier(1) (algorithm="brute") fitted on the set classifies
each instance by its nearest other instance (kneighbors without a query set
leaves every point out of its own neighbours), over the feature f alone (the
first forward step) and over every feature but f (the first backward step).

Input file: one instance a line, "class x1 x2 ...".
usage: featmargin_oracle.py FILE
prints "forward F p1 ... pn" and "backward F p1 ... pn" for each 0-based
feature F, the p the predicted classes in instance order.
"""
import sys

import numpy as np
from sklearn.neighbors import KNeighborsClassifier


def main():
    table = np.loadtxt(sys.argv[1], ndmin=2)
    y = table[:, 0].astype(int)
    X = table[:, 1:]
    d = X.shape[1]
    for f in range(d):
        masks = {"forward": [f], "backward": [g for g in range(d) if g != f]}
        for step, columns in masks.items():
            model = KNeighborsClassifier(1, algorithm="brute").fit(X[:, columns], y)
            predicted = y[model.kneighbors(return_distance=False)[:, 0]]
            print(step, f, " ".join(str(int(p)) for p in predicted))


if __name__ == "__main__":
    main()
