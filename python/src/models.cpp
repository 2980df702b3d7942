// The neighbour-based multi-label classifiers, trained and applied as the
// test stage of mlsel trains and applies them.
#include <algorithm>
#include <cstring>
#include <memory>
#include <string>

#include "binding.h"
#include "core/catalogue.h"
#include "core/errors.h"
#include "core/parallel_stops.h"
#include "core/random.h"
#include "core/screened_neighbours.h"
#include "learners/learner.h"
#include "multilabel/mlksnn.h"

// A trained classifier with its own copy of the (standardised) training rows.
struct t_PyModel {
  t_Parameters p;
  std::string text;        // the settings as the loader read them
  unsigned int seed = 0;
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

// ML-kNN draws nothing: its fits run side by side with any other call.
static bool TrainingDraws(int method)
{
  return method != mlMLkNN;
}

// given_ks: the per-label k's of a restored ML-k'sNN, whose search is not
// made again; standardised: rows restored already standardised.
static void Train(t_PyModel *model, unsigned int seed, const std::vector<int> *given_ks = NULL,
                  bool standardised = false)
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
  if (p->typify && !standardised) {
    StandardisationStatistics(&model->train, &model->mean, &model->sigma);
    Standardise(&model->train, model->mean, model->sigma);
  }
  UnsetNeighbourCounts(model);
  if (given_ks != NULL)
    model->ks = *given_ks;
  // Only a training that draws holds the generator, seeded for it alone.
  std::unique_lock<std::mutex> hold(RandomGeneratorLock(), std::defer_lock);
  if (TrainingDraws(model->method)) {
    hold.lock();
    SeedRandomGenerator(seed);
  }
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
  model->text = parameters;
  model->seed = seed;
  model->method = method;
  FillRows(X, &model->train);
  FillLabels(Y, &model->train);
  {
    py::gil_scoped_release release;
    t_ThreadCount count(threads);
    Train(model.get(), seed);
  }
  FlushToolkitWarnings();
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
  t_RegionStops stops;
#pragma omp parallel for schedule(dynamic)
  for (int b = 0; b < blocks; b++)
    CaptureStop(&stops, [&] {
      int start = b * PREDICTION_BLOCK;
      t_MLInstances block = {all.x + start, all.index != NULL ? all.index + start : NULL,
                             std::min(PREDICTION_BLOCK, all.m - start)};
      t_MLPrediction out = {scores + start, predicted + start, n_predicted + start, false, false};
      ClassifyDataset(&model->p, &model->c, &block, &set, NULL, NULL, NULL, &out);
    });
  RethrowStop(&stops);
}

// Flags and scores (m x L each) of rows already standardised as the model's.
static void ClassifyRows(t_PyModel *model, t_PyRows *rows, uint8_t *flag_cells,
                         double *score_cells)
{
  int m = rows->n, L = model->train.L;
  std::vector<int> predicted((size_t)m * (L > 0 ? L : 1)), n_predicted(m);
  std::vector<scalar *> score_rows(m);
  std::vector<int *> predicted_rows(m);
  for (int i = 0; i < m; i++) {
    score_rows[i] = score_cells + (size_t)i * L;
    predicted_rows[i] = predicted.data() + (size_t)i * L;
  }
  ClassifyInBlocks(model, rows, score_rows.data(), predicted_rows.data(), n_predicted.data());
  std::fill(flag_cells, flag_cells + (size_t)m * L, 0);
  for (int i = 0; i < m; i++)
    for (int j = 0; j < n_predicted[i]; j++)
      flag_cells[(size_t)i * L + predicted_rows[i][j]] = 1;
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
    ClassifyRows(model, &rows, flag_cells, score_cells);
  }
  FlushToolkitWarnings();
  return py::make_tuple(flags, scores);
}

// The state of a pickled model: what its training read (settings, seed, the
// standardised rows with their statistics, the labels) and what its
// searches chose, so that the loaded model is trained again to the same
// tables without searching; then the scores of its first training rows, which
// the loaded model must give to the last bit, or loading stops.
#define MODEL_STATE_VERSION 1
#define CHECKED_ROWS 32

template <class T> static py::bytes Bytes(const std::vector<T> &v)
{
  return py::bytes(reinterpret_cast<const char *>(v.data()), v.size() * sizeof(T));
}

template <class T> static std::vector<T> FromBytes(const py::bytes &b)
{
  std::string text = b;
  if (text.size() % sizeof(T) != 0)
    throw py::value_error("a pickled mlsel model is damaged");
  std::vector<T> v(text.size() / sizeof(T));
  if (!text.empty())
    memcpy(v.data(), text.data(), text.size());
  return v;
}

// The training rows in their first places, as rows to classify.
static t_PyRows CheckedRows(const t_PyModel *model)
{
  t_PyRows rows;
  const t_PyRows &t = model->train;
  rows.n = std::min(t.n, CHECKED_ROWS);
  rows.d = t.d;
  rows.sparse = t.sparse;
  rows.x.assign(t.x.begin(), t.x.begin() + rows.n);
  if (t.sparse)
    rows.index.assign(t.index.begin(), t.index.begin() + rows.n);
  return rows;
}

static std::vector<scalar> CheckScores(t_PyModel *model)
{
  t_PyRows rows = CheckedRows(model);
  std::vector<uint8_t> flags((size_t)rows.n * model->train.L + 1);
  std::vector<scalar> scores((size_t)rows.n * model->train.L + 1);
  ClassifyRows(model, &rows, flags.data(), scores.data());
  for (size_t i = 0; i + 1 < flags.size(); i++)
    scores.push_back(flags[i]);
  return scores;
}

static py::tuple ModelState(t_PyModel &model)
{
  const t_PyRows &t = model.train;
  std::vector<uint8_t> label_flags((size_t)t.n * t.L, 0);
  for (int i = 0; i < t.n; i++)
    for (int j = 0; j < t.n_labels[i]; j++)
      label_flags[(size_t)i * t.L + t.labels[i][j]] = 1;
  std::vector<int> ks;
  if (model.method == mlMLksNN)
    ks.assign(model.c.mlksnn.ks, model.c.mlksnn.ks + t.L);
  std::vector<scalar> check;
  {
    py::gil_scoped_release release;
    check = CheckScores(&model);
  }
  return py::make_tuple(MODEL_STATE_VERSION, model.method, model.text, model.seed, t.sparse, t.n,
                        t.d, t.L, Bytes(t.values), Bytes(t.features), Bytes(label_flags),
                        Bytes(model.mean), Bytes(model.sigma), Bytes(ks), Bytes(check));
}

static std::unique_ptr<t_PyModel> ModelFromState(const py::tuple &state)
{
  if (state.size() < 1 || state[0].cast<int>() != MODEL_STATE_VERSION || state.size() != 15)
    throw py::value_error("a pickled mlsel model of another version: fit the estimator again");
  std::unique_ptr<t_PyModel> model(new t_PyModel);
  model->method = state[1].cast<int>();
  model->text = state[2].cast<std::string>();
  model->seed = state[3].cast<unsigned int>();
  ParametersFromText(model->text, &model->p);
  t_PyRows &t = model->train;
  t.sparse = state[4].cast<bool>();
  t.n = state[5].cast<int>();
  t.d = state[6].cast<int>();
  t.L = state[7].cast<int>();
  t.values = FromBytes<scalar>(state[8]);
  t.features = FromBytes<int>(state[9]);
  std::vector<uint8_t> label_flags = FromBytes<uint8_t>(state[10]);
  model->mean = FromBytes<scalar>(state[11]);
  model->sigma = FromBytes<scalar>(state[12]);
  std::vector<int> ks = FromBytes<int>(state[13]);
  std::vector<scalar> check = FromBytes<scalar>(state[14]);
  if (t.n < 1 || t.d < 1 || t.L < 1 || label_flags.size() != (size_t)t.n * t.L ||
      (!t.sparse && t.values.size() != (size_t)t.n * t.d) ||
      (t.sparse && t.features.size() + 1 != t.values.size() + t.n))
    throw py::value_error("a pickled mlsel model is damaged");
  // The rows' pointers into the restored arrays, as FillRows sets them.
  t.x.resize(t.n);
  if (!t.sparse) {
    for (int i = 0; i < t.n; i++)
      t.x[i] = t.values.data() + (size_t)i * t.d;
  } else {
    t.index.resize(t.n);
    size_t cell = 0, value = 0;
    for (int i = 0; i < t.n; i++) {
      if (cell >= t.features.size())
        throw py::value_error("a pickled mlsel model is damaged");
      t.x[i] = t.values.data() + value;
      t.index[i] = t.features.data() + cell;
      while (cell < t.features.size() && t.features[cell] != -1) {
        cell++;
        value++;
      }
      cell++;
    }
  }
  t_FlagArray Y({(py::ssize_t)t.n, (py::ssize_t)t.L});
  std::copy(label_flags.begin(), label_flags.end(), Y.mutable_data());
  FillLabels(Y, &t);
  {
    py::gil_scoped_release release;
    Train(model.get(), model->seed, ks.empty() ? NULL : &ks, true);
    if (CheckScores(model.get()) != check)
      OnErrorExit(UNEXPECTED_RESULT, "a loaded mlsel model does not give the scores it gave "
                                     "when it was saved");
  }
  return model;
}

static t_PyInputs Inputs(py::object dense, py::object data, py::object indices,
                         py::object indptr, int columns)
{
  return {dense, data, indices, indptr, columns};
}

void DefineModels(py::module_ &m)
{
  py::class_<t_PyModel>(m, "Model")
      .def(py::pickle(&ModelState, &ModelFromState))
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
