#!/usr/bin/python3
"""Independent reading of the external learners' result files, in numpy.

  scripts PREDS PROBS LABELS CLASSES POSITIVE
      the confusion matrix (one row per true class) crosstabulated from the
      predictions file, a line of the instance margins from the
      probabilities file (own class less the largest other, that largest
      starting at 0), then for two classes a line of the scores
      P[positive] - P[other] of the positive instances and one of the others
  ranger PREDICTION LABELS CLASSES
      the confusion matrix of `ranger`'s prediction file (classes from 1)
  votes PREDICTION LABELS CLASSES TREES
      a line of the instance margins from `ranger`'s per-tree votes
LABELS holds the true class of each test instance, one per line.
"""
import sys

import numpy as np


def confusion(true, predicted, classes):
    matrix = np.zeros((classes, classes), dtype=int)
    np.add.at(matrix, (true, predicted), 1)
    return matrix


def margins(values, true):
    own = values[np.arange(len(true)), true]
    others = values.copy()
    others[np.arange(len(true)), true] = -np.inf
    return own - np.maximum(others.max(axis=1), 0)


def show(rows):
    for row in rows:
        print(" ".join("%.17g" % v for v in row))


command = sys.argv[1]
if command == "scripts":
    preds, probs, labels, classes, positive = sys.argv[2:7]
    classes, positive = int(classes), int(positive)
    true = np.loadtxt(labels, dtype=int, ndmin=1)
    show(confusion(true, np.loadtxt(preds, dtype=int, ndmin=1), classes))
    p = np.loadtxt(probs, ndmin=2)
    p = np.hstack([p, np.zeros((p.shape[0], classes - p.shape[1]))])
    show([margins(p, true)])
    if classes == 2:
        score = p[:, positive] - p[:, (positive + 1) % 2]
        show([score[true == positive], score[true != positive]])
elif command == "ranger":
    prediction, labels, classes = sys.argv[2:5]
    true = np.loadtxt(labels, dtype=int, ndmin=1)
    predicted = np.loadtxt(prediction, dtype=int, skiprows=1, ndmin=1) - 1
    show(confusion(true, predicted, int(classes)))
elif command == "votes":
    prediction, labels, classes, trees = sys.argv[2:6]
    true = np.loadtxt(labels, dtype=int, ndmin=1)
    lines = open(prediction).read().split("\n")[1:]
    m, trees = len(true), int(trees)
    votes = np.zeros((m, int(classes)))
    for t in range(trees):
        block = lines[t * (m + 2):(t + 1) * (m + 2)]
        assert block[0] == "Tree %d:" % t, block[0]
        votes[np.arange(m), np.array(block[1:m + 1], dtype=int) - 1] += 1
    show([margins(votes / trees, true)])
