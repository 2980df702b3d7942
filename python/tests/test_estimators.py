"""The estimators inside scikit-learn: clone, grid search, pipelines, sparse
input, and the errors of bad input."""
import numpy as np
import pytest
import scipy.sparse as sp
from sklearn.base import clone
from sklearn.exceptions import NotFittedError
from sklearn.metrics import hamming_loss, make_scorer
from sklearn.model_selection import GridSearchCV
from sklearn.pipeline import make_pipeline
from sklearn.preprocessing import StandardScaler

import mlsel


def small_set(n=120, d=6, L=4, seed=0):
    """Labels that depend on the inputs, so that neighbours carry them; some
    features mostly zero, so that the sparse matrix stores few values."""
    rng = np.random.RandomState(seed)
    X = rng.normal(size=(n, d)) * np.array([1, 5, 0.2, 1, 3, 1])[:d]
    X[rng.rand(n, d) < 0.5] = 0
    W = rng.normal(size=(d, L))
    Y = (X @ W + 0.3 * rng.normal(size=(n, L)) > 0).astype(int)
    return X, Y


def test_clone_and_grid_search_with_a_multilabel_scorer():
    X, Y = small_set()
    model = mlsel.MLkNN(k=5, s=0.5)
    copy = clone(model)
    assert copy.get_params() == model.get_params() and copy is not model
    scorer = make_scorer(hamming_loss, greater_is_better=False)
    search = GridSearchCV(mlsel.MLkNN(), {"k": [5, 10, 15]}, scoring=scorer, cv=3).fit(X, Y)
    # The same search by hand: the best k has the least mean Hamming loss.
    folds = np.array_split(np.arange(len(X)), 3)
    losses = []
    for k in (5, 10, 15):
        fold_losses = []
        for fold in folds:
            rest = np.setdiff1d(np.arange(len(X)), fold)
            fitted = mlsel.MLkNN(k=k).fit(X[rest], Y[rest])
            fold_losses.append(hamming_loss(Y[fold], fitted.predict(X[fold])))
        losses.append(np.mean(fold_losses))
    assert search.best_params_["k"] == (5, 10, 15)[int(np.argmin(losses))]
    np.testing.assert_allclose(-search.cv_results_["mean_test_score"], losses)


def test_a_scaler_in_a_pipeline_does_what_standardize_does():
    X, Y = small_set(seed=1)
    T, _ = small_set(seed=2)
    piped = make_pipeline(StandardScaler(), mlsel.MLkNN(k=7, standardize=False)).fit(X, Y)
    inside = mlsel.MLkNN(k=7).fit(X, Y)
    np.testing.assert_array_equal(piped.predict(T), inside.predict(T))
    np.testing.assert_allclose(piped.predict_proba(T), inside.predict_proba(T))


@pytest.mark.parametrize("estimator", [
    mlsel.MLkNN(k=7), mlsel.MLkNN(k=7, standardize=False),
    mlsel.LAMLkNN(k=5, n_clusters=3, random_state=2),
    mlsel.MLksNN(k=5, max_k=10, random_state=2), mlsel.BinaryRelevance(learner="DT")])
def test_sparse_input_gives_what_dense_input_gives(estimator):
    X, Y = small_set(seed=3)
    T, _ = small_set(seed=4)
    dense = clone(estimator).fit(X, Y)
    sparse = clone(estimator).fit(sp.csr_matrix(X), Y)
    np.testing.assert_array_equal(sparse.predict(sp.csr_matrix(T)), dense.predict(T))
    np.testing.assert_allclose(sparse.predict_proba(T), dense.predict_proba(T), rtol=1e-12)


def test_selection_sparse_and_dense_and_threads():
    X, Y = small_set(seed=5)
    selector = mlsel.CHCSelector(population_size=8, generations=5, k=5, random_state=4)
    one = clone(selector).set_params(n_jobs=1).fit(X, Y)
    two = clone(selector).set_params(n_jobs=2).fit(X, Y)
    sparse = clone(selector).set_params(n_jobs=1).fit(sp.csr_matrix(X), Y)
    np.testing.assert_array_equal(one.selection_, two.selection_)
    np.testing.assert_array_equal(one.selection_, sparse.selection_)
    kept = one.selection_ > 0
    assert one.reduction_ == pytest.approx(1 - kept.sum() / len(X))
    X_selected, Y_selected = one.fit_resample(X, Y)
    np.testing.assert_array_equal(X_selected, X[kept])
    np.testing.assert_array_equal(Y_selected, Y[kept])


X0, Y0 = small_set(n=20)


@pytest.mark.parametrize("X, Y, message", [
    ([[1.0, 2.0], [3.0]], [[1], [0]], "rows of one length"),
    (np.where(np.eye(20, 6) > 0, np.nan, X0), Y0, "NaN"),
    (np.where(np.eye(20, 6) > 0, np.inf, X0), Y0, "NaN or infinity"),
    (X0, Y0 * 2, "only 0 and 1"),
    (X0, Y0[:-1], "different numbers of instances"),
    (X0[:, 0], Y0, "2-D"),
    (X0, Y0[:, 0], "indicator matrix"),
    (X0[:0], Y0[:0], "no instances"),
])
def test_bad_inputs_raise_value_errors(X, Y, message):
    for estimator in (mlsel.MLkNN(k=3), mlsel.CHCSelector(population_size=4, generations=1, k=3)):
        with pytest.raises(ValueError, match=message):
            estimator.fit(X, Y)


@pytest.mark.parametrize("estimator, message", [
    (mlsel.MLkNN(k=0), "k must be"),
    (mlsel.MLkNN(k=21), "exceeds the 20 training"),
    (mlsel.MLkNN(s=-1), "s must be"),
    (mlsel.MLkNN(n_jobs=0), "n_jobs"),
    (mlsel.CHCSelector(algorithm="Nonsense"), "algorithm must be"),
    (mlsel.CHCSelector(k=5, k_range=(6, 8)), "outside k_range"),
    (mlsel.CHCSelector(fitness_weights={"speed": 1}), "unknown fitness weight"),
    # A fatal stop of the toolkit (here its loader) is an exception.
    (mlsel.MLkNN(k=3, settings={"ML-kNN k": "ten"}), "^Invalid arguments: ML-kNN k"),
])
def test_bad_parameters_raise_value_errors(estimator, message):
    with pytest.raises(ValueError, match=message):
        estimator.fit(X0, Y0)


def test_predict_before_fit_and_wrong_width(tmp_path):
    with pytest.raises(NotFittedError):
        mlsel.MLkNN().predict(X0)
    model = mlsel.MLkNN(k=3).fit(X0, Y0)
    with pytest.raises(ValueError, match="features"):
        model.predict(X0[:, :4])
    # A chain refuses sparse input before any work; fatal stops of the
    # toolkit raise ToolkitError and leave the interpreter running: the model
    # still predicts afterwards.
    with pytest.raises(ValueError, match="dense X only"):
        mlsel.ClassifierChain(learner="DT").fit(sp.csr_matrix(X0), Y0)
    broken = tmp_path / "broken.train"
    broken.write_text("[MULTILABEL, DENSE]\n$ 2\n$ 2\n$ 1\n1 2 [ 1 ]\n")
    with pytest.raises(mlsel.ToolkitError, match="^Read failed"):
        mlsel.io.load(broken)
    assert model.predict(X0).shape == Y0.shape


def test_calls_from_several_python_threads_repeat_the_sequential_results():
    # Calls release the GIL; seeded ones hold the toolkit's generator alone.
    from concurrent.futures import ThreadPoolExecutor
    X, Y = small_set(seed=6)
    T, _ = small_set(seed=7)

    def run(seed):
        scores = mlsel.LAMLkNN(k=5, n_clusters=3, random_state=seed).fit(X, Y).predict_proba(T)
        selector = mlsel.CHCSelector(population_size=6, generations=4, k=5,
                                     random_state=seed, n_jobs=1).fit(X, Y)
        return scores, selector.selection_

    alone = [run(seed) for seed in range(1, 5)]
    with ThreadPoolExecutor(max_workers=4) as pool:
        together = list(pool.map(run, range(1, 5)))
    for (scores, selection), (scores_again, selection_again) in zip(alone, together):
        np.testing.assert_array_equal(scores, scores_again)
        np.testing.assert_array_equal(selection, selection_again)
    assert not all(np.array_equal(alone[0][1], other[1]) for other in alone[1:])


def test_csr_with_unsorted_and_repeated_columns_reads_as_its_dense_matrix():
    X, Y = small_set(n=30, seed=8)
    # Each row's stored values split in two halves, its columns listed backwards.
    data, indices, indptr = [], [], [0]
    for row in X:
        columns = np.nonzero(row)[0][::-1]
        data += list(row[columns] / 2) * 2
        indices += list(columns) * 2
        indptr.append(len(data))
    matrix = sp.csr_matrix((np.array(data), np.array(indices), np.array(indptr)), shape=X.shape)
    assert not matrix.has_canonical_format
    before = matrix.indices.copy()
    dense = mlsel.MLkNN(k=4).fit(X, Y)
    sparse = mlsel.MLkNN(k=4).fit(matrix, Y)
    np.testing.assert_allclose(sparse.predict_proba(matrix), dense.predict_proba(X), rtol=1e-12)
    np.testing.assert_array_equal(matrix.indices, before)


def test_the_same_settings_give_the_same_model_whatever_was_fitted_between():
    # Every setting the loader reads lives in the record each fit builds, so a
    # fit with other settings in between changes nothing; C4.5's "Trials"
    # once lived apart from it.
    X, Y = small_set(n=150, seed=3)
    T, _ = small_set(seed=4)

    def scores(settings):
        model = mlsel.BinaryRelevance("C4.5", random_state=3, settings=settings)
        return model.fit(X, Y).predict_proba(T)

    first = scores({"Trials": 5})
    plain = scores(None)
    again = scores({"Trials": 5})
    np.testing.assert_array_equal(again, first)
    assert not np.array_equal(first, plain)
