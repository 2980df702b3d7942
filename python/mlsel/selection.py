"""Multi-label instance selection as a scikit-learn estimator and sampler."""
import numpy as np
from sklearn.base import BaseEstimator
from sklearn.utils.validation import check_is_fitted

from . import _checks
from . import _core

# The algorithms by name, as mlsel's settings choose them.
ALGORITHMS = {
    "CHC": {"ML instance selection algorithm": "CHCIS"},
    "RCGA": {"ML instance selection algorithm": "CHCIS", "Multi-selection of instances": True,
             "ML relative multi-selection": True},
    "DE": {"ML instance selection algorithm": "DEIS"},
    "CC": {"ML instance selection algorithm": "CooperativeCoevolution"},
    "LAML-kNN": {"ML instance selection algorithm": "LAML-kNNIS"},
}

# Fitness weights by the names of mlsel.metrics.report, with the reductions.
FITNESS_WEIGHTS = {
    "reduction": "Population fitness weight reduction",
    "multi_selection_reduction": "Population fitness weight multi-selection reduction",
    "per_label_reduction": "Population fitness weight per label reduction",
    "subset_accuracy": "Population fitness weight EB subset accuracy",
    "hamming_loss": "Population fitness weight EB Hamming loss",
    "accuracy": "Population fitness weight EB accuracy",
    "precision": "Population fitness weight EB precision",
    "recall": "Population fitness weight EB recall",
    "f1": "Population fitness weight EB F1",
    "accuracy_macro": "Population fitness weight LB accuracy macro",
    "precision_macro": "Population fitness weight LB precision macro",
    "recall_macro": "Population fitness weight LB recall macro",
    "f1_macro": "Population fitness weight LB F1 macro",
    "accuracy_micro": "Population fitness weight LB accuracy micro",
    "precision_micro": "Population fitness weight LB precision micro",
    "recall_micro": "Population fitness weight LB recall micro",
    "f1_micro": "Population fitness weight LB F1 micro",
    "one_error": "Population fitness weight EB one error",
    "coverage": "Population fitness weight EB coverage",
    "ranking_loss": "Population fitness weight EB ranking loss",
    "average_precision": "Population fitness weight EB average precision",
    "auc_macro": "Population fitness weight LB AUC macro",
    "auc_micro": "Population fitness weight LB AUC micro",
    "auc_instance": "Population fitness weight LB AUC instance",
    "f1_instance": "Population fitness weight LB F1 instance",
    "n_predicted_labels": "Population fitness weight number of predicted labels",
}

DEFAULT_FITNESS = {"reduction": 0.25, "hamming_loss": 1.0, "average_precision": 1.0}

# The weights of what a selection removes, beside those of the metrics.
REDUCTION_WEIGHTS = ("reduction", "multi_selection_reduction", "per_label_reduction")


class CHCSelector(BaseEstimator):
    """Evolutionary selection of training instances (CHC by default; "RCGA",
    "DE", "CC" or "LAML-kNN" by algorithm), scored by ML-kNN trained on the
    candidate subset. k is ML-kNN's k, searched within k_range when given.
    fitness_weights maps metric names (and "reduction") to their weights,
    default 0.25 reduction + (1 - Hamming loss) + average precision. An
    integer random_state is mlsel's "Seed": with one thread (n_jobs=1) the
    selection is the one mlsel makes with that seed.

    fit(X, Y) sets selection_ (the multiplicity of every training instance),
    reduction_ (the share of the training set removed), best_k_ and, for
    per-label selection, label_selection_. fit_resample(X, Y) returns the
    selected rows, each as often as its multiplicity."""

    def __init__(self, population_size=50, generations=100, k=10, k_range=None,
                 fitness_weights=None, algorithm="CHC", standardize=True, random_state=None,
                 n_jobs=None, settings=None):
        self.population_size = population_size
        self.generations = generations
        self.k = k
        self.k_range = k_range
        self.fitness_weights = fitness_weights
        self.algorithm = algorithm
        self.standardize = standardize
        self.random_state = random_state
        self.n_jobs = n_jobs
        self.settings = settings

    def _settings(self, n):
        if self.algorithm not in ALGORITHMS:
            raise ValueError("algorithm must be one of %s, got %r"
                             % (", ".join(ALGORITHMS), self.algorithm))
        size = _checks.check_positive_int(self.population_size, "population_size", 2)
        k = _checks.check_positive_int(self.k, "k")
        low, high = (k, k) if self.k_range is None else self.k_range
        low = _checks.check_positive_int(low, "k_range[0]")
        high = _checks.check_positive_int(high, "k_range[1]")
        if not low <= k <= high:
            raise ValueError("k=%d lies outside k_range=(%d, %d)" % (k, low, high))
        if high >= n:
            raise ValueError("k up to %d needs more than %d training instances" % (high, n))
        settings = dict(ALGORITHMS[self.algorithm])
        settings.update({
            "Population size": size,
            "DE NP": size,
            "Generations": _checks.check_positive_int(self.generations, "generations", 0),
            "Evaluate ML with ML-kNN": True,
            "ML-kNN k": k,
            "ML-kNN minimum k": low,
            "ML-kNN maximum k": high,
            "Typify": bool(self.standardize),
        })
        weights = DEFAULT_FITNESS if self.fitness_weights is None else self.fitness_weights
        for name, weight in weights.items():
            if name not in FITNESS_WEIGHTS:
                raise ValueError("unknown fitness weight %r; known: %s"
                                 % (name, ", ".join(FITNESS_WEIGHTS)))
            settings[FITNESS_WEIGHTS[name]] = _checks.check_real(weight, name, -np.inf)
        return settings

    def fit(self, X, Y):
        """Selects among the rows of X (with the label sets of Y); returns self."""
        inputs, shape = _checks.check_X(X)
        Y = _checks.check_Y(Y, shape[0])
        text = _checks.parameter_text(self._settings(shape[0]), self.settings)
        result = _core.select_instances(text, _checks.seed(self.random_state),
                                        _checks.threads(self.n_jobs), Y=Y, **inputs)
        self.selection_ = np.asarray(result["selection"])
        self.label_selection_ = result["label_selection"]
        self.reduction_ = float(result["reduction"])
        self.best_k_ = int(result["k"])
        self.n_features_in_ = shape[1]
        return self

    def fit_resample(self, X, Y):
        """The selected rows of X and Y, each repeated by its multiplicity."""
        self.fit(X, Y)
        rows = np.repeat(np.arange(len(self.selection_)), self.selection_)
        if hasattr(X, "tocsr"):
            X_selected = X.tocsr()[rows]
        else:
            X_selected = np.asarray(X)[rows]
        Y_selected = Y.tocsr()[rows] if hasattr(Y, "tocsr") else np.asarray(Y)[rows]
        return X_selected, Y_selected

    def get_support(self):
        """Boolean mask of the training instances kept at least once."""
        check_is_fitted(self, "selection_")
        return self.selection_ > 0
