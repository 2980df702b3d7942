#!/usr/bin/python3
"""PLS-DA: quessel.py <training> <test>

Partial least squares regression on the one-of-c coding of the classes; an
instance takes the class of the largest output. Its probabilities are the
outputs cut at 0 and scaled to sum 1 (equal shares when none is positive)."""
import sys

import numpy as np
from sklearn.cross_decomposition import PLSRegression

import learner_io

training, test = learner_io.positional(sys.argv[1:], 2, "<training> <test>")
x, y, tx, ty = learner_io.read_tables(training, test)
classes = learner_io.class_count(y, ty)
targets = np.eye(classes)[y]
components = max(1, min(x.shape[1], x.shape[0] - 1, classes))
pls = PLSRegression(n_components=components).fit(x, targets)
if tx.shape[0] == 0:
    learner_io.write_results(test, [], [])
    sys.exit(0)
outputs = pls.predict(tx).reshape(tx.shape[0], classes)
shares = np.clip(outputs, 0, None)
sums = shares.sum(axis=1, keepdims=True)
probabilities = np.where(sums > 0, shares / np.where(sums > 0, sums, 1), 1.0 / classes)
learner_io.write_results(test, outputs.argmax(axis=1), probabilities)
