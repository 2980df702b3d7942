"""scikit-learn's reader and writer of the LIBSVM multi-label format, as an
independent check of libsvm2ml and ml2libsvm.

usage: libsvm_check.py dump SEED N D L OUT.svm
           writes a random set with scikit-learn (labels from 0, some
           instances without labels, every instance with a non-zero value)
       libsvm_check.py compare TOOLKIT_FILE SVM_FILE FIRST_LABEL [...]
           reads each LIBSVM file with scikit-learn and the toolkit's file
           (every instance, with or without labels) and prints a line "same"
           when they hold the same values and label sets, else the first
           difference
"""
import sys

import numpy as np
from sklearn.datasets import dump_svmlight_file, load_svmlight_file

from ml_data import read


def compare(toolkit_file, svm_file, first):
    X, flags = read(toolkit_file, keep_unlabelled=True)
    Y = [set(np.nonzero(row)[0]) for row in flags]
    Xs, ys = load_svmlight_file(svm_file, n_features=X.shape[1], zero_based=False,
                                multilabel=True)
    Ys = [{int(l) - first for l in y} for y in ys]
    if Xs.shape != X.shape:
        return 'shapes %s %s' % (X.shape, Xs.shape)
    if not np.array_equal(Xs.toarray(), X):
        return 'values differ in instance %d' % np.nonzero((Xs.toarray() != X).any(1))[0][0]
    if Ys != Y:
        i = next(i for i in range(len(Y)) if Y[i] != Ys[i])
        return 'labels differ in instance %d: %s %s' % (i, sorted(Y[i]), sorted(Ys[i]))
    return 'same'


def main():
    if sys.argv[1] == 'dump':
        seed, n, d, L = (int(a) for a in sys.argv[2:6])
        rng = np.random.default_rng(seed)
        X = np.round(rng.normal(size=(n, d)), 4) * (rng.random((n, d)) < 0.4)
        X[:, 0] = np.where(X.any(1), X[:, 0], 1.5)
        Y = (rng.random((n, L)) < 0.3).astype(int)
        dump_svmlight_file(X, Y, sys.argv[6], zero_based=False, multilabel=True)
        return
    for k in range(2, len(sys.argv), 3):
        print(compare(sys.argv[k], sys.argv[k + 1], int(sys.argv[k + 2])))

main()
