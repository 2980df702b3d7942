#!/usr/bin/python3
"""Gaussian naive Bayes: belloway.py <training> <test>"""
import sys

from sklearn.naive_bayes import GaussianNB

import learner_io

training, test = learner_io.positional(sys.argv[1:], 2, "<training> <test>")
x, y, tx, ty = learner_io.read_tables(training, test)
learner_io.classify(GaussianNB(), x, y, tx, ty, test)
