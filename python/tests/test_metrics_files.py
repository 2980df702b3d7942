"""The metric report against scikit-learn, and the data files against the
numpy reader of the test oracles."""
import numpy as np
import pytest
import scipy.sparse as sp
from sklearn import metrics as skm

import mlsel
from conftest import data_path


def random_prediction(n=60, L=5, seed=0):
    """Every instance with a label and every label with positives and
    negatives; scores without ties."""
    rng = np.random.RandomState(seed)
    Y = (rng.rand(n, L) < 0.4).astype(int)
    Y[np.arange(n), rng.randint(0, L, n)] = 1
    Y[0], Y[1] = 1, 0
    Y[1, 0] = 1
    scores = rng.rand(n, L)
    predicted = (scores + 0.3 * Y > 0.6).astype(int)
    return Y, predicted, scores


def sklearn_report(Y, P, S):
    return {
        "subset_accuracy": skm.accuracy_score(Y, P),
        "hamming_loss": skm.hamming_loss(Y, P),
        "accuracy": skm.jaccard_score(Y, P, average="samples", zero_division=1),
        "precision_macro": skm.precision_score(Y, P, average="macro", zero_division=0),
        "recall_macro": skm.recall_score(Y, P, average="macro", zero_division=0),
        "f1_macro": skm.f1_score(Y, P, average="macro", zero_division=0),
        "precision_micro": skm.precision_score(Y, P, average="micro"),
        "recall_micro": skm.recall_score(Y, P, average="micro"),
        "f1_micro": skm.f1_score(Y, P, average="micro"),
        "accuracy_micro": 1 - skm.hamming_loss(Y, P),
        "accuracy_macro": np.mean(Y == P),
        "f1_instance": skm.f1_score(Y, P, average="samples", zero_division=0),
        "one_error": np.mean(Y[np.arange(len(Y)), S.argmax(1)] == 0),
        "coverage": skm.coverage_error(Y, S) - 1,
        "ranking_loss": skm.label_ranking_loss(Y, S),
        "average_precision": skm.label_ranking_average_precision_score(Y, S),
        "auc_macro": skm.roc_auc_score(Y, S, average="macro"),
        "auc_micro": skm.roc_auc_score(Y.ravel(), S.ravel()),
        "auc_instance": np.mean([skm.roc_auc_score(y, s) for y, s in zip(Y, S)
                                 if 0 < y.sum() < len(y)]),
    }


@pytest.mark.parametrize("seed", [0, 1])
def test_report_agrees_with_scikit_learn(seed):
    Y, P, S = random_prediction(seed=seed)
    # Every instance has both kinds of labels, for the per-instance AUC.
    Y[:, 0], Y[:, 1] = 1, 0
    Y[0, 0], Y[0, 1] = 0, 1
    ours = mlsel.metrics.report(Y, P, S)
    assert list(ours) == list(mlsel.metrics.METRIC_NAMES) and len(ours) == 22
    for key, value in sklearn_report(Y, P, S).items():
        assert ours[key] == pytest.approx(value, abs=1e-12), key


def test_report_tie_rules_on_equal_scores():
    # All scores equal: coverage 0, AUCs 1 (ties count as correctly ordered),
    # ranking loss 1 for every instance, average precision a / L.
    Y = np.array([[1, 0, 0], [0, 1, 1]])
    ours = mlsel.metrics.report(Y, Y, np.full((2, 3), 0.5))
    assert ours["coverage"] == 0 and ours["ranking_loss"] == 1
    assert ours["auc_instance"] == 1 and ours["auc_micro"] == 1
    assert ours["average_precision"] == pytest.approx((1 / 3 + 2 / 3) / 2)
    assert "one_error" not in mlsel.metrics.report(Y, Y)
    with pytest.raises(ValueError, match="shape"):
        mlsel.metrics.report(Y, Y, np.zeros((2, 2)))


def test_files_round_trip_and_read_as_the_oracle_reads_them(tmp_path):
    from ml_data import read
    for name in ("emotions", "medical"):
        X, Y = mlsel.io.load(data_path(name, ".train"))
        X_oracle, Y_oracle = read(data_path(name, ".train"))
        assert sp.issparse(X) == (name == "medical")
        dense = X.toarray() if sp.issparse(X) else X
        # The toolkit drops an unlabelled instance by moving the last one into
        # its place; the oracle keeps the order: compare as sets of rows.
        rows = lambda A, B: sorted(map(tuple, np.hstack([A, B])))
        assert rows(dense, Y) == rows(X_oracle, Y_oracle)
        path = str(tmp_path / (name + ".copy"))
        mlsel.io.save(path, X, Y)
        X_again, Y_again = mlsel.io.load(path, keep_unlabelled=True)
        assert sp.issparse(X_again) == sp.issparse(X)
        again = X_again.toarray() if sp.issparse(X_again) else X_again
        np.testing.assert_array_equal(again, dense)
        np.testing.assert_array_equal(Y_again, Y)
    with pytest.raises(FileNotFoundError):
        mlsel.io.load(str(tmp_path / "absent.train"))
