"""Margin-based feature selection as a scikit-learn feature selector."""
import numpy as np
from sklearn.base import BaseEstimator
from sklearn.feature_selection import SelectorMixin
from sklearn.utils.validation import check_is_fitted

from . import _checks
from . import _core

SEARCHES = ("SFS", "SBS", "LRS", "SFFS", "SFBS")
ENSEMBLE_METHODS = ("NoBoost", "AdaBoost", "MultiBoost", "MadaBoost", "Wagging", "FloatBoost",
                    "ReweightBoost")
CLASSIFIERS = ("SVM", "k-NN", "C4.5", "ELM", "MLP", "NBC", "DT", "IBT", "OVO", "RF")
MEASURES = ("Accuracy", "GMean", "Kappa", "Margin")
DISCRETIZERS = ("FAYYAD", "WPKID")


def _choice(value, name, allowed):
    if value not in allowed:
        raise ValueError("%s must be one of %s, got %r" % (name, ", ".join(allowed), value))
    return value


class MarginFeatureSelector(SelectorMixin, BaseEstimator):
    """Selects features by a sequential search (search: "SFS", "SBS", "LRS",
    "SFFS", "SFBS") in which every candidate feature is scored by the weighted
    error of a classifier and the instance weights follow a boosting rule
    (ensemble_method) after every accepted step. With classifier="k-NN" and
    k=1 the classifier is the leave-one-out 1-NN rule over a cache of squared
    distances; any other learner of the toolkit is trained on each candidate
    selection. The search keeps the selection of best performance
    (performance_measure weighed against the share of features removed) and
    stops after second_chances or max_losing_streak iterations without
    improvement. weighted_sampling_ratio below 1 evaluates only the heaviest
    share of the instances (1-NN only); sort_by_weighted_mi orders the
    max_features_per_iteration candidates of a step by weighted mutual
    information. textbook_floating runs SFFS and SFBS as in the literature
    (conditional steps repeated while they beat the best selection of their
    size). X is standardised first unless standardize is False. An
    integer random_state is the "Seed" of featmargin_run: with the same
    settings the selection is the driver's. settings passes further keys of
    the parameter file.

    fit(X, y) sets support_ (a boolean per feature) and classes_;
    get_support() and transform(X) follow scikit-learn's selectors."""

    def __init__(self, search="SFS", ensemble_method="AdaBoost", classifier="k-NN", k=1,
                 performance_measure="Kappa", max_features_per_iteration=0, second_chances=2,
                 max_losing_streak=10, feature_life=1, folds=1, weighted_sampling_ratio=1.0,
                 sort_by_weighted_mi=False, discretizer="FAYYAD", use_cache=True,
                 textbook_floating=False, standardize=True, random_state=None, n_jobs=None,
                 settings=None):
        self.search = search
        self.ensemble_method = ensemble_method
        self.classifier = classifier
        self.k = k
        self.performance_measure = performance_measure
        self.max_features_per_iteration = max_features_per_iteration
        self.second_chances = second_chances
        self.max_losing_streak = max_losing_streak
        self.feature_life = feature_life
        self.folds = folds
        self.weighted_sampling_ratio = weighted_sampling_ratio
        self.sort_by_weighted_mi = sort_by_weighted_mi
        self.discretizer = discretizer
        self.use_cache = use_cache
        self.textbook_floating = textbook_floating
        self.standardize = standardize
        self.random_state = random_state
        self.n_jobs = n_jobs
        self.settings = settings

    def _settings(self):
        ratio = self.weighted_sampling_ratio
        if isinstance(ratio, bool) or not isinstance(ratio, (int, float)) or not np.isfinite(ratio):
            raise ValueError("weighted_sampling_ratio must be a finite number, got %r" % (ratio,))
        return {
            "Heuristic search": _choice(self.search, "search", SEARCHES),
            "MABUSE FS ensemble method": _choice(self.ensemble_method, "ensemble_method",
                                                 ENSEMBLE_METHODS),
            "MABUSE FS classifier": _choice(self.classifier, "classifier", CLASSIFIERS),
            "k-NN k": _checks.check_positive_int(self.k, "k"),
            "MABUSE FS Performance measure": _choice(self.performance_measure,
                                                     "performance_measure", MEASURES),
            "MABUSE FS/SIFS2 maximum features per iteration": _checks.check_positive_int(
                self.max_features_per_iteration, "max_features_per_iteration", 0),
            "MABUSE FS second chances": _checks.check_positive_int(
                self.second_chances, "second_chances", 0),
            "MABUSE FS/SIFS2 maximum losing streak": _checks.check_positive_int(
                self.max_losing_streak, "max_losing_streak", 0),
            "MABUSE FS feature life": _checks.check_positive_int(self.feature_life,
                                                                 "feature_life"),
            "MABUSE FS folds": _checks.check_positive_int(self.folds, "folds"),
            "MABUSE FS filter weighted sampling ratio": float(ratio),
            "MABUSE FS sort by weighted MI": bool(self.sort_by_weighted_mi),
            "Discretizer": _choice(self.discretizer, "discretizer", DISCRETIZERS),
            "FS use cache": bool(self.use_cache),
            "MABUSE FS textbook floating search": bool(self.textbook_floating),
            "Typify": bool(self.standardize),
        }

    def fit(self, X, y):
        """Selects among the columns of X for the classes y; returns self.
        A scipy.sparse X is taken as dense."""
        if hasattr(X, "toarray"):
            X = X.toarray()
        inputs, shape = _checks.check_X(X)
        y = np.asarray(y)
        if y.ndim != 1 or len(y) != shape[0]:
            raise ValueError("y must hold one class for each of the %d rows of X" % shape[0])
        self.classes_, codes = np.unique(y, return_inverse=True)
        text = _checks.parameter_text(self._settings(), self.settings)
        support = _core.select_features(text, _checks.seed(self.random_state),
                                        _checks.threads(self.n_jobs), X=inputs["dense"],
                                        y=codes.astype(np.int32), classes=len(self.classes_))
        self.support_ = np.asarray(support) != 0
        self.n_features_in_ = shape[1]
        return self

    def _get_support_mask(self):
        check_is_fitted(self, "support_")
        return self.support_
