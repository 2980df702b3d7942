#!/usr/bin/python3
"""Gradient-boosted trees: tarnwick.py <training> <test> <classes>

Both files in the LIBSVM format; <test>.probs has one column per class."""
import sys

import numpy as np
import xgboost

import learner_io

training, test, classes = learner_io.positional(sys.argv[1:], 3, "<training> <test> <classes>")
classes = int(classes)
x, y, tx, ty = learner_io.read_libsvm(training, test)
if y.min() < 0 or y.max() >= classes:
    learner_io.fail("classes outside 0..%d in %s" % (classes - 1, training))
parameters = {"objective": "multi:softprob", "num_class": classes, "max_depth": 6, "eta": 0.3,
              "nthread": 1, "seed": 0}
booster = xgboost.train(parameters, xgboost.DMatrix(x, label=y), num_boost_round=100)
if tx.shape[0] == 0:
    learner_io.write_results(test, [], [])
    sys.exit(0)
probabilities = booster.predict(xgboost.DMatrix(tx)).reshape(tx.shape[0], classes)
learner_io.write_results(test, probabilities.argmax(axis=1), probabilities)
