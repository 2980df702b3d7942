"""The multi-label estimators with their defaults: the per-label k search
measures something and keeps to its bound, refused learners and settings stop
before any work, ML-kNN without the instance itself against numpy, and test
instances without labels counted as mlsel counts them."""
import os
import re
import time

import numpy as np
import pytest
from sklearn.metrics import hamming_loss

import mlsel
from conftest import data_path, report_lines, run_mlsel


def emotions():
    X, Y = mlsel.io.load(data_path("emotions", ".train"))
    T, Z = mlsel.io.load(data_path("emotions", ".gen"))
    return X, Y, T, Z


def test_the_default_k_search_differs_between_labels_and_keeps_to_max_k():
    X, Y, T, Z = emotions()
    plain = mlsel.MLkNN(k=10).fit(X, Y)
    searched = mlsel.MLksNN(random_state=1).fit(X, Y)
    assert len(set(searched.ks_)) > 1
    assert hamming_loss(Z, searched.predict(T)) <= hamming_loss(Z, plain.predict(T)) + 0.01
    for high in (5, 12):
        bounded = mlsel.MLksNN(min_k=2, max_k=high, random_state=1).fit(X, Y)
        assert all(2 <= k <= high for k in bounded.ks_), bounded.ks_
    # A range of one k is ML-kNN with that k.
    single = mlsel.MLksNN(min_k=10, max_k=10, random_state=1).fit(X, Y)
    np.testing.assert_array_equal(single.ks_, [10] * Y.shape[1])
    np.testing.assert_array_equal(single.predict_proba(T), plain.predict_proba(T))
    # Weights of their own: a search by the average precision alone.
    weighted = mlsel.MLksNN(max_k=12, fitness_weights={"average_precision": 1},
                            random_state=1).fit(X, Y)
    assert all(1 <= k <= 12 for k in weighted.ks_)


@pytest.mark.parametrize("estimator, message", [
    (mlsel.BinaryRelevance("k-NN"), "SVM, C4.5, ELM, MLP, DT, RF, got 'k-NN'"),
    (mlsel.ClassifierChain("OVO"), "SVM, C4.5, ELM, MLP, DT, RF, got 'OVO'"),
    # The same checks hold for settings passed by name.
    (mlsel.BinaryRelevance(settings={"BR classification model": "NBC"}),
     "BR classification model must be one of SVM, C4.5, ELM, MLP, DT, RF, got NBC"),
    (mlsel.MLksNN(settings={"ML-k'sNN maximum k": 390}), "maximum k 390 exceeds the 351"),
    (mlsel.MLksNN(settings={"ML-k'sNN maximum k": 100000}), "maximum k 100000 exceeds"),
    (mlsel.MLksNN(max_k=391, settings={"CV folds": 0}), "maximum k 391 exceeds the 390"),
    (mlsel.MLksNN(settings={"ML-k'sNN minimum k": 40}), "minimum k 40 exceeds"),
    (mlsel.MLkNN(settings={"ML-kNN k": 392}), "ML-kNN k 392 exceeds the 391"),
    (mlsel.MLksNN(fitness_weights={"speed": 1}), "unknown fitness weight"),
])
def test_refused_learners_and_settings_stop_before_any_work(estimator, message):
    X, Y, _, _ = emotions()
    start = time.time()
    with pytest.raises(ValueError, match=re.escape(message)):
        estimator.fit(X, Y)
    assert time.time() - start < 5


@pytest.mark.parametrize("name", ["emotions", "yeast"])
def test_mlknn_without_the_instance_itself_is_the_published_algorithm(name):
    from mlknn_oracle import predict, train
    X, Y = mlsel.io.load(data_path(name, ".train"))
    T, _ = mlsel.io.load(data_path(name, ".gen"))
    model = mlsel.MLkNN(k=10, standardize=False, include_self=False).fit(X, Y)
    expected = predict(train(X, Y, 10, 1.0, exclude_self=True), X, Y, T, 10)
    np.testing.assert_array_equal(model.predict(T), np.array(expected, dtype=int))
    # LAML-kNN with one cluster and ML-k'sNN with a single k train alike.
    scores = model.predict_proba(T)
    for other in (mlsel.LAMLkNN(k=10, n_clusters=1, standardize=False, include_self=False,
                                random_state=1),
                  mlsel.MLksNN(min_k=10, max_k=10, standardize=False, include_self=False,
                               random_state=1)):
        np.testing.assert_array_equal(other.fit(X, Y).predict_proba(T), scores)
    # The default keeps the instance among its own neighbours: other tables.
    default = mlsel.MLkNN(k=10, standardize=False).fit(X, Y)
    assert not np.array_equal(default.predict_proba(T), model.predict_proba(T))


def unlabelled_set(directory, seed=5, n=80, t=60, d=4, L=3):
    """A set whose test file has a third of its instances without labels, and
    whose training file has some: labels from the inputs, so neighbours
    carry them."""
    rng = np.random.RandomState(seed)
    W = rng.normal(size=(d, L))

    def part(rows):
        X = rng.normal(size=(rows, d))
        Y = (X @ W > 0.4).astype(int)
        Y[rng.rand(rows) < 0.33] = 0
        return X, Y

    X, Y = part(n)
    T, Z = part(t)
    os.makedirs(os.path.join(directory, "data"))
    mlsel.io.save(os.path.join(directory, "data", "blank.train"), X, Y)
    mlsel.io.save(os.path.join(directory, "data", "blank.gen"), T, Z)
    return Y, Z


def test_test_instances_without_labels_are_kept_and_counted(tmp_path):
    Y, Z = unlabelled_set(str(tmp_path))
    blank_train, blank_test = int((Y.sum(1) == 0).sum()), int((Z.sum(1) == 0).sum())
    assert blank_train > 0 and blank_test > 0
    out = run_mlsel(str(tmp_path), "blank",
                    "Seed: 1\nEvaluate ML with ML-kNN: true\nML-kNN k: 5\n",
                    home=str(tmp_path))
    assert "@Test instances without labels: %d\n" % blank_test in out
    # The Python reader drops them from the training file only, as mlsel.
    X, Y_kept = mlsel.io.load(tmp_path / "data" / "blank.train")
    T, Z_read = mlsel.io.load(tmp_path / "data" / "blank.gen")
    assert len(Y_kept) == len(Y) - blank_train
    np.testing.assert_array_equal(Y_kept, Y[Y.sum(1) > 0])
    np.testing.assert_array_equal(Z_read, Z)
    model = mlsel.MLkNN(k=5).fit(X, Y_kept)
    ours = mlsel.metrics.report(Z, model.predict(T), model.predict_proba(T))
    lines = report_lines(out, "ML-kNN")
    assert ours["hamming_loss"] == pytest.approx(lines["Hamming Loss (-)"], abs=6e-7)
    assert ours["average_precision"] == pytest.approx(lines["Average precision (+)"], abs=6e-7)
    # Ranking measures leave out the instances without labels: perfect
    # scores rank perfectly.
    perfect = mlsel.metrics.report(Z, Z, Z.astype(float))
    assert perfect["average_precision"] == 1 and perfect["ranking_loss"] == 0
    assert perfect["one_error"] == 0 and perfect["hamming_loss"] == 0
