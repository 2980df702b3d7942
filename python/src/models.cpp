// The neighbour-based multi-label classifiers, trained and applied as the
// test stage of mlsel trains and applies them.
#include <algorithm>
#include <memory>

#include "binding.h"
#include "core/catalogue.h"
#include "core/errors.h"
#include "core/random.h"
#include "core/screened_neighbours.h"
#include "learners/learner.h"
#include "multilabel/mlksnn.h"

// A trained classifier with its own copy of the (standardised) training rows.
struct t_PyModel {
  t_Parameters p;
  int method = mlMLkNN;
  t_PyRows train;
  std::vector<scalar> mean, sigma;
  std::vector<int> ks;
  std::vector<std::vector<int>> cluster_k_rows;
  std::vector<int *> cluster_ks;
  t_MLClassifier c;
  bool created = false;

  t_PyModel() = default;
  t_PyModel(const t_PyModel &) = delete;
  t_PyModel &operator=(const t_PyModel &) = delete;
  ~t_PyModel()
  {
    if (created)
      FreeMLClassifier(&c, train.L);
  }
};

// Per-label and per-cluster k's start unset (-1): the methods that search
// them do so at their first training, as in mlsel without instance selection.
static void UnsetNeighbourCounts(t_PyModel *model)
{
  int L = model->train.L;
  model->ks.assign(L > 0 ? L : 1, -1);
  model->cluster_k_rows.assign(model->p.laml_knn_max_clusters, std::vector<int>(L > 0 ? L : 1, -1));
  model->cluster_ks.clear();
  for (auto &row : model->cluster_k_rows)
    model->cluster_ks.push_back(row.data());
}

[[noreturn]] static void Refuse(const std::string &message)
{
  OnErrorExit(INVALID_ARGUMENTS, message.c_str());
}

// The training instances each k of an ML-k'sNN search can draw its
// neighbours from: those outside the instance's fold (about n - n/F with F
// folds), or, scored on the training set itself, the n - 1 others.
static int NeighboursForTheSearch(const t_Parameters *p, int n)
{
  if (p->cv_folds <= 0)
    return n - 1;
  return n - (n + p->cv_folds - 1) / p->cv_folds;
}

static void CheckKPerLabelInterval(const t_Parameters *p, int method, int n)
{
  int low = p->ml_ksnn_min_k, high = p->ml_ksnn_max_k;
  if (low == 0)
    Refuse("ML-k'sNN minimum k must be at least 1 (or negative: an interval around the "
           "cross-validated k)");
  if (low < 0)
    return;  // the interval is computed within the training set
  if (low > high)
    Refuse("ML-k'sNN minimum k " + std::to_string(low) + " exceeds ML-k'sNN maximum k " +
           std::to_string(high));
  int available = method == mlMLksNN ? NeighboursForTheSearch(p, n) : n - 1;
  if (high > available)
    Refuse("ML-k'sNN maximum k " + std::to_string(high) + " exceeds the " +
           std::to_string(available) + " training instances the search finds neighbours among" +
           (method == mlMLksNN && p->cv_folds > 0
                ? " (each of " + std::to_string(p->cv_folds) + " CV folds trains on the others)"
                : std::string()));
}

static void CheckBaseLearner(int kind, const char *key)
{
  if (BaseLearnerAccepted(kind))
    return;
  std::string accepted;
  for (int k = 0; k < LEARNER_KINDS; k++)
    if (BaseLearnerAccepted(k))
      accepted += std::string(accepted.empty() ? "" : ", ") + LearnerName(k);
  Refuse(std::string(key) + " must be one of " + accepted + ", got " + LearnerName(kind));
}

// The estimators' checks, made on the record as the settings left it, so
// that a setting passed by name is held to them as well as an argument: a
// bad combination stops here, before any work, and not after minutes.
static void CheckFitSettings(const t_Parameters *p, int method, int n)
{
  if (method == mlBR || method == mlCC) {
    CheckBaseLearner(method == mlBR ? p->br_model : p->cc_model,
                     method == mlBR ? "BR classification model" : "CC classification model");
    return;
  }
  if (p->ml_knn_k > n)
    Refuse("ML-kNN k " + std::to_string(p->ml_knn_k) + " exceeds the " + std::to_string(n) +
           " training instances");
  if (!(p->ml_knn_s >= 0))
    Refuse("ML-kNN s must be at least 0");
  if (method == mlLAMLkNN && (p->laml_knn_clusters < 1 || p->laml_knn_clusters > n))
    Refuse("LAML-kNN number of clusters must lie between 1 and the " + std::to_string(n) +
           " training instances");
  if (method == mlMLksNN || method == mlLAMLksNN)
    CheckKPerLabelInterval(p, method, n);
}

static void Train(t_PyModel *model, unsigned int seed)
{
  t_Parameters *p = &model->p;
  t_MLTrainingSet set = TrainingSet(&model->train);
  int given_bound = p->ml_ksnn_max_k;
  ApplyTrainingSetRules(p, set.n);
  bool k_per_label = model->method == mlMLksNN || model->method == mlLAMLksNN;
  if (k_per_label && p->ml_ksnn_min_k >= 1) {
    // An estimator's own bound holds: rather than raising "ML-k'sNN maximum
    // k" to the global k's range, as mlsel does, that range is held within
    // it, so that no k found or regularised exceeds the bound given.
    p->ml_ksnn_max_k = given_bound;
    p->ml_knn_max_k = std::min(p->ml_knn_max_k, given_bound);
    p->ml_knn_min_k = std::min(p->ml_knn_min_k, p->ml_knn_max_k);
  }
  CheckFitSettings(p, model->method, set.n);
  if (p->typify) {
    StandardisationStatistics(&model->train, &model->mean, &model->sigma);
    Standardise(&model->train, model->mean, model->sigma);
  }
  UnsetNeighbourCounts(model);
  std::lock_guard<std::mutex> hold(RandomGeneratorLock());
  SeedRandomGenerator(seed);
  if (model->method == mlMLksNN || model->method == mlLAMLksNN)
    *p = WithKPerLabelInterval(p, &set, model->method == mlLAMLksNN);
  CreateMultiLabelClassifier(p, &model->c, model->method, set.L, p->ml_knn_k, &set,
                             p->laml_knn_clusters, model->ks.data(), model->cluster_ks.data());
  model->created = true;
  TrainMultiLabelClassifier(p, &model->c, &set, NULL, NULL, NULL);
}

static std::unique_ptr<t_PyModel> FitModel(int method, const std::string &parameters,
                                           unsigned int seed, int threads, const t_PyInputs &X,
                                           const t_FlagArray &Y)
{
  std::unique_ptr<t_PyModel> model(new t_PyModel);
  ParametersFromText(parameters, &model->p);
  model->method = method;
  FillRows(X, &model->train);
  FillLabels(Y, &model->train);
  py::gil_scoped_release release;
  t_ThreadCount count(threads);
  Train(model.get(), seed);
  return model;
}

// ML-kNN and ML-k'sNN classify all rows in one call, which shares its tiles
// of rows among threads and regroups the training rows once. The call is not
// made inside a parallel region, even an inactive one: the OpenMP runtime
// would then run the call's own parallel loops with a nested team, whose
// threads wait apart from those of the training, and the first
// classification after a training waited for them to wake. ML-k'sNN without
// the screened search classifies one row at a time, so its rows are split in
// blocks side by side: a block reads the model and the training rows only and
// writes its own rows of the outputs. Nothing in them can stop: the inputs
// were checked before. The LAML methods, whose records are not promised to
// stay unchanged while they classify, classify in one block.
#define PREDICTION_BLOCK 64

static void ClassifyInBlocks(t_PyModel *model, t_PyRows *rows, scalar **scores, int **predicted,
                             int *n_predicted)
{
  t_MLTrainingSet set = TrainingSet(&model->train);
  t_MLInstances all = Instances(rows);
  bool screened = all.index == NULL && set.index == NULL && ScreenableRows(set.x, set.n, set.d);
  if (model->method != mlMLksNN || screened) {
    t_MLPrediction out = {scores, predicted, n_predicted, false, false};
    ClassifyDataset(&model->p, &model->c, &all, &set, NULL, NULL, NULL, &out);
    return;
  }
  int blocks = (all.m + PREDICTION_BLOCK - 1) / PREDICTION_BLOCK;
#pragma omp parallel for schedule(dynamic)
  for (int b = 0; b < blocks; b++) {
    int start = b * PREDICTION_BLOCK;
    t_MLInstances block = {all.x + start, all.index != NULL ? all.index + start : NULL,
                           std::min(PREDICTION_BLOCK, all.m - start)};
    t_MLPrediction out = {scores + start, predicted + start, n_predicted + start, false, false};
    ClassifyDataset(&model->p, &model->c, &block, &set, NULL, NULL, NULL, &out);
  }
}

// Predicted 0/1 flags and scores of the rows, each m x L.
static py::tuple Predict(t_PyModel *model, const t_PyInputs &X, int threads)
{
  t_PyRows rows;
  FillRows(X, &rows);
  int m = rows.n, L = model->train.L;
  t_FlagArray flags({(py::ssize_t)m, (py::ssize_t)L});
  t_DoubleArray scores({(py::ssize_t)m, (py::ssize_t)L});
  uint8_t *flag_cells = flags.mutable_data();
  double *score_cells = scores.mutable_data();
  {
    py::gil_scoped_release release;
    t_ThreadCount count(threads);
    if (model->p.typify)
      Standardise(&rows, model->mean, model->sigma);
    std::vector<int> predicted((size_t)m * (L > 0 ? L : 1)), n_predicted(m);
    std::vector<scalar *> score_rows(m);
    std::vector<int *> predicted_rows(m);
    for (int i = 0; i < m; i++) {
      score_rows[i] = score_cells + (size_t)i * L;
      predicted_rows[i] = predicted.data() + (size_t)i * L;
    }
    ClassifyInBlocks(model, &rows, score_rows.data(), predicted_rows.data(), n_predicted.data());
    std::fill(flag_cells, flag_cells + (size_t)m * L, 0);
    for (int i = 0; i < m; i++)
      for (int j = 0; j < n_predicted[i]; j++)
        flag_cells[(size_t)i * L + predicted_rows[i][j]] = 1;
  }
  return py::make_tuple(flags, scores);
}

static t_PyInputs Inputs(py::object dense, py::object data, py::object indices,
                         py::object indptr, int columns)
{
  return {dense, data, indices, indptr, columns};
}

void DefineModels(py::module_ &m)
{
  py::class_<t_PyModel>(m, "Model")
      .def_property_readonly("k", [](const t_PyModel &model) { return model.p.ml_knn_k; })
      .def_property_readonly("clusters",
                             [](const t_PyModel &model) { return model.p.laml_knn_clusters; })
      .def_property_readonly("ks",
                             [](const t_PyModel &model) {
                               // ML-k'sNN's k per label after its search.
                               std::vector<int> ks;
                               if (model.method == mlMLksNN)
                                 ks.assign(model.c.mlksnn.ks, model.c.mlksnn.ks + model.train.L);
                               return ks;
                             })
      .def_property_readonly("chain",
                             [](const t_PyModel &model) {
                               // A chain's labels by link, after its training.
                               std::vector<int> chain;
                               if (model.method == mlCC)
                                 chain.assign(model.c.learners.chain,
                                              model.c.learners.chain + model.train.L);
                               return chain;
                             })
      .def(
          "predict",
          [](t_PyModel &model, py::object dense, py::object data, py::object indices,
             py::object indptr, int columns, int threads) {
            return Predict(&model, Inputs(dense, data, indices, indptr, columns), threads);
          },
          py::arg("dense"), py::arg("data"), py::arg("indices"), py::arg("indptr"),
          py::arg("columns"), py::arg("threads"));
  m.def(
      "fit_model",
      [](int method, const std::string &parameters, unsigned int seed, int threads,
         py::object dense, py::object data, py::object indices, py::object indptr, int columns,
         const t_FlagArray &Y) {
        return FitModel(method, parameters, seed, threads,
                        Inputs(dense, data, indices, indptr, columns), Y);
      },
      py::arg("method"), py::arg("parameters"), py::arg("seed"), py::arg("threads"),
      py::arg("dense"), py::arg("data"), py::arg("indices"), py::arg("indptr"),
      py::arg("columns"), py::arg("Y"));
}
