"""Files shared by the toolkit's learner programs.

A program reads a training file and a test file (the value table: one line
per instance, the inputs and then the class 0..classes-1; or the LIBSVM
format) and leaves next to the test file:
  <test>.preds  the predicted class of each test instance, one per line;
  <test>.probs  the class probabilities of each test instance, one row per
                line, one column per class 0..K-1 (K the largest class of
                either file + 1, unless the caller gives the class count).
Any fault ends the program with a non-zero exit status.
"""
import sys
import warnings

import numpy as np

warnings.filterwarnings("ignore")


def fail(message):
    sys.stderr.write("%s: %s\n" % (sys.argv[0], message))
    sys.exit(2)


def read_table(path, inputs=None):
    """Inputs and classes of a value table; an empty file gives no rows."""
    rows = np.loadtxt(path, ndmin=2)
    if rows.size == 0:
        return np.zeros((0, inputs or 0)), np.zeros(0, dtype=int)
    return rows[:, :-1], rows[:, -1].astype(int)


def read_tables(training, test):
    x, y = read_table(training)
    tx, ty = read_table(test, x.shape[1])
    if len(y) == 0:
        fail("no training instances in " + training)
    if len(ty) > 0 and tx.shape[1] != x.shape[1]:
        fail("training and test files differ in their inputs")
    return x, y, tx, ty


def read_libsvm(training, test, inputs=None):
    """Both files of the LIBSVM format (1-based inputs), as sparse matrices
    of the same width."""
    from sklearn.datasets import load_svmlight_files
    x, y, tx, ty = load_svmlight_files([training, test], n_features=inputs,
                                       zero_based=False)
    if len(y) == 0:
        fail("no training instances in " + training)
    return x, y.astype(int), tx, ty.astype(int)


def class_count(y, ty):
    return int(max(y.max(), ty.max() if len(ty) else 0)) + 1


def full_probabilities(model_classes, probabilities, columns):
    """The model's probabilities, one column per class 0..columns-1; the
    classes that the model never saw get 0."""
    full = np.zeros((probabilities.shape[0], columns))
    full[:, np.asarray(model_classes, dtype=int)] = probabilities
    return full


def write_results(test, predictions, probabilities):
    with open(test + ".preds", "w") as f:
        for c in predictions:
            f.write("%d\n" % c)
    with open(test + ".probs", "w") as f:
        for row in probabilities:
            f.write(" ".join("%.17g" % v for v in row) + "\n")


def classify(model, x, y, tx, ty, test, columns=None):
    """Trains the model, writes the results of the test set and returns the
    trained model."""
    model.fit(x, y)
    columns = columns or class_count(y, ty)
    if tx.shape[0] == 0:
        write_results(test, [], [])
        return model
    probabilities = full_probabilities(model.classes_, model.predict_proba(tx), columns)
    write_results(test, model.predict(tx), probabilities)
    return model


def positional(arguments, count, usage, flags=()):
    """The arguments that are not among the program's flags (blank ones
    dropped, as a shell would), exactly count of them."""
    words = [a for a in arguments if a.strip() and a not in flags]
    if len(words) != count:
        sys.stderr.write("usage: %s %s\n" % (sys.argv[0], usage))
        sys.exit(1)
    return words
