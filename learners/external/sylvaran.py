#!/usr/bin/python3
"""A random forest: sylvaran.py [-cv] [-s] <training> <test> <trees> <inputs> <depth>

-s reads both files in the sparse LIBSVM format (<inputs> inputs) instead of
the value table; -cv chooses the share of inputs tried at each split and the
smallest leaf by cross-validation on the training set. Leaves <test>.nodes
("Average number of nodes: <mean over the trees>")."""
import sys

import numpy as np
from sklearn.ensemble import RandomForestClassifier
from sklearn.model_selection import GridSearchCV, StratifiedKFold

import learner_io

arguments = sys.argv[1:]
training, test, trees, inputs, depth = learner_io.positional(
    arguments, 5, "[-cv] [-s] <training> <test> <trees> <inputs> <depth>", ("-cv", "-s"))
trees, inputs, depth = int(trees), int(inputs), int(depth)
if "-s" in arguments:
    x, y, tx, ty = learner_io.read_libsvm(training, test, inputs)
else:
    x, y, tx, ty = learner_io.read_tables(training, test)
forest = RandomForestClassifier(n_estimators=trees, max_depth=depth if depth > 0 else None,
                                random_state=0, n_jobs=1)
counts = np.bincount(y)
counts = counts[counts > 0]
if "-cv" in arguments and len(counts) > 1 and counts.min() >= 2:
    grid = {"max_features": ["sqrt", 0.5, 1.0], "min_samples_leaf": [1, 3]}
    folds = StratifiedKFold(n_splits=min(3, counts.min()), shuffle=True, random_state=0)
    search = GridSearchCV(forest, grid, cv=folds).fit(x, y)
    forest.set_params(**search.best_params_)
forest = learner_io.classify(forest, x, y, tx, ty, test)
nodes = np.mean([tree.tree_.node_count for tree in forest.estimators_])
with open(test + ".nodes", "w") as f:
    f.write("Average number of nodes: %f\n" % nodes)
