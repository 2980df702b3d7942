"""Fitted estimators across pickle, joblib and process-parallel searches;
probabilities that are probabilities; stops that come back as exceptions;
settings that are checked; fits side by side in threads."""
import io
import os
import pickle
import threading

import joblib
import numpy as np
import pytest
import scipy.sparse as sp
from sklearn.model_selection import cross_validate

import mlsel
from test_estimators import small_set

X, Y = small_set(n=150, seed=11)
T, _ = small_set(n=60, seed=12)

ESTIMATORS = [
    mlsel.MLkNN(k=7),
    mlsel.MLkNN(k=7, standardize=False),
    mlsel.LAMLkNN(k=5, n_clusters=3, random_state=4),
    mlsel.MLksNN(k=5, max_k=12, random_state=2, settings={"ML-kNN maximum k": 12}),
    mlsel.BinaryRelevance(random_state=1),
    mlsel.BinaryRelevance(learner="RF", random_state=5, settings={"Random forest trees": 15}),
    mlsel.ClassifierChain(learner="DT", random_state=3),
    mlsel.ClassifierChain(learner="ELM", random_state=3),
]
NAMES = ["mlknn", "mlknn-raw", "lamlknn", "mlksnn", "br-svm", "br-rf", "cc-dt", "cc-elm"]


def same_bits(a, b):
    a, b = np.ascontiguousarray(a), np.ascontiguousarray(b)
    return a.dtype == b.dtype and a.shape == b.shape and a.tobytes() == b.tobytes()


def outputs(model, rows):
    result = [model.predict(rows), model.predict_proba(rows)]
    if hasattr(model, "decision_function"):
        result.append(model.decision_function(rows))
    return result


@pytest.mark.parametrize("estimator", ESTIMATORS, ids=NAMES)
def test_pickle_and_joblib_give_the_same_bits(estimator):
    sparse = not isinstance(estimator, (mlsel.BinaryRelevance, mlsel.ClassifierChain)) \
        and estimator.standardize
    rows = sp.csr_matrix(T) if sparse else T
    fitted = estimator.fit(sp.csr_matrix(X) if sparse else X, Y)
    expected = outputs(fitted, rows)
    loaded = pickle.loads(pickle.dumps(fitted))
    buffer = io.BytesIO()
    joblib.dump(fitted, buffer)
    buffer.seek(0)
    for copy in (loaded, joblib.load(buffer)):
        assert copy.get_params() == fitted.get_params()
        for got, want in zip(outputs(copy, rows), expected):
            assert same_bits(got, want)
    # The loaded model pickles again, and its copy too predicts the same.
    again = pickle.loads(pickle.dumps(loaded))
    assert same_bits(again.predict_proba(rows), expected[1])


def test_a_damaged_or_foreign_state_is_refused():
    model = mlsel.MLkNN(k=5).fit(X, Y).model_
    state = model.__getstate__()
    with pytest.raises(ValueError, match="another version"):
        type(model).__new__(type(model)).__setstate__((99,) + tuple(state[1:]))
    # Rows that are not those the saved scores came from: the check of the
    # scores refuses the model rather than letting it predict otherwise.
    values = np.frombuffer(state[8], dtype=np.float64).copy()
    values[0] += 1.0
    changed = state[:8] + (values.tobytes(),) + state[9:]
    with pytest.raises(mlsel.ToolkitError, match="does not give the scores"):
        type(model).__new__(type(model)).__setstate__(changed)


def test_selectors_pickle():
    from test_feature_selection import generated
    Xs, ys = generated(1, 80, 8, [0, 3])
    selector = mlsel.MarginFeatureSelector(random_state=1).fit(Xs, ys)
    copy = pickle.loads(pickle.dumps(selector))
    assert same_bits(copy.transform(Xs), selector.transform(Xs))


def test_cross_validate_in_two_processes_returns_fitted_estimators():
    result = cross_validate(mlsel.MLkNN(k=5), X, Y, cv=2, n_jobs=2, return_estimator=True)
    assert len(result["estimator"]) == 2
    first = result["estimator"][0]
    own = mlsel.MLkNN(k=5).fit(X[np.arange(75, 150)], Y[np.arange(75, 150)])
    assert same_bits(first.predict_proba(T), own.predict_proba(T))


@pytest.mark.parametrize("estimator", ESTIMATORS, ids=NAMES)
def test_probabilities_lie_in_0_1_and_predict_is_their_threshold(estimator):
    fitted = estimator.fit(X, Y)
    proba, flags = fitted.predict_proba(T), fitted.predict(T)
    assert proba.min() >= 0 and proba.max() <= 1
    assert np.array_equal(flags, (proba >= mlsel.PROBA_THRESHOLD).astype(int))


def test_margins_map_to_probabilities_and_straddling_cells_move_to_the_decision():
    from mlsel._checks import probabilities
    br = mlsel.BinaryRelevance(learner="DT").fit(X, Y)
    margins = br.decision_function(T)
    assert margins.min() >= -1 and margins.max() <= 1
    proba = br.predict_proba(T)
    agree = (br.predict(T) == 1) == (margins >= 0)
    np.testing.assert_array_equal(proba[agree], (margins[agree] + 1) / 2)
    # By hand: a tie decided for the label, a margin above 0 decided against,
    # a posterior one rounding from 0.5, and a NaN.
    flags = np.array([[1, 0, 1, 0]])
    got = probabilities(flags, np.array([[0.5, 0.75, 0.4999999999999999, np.nan]]))
    below = np.nextafter(0.5, 0)
    np.testing.assert_array_equal(got, [[0.5, below, 0.5, below]])


def test_complex_inputs_are_refused():
    for rows in (X + 1j, sp.csr_matrix(X + 0j)):
        with pytest.raises(ValueError, match="complex"):
            mlsel.MLkNN(k=5).fit(rows, Y)
    fitted = mlsel.MLkNN(k=5).fit(X, Y)
    with pytest.raises(ValueError, match="complex"):
        fitted.predict(T.astype(np.complex128))


def test_sparse_input_for_svm_learners_and_chains_is_refused_at_fit():
    for estimator in (mlsel.BinaryRelevance(), mlsel.ClassifierChain(learner="DT")):
        with pytest.raises(ValueError, match="dense X only"):
            estimator.fit(sp.csr_matrix(X), Y)


def test_a_stop_inside_the_classification_region_is_a_toolkit_error():
    # The estimator refuses sparse rows for the SVM learner; the extension,
    # called directly, reaches the learner's stop inside the parallel region
    # that classifies the rows, for one thread and for two.
    model = mlsel.BinaryRelevance().fit(X, Y).model_
    rows = sp.csr_matrix(np.vstack([T] * 20))
    for threads in (1, 2):
        with pytest.raises(mlsel.ToolkitError, match="Sparse data for SVMs") as stop:
            model.predict(dense=None, data=rows.data, indices=rows.indices.astype(np.int32),
                          indptr=rows.indptr.astype(np.int64), columns=rows.shape[1],
                          threads=threads)
        assert stop.value.code == 1
    assert model.predict(dense=np.ascontiguousarray(T), data=None, indices=None, indptr=None,
                         columns=T.shape[1], threads=2)[0].shape == (len(T), Y.shape[1])


@pytest.mark.parametrize("settings, key", [
    ({"ML-kNN kk": 3}, "ML-kNN kk"),
    ({"ML-kNN s": "abc"}, "ML-kNN s"),
    ({"ML-kNN k": "5 neighbours"}, "ML-kNN k"),
    ({"Typify": "maybe"}, "Typify"),
    ({"K-per-label method": "Nonsense"}, "K-per-label method"),
])
def test_a_setting_that_cannot_be_read_as_given_names_its_key(settings, key):
    with pytest.raises(ValueError, match=key.replace("-", r"\-")):
        mlsel.MLkNN(k=5, settings=settings).fit(X, Y)


def test_a_misspelt_key_suggests_the_right_one():
    with pytest.raises(ValueError, match=r"unknown setting 'ML-kNN kk'; did you mean 'ML-kNN k'"):
        mlsel.MLkNN(settings={"ML-kNN kk": 3}).fit(X, Y)
    # Keys are read without regard to case, as the loader reads them.
    mlsel.MLkNN(settings={"ml-knn K": 5}).fit(X, Y)


# Under AddressSanitizer freed memory waits in a quarantine of many megabytes,
# so the resident size grows whatever is released: the release build checks it.
@pytest.mark.skipif("libasan" in os.environ.get("LD_PRELOAD", ""),
                    reason="the sanitizer's quarantine keeps freed memory resident")
def test_failing_fits_release_what_they_held():
    def resident():
        with open("/proc/self/statm") as f:
            return int(f.read().split()[1]) * 4096
    failing = mlsel.MLksNN(max_k=10, settings={"ML-k'sNN method": "SingleLabel",
                                               "ML-kNN maximum k": 10})
    small_X, small_Y = X[:60], Y[:60]

    def fail(times):
        for _ in range(times):
            with pytest.raises(mlsel.ToolkitError, match="MLksNN.SL"):
                failing.fit(small_X, small_Y)
    fail(200)
    before = resident()
    fail(1500)
    assert resident() - before < 1 << 20


def test_save_into_a_missing_folder_is_an_os_error(tmp_path):
    with pytest.raises(OSError, match="no folder"):
        mlsel.io.save(tmp_path / "absent" / "set.train", X, Y)


def test_mlknn_fits_in_threads_repeat_the_sequential_ones():
    expected = [mlsel.MLkNN(k=k).fit(X, Y).predict_proba(T) for k in (3, 5, 7, 9)]
    got = [None] * 4

    def fit(i, k):
        got[i] = mlsel.MLkNN(k=k, n_jobs=1).fit(X, Y).predict_proba(T)
    threads = [threading.Thread(target=fit, args=(i, k)) for i, k in enumerate((3, 5, 7, 9))]
    for thread in threads:
        thread.start()
    for thread in threads:
        thread.join()
    for a, b in zip(got, expected):
        assert same_bits(a, b)
