#!/usr/bin/python3
"""A deep feed-forward network: corvath.py <training> <test> -l <sizes>

<sizes> lists the hidden layers' sizes ("20,10,20"). The inputs are
standardised with the training set's statistics."""
import sys

from sklearn.neural_network import MLPClassifier
from sklearn.pipeline import make_pipeline
from sklearn.preprocessing import StandardScaler

import learner_io

arguments = sys.argv[1:]
sizes = (100,)
if "-l" in arguments:
    at = arguments.index("-l")
    if at + 1 >= len(arguments):
        learner_io.fail("-l needs the hidden layers' sizes")
    sizes = tuple(int(s) for s in arguments[at + 1].split(","))
    del arguments[at:at + 2]
training, test = learner_io.positional(arguments, 2, "<training> <test> -l <sizes>")
x, y, tx, ty = learner_io.read_tables(training, test)
network = MLPClassifier(hidden_layer_sizes=sizes, max_iter=500, random_state=0)
model = make_pipeline(StandardScaler(), network)
learner_io.classify(model, x, y, tx, ty, test)
