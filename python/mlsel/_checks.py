"""Checks and conversions of the inputs handed to the toolkit."""
import numbers
import os

import numpy as np
import scipy.sparse as sp


def _refuse_complex(X, name):
    # numpy would drop the imaginary parts with no more than a warning. What
    # numpy cannot read as an array is left to the conversion's own message.
    try:
        complex_values = np.iscomplexobj(X)
    except (ValueError, TypeError):
        return
    if complex_values or (hasattr(X, "dtypes") and any(
            np.issubdtype(dtype, np.complexfloating) for dtype in np.asarray(X.dtypes).ravel()
            if isinstance(dtype, np.dtype))):
        raise ValueError("%s holds complex numbers; the toolkit takes real values only" % name)


def _as_float_array(X, name):
    _refuse_complex(X, name)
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
        _refuse_complex(X, name)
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


_known_keys = None


def check_setting_key(key):
    """Refuses a key that no reading of the parameter file knows (the loader
    would pass it over and the setting would silently keep its default),
    naming it and the nearest known keys."""
    global _known_keys
    if not isinstance(key, str) or ":" in key or "\n" in key:
        raise ValueError("setting names must be texts without a colon, got %r" % (key,))
    if _known_keys is None:
        from . import _core
        _known_keys = {name.lower(): name for name in _core.setting_keys()}
    if key.strip().lower() in _known_keys and key == key.strip():
        return
    import difflib
    near = difflib.get_close_matches(key.strip().lower(), list(_known_keys), n=3, cutoff=0.6)
    hint = "; did you mean %s?" % " or ".join(repr(_known_keys[n]) for n in near) if near else ""
    raise ValueError("unknown setting %r%s" % (key, hint))


def parameter_text(settings, extra=None):
    """The parameter file of mlsel for the settings ({key: value}). The
    loader takes the first line of a key, so the extra settings, written
    first, override the estimator's own. Unknown keys raise ValueError, and
    so does a value the loader cannot read as given (in the toolkit)."""
    if extra is not None and not isinstance(extra, dict):
        raise ValueError("settings must be a dict of parameter-file keys and values, got %r"
                         % (extra,))
    lines = ["#########multi-label"]
    for table in (extra or {}), settings:
        for key, value in table.items():
            check_setting_key(key)
            text = _value_text(value)
            if "\n" in text:
                raise ValueError("the value of %r runs over one line" % key)
            lines.append("%s: %s" % (key, text))
    return "\n".join(lines) + "\n"


# predict gives a label exactly where predict_proba is at least this.
PROBA_THRESHOLD = 0.5


def probabilities(flags, proba):
    """proba held on the side of PROBA_THRESHOLD that the toolkit's decision
    (flags) took: a score on the other side (a tie of the learner's votes,
    an SVM whose decision and margin part, a posterior a rounding away from
    0.5) moves to the nearest value on the decision's side, so that predict
    equals predict_proba >= PROBA_THRESHOLD to the last cell."""
    proba = np.array(proba, dtype=np.float64)
    below = np.nextafter(PROBA_THRESHOLD, 0.0)
    decided = flags != 0
    proba[decided & ~(proba >= PROBA_THRESHOLD)] = PROBA_THRESHOLD
    proba[~decided & ~(proba < PROBA_THRESHOLD)] = below
    return proba
