/*
 * Creates, trains, applies and frees multi-label classifiers of several methods behind one record,
 * whose method field picks the member in use. ClassifyDataset splits the rows into tiles. For
 * ML-kNN and ML-k'sNN without a cache, it first prepares sparse columns, dense distance panels or
 * a screened nearest search, and may share the tiles among threads. TestAllMultiLabelClassifiers
 * runs each enabled method in turn: hyperparameter choice, creation, training, optional
 * training-set classification, test classification, reporting and freeing. It reuses one
 * prediction buffer sized for the larger row count.
 */
#include "multilabel/ml_classifier.h"

#include <algorithm>
#include <cstdio>
#include <ctime>
#include <string>
#include <vector>

#include "core/errors.h"
#include "core/memory.h"
#include "core/output_files.h"
#include "core/parallel_stops.h"
#include "core/screened_neighbours.h"
#include "core/vectors.h"
#include "metrics/ml_metrics.h"
#include "multilabel/performance_evaluation.h"
#include "multilabel/sparse_columns.h"
#include "core/progress.h"

// Entries are indexed by method number in messages, reports and output paths, so each one must sit
// at its method's value.
const char *const ml_method[ML_METHODS] = {"ML-kNN", "BR", "CC", "LAML-kNN", "ML-ksNN", "LAML-ksNN"};

// Tuned settings stay with each label's learner, so callers may share one
// record between parallel evaluations.
static void TrainLabelLearners(const t_Parameters *p, t_LabelLearners *b,
                               const t_MLTrainingSet *train, const int *selection,
                               int **label_selection)
{
  // The earlier models are released first, so the same record can be trained again.
  ReleaseLabelModels(b);
  // A chained record trains a classifier chain in b->chain's order; otherwise each label gets its
  // own binary-relevance model.
  if (b->chained)
    TrainClassifierChainModels(p, train, b->models, NULL, p->cv_hyperparameters, b->kind,
                               selection, label_selection, b->chain);
  else
    TrainBinaryRelevanceModels(p, train, b->models, NULL, p->cv_hyperparameters, b->kind,
                               selection, label_selection);
  b->p = p;
  b->trained = true;
}

static void RequireTrainingSet(const t_MLTrainingSet *train, int method)
{
  // BR, CC and both LAML methods need the training set's sizes at creation, so a NULL set stops
  // the run with a message naming the method.
  if (train == NULL) {
    std::string message = std::string("CreateMultiLabelClassifier: ") + ml_method[method] +
                          " without a training set";
    OnErrorExit(INVALID_ARGUMENTS, message.c_str());
  }
}

void CreateMultiLabelClassifier(const t_Parameters *p, t_MLClassifier *c, int method, int L, int k,
                                const t_MLTrainingSet *train, int clusters, const int *ks,
                                int **cluster_ks)
{
  c->method = method;
  switch (method) {
  case mlBR:
  case mlCC:
    RequireTrainingSet(train, method);
    CreateLabelLearners(&c->learners, L, train->d, method == mlBR ? p->br_model : p->cc_model,
                        method == mlCC);
    break;
  case mlMLkNN:
    CreateMLkNNClassifier(&c->mlknn, L, k);
    break;
  case mlMLksNN:
    CreateMLksNNClassifier(p, &c->mlksnn, L, ks);
    break;
  case mlLAMLkNN:
    RequireTrainingSet(train, method);
    CreateLAMLkNNClassifier(&c->lamlknn, train->n, train->index != NULL, train->d, k, clusters, L);
    break;
  // Every other method value, mlLAMLksNN included, lands here.
  default:
    RequireTrainingSet(train, method);
    // A given cluster_ks supplies laml_knn_max_clusters rows of initial k's; without it, no row is
    // copied.
    CreateLAMLksNNClassifier(p, &c->lamlksnn, L, cluster_ks,
                             cluster_ks != NULL ? p->laml_knn_max_clusters : 0, train, clusters);
  }
}

void SetNeighboursAndClusters(t_MLClassifier *c, int k, int clusters, const int *ks)
{
  // ML-k'sNN takes its k's from ks alone and ignores k and clusters; a NULL ks keeps the current
  // vector.
  if (c->method == mlMLksNN) {
    if (ks != NULL)
      std::copy(ks, ks + c->mlksnn.L, c->mlksnn.ks);
    return;
  }
  if (c->method != mlLAMLkNN) {
    c->mlknn.k = k;
    return;
  }
  // The new cluster count makes the old clustering stale, so clustered is cleared.
  c->lamlknn.k = k;
  c->lamlknn.n_clusters = clusters;
  c->lamlknn.clustered = false;
}

void TrainMultiLabelClassifier(const t_Parameters *p, t_MLClassifier *c,
                               const t_MLTrainingSet *train, const int *selection,
                               cachecell **cache, int **label_selection)
{
  switch (c->method) {
  case mlBR:
  case mlCC:
    TrainLabelLearners(p, &c->learners, train, selection, label_selection);
    break;
  case mlLAMLkNN:
    TrainLocallyAdaptiveMultiLabelkNearestNeighbors(p, train, selection, cache, label_selection,
                                                    &c->lamlknn);
    break;
  case mlMLksNN:
    TrainMultiLabelKsNearestNeighbors(p, train, selection, cache, &c->mlksnn, label_selection);
    break;
  case mlLAMLksNN:
    TrainLAMLksNN(p, train, selection, cache, label_selection, &c->lamlksnn);
    break;
  // ML-kNN and any unlisted method value train here.
  default:
    TrainMultiLabelkNearestNeighbors(p, train, selection, cache, &c->mlknn, label_selection);
  }
}

bool TrainAndClassifyTrainingRows(const t_Parameters *p, t_MLClassifier *c,
                                  const t_MLTrainingSet *train, const int *selection,
                                  cachecell **cache, int **label_selection, t_MLPrediction *out)
{
  // Classification shows every row above progress 2: the plain path does that.
  if (cache == NULL || label_selection != NULL || p->show_progress > 2)
    return false;
  if (c->method == mlMLkNN) {
    TrainAndClassifyTrainingSet(p, train, selection, cache, &c->mlknn, out->predicted,
                                out->n_predicted, out->scores);
  } else if (c->method == mlMLksNN && train->L > 0 && c->mlksnn.ks[0] != -1) {
    GrowMLksNNTables(&c->mlksnn, LargestK(c->mlksnn.ks, train->L));
    t_MLkNN view = MLksNNTables(&c->mlksnn, train->L);
    TrainAndClassifyTrainingSet(p, train, selection, cache, &view, out->predicted,
                                out->n_predicted, out->scores, c->mlksnn.ks);
  } else {
    return false;
  }
  // Both flags are set here, so the report prints both label-set and ranking metrics.
  out->label_set_ready = out->ranking_ready = true;
  return true;
}

static void ShowClassifiedRow(const t_MLPrediction *out, int row, int m, int L)
{
  printf("Classified instance: %*d/%d%s", WIDTH(m), row + 1, m, LoopLineEnd());
  printf("%*d: ", WIDTH(m), row + 1);
  for (int l = 0; l < L; l++)
    printf(LabelInList(l, out->predicted[row], out->n_predicted[row]) ? "1/(%6.4lf) "
                                                                      : "0/(%6.4lf) ",
           out->scores[row][l]);
  printf("\n");
}

// Rows classified together: their distances to the training set are computed
// tile by tile (dense rows, no cache).
#define CLASSIFY_TILE 16

// Rows start..end-1 by ML-kNN or ML-k'sNN without a selection, from their K
// nearest training instances found by the screened search; false, with
// nothing done, when a row holds a value out of the screen's range.
static bool ClassifyScreenedTile(const t_Parameters *p, const t_MLClassifier *c,
                                 const t_MLInstances *rows, const t_MLTrainingSet *train,
                                 const t_MLkNN *ks_view, int start, int end,
                                 const t_ScreeningPanels *screen, int K, t_MLPrediction *out)
{
  // This per-thread buffer of K neighbour indices per row keeps its capacity between calls.
  thread_local std::vector<int> own_lists;
  std::vector<int> &lists = own_lists;
  lists.resize((size_t)(end - start) * K);
  // When the screen fails, nothing has been written to out, and the caller searches each row on
  // its own.
  if (!ScreenedNearest(rows->x + start, end - start, train->x, screen, K, lists.data(), NULL))
    return false;
  // Row i's K indices start at (i-start)*K; with K 5, the tile's third row reads lists[10..14].
  for (int i = start; i < end; i++) {
    const int *list = &lists[(size_t)(i - start) * K];
    // ML-k'sNN reads its per-label k's against the shared view's tables, while ML-kNN uses its own
    // k.
    if (c->method == mlMLksNN)
      MultiLabelkNearestNeighborsFromList(train, list, ks_view, c->mlksnn.ks, out->predicted[i],
                                          &out->n_predicted[i], out->scores[i]);
    else
      MultiLabelkNearestNeighborsFromList(train, list, &c->mlknn, NULL, out->predicted[i],
                                          &out->n_predicted[i], out->scores[i]);
    if (p->show_progress > 2)
      ShowClassifiedRow(out, i, rows->m, train->L);
    // Output is flushed after every row, so shown progress appears as it goes.
    fflush(stdout);
  }
  return true;
}

// Classifies the rows of one tile, start..end-1; distances has room for a
// tile's distances when they are computed ahead: for dense rows, and for
// sparse rows when the training set's columns give them exactly.
static void ClassifyTile(const t_Parameters *p, t_MLClassifier *c, const t_MLInstances *rows,
                         const t_MLTrainingSet *train, const int *selection, cachecell **cache,
                         int **label_selection, t_MLkNN *ks_view, int start, int end,
                         scalar *distances, const t_SparseColumns *columns,
                         const t_DensePanels *panels, const t_ScreeningPanels *screen, int K,
                         t_MLPrediction *out)
{
  if (screen != NULL) {
    if (ClassifyScreenedTile(p, c, rows, train, ks_view, start, end, screen, K, out))
      return;
    // No dense panels are built when screening is chosen, so after a failed screen the
    // precomputed-distance path cannot be used either.
    distances = NULL;  // each row searched on its own
  }
  // For dense rows, the whole tile's distances come from one call before the loop; sparse rows
  // fill theirs one by one below.
  if (distances != NULL && rows->index == NULL)
    DenseQueryDistances(rows->x + start, end - start, panels, distances);
  for (int i = start; i < end; i++) {
    const int *index = rows->index != NULL ? rows->index[i] : NULL;
    scalar *own = distances != NULL ? &distances[(size_t)(i - start) * train->n] : NULL;
    const scalar *row_distances = own;
    // A sparse row keeps its precomputed distances only when the columns give them exactly;
    // otherwise NULL makes the method measure the distances itself.
    if (own != NULL && index != NULL && !ExactSparseDistances(columns, rows->x[i], index, own))
      row_distances = NULL;
    int *predicted = out->predicted[i], *n_predicted = &out->n_predicted[i];
    scalar *scores = out->scores[i];
    // Only ML-kNN and ML-k'sNN take precomputed distances; the other methods work from the row
    // itself.
    if (c->method == mlBR)
      BinaryRelevanceClassifyInstance(p, rows->x[i], index, train, &c->learners, predicted,
                                      n_predicted, scores);
    else if (c->method == mlCC)
      ClassifierChainClassifyInstance(p, rows->x[i], index, train, &c->learners, predicted,
                                      n_predicted, scores);
    else if (c->method == mlLAMLkNN)
      LocallyAdaptiveMultiLabelkNearestNeighbors(p, rows->x[i], train, predicted, n_predicted,
                                                 selection, scores, index, cache, i,
                                                 label_selection, &c->lamlknn, NULL);
    else if (c->method == mlLAMLksNN)
      LocallyAdaptiveMultiLabelkNearestsNeighbors(p, rows->x[i], train, predicted, n_predicted,
                                                  selection, scores, index, cache, i,
                                                  label_selection, &c->lamlksnn);
    else if (c->method == mlMLksNN)
      MultiLabelkNearestNeighbors(p, rows->x[i], train, predicted, n_predicted, selection, scores,
                                  index, cache, i, ks_view, label_selection, c->mlksnn.ks,
                                  row_distances);
    else
      MultiLabelkNearestNeighbors(p, rows->x[i], train, predicted, n_predicted, selection, scores,
                                  index, cache, i, &c->mlknn, label_selection, NULL,
                                  row_distances);
    if (p->show_progress > 2)
      ShowClassifiedRow(out, i, rows->m, train->L);
    fflush(stdout);
  }
}

// ML-kNN classifies each row on its own, reading the model only: without a
// cache, where each row's search reads the whole training set, the tiles are
// shared among threads unless the rows are shown in order as they go.
void ClassifyDataset(const t_Parameters *p, t_MLClassifier *c, const t_MLInstances *rows,
                     const t_MLTrainingSet *train, const int *selection, cachecell **cache,
                     int **label_selection, t_MLPrediction *out)
{
  // LAML-kNN measures distances to one cluster's members only.
  bool ml_knn = (c->method == mlMLkNN || c->method == mlMLksNN) && cache == NULL && train->n > 0;
  t_SparseColumns columns = {};
  // Sparse columns are built only when both the rows and the training set are sparse.
  if (ml_knn && rows->index != NULL && train->index != NULL)
    BuildSparseColumns(train->x, train->index, train->n, &columns);
  // Tiling needs both sides dense, or exact sparse columns; mixed dense and sparse sets are
  // classified row by row.
  bool tiled = ml_knn && ((rows->index == NULL && train->index == NULL) || columns.exact);
  // Without a selection only the K nearest matter, so the screened search
  // serves when the values allow it.
  int K = !ml_knn ? 0 : c->method == mlMLkNN ? c->mlknn.k : LargestK(c->mlksnn.ks, train->L);
  t_ScreeningPanels screen = {};
  // Screening is used only for dense query rows with no instance or label selection and a K of at
  // least 1, and only when the panels report themselves usable.
  bool screened = tiled && rows->index == NULL && selection == NULL && label_selection == NULL &&
                  K >= 1;
  if (screened) {
    BuildScreeningPanels(train->x, train->n, train->d, &screen);
    screened = screen.usable;
  }
  t_DensePanels panels = {};
  // Dense panels serve the unscreened dense tiles.
  if (tiled && rows->index == NULL && !screened)
    BuildDensePanels(train->x, train->n, train->d, &panels);
  // ML-k'sNN's own search writes the shared view's k; the screened one does not.
  bool parallel = (c->method == mlMLkNN || screened) && cache == NULL && p->show_progress <= 2 &&
                  rows->m > CLASSIFY_TILE;
  // Screened tiles span SCREEN_BLOCK rows and the others 16 rows, matching each thread's distance
  // buffer. For example, 40 rows with tile 16 start at 0, 16 and 32, and the last tile ends at 40.
  int tile = screened ? SCREEN_BLOCK : CLASSIFY_TILE;
  t_MLkNN ks_view = {};
  // The view is built once and passed to every tile.
  if (c->method == mlMLksNN)
    ks_view = MLksNNTables(&c->mlksnn, train->L);
  // Work inside the parallel region runs under CaptureStop, and RethrowStop acts only after the
  // region ends, because an exception may not leave an OpenMP region.
  t_RegionStops stops;
#pragma omp parallel if (parallel)
  {
    std::vector<scalar> distances;
    CaptureStop(&stops, [&] {
      // Each thread holds room for one tile's distances to every training instance, but only on
      // the unscreened tiled path.
      distances.resize(tiled && !screened ? (size_t)CLASSIFY_TILE * train->n : 0);
    });
#pragma omp for schedule(dynamic)
    for (int start = 0; start < rows->m; start += tile)
      CaptureStop(&stops, [&] {
        ClassifyTile(p, c, rows, train, selection, cache, label_selection, &ks_view, start,
                     std::min(rows->m, start + tile), tiled ? distances.data() : NULL,
                     &columns, &panels, screened ? &screen : NULL, K, out);
      });
  }
  RethrowStop(&stops);
  // This ends the last shown row's line.
  if (p->show_progress > 2 && rows->m > 0)
    printf("\n");
  out->label_set_ready = true;
  out->ranking_ready = true;
}

void FreeMLClassifier(t_MLClassifier *c, int L)
{
  switch (c->method) {
  case mlMLkNN: FreeMLkNN(&c->mlknn, L); break;
  case mlLAMLkNN: FreeLAMLkNN(&c->lamlknn, L); break;
  case mlMLksNN: FreeMLksNN(&c->mlksnn, L); break;
  case mlLAMLksNN: FreeLAMLksNN(&c->lamlksnn, L); break;
  case mlBR:
  case mlCC: FreeLabelLearners(&c->learners); break;
  }
}

t_MLPrediction PredictionScratch(int rows, int columns)
{
  struct t_Scratch {
    std::vector<scalar> scores;
    std::vector<int> predicted, n_predicted;
    std::vector<scalar *> score_rows;
    std::vector<int *> predicted_rows;
  };
  // The storage is thread-local and reused between calls. The returned pointers stay valid only
  // until the same thread calls again, because resizing may move the buffers.
  thread_local t_Scratch scratch;
  size_t cells = (size_t)rows * columns;
  scratch.scores.resize(cells);
  scratch.predicted.resize(cells);
  scratch.n_predicted.resize(rows);
  scratch.score_rows.resize(rows);
  scratch.predicted_rows.resize(rows);
  // Row i's pointers start at i*columns in the flat buffers.
  for (int i = 0; i < rows; i++) {
    scratch.score_rows[i] = &scratch.scores[(size_t)i * columns];
    scratch.predicted_rows[i] = &scratch.predicted[(size_t)i * columns];
  }
  // The record is zero-initialised, so both ready flags start false.
  t_MLPrediction out = {};
  out.scores = scratch.score_rows.data();
  out.predicted = scratch.predicted_rows.data();
  out.n_predicted = scratch.n_predicted.data();
  return out;
}

void SaveMLOutputs(const char *path, int m, int L, int **predicted, const int *n_predicted,
                   int **actual, const int *n_actual)
{
  FILE *f = CreateOutputFile(path);
  // Each instance gets one line: its actual labels as a 0/1 vector, a tab, then the predicted
  // vector.
  fprintf(f, "Actual\tPredicted\n");
  for (int i = 0; i < m; i++) {
    for (int l = 0; l < L; l++)
      fprintf(f, "%d ", LabelInList(l, actual[i], n_actual[i]));
    fprintf(f, "\t");
    for (int l = 0; l < L; l++)
      fprintf(f, "%d ", LabelInList(l, predicted[i], n_predicted[i]));
    fprintf(f, "\n");
  }
  CloseOutputFile(f, path);
}

static bool MethodEnabled(const t_Parameters *p, int method)
{
  switch (method) {
  case mlMLkNN: return p->evaluate_ml_knn;
  case mlBR: return p->evaluate_br;
  case mlCC: return p->evaluate_cc;
  case mlLAMLkNN: return p->evaluate_laml_knn;
  case mlMLksNN: return p->evaluate_ml_ksnn;
  // Any other method value is treated as LAML-k'sNN.
  default: return p->evaluate_laml_ksnn;
  }
}

void ReportMLPrediction(const t_Parameters *p, const char *name, const t_MLPrediction *out, int m,
                        int L, int **actual, const int *n_actual, const char *outputs_path)
{
  // An empty set prints 0 rather than averaging no rows.
  fprintf(p->out_file, "@%s average number of PREDICTED relevant labels: %.2lf\n", name,
          m > 0 ? AverageIntegerVector(out->n_predicted, m) : 0.0);
  fprintf(p->out_file, "@%s average number of ACTUAL relevant labels: %.2lf\n", name,
          m > 0 ? AverageIntegerVector(n_actual, m) : 0.0);
  t_MLMetrics metrics;
  // Metrics print only for the outputs the classification marked ready.
  if (out->label_set_ready)
    PrintClassificationMetrics(&metrics, actual, n_actual, out->predicted, out->n_predicted, m, L,
                               true, p->out_file, name, true);
  if (out->ranking_ready)
    PrintRankingMetrics(&metrics, actual, n_actual, out->scores, m, L, p->out_file, name, true);
  // A NULL or empty path skips saving; OutputsPath returns an empty string when saving is off.
  if (outputs_path != NULL && outputs_path[0] != '\0')
    SaveMLOutputs(outputs_path, m, L, out->predicted, out->n_predicted, actual, n_actual);
}

static std::string OutputsPath(const char *base, const char *set, int method)
{
  if (base == NULL)
    return std::string();
  // For example, base "run", set "testing" and ML-kNN give "run.testing.ML-kNN.outputs".
  return std::string(base) + "." + set + "." + ml_method[method] + ".outputs";
}

void TestAllMultiLabelClassifiers(const t_Parameters *p, const t_MLInstances *test,
                                  int **test_labels, const int *test_n_labels,
                                  const t_MLTrainingSet *train,
                                  const int *selection, cachecell **cache, int **label_selection,
                                  const char *outputs_base, int k, const int *ks, int **la_ks)
{
  int L = train->L;
  int rows = test->m;
  // One buffer serves the test rows and, when training error is evaluated, the training rows, so
  // it takes the larger count.
  if (p->evaluate_training_error && train->n > rows)
    rows = train->n;
  t_MLPrediction out = {};
  AllocateScalarMatrix(&out.scores, rows, L);
  AllocateIntegerMatrix(&out.predicted, rows, L);
  out.n_predicted = AllocateIntegerVector(rows, "TestAllMultiLabelClassifiers: n_h");
  // A NULL base turns every outputs path into an empty string.
  const char *base = p->save_outputs ? outputs_base : NULL;

  for (int method = 0; method < ML_METHODS; method++) {
    time_t start = time(NULL);
    const char *name = ml_method[method];
    if (!MethodEnabled(p, method)) {
      if (p->show_progress > 0)
        printf("NOT evaluating %s\n", name);
      continue;
    }
    if (p->show_progress > 0)
      printf("Training and evaluating %s\n", name);
    // Each method searches and keeps its own settings: none reaches the next.
    t_MLHyperParameters chosen = {k, p->laml_knn_clusters};
    if (p->cv_hyperparameters)
      chosen = CrossValidaHyperParametersForMultiLabel(p, method, train, selection);
    t_Parameters interval;
    const t_Parameters *used = p;
    // The k'sNN methods point used at a modified copy of the parameters for creation, training and
    // classification, while reports still take p.
    if (method == mlMLksNN || method == mlLAMLksNN) {
      interval = WithKPerLabelInterval(p, train, method == mlLAMLksNN);
      used = &interval;
    }
    t_MLClassifier c;
    CreateMultiLabelClassifier(used, &c, method, L, chosen.k, train, chosen.clusters, ks, la_ks);
    TrainMultiLabelClassifier(used, &c, train, selection, cache, label_selection);
    // Training rows are classified with the cache and both selections, since the cache has rows
    // for them.
    if (p->evaluate_training_error) {
      t_MLInstances training_rows = {train->x, train->index, train->n};
      ClassifyDataset(used, &c, &training_rows, train, selection, cache, label_selection, &out);
      std::string training_name = std::string("Training ") + name;
      ReportMLPrediction(p, training_name.c_str(), &out, train->n, L, train->labels,
                         train->n_labels, OutputsPath(base, "training", method).c_str());
    }
    // Test rows have no row in the training set's cache.
    ClassifyDataset(used, &c, test, train, selection, NULL, label_selection, &out);
    fprintf(p->out_file, "%s evaluation time: %ld\n", name, (long)(time(NULL) - start));
    ReportMLPrediction(p, name, &out, test->m, L, test_labels, test_n_labels,
                       OutputsPath(base, "testing", method).c_str());
    // Each classifier is freed before the next method starts, so only one exists at a time.
    FreeMLClassifier(&c, L);
  }
  // The matrices are freed only for a positive row count, while n_predicted is freed in every
  // case.
  if (rows > 0) {
    FreeScalarMatrix(&out.scores, rows);
    FreeIntegerMatrix(&out.predicted, rows);
  }
  FreeIntegerVector(&out.n_predicted);
}
