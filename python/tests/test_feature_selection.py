"""MarginFeatureSelector: the selection that the driver featmargin_run makes
with the same settings and seed, and scikit-learn's selector conventions."""
import os
import subprocess

import numpy as np
import pytest
from sklearn.base import clone
from sklearn.neighbors import KNeighborsClassifier
from sklearn.pipeline import make_pipeline

import mlsel
from conftest import PROJECT_ROOT

FEATMARGIN_RUN = os.path.abspath(os.environ.get(
    "FEATMARGIN_RUN_BINARY", os.path.join(PROJECT_ROOT, "build", "featmargin_run")))


def generated(seed, n, d, informative, classes=2):
    """Gaussian inputs; the class is the sum of the informative ones plus
    noise, cut at 0 (two classes) or at -0.5 and 0.5 (three)."""
    rng = np.random.default_rng(seed)
    X = rng.normal(size=(n, d))
    score = X[:, informative].sum(axis=1) + 0.5 * rng.normal(size=n)
    y = (score > 0).astype(int) if classes == 2 else np.digitize(score, [-0.5, 0.5])
    return X, y


def driver_selection(directory, X, y, lines):
    """The features featmargin_run selects on (X, y) as its training file
    (1-based numbers), and the training rows as the driver reads them."""
    data = os.path.join(directory, "data", "fm")
    os.makedirs(data)
    classes = int(y.max()) + 1
    for extension in (".train", ".gen"):
        mlsel.io.save(os.path.join(data, "fm" + extension), X, np.eye(classes, dtype=int)[y])
    with open(os.path.join(directory, "params"), "w") as f:
        f.write("#########multi-label\nData directory: \"data\"\n" + lines)
    env = dict(os.environ, HOME=directory, OMP_NUM_THREADS="1", ASAN_OPTIONS="detect_leaks=0")
    env.pop("LD_PRELOAD", None)
    done = subprocess.run([FEATMARGIN_RUN, "fm", "params", "out"], cwd=directory, env=env,
                          stdout=subprocess.PIPE, stderr=subprocess.STDOUT, text=True)
    assert done.returncode == 0, done.stdout
    with open(os.path.join(directory, "out")) as f:
        numbers = [line.split(":", 1)[1].split() for line in f
                   if line.startswith("@Selected feature numbers:")]
    assert len(numbers) == 1
    read, _ = mlsel.io.load(os.path.join(data, "fm.train"))
    return [int(number) for number in numbers[0]], read


@pytest.mark.parametrize("lines, selector", [
    ("MABUSE FS classifier: k-NN\nk-NN k: 1\nSeed: 3\n",
     mlsel.MarginFeatureSelector(random_state=3)),
    ("MABUSE FS classifier: k-NN\nk-NN k: 1\nSeed: 4\nHeuristic search: SBS\n"
     "MABUSE FS ensemble method: MultiBoost\nTypify: false\n",
     mlsel.MarginFeatureSelector(search="SBS", ensemble_method="MultiBoost", standardize=False,
                                 random_state=4)),
    ("MABUSE FS classifier: k-NN\nk-NN k: 1\nSeed: 5\nHeuristic search: SFFS\n"
     "MABUSE FS ensemble method: FloatBoost\nMABUSE FS folds: 3\nFS use cache: false\n",
     mlsel.MarginFeatureSelector(search="SFFS", ensemble_method="FloatBoost", folds=3,
                                 use_cache=False, random_state=5)),
    ("MABUSE FS classifier: k-NN\nk-NN k: 1\nSeed: 8\nHeuristic search: SFBS\n"
     "MABUSE FS textbook floating search: true\nMABUSE FS feature life: 3\n",
     mlsel.MarginFeatureSelector(search="SFBS", textbook_floating=True, feature_life=3,
                                 random_state=8)),
    ("MABUSE FS classifier: k-NN\nk-NN k: 1\nSeed: 6\n"
     "MABUSE FS filter weighted sampling ratio: 0.5\nMABUSE FS sort by weighted MI: true\n"
     "MABUSE FS/SIFS2 maximum features per iteration: 3\nDiscretizer: WPKID\n",
     mlsel.MarginFeatureSelector(weighted_sampling_ratio=0.5, sort_by_weighted_mi=True,
                                 max_features_per_iteration=3, discretizer="WPKID",
                                 random_state=6)),
    ("MABUSE FS classifier: NBC\nSeed: 7\nHeuristic search: LRS\nPlus l: 2\nMinus r: 1\n"
     "MABUSE FS Performance measure: Accuracy\nMABUSE FS second chances: 1\n",
     mlsel.MarginFeatureSelector(search="LRS", classifier="NBC", performance_measure="Accuracy",
                                 second_chances=1, random_state=7,
                                 settings={"Plus l": 2, "Minus r": 1})),
])
def test_selection_is_the_drivers(tmp_path, lines, selector):
    X, y = generated(1, 120, 9, [1, 4, 7], classes=3)
    expected, X_read = driver_selection(str(tmp_path), X, y, lines)
    support = selector.fit(X_read, y).get_support()
    assert list(np.flatnonzero(support) + 1) == expected
    assert expected


def test_selector_conventions():
    X, y = generated(2, 150, 8, [0, 5])
    selector = mlsel.MarginFeatureSelector(random_state=1)
    assert selector.fit(X, y) is selector
    support = selector.get_support()
    assert support.dtype == bool and support.shape == (8,)
    assert support[0] and support[5]
    assert np.array_equal(selector.get_support(indices=True), np.flatnonzero(support))
    assert np.array_equal(selector.transform(X), X[:, support])
    # Class names of any kind: the same selection as their codes.
    names = np.array(["no", "yes"])[y]
    assert np.array_equal(clone(selector).fit(X, names).get_support(), support)
    assert list(selector.classes_) == [0, 1]
    # A step of a pipeline.
    pipeline = make_pipeline(mlsel.MarginFeatureSelector(random_state=1),
                             KNeighborsClassifier(1)).fit(X, y)
    assert pipeline.score(X, y) > 0.9
    assert clone(selector).get_params() == selector.get_params()


def test_refusals():
    X, y = generated(3, 40, 4, [0])
    with pytest.raises(mlsel.ToolkitError, match="Weighted sampling without cache"):
        mlsel.MarginFeatureSelector(classifier="NBC", weighted_sampling_ratio=0.5).fit(X, y)
    with pytest.raises(ValueError, match="search must be one of"):
        mlsel.MarginFeatureSelector(search="forward").fit(X, y)
    with pytest.raises(ValueError, match="one class for each"):
        mlsel.MarginFeatureSelector().fit(X, y[:-1])
    with pytest.raises(ValueError, match="feature_life"):
        mlsel.MarginFeatureSelector(feature_life=0).fit(X, y)
