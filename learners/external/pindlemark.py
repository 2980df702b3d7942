#!/usr/bin/python3
"""A CART decision tree: pindlemark.py [-p] <training> <test>

Leaves <test>.nodes ("Number of nodes: <count>") and, with -p, the drawing
of the tree in <test>.tree."""
import sys

from sklearn.tree import DecisionTreeClassifier, export_text

import learner_io

training, test = learner_io.positional(sys.argv[1:], 2, "[-p] <training> <test>", ("-p",))
x, y, tx, ty = learner_io.read_tables(training, test)
tree = learner_io.classify(DecisionTreeClassifier(random_state=0), x, y, tx, ty, test)
with open(test + ".nodes", "w") as f:
    f.write("Number of nodes: %f\n" % tree.tree_.node_count)
if "-p" in sys.argv[1:]:
    names = ["x%d" % (j + 1) for j in range(x.shape[1])]
    with open(test + ".tree", "w") as f:
        f.write(export_text(tree, feature_names=names, decimals=6))
