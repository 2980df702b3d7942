"""Binary relevance and classifier chains over scikit-learn's SVC, for the
toolkit's tests.

Binary relevance is MultiOutputClassifier(SVC). A chain is scikit-learn's
ClassifierChain(SVC) over the given order: link p trains on the inputs and
the true values of the labels before it in the order and, at prediction,
reads the 0/1 decisions of the links before it. With "margins" the chain is
transcribed here, each link reading the decision values (margins) of the
links before it instead.

usage: br_cc_svm_oracle.py TRAIN TEST KERNEL C GAMMA TOLERANCE [ORDER [margins]]
  ORDER: comma-separated chain order (labels by link); absent: binary relevance
Prints per test instance the L predicted flags, then the L decision values.
"""
import os
import sys

import numpy as np
from sklearn.multioutput import ClassifierChain, MultiOutputClassifier
from sklearn.svm import SVC

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import ml_data  # noqa: E402

X, Y = ml_data.read(sys.argv[1])
T, _ = ml_data.read(sys.argv[2])
kernel, C, gamma, tol = sys.argv[3], float(sys.argv[4]), float(sys.argv[5]), float(sys.argv[6])


def svc():
    return SVC(kernel=kernel, C=C, gamma=gamma, tol=tol, shrinking=True)


L = Y.shape[1]
if len(sys.argv) < 8:
    model = MultiOutputClassifier(svc()).fit(X, Y)
    flags = model.predict(T)
    values = np.column_stack([e.decision_function(T) for e in model.estimators_])
elif len(sys.argv) < 9:
    order = [int(v) for v in sys.argv[7].split(',')]
    chain = ClassifierChain(svc(), order=order).fit(X, Y)
    flags = chain.predict(T).astype(int)
    values = chain.decision_function(T)
else:
    order = [int(v) for v in sys.argv[7].split(',')]
    flags = np.zeros((len(T), L), dtype=int)
    values = np.zeros((len(T), L))
    train_ext, test_ext = X, T
    for label in order:
        link = svc().fit(train_ext, Y[:, label])
        flags[:, label] = link.predict(test_ext)
        values[:, label] = link.decision_function(test_ext)
        train_ext = np.column_stack([train_ext, Y[:, label]])
        test_ext = np.column_stack([test_ext, values[:, label]])
for f, v in zip(flags, values):
    print(' '.join(str(int(x)) for x in f), ' '.join(repr(float(x)) for x in v))
