"""Checks and conversions of the inputs handed to the toolkit."""
import numbers
import os

import numpy as np
import scipy.sparse as sp


def _as_float_array(X, name):
    try:
        array = np.asarray(X, dtype=np.float64)
    except (ValueError, TypeError) as error:
        raise ValueError("%s must be a 2-D array of numbers with rows of one length (%s)"
                         % (name, error)) from None
    return array


def check_X(X, name="X", n_features=None):
    """X as the extension takes it: a dict with the dense array or the CSR
    arrays (float64 values, int32 ascending column numbers, int64 offsets)."""
    if sp.issparse(X):
        X = sp.csr_matrix(X, dtype=np.float64)
        if not X.has_canonical_format:
            # Sorted, summed columns in a copy: the caller's matrix stays as it was.
            X = X.copy()
            X.sum_duplicates()
        if X.ndim != 2:
            raise ValueError("%s must be 2-D" % name)
        if not np.all(np.isfinite(X.data)):
            raise ValueError("%s contains NaN or infinity" % name)
        inputs = dict(dense=None, data=np.ascontiguousarray(X.data),
                      indices=np.ascontiguousarray(X.indices, dtype=np.int32),
                      indptr=np.ascontiguousarray(X.indptr, dtype=np.int64),
                      columns=int(X.shape[1]))
        shape = X.shape
    else:
        array = _as_float_array(X, name)
        if array.ndim != 2:
            raise ValueError("%s must be 2-D (instances by features), got %d dimension(s)"
                             % (name, array.ndim))
        if not np.all(np.isfinite(array)):
            raise ValueError("%s contains NaN or infinity" % name)
        inputs = dict(dense=np.ascontiguousarray(array), data=None, indices=None, indptr=None,
                      columns=int(array.shape[1]))
        shape = array.shape
    if shape[0] < 1:
        raise ValueError("%s has no instances" % name)
    if shape[1] < 1:
        raise ValueError("%s has no features" % name)
    if n_features is not None and shape[1] != n_features:
        raise ValueError("%s has %d features, but the estimator was fitted with %d"
                         % (name, shape[1], n_features))
    return inputs, shape


def check_Y(Y, n_samples, name="Y"):
    """Y as a C-contiguous uint8 0/1 indicator matrix of n_samples rows."""
    if sp.issparse(Y):
        Y = Y.toarray()
    array = _as_float_array(Y, name)
    if array.ndim != 2:
        raise ValueError("%s must be a 2-D 0/1 indicator matrix (instances by labels)" % name)
    if array.shape[1] < 1:
        raise ValueError("%s has no labels" % name)
    if array.shape[0] != n_samples:
        raise ValueError("X and %s have different numbers of instances: %d and %d"
                         % (name, n_samples, array.shape[0]))
    if not np.all((array == 0) | (array == 1)):
        raise ValueError("%s must hold only 0 and 1" % name)
    return np.ascontiguousarray(array, dtype=np.uint8)


def check_positive_int(value, name, minimum=1):
    if isinstance(value, bool) or not isinstance(value, numbers.Integral) or value < minimum:
        raise ValueError("%s must be an integer of at least %d, got %r" % (name, minimum, value))
    return int(value)


def check_real(value, name, minimum=0.0):
    if isinstance(value, bool) or not isinstance(value, numbers.Real) or not value >= minimum \
            or not np.isfinite(value):
        raise ValueError("%s must be a finite number of at least %g, got %r"
                         % (name, minimum, value))
    return float(value)


def threads(n_jobs):
    """OpenMP threads for n_jobs: None keeps the runtime's default (0), -1
    takes every processor, -2 all but one, and so on."""
    if n_jobs is None:
        return 0
    if isinstance(n_jobs, bool) or not isinstance(n_jobs, numbers.Integral) or n_jobs == 0:
        raise ValueError("n_jobs must be None or a non-zero integer, got %r" % (n_jobs,))
    if n_jobs > 0:
        return int(n_jobs)
    return max(1, (os.cpu_count() or 1) + 1 + int(n_jobs))


def seed(random_state):
    """The toolkit's seed: an integer random_state is the seed itself, as the
    "Seed" setting of mlsel; otherwise one is drawn from random_state."""
    if isinstance(random_state, numbers.Integral) and not isinstance(random_state, bool):
        if not 0 <= random_state < 2 ** 32:
            raise ValueError("random_state must lie in [0, 2**32), got %r" % (random_state,))
        return int(random_state)
    from sklearn.utils import check_random_state
    return int(check_random_state(random_state).randint(1, 2 ** 31 - 1))


def _value_text(value):
    if isinstance(value, (bool, np.bool_)):
        return "true" if value else "false"
    if isinstance(value, numbers.Integral):
        return str(int(value))
    if isinstance(value, numbers.Real):
        return repr(float(value))
    return str(value)


def parameter_text(settings, extra=None):
    """The parameter file of mlsel for the settings ({key: value}). The
    loader takes the first line of a key, so the extra settings, written
    first, override the estimator's own."""
    lines = ["#########multi-label"]
    for table in (extra or {}), settings:
        for key, value in table.items():
            if not isinstance(key, str) or ":" in key or "\n" in key:
                raise ValueError("setting names must be texts without a colon, got %r" % (key,))
            text = _value_text(value)
            if "\n" in text:
                raise ValueError("the value of %r runs over one line" % key)
            lines.append("%s: %s" % (key, text))
    return "\n".join(lines) + "\n"
