"""Data files of the toolkit: a "[MULTILABEL, DENSE]" or "[MULTILABEL,
SPARSE]" line, the counts of instances, features and labels, and a line per
instance with its values and its label flags in brackets."""
import os

import scipy.sparse as sp

from . import _checks
from . import _core


def load(path, keep_unlabelled=None):
    """(X, Y) of a data file: X a numpy array, or a CSR matrix for a sparse
    file; Y the 0/1 label matrix, rows in file order. As mlsel reads its
    files, a training file (NAME.train) loses its instances without labels
    and any other file (a test file, NAME.gen) keeps them;
    keep_unlabelled=True keeps them in every file, False drops them from
    every file."""
    path = os.fspath(path)
    if not os.path.isfile(path):
        raise FileNotFoundError("no data file %s" % path)
    if keep_unlabelled is None:
        keep_unlabelled = not path.endswith(".train")
    with open(path) as f:
        sparse = "SPARSE" in f.readline().upper()
    X, Y = _core.load(path, bool(keep_unlabelled))
    return (sp.csr_matrix(X) if sparse else X), Y.astype(int)


def save(path, X, Y):
    """Writes X (dense, or sparse lines for a scipy.sparse matrix) and the
    0/1 label matrix Y as a data file."""
    inputs, shape = _checks.check_X(X)
    Y = _checks.check_Y(Y, shape[0])
    path = os.fspath(path)
    folder = os.path.dirname(path) or "."
    if not os.path.isdir(folder):
        raise FileNotFoundError("no folder %s to save %s in" % (folder, path))
    try:
        _core.save(path, Y=Y, **inputs)
    except _core.ToolkitError as error:
        if error.code == 3:  # the toolkit's file error
            raise OSError(str(error)) from None
        raise
