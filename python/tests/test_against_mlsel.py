"""The estimators against mlsel's own runs on the shared data sets with the
same settings, and ML-kNN's scores against an ML-kNN written with numpy."""
import os

import numpy as np
import pytest

import mlsel
from conftest import data_path, report_lines, run_mlsel

# mlsel's metric lines by the keys of mlsel.metrics.report.
REPORTED = {
    "Subset Accuracy (+)": "subset_accuracy", "Hamming Loss (-)": "hamming_loss",
    "Accuracy (example based, +)": "accuracy", "Precision (example based, +)": "precision",
    "Recall (example based, +)": "recall", "F1 (example based, +)": "f1",
    "F1 alternative (example based, +)": "f1_instance",
    "Accuracy macro average (label based, +)": "accuracy_macro",
    "F1 macro average (label based, +)": "f1_macro",
    "Precision micro average (label based, +)": "precision_micro",
    "F1 micro average (label based, +)": "f1_micro",
    "One-error (-)": "one_error", "Coverage (-)": "coverage",
    "Ranking loss (-)": "ranking_loss", "Average precision (+)": "average_precision",
    "AUC macro (+)": "auc_macro", "AUC (example based, +)": "auc_instance",
    "AUC micro (+)": "auc_micro",
}


def outputs_flags(path):
    """Predicted flags of an outputs file, one row per instance."""
    with open(path) as f:
        lines = f.read().splitlines()[1:]
    return np.array([[int(t) for t in line.split("\t")[1].split()] for line in lines])


def expect_same_report(out, method, Y, predicted, scores):
    lines = report_lines(out, method)
    ours = mlsel.metrics.report(Y, predicted, scores)
    assert len([key for key in REPORTED if key in lines]) == len(REPORTED), lines
    for line, key in REPORTED.items():
        # mlsel prints six decimals.
        assert ours[key] == pytest.approx(lines[line], abs=6e-7), key


@pytest.mark.parametrize("name, method, estimator, settings", [
    ("emotions", "ML-kNN", mlsel.MLkNN(k=10), "Evaluate ML with ML-kNN: true\nML-kNN k: 10\n"),
    ("yeast", "ML-kNN", mlsel.MLkNN(k=7, s=0.5),
     "Evaluate ML with ML-kNN: true\nML-kNN k: 7\nML-kNN s: 0.5\n"),
    ("emotions", "ML-kNN", mlsel.MLkNN(k=10, standardize=False),
     "Evaluate ML with ML-kNN: true\nML-kNN k: 10\nTypify: false\n"),
    ("emotions", "LAML-kNN", mlsel.LAMLkNN(k=10, n_clusters=4, random_state=5),
     "Evaluate ML with LAML-kNN: true\nML-kNN k: 10\nLAML-kNN number of clusters: 4\n"
     "Seed: 5\n"),
    ("emotions", "BR", mlsel.BinaryRelevance(learner="DT"),
     "Evaluate ML with BR: true\nBR classification model: DT\n"),
    ("emotions", "CC", mlsel.ClassifierChain(learner="RF", random_state=7,
                                             settings={"Random forest trees": 4}),
     "Evaluate ML with CC: true\nCC classification model: RF\nRandom forest trees: 4\n"
     "Seed: 7\n"),
    # The per-label k search is slow: a part of emotions, written by mlsel.io.save.
    # Without weights both score by the Hamming loss; mlsel's global range is
    # the estimator's bound.
    ("emotions part", "ML-ksNN",
     mlsel.MLksNN(k=10, min_k=2, max_k=12, fitness_weights={}, random_state=3),
     "Evaluate ML with ML-k'sNN: true\nML-kNN k: 10\nML-k'sNN minimum k: 2\n"
     "ML-k'sNN maximum k: 12\nML-kNN maximum k: 12\nSeed: 3\n"),
    ("emotions part", "ML-ksNN",
     mlsel.MLksNN(k=10, min_k=2, max_k=12, random_state=3),
     "Evaluate ML with ML-k'sNN: true\nML-kNN k: 10\nML-k'sNN minimum k: 2\n"
     "ML-k'sNN maximum k: 12\nML-kNN maximum k: 12\nSeed: 3\n"
     "Population fitness weight EB Hamming loss: 1\n"
     "Population fitness weight EB average precision: 1\n"),
])
def test_classifiers_predict_what_mlsel_outputs(tmp_path, name, method, estimator, settings):
    X, Y = mlsel.io.load(data_path(name.split()[0], ".train"))
    T, Z = mlsel.io.load(data_path(name.split()[0], ".gen"))
    home = None
    if name.endswith(" part"):
        name, home = "part", str(tmp_path)
        X, Y, T, Z = X[:120], Y[:120], T[:60], Z[:60]
        os.makedirs(os.path.join(home, "data"))
        mlsel.io.save(os.path.join(home, "data", "part.train"), X, Y)
        mlsel.io.save(os.path.join(home, "data", "part.gen"), T, Z)
    if "Seed" not in settings:
        settings += "Seed: 1\n"
    out = run_mlsel(str(tmp_path), name, settings + "Save outputs: true\n", home=home)
    if method == "ML-ksNN":
        # Without weights the search says what it scores by.
        assert (("ML-k'sNN search scored by the Hamming loss" in out)
                == ("Population fitness weight" not in settings))
    estimator.fit(X, Y)
    # mlsel ranks BR's and CC's labels by the learners' margins.
    scores = getattr(estimator, "decision_function", estimator.predict_proba)(T)
    predicted = estimator.predict(T)
    expected = outputs_flags(os.path.join(str(tmp_path), "%s.testing.%s.outputs" % (name, method)))
    np.testing.assert_array_equal(predicted, expected)
    expect_same_report(out, method, Z, predicted, scores)


def test_mlknn_scores_are_the_posteriors_of_a_numpy_mlknn():
    from mlknn_oracle import neighbours, train
    from ml_data import squared_distances
    X, Y = mlsel.io.load(data_path("emotions", ".train"))
    T, _ = mlsel.io.load(data_path("emotions", ".gen"))
    k, s = 8, 1.0
    prior, post1, post0 = train(X, Y, k, s)
    counts = Y[neighbours(squared_distances(T, X), k)].sum(1)
    labels = np.arange(Y.shape[1])
    p1 = prior * post1[labels, counts]
    p0 = (1 - prior) * post0[labels, counts]
    model = mlsel.MLkNN(k=k, s=s, standardize=False).fit(X, Y)
    np.testing.assert_allclose(model.predict_proba(T), p1 / (p0 + p1), rtol=1e-12)
    np.testing.assert_array_equal(model.predict(T), p1 > p0)


def selected_rows(path):
    return mlsel.io.load(path, keep_unlabelled=True)


@pytest.mark.parametrize("name, algorithm, settings", [
    ("emotions", "CHC", "ML instance selection algorithm: CHCIS\n"),
    ("yeast", "CHC", "ML instance selection algorithm: CHCIS\n"),
    ("emotions", "DE", "ML instance selection algorithm: DEIS\nDE NP: 16\n"),
    ("emotions", "LAML-kNN", "ML instance selection algorithm: LAML-kNNIS\n"),
    ("emotions", "RCGA", "ML instance selection algorithm: CHCIS\n"
     "Multi-selection of instances: true\nML relative multi-selection: true\n"),
])
def test_selection_is_mlsel_selection_with_the_seed(tmp_path, name, algorithm, settings):
    X, Y = mlsel.io.load(data_path(name, ".train"))
    out = run_mlsel(str(tmp_path), name,
                    settings + "Seed: 1\nEvaluate ML with ML-kNN: true\nML-kNN k: 10\n"
                    "ML-kNN minimum k: 5\nML-kNN maximum k: 12\nSave selection: true\n"
                    "Population size: 16\nGenerations: 15\n"
                    "Population fitness weight reduction: 0.3\n"
                    "Population fitness weight EB Hamming loss: 1\n")
    selector = mlsel.CHCSelector(population_size=16, generations=15, k=10, k_range=(5, 12),
                                 fitness_weights={"reduction": 0.3, "hamming_loss": 1},
                                 algorithm=algorithm, random_state=1, n_jobs=1)
    X_selected, Y_selected = selector.fit_resample(X, Y)
    # The saved file holds the standardised rows of the selection.
    mean, sigma = X.mean(0), X.std(0)
    expected_X, expected_Y = selected_rows(os.path.join(str(tmp_path), name + ".selected"))
    assert 0 < len(expected_Y) < len(Y) or algorithm == "RCGA"
    assert not np.array_equal(selector.selection_, np.ones(len(Y)))
    np.testing.assert_array_equal(Y_selected, expected_Y)
    np.testing.assert_allclose((X_selected - mean) / sigma, expected_X, rtol=1e-9, atol=1e-12)
    reduction = [line for line in out.splitlines() if line.startswith("@Reduction: ")]
    assert selector.reduction_ == pytest.approx(float(reduction[0].split(": ")[1]), abs=6e-7)
    best_k = [line for line in out.splitlines() if " best ML-kNN k: " in line]
    assert [int(line.split(": ")[1]) for line in best_k[:1]] in ([], [selector.best_k_])


def test_cooperative_coevolution_is_mlsel_selection_with_the_seed(tmp_path):
    subpopulations = {"Subpopulations size": 8, "Np": 2, "Nsp": 2,
                      "Subpopulation fitness weight one label": 1,
                      "ML CC population evolutionary scheme": "SSGA"}
    X, Y = mlsel.io.load(data_path("emotions", ".train"))
    out = run_mlsel(str(tmp_path), "emotions",
                    "ML instance selection algorithm: CooperativeCoevolution\n"
                    "Seed: 1\nEvaluate ML with ML-kNN: true\nML-kNN k: 10\n"
                    "ML-kNN minimum k: 5\nML-kNN maximum k: 12\nSave selection: true\n"
                    "Population size: 6\nGenerations: 3\n"
                    "Population fitness weight reduction: 0.25\n"
                    "Population fitness weight EB Hamming loss: 1\n"
                    "Population fitness weight EB average precision: 1\n"
                    + "".join("%s: %s\n" % item for item in subpopulations.items()))
    selector = mlsel.CHCSelector(population_size=6, generations=3, k=10, k_range=(5, 12),
                                 fitness_weights={"reduction": 0.25, "hamming_loss": 1,
                                                  "average_precision": 1},
                                 algorithm="CC", random_state=1, n_jobs=1,
                                 settings=subpopulations)
    X_selected, Y_selected = selector.fit_resample(X, Y)
    mean, sigma = X.mean(0), X.std(0)
    expected_X, expected_Y = selected_rows(os.path.join(str(tmp_path), "emotions.selected"))
    assert 0 < len(expected_Y) < len(Y)
    np.testing.assert_array_equal(Y_selected, expected_Y)
    np.testing.assert_allclose((X_selected - mean) / sigma, expected_X, rtol=1e-9, atol=1e-12)
    reduction = [line for line in out.splitlines() if line.startswith("@Reduction: ")]
    assert selector.reduction_ == pytest.approx(float(reduction[0].split(": ")[1]), abs=6e-7)
    best_k = [line for line in out.splitlines() if line.startswith("@CC best MLkNN k: ")]
    assert [int(line.split(": ")[1]) for line in best_k] == [selector.best_k_]
