"""The toolkit's multi-label classifiers as scikit-learn estimators: the
neighbour-based ones, binary relevance and classifier chains. Each trains
and predicts as the test stage of mlsel does with the same settings:
fit(X, Y) takes X (numpy array or scipy.sparse matrix)
and Y (0/1 indicator matrix, instances by labels); predict gives the 0/1
matrix of predicted labels, predict_proba the score of every label.

Standardisation of a scipy.sparse X divides the stored values by the
deviation of their column with the absent values counted as zeros: the
distances are those of the dense standardisation, so sparse and dense input
give the same results. (mlsel on a sparse file divides by the deviation of
the stored values only.)"""
import numpy as np
from sklearn.base import BaseEstimator, ClassifierMixin
from sklearn.utils.validation import check_is_fitted

from . import _checks
from . import _core
from .selection import DEFAULT_FITNESS, FITNESS_WEIGHTS, REDUCTION_WEIGHTS

# Positions of the multi-label methods in the toolkit.
_ML_KNN, _BR, _CC, _LAML_KNN, _ML_KSNN, _LAML_KSNN = 0, 1, 2, 3, 4, 5


class _NeighboursClassifier(ClassifierMixin, BaseEstimator):
    _method = _ML_KNN

    def _settings(self):
        return {"ML-kNN k": _checks.check_positive_int(self.k, "k"),
                "ML-kNN s": _checks.check_real(self.s, "s"),
                "ML-kNN exclude self in training": not bool(self.include_self),
                "Typify": bool(self.standardize)}

    def _seed(self):
        return 1

    def fit(self, X, Y):
        """Trains on the rows of X with the label sets of Y; returns self."""
        inputs, shape = _checks.check_X(X)
        Y = _checks.check_Y(Y, shape[0])
        # The toolkit checks the settings as they stand after the settings
        # passed by name (k against the training instances, for one), before
        # any work.
        text = _checks.parameter_text(self._settings(), getattr(self, "settings", None))
        self.model_ = _core.fit_model(self._method, text, self._seed(),
                                      _checks.threads(self.n_jobs), Y=Y, **inputs)
        self.n_features_in_ = shape[1]
        self.n_labels_ = Y.shape[1]
        self.sparse_input_ = inputs["dense"] is None
        if hasattr(self, "k"):
            self.k_ = self.model_.k
        return self

    def _predict(self, X):
        check_is_fitted(self, "model_")
        if self.sparse_input_:
            import scipy.sparse as sp
            X = sp.csr_matrix(X)
        inputs, _ = _checks.check_X(X, n_features=self.n_features_in_)
        if (inputs["dense"] is None) != self.sparse_input_:
            inputs, _ = _checks.check_X(X.toarray(), n_features=self.n_features_in_)
        return self.model_.predict(threads=_checks.threads(self.n_jobs), **inputs)

    def predict(self, X):
        """0/1 matrix of the labels predicted for the rows of X."""
        return self._predict(X)[0].astype(int)

    def predict_proba(self, X):
        """Probability of every label for the rows of X, in [0, 1] (ML-kNN's
        posterior probability); predict gives a label exactly where its
        probability is at least PROBA_THRESHOLD (0.5)."""
        flags, scores = self._predict(X)
        return _checks.probabilities(flags, self._probabilities(scores))

    def _probabilities(self, scores):
        return scores

    def score(self, X, Y, sample_weight=None):
        """Subset accuracy of predict(X) against Y."""
        Y = _checks.check_Y(Y, _checks.check_X(X)[1][0])
        return float(np.mean(np.all(self.predict(X) == Y, axis=1)))

    def _more_tags(self):
        return {"multilabel": True, "multioutput_only": True, "requires_y": True}


class MLkNN(_NeighboursClassifier):
    """ML-kNN: k neighbours, smoothing s; standardize scales the inputs with
    the training set's mean and deviation, as mlsel's "Typify". With
    include_self (the default, as mlsel by default) each training instance
    counts among its own k nearest neighbours when the likelihood tables are
    estimated; include_self=False leaves it out, as the algorithm is
    published (mlsel's "ML-kNN exclude self in training"). settings passes
    further keys of mlsel's parameter file (they take precedence)."""
    _method = _ML_KNN

    def __init__(self, k=10, s=1.0, standardize=True, include_self=True, n_jobs=None,
                 settings=None):
        self.k = k
        self.s = s
        self.standardize = standardize
        self.include_self = include_self
        self.n_jobs = n_jobs
        self.settings = settings


class LAMLkNN(_NeighboursClassifier):
    """LAML-kNN: the training set split into n_clusters by k-means, ML-kNN
    within each cluster (include_self as for MLkNN). The clustering draws
    from random_state (an integer is mlsel's "Seed")."""
    _method = _LAML_KNN

    def __init__(self, k=10, n_clusters=5, s=1.0, standardize=True, include_self=True,
                 random_state=None, n_jobs=None, settings=None):
        self.k = k
        self.n_clusters = n_clusters
        self.s = s
        self.standardize = standardize
        self.include_self = include_self
        self.random_state = random_state
        self.n_jobs = n_jobs
        self.settings = settings

    def _settings(self):
        settings = super()._settings()
        clusters = _checks.check_positive_int(self.n_clusters, "n_clusters")
        settings["LAML-kNN number of clusters"] = clusters
        settings["LAML-kNN maximum number of clusters"] = max(clusters, 10)
        return settings

    def _seed(self):
        return _checks.seed(self.random_state)

    def fit(self, X, Y):
        super().fit(X, Y)
        self.n_clusters_ = self.model_.clusters
        return self


class MLksNN(_NeighboursClassifier):
    """ML-k'sNN: ML-kNN with one k per label, each searched within [min_k,
    max_k] by the method of mlsel's "ML-k'sNN method" (settings may choose
    it; by default each label's k in turn with the others at k). Every
    candidate is scored by fitness_weights, which map the metric names of
    mlsel.metrics.report to their weights as CHCSelector's do, with the same
    default, (1 - Hamming loss) + average precision (the reduction weights
    have no part in it: nothing is removed); with no weight above zero the
    search scores by the Hamming loss alone, as mlsel does. The score is
    that of 10-fold cross-validation ("CV folds"; 0 scores on the training
    set, each instance left out of its own neighbours).

    max_k is the bound of the search and holds: unlike mlsel, which raises
    "ML-k'sNN maximum k" to "ML-kNN maximum k", the estimator keeps every k
    within [min_k, max_k] (the cross-validated global k that breaks ties is
    searched within max_k too). max_k must leave neighbours to find in the
    training part of every fold. The search draws from random_state; ks_
    holds the k of every label."""
    _method = _ML_KSNN

    def __init__(self, k=10, min_k=1, max_k=30, s=1.0, fitness_weights=None, standardize=True,
                 include_self=True, random_state=None, n_jobs=None, settings=None):
        self.k = k
        self.min_k = min_k
        self.max_k = max_k
        self.s = s
        self.fitness_weights = fitness_weights
        self.standardize = standardize
        self.include_self = include_self
        self.random_state = random_state
        self.n_jobs = n_jobs
        self.settings = settings

    def _settings(self):
        settings = super()._settings()
        low = _checks.check_positive_int(self.min_k, "min_k")
        high = _checks.check_positive_int(self.max_k, "max_k")
        if low > high:
            raise ValueError("min_k=%d exceeds max_k=%d" % (low, high))
        settings["ML-k'sNN minimum k"] = low
        settings["ML-k'sNN maximum k"] = high
        weights = DEFAULT_FITNESS if self.fitness_weights is None else self.fitness_weights
        for name, weight in weights.items():
            if name not in FITNESS_WEIGHTS:
                raise ValueError("unknown fitness weight %r; known: %s"
                                 % (name, ", ".join(FITNESS_WEIGHTS)))
            weight = _checks.check_real(weight, name, -np.inf)
            if name not in REDUCTION_WEIGHTS:
                settings[FITNESS_WEIGHTS[name]] = weight
        return settings

    def _seed(self):
        return _checks.seed(self.random_state)

    def fit(self, X, Y):
        super().fit(X, Y)
        self.ks_ = np.array(self.model_.ks, dtype=int)
        return self


# The single-label learners that can stand for one label (k-NN and the
# one-versus-one coder give no two-class score of their own, naive Bayes and
# IBT no usable margin).
LABEL_LEARNERS = ("SVM", "C4.5", "ELM", "MLP", "DT", "RF")


class _LabelLearners(_NeighboursClassifier):
    """One single-label learner of the toolkit per label: "SVM", "C4.5",
    "ELM", "MLP", "DT" or "RF"; decision_function gives the learners'
    margins m and predict_proba (m + 1) / 2; the learners' own settings (for
    example "C" or "Kernel") go in settings. Learners that draw (forests,
    networks) draw from random_state."""
    _model_key = "BR classification model"

    def __init__(self, learner="SVM", standardize=True, random_state=None, n_jobs=None,
                 settings=None):
        self.learner = learner
        self.standardize = standardize
        self.random_state = random_state
        self.n_jobs = n_jobs
        self.settings = settings

    def _settings(self):
        if self.learner not in LABEL_LEARNERS:
            raise ValueError("learner must be one of %s, got %r"
                             % (", ".join(LABEL_LEARNERS), self.learner))
        return {self._model_key: self.learner, "Typify": bool(self.standardize)}

    def _seed(self):
        return _checks.seed(self.random_state)

    def fit(self, X, Y):
        import scipy.sparse as sp
        if sp.issparse(X) and (self._method == _CC or self.learner == "SVM"):
            raise ValueError("%s with the %s learner takes dense X only: convert it with "
                             "X.toarray()" % (type(self).__name__, self.learner))
        return super().fit(X, Y)

    def decision_function(self, X):
        """The learners' margins for the rows of X, in [-1, 1] for most
        learners: the share of the label's class less that of the other."""
        return self._predict(X)[1]

    def _probabilities(self, scores):
        # A margin m in [-1, 1] read as the probability (m + 1) / 2.
        return (np.clip(scores, -1.0, 1.0) + 1.0) / 2.0


class BinaryRelevance(_LabelLearners):
    """Binary relevance: an independent learner per label."""
    _method = _BR
    _model_key = "BR classification model"


class ClassifierChain(_LabelLearners):
    """Classifier chain: the labels in an order drawn from random_state
    (order_ after fit), the learner of each label also reading the labels
    before it in the order: their true 0/1 values in training and, at
    prediction, the 0/1 decisions of their learners, as scikit-learn's
    ClassifierChain does. settings={"CC feed margins": True} feeds the
    learners' margins instead. Dense X only: fit refuses a scipy.sparse X
    with ValueError."""
    _method = _CC
    _model_key = "CC classification model"

    def fit(self, X, Y):
        super().fit(X, Y)
        self.order_ = np.array(self.model_.chain, dtype=int)
        return self
