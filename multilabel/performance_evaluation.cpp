/*
 * Scores multi-label predictions by combining weighted metrics, either as a weighted sum or as a
 * weighted geometric product. It evaluates a classifier record by cross-validation or on the
 * training set itself, searches ML-kNN's k (and LAML-kNN's cluster count), and updates AdaBoost.MH
 * weights. EvaluateClassifierPerformance uses a given partition, a fresh random one, or the
 * training set. Folds pass through EvaluateNFoldsCrossValidation and EvaluateFoldPerformance into
 * AdditivePerformance. The searches draw all partitions before their parallel loops, build one
 * classifier per candidate, and keep the best inside a critical section. The neighbours cache is
 * shared by every task.
 */
#include "multilabel/performance_evaluation.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <vector>

#include "core/errors.h"
#include "core/memory.h"
#include "core/neighbours_cache.h"
#include "core/progress.h"
#include "core/random.h"
#include "core/vectors.h"
#include "metrics/ml_metrics.h"

// Weights at or below this count as switched off. It is also the smallest coverage, or per-label
// weight sum, that is divided by.
static const scalar WEIGHT_IN_USE = 1e-6;
// 256 shifted by 30 is 256 GiB. The cast comes before the shift because 256 << 30 would overflow
// an int.
static const int64_t MAXIMUM_CACHE_BYTES = (int64_t)256 << 30;

void RandomPartition(int *partition, int *fold_sizes, int n, int folds)
{
  // Folds beyond n could only stay empty, and an empty fold has no performance.
  int used = std::min(folds, n);
  // All `folds` sizes are zeroed, including those of folds left unused. With n == 0 or folds <= 0
  // the partition is left untouched.
  for (int f = 0; f < folds; f++)
    fold_sizes[f] = 0;
  if (used <= 0)
    return;
  int *list = AllocateIntegerVector(n, "RandomPartition: list");
  for (int i = 0; i < n; i++)
    list[i] = i;
  RandomizeVector(list, n);
  // used <= n, so per_fold is at least 1. Example: n = 10, folds = 3 gives per_fold 3, so
  // positions 0..8 go to folds 0,0,0,1,1,1,2,2,2 and position 9 goes to a random fold.
  int per_fold = n / used;
  for (int position = 0; position < n; position++) {
    // The leftover positions (fewer than used) each draw a fold independently, so one fold can
    // receive several extras.
    int f = position < used * per_fold ? position / per_fold : RandomIndex(used);
    partition[list[position]] = f;
    fold_sizes[f]++;
  }
  FreeIntegerVector(&list);
}

// Each class starts at its own random fold and then cycles, so within a class fold counts differ
// by at most one. Example: 5 members, 3 folds, first = 2 gives folds 2,0,1,2,0. Instances whose
// class lies outside 0..n_classes-1 get no fold written.
void StratifiedPartition(int n, const int *classes, int folds, int n_classes, int *partition)
{
  int *list = AllocateIntegerVector(n, "StratifiedPartition: list");
  for (int c = 0; c < n_classes; c++) {
    int members = 0;
    for (int i = 0; i < n; i++)
      if (classes[i] == c)
        list[members++] = i;
    // The list buffer is reused for every class; only its first `members` entries belong to the
    // current class.
    RandomizeVector(list, members);
    int first = RandomIndex(folds);
    for (int j = 0; j < members; j++)
      partition[list[j]] = (first + j) % folds;
  }
  FreeIntegerVector(&list);
}

// A metric of the combination: its weight, and whether its term is 1 - value
// and its weight part of the exponent of the geometric combination.
struct t_WeightedMetric {
  // A pointer to a member of t_Parameters, read as p->*weight, so the table names which parameter
  // field holds each metric's weight.
  scalar t_Parameters::*weight;
  int metric;
  // Set for losses (Hamming loss, one-error, ranking loss), so that their term grows as the
  // classifier improves.
  bool complement;
  // Decides whether the weight is added to GeometricPerformance's final exponent. It is added even
  // when the weight is zero or negative.
  bool in_exponent;
};

// Coverage and the predicted-count term have terms of their own.
static const t_WeightedMetric weighted_metrics[] = {
  {&t_Parameters::pop_fw_eb_subset_accuracy, mmSubsetAccuracy, false, true},
  {&t_Parameters::pop_fw_eb_hamming_loss, mmHammingLoss, true, true},
  {&t_Parameters::pop_fw_eb_accuracy, mmAccuracy, false, true},
  {&t_Parameters::pop_fw_eb_precision, mmPrecision, false, true},
  {&t_Parameters::pop_fw_eb_recall, mmRecall, false, true},
  {&t_Parameters::pop_fw_eb_f1, mmF1, false, true},
  {&t_Parameters::pop_fw_lb_accuracy_macro, mmAccuracyMacro, false, true},
  {&t_Parameters::pop_fw_lb_precision_macro, mmPrecisionMacro, false, true},
  {&t_Parameters::pop_fw_lb_recall_macro, mmRecallMacro, false, true},
  {&t_Parameters::pop_fw_lb_f1_macro, mmF1Macro, false, true},
  {&t_Parameters::pop_fw_lb_accuracy_micro, mmAccuracyMicro, false, true},
  {&t_Parameters::pop_fw_lb_precision_micro, mmPrecisionMicro, false, true},
  {&t_Parameters::pop_fw_lb_recall_micro, mmRecallMicro, false, true},
  {&t_Parameters::pop_fw_lb_f1_micro, mmF1Micro, false, true},
  {&t_Parameters::pop_fw_lb_f1_instance, mmF1Instance, false, false},
  {&t_Parameters::pop_fw_eb_one_error, mmOneError, true, false},
  {&t_Parameters::pop_fw_eb_ranking_loss, mmRankingLoss, true, false},
  {&t_Parameters::pop_fw_eb_average_precision, mmAveragePrecision, false, false},
  {&t_Parameters::pop_fw_lb_auc_macro, mmAUCMacro, false, false},
  {&t_Parameters::pop_fw_lb_auc_micro, mmAUCMicro, false, false},
  {&t_Parameters::pop_fw_lb_auc_instance, mmAUCInstance, false, false},
};

// Per-label confusion counts, filled only when a label-based weight needs them.
struct t_Confusion {
  // Empty vectors mean "not yet computed"; ConfusionOf fills them on first use.
  std::vector<scalar> TP, FP, TN, FN;
};

static bool LabelBased(int metric)
{
  // Every id from mmAccuracyMacro to mmF1Micro inclusive is treated as confusion-based, so those
  // enumerators must stay contiguous and hold only such metrics.
  return metric >= mmAccuracyMacro && metric <= mmF1Micro;
}

static const t_Confusion &ConfusionOf(const t_EvaluatedSet *s, t_Confusion *c)
{
  // Counts are computed once per t_Confusion and reused by every later label-based metric of the
  // same evaluation. At least one slot is allocated, so data() has storage even when L is 0.
  if (c->TP.empty()) {
    size_t L = std::max(s->L, 1);
    c->TP.assign(L, 0);
    c->FP.assign(L, 0);
    c->TN.assign(L, 0);
    c->FN.assign(L, 0);
    BinaryPerformancePerLabel(s->actual, s->n_actual, s->predicted, s->n_predicted, s->n, s->L,
                              c->TP.data(), c->FP.data(), c->TN.data(), c->FN.data());
  }
  return *c;
}

static scalar LabelBasedValue(const t_EvaluatedSet *s, int metric, t_Confusion *counts)
{
  const t_Confusion &c = ConfusionOf(s, counts);
  const scalar *TP = c.TP.data(), *FP = c.FP.data(), *TN = c.TN.data(), *FN = c.FN.data();
  switch (metric) {
  case mmAccuracyMacro: return AccuracyMacro(TP, TN, s->L, s->n);
  case mmPrecisionMacro: return PrecisionMacro(TP, FP, s->L);
  case mmRecallMacro: return RecallMacro(TP, FN, s->L);
  case mmF1Macro: return F1Macro(TP, FN, FP, s->L);
  case mmAccuracyMicro: return AccuracyMicro(TP, TN, FP, FN, s->n, s->L);
  case mmPrecisionMicro: return PrecisionMicro(TP, FP, s->L);
  case mmRecallMicro: return RecallMicro(TP, FN, s->L);
  // The default branch serves mmF1Micro.
  default: return F1Micro(TP, FN, FP, s->L);
  }
}

static scalar MetricValue(const t_EvaluatedSet *s, int metric, t_Confusion *counts)
{
  if (LabelBased(metric))
    return LabelBasedValue(s, metric, counts);
  int **A = s->actual, **P = s->predicted;
  const int *a = s->n_actual, *p = s->n_predicted;
  switch (metric) {
  case mmSubsetAccuracy: return SubsetAccuracy(A, a, P, p, s->n);
  case mmHammingLoss: return HammingLoss(A, a, P, p, s->n, s->L);
  case mmAccuracy: return ExampleBasedAccuracy(A, a, P, p, s->n);
  case mmPrecision: return ExampleBasedPrecision(A, a, P, p, s->n);
  case mmRecall: return ExampleBasedRecall(A, a, P, p, s->n);
  case mmF1: return ExampleBasedF1(A, a, P, p, s->n, -1, -1);
  case mmF1Instance: return F1Instance(A, a, P, p, s->n);
  case mmOneError: return OneError(A, a, s->scores, s->n, s->L);
  case mmRankingLoss: return RankingLoss(A, a, s->scores, s->n, s->L);
  case mmAveragePrecision: return AveragePrecision(A, a, s->scores, s->n, s->L);
  case mmAUCMacro: return AUCMacro(A, a, s->scores, s->n, s->L);
  case mmAUCMicro: return AUCMicro(A, a, s->scores, s->n, s->L);
  // The default branch serves mmAUCInstance, and any id not listed above.
  default: return AUCInstance(A, a, s->scores, s->n, s->L);
  }
}

static scalar Term(const t_EvaluatedSet *s, const t_WeightedMetric &m, t_Confusion *counts)
{
  scalar value = MetricValue(s, m.metric, counts);
  return m.complement ? 1 - value : value;
}

// C*/C, or false when the coverage is too small to divide by.
static bool CoverageTerm(const t_EvaluatedSet *s, scalar *term)
{
  scalar optimal;
  scalar coverage = Coverage(s->actual, s->n_actual, s->scores, s->n, s->L, &optimal);
  if (coverage <= WEIGHT_IN_USE)
    return false;
  *term = optimal / coverage;
  return true;
}

static scalar PredictedCountTerm(const t_EvaluatedSet *s)
{
  return AverageNumberOfPredictedLabelsDifference(s->n_actual, s->n_predicted, s->n);
}

scalar AdditivePerformance(const t_Parameters *p, const t_EvaluatedSet *s,
                           bool with_predicted_count)
{
  // A single counts object is used across the loop, so several label-based weights share one
  // confusion computation.
  t_Confusion counts;
  scalar sum = 0, term;
  // Example: accuracy weight 0.5 with value 0.8 and Hamming-loss weight 0.5 with loss 0.1 sum to
  // 0.5·0.8 + 0.5·0.9 = 0.85.
  for (const t_WeightedMetric &m : weighted_metrics)
    if (p->*m.weight > WEIGHT_IN_USE)
      sum += p->*m.weight * Term(s, m, &counts);
  if (p->pop_fw_eb_coverage > WEIGHT_IN_USE && CoverageTerm(s, &term))
    sum += p->pop_fw_eb_coverage * term;
  if (with_predicted_count && p->pop_fw_n_predicted_labels > WEIGHT_IN_USE)
    sum += p->pop_fw_n_predicted_labels * PredictedCountTerm(s);
  return sum;
}

scalar GeometricPerformance(const t_Parameters *p, const t_EvaluatedSet *s)
{
  t_Confusion counts;
  scalar product = 1, exponent = 0, term;
  for (const t_WeightedMetric &m : weighted_metrics) {
    scalar w = p->*m.weight;
    // Subset accuracy enters whenever its weight is non-zero, negative included; every other
    // metric needs a weight above 1e-6.
    bool used = m.metric == mmSubsetAccuracy ? w != 0 : w > WEIGHT_IN_USE;
    if (used)
      product *= pow(Term(s, m, &counts), w);
    if (m.in_exponent)
      exponent += w;
  }
  if (p->pop_fw_eb_coverage > WEIGHT_IN_USE && CoverageTerm(s, &term))
    product *= pow(term, p->pop_fw_eb_coverage);
  if (p->pop_fw_n_predicted_labels > WEIGHT_IN_USE)
    product *= p->pop_fw_n_predicted_labels * PredictedCountTerm(s);
  // These two weights join the exponent even when their terms were skipped.
  exponent += p->pop_fw_eb_coverage + p->pop_fw_n_predicted_labels;
  return pow(product, exponent);
}

bool NoPerformanceWeight(const t_Parameters *p)
{
  // Uses the same thresholds as AdditivePerformance.
  for (const t_WeightedMetric &m : weighted_metrics)
    if (p->*m.weight > WEIGHT_IN_USE)
      return false;
  return p->pop_fw_eb_coverage <= WEIGHT_IN_USE && p->pop_fw_n_predicted_labels <= WEIGHT_IN_USE;
}

// Prediction buffers of n rows of L; never empty.
static t_MLPrediction Prediction(int n, int L)
{
  return PredictionScratch(std::max(n, 1), std::max(L, 1));
}

// Scores the record on the training set itself: each instance is classified
// with the training set as neighbour pool.
static scalar EvaluateOnTrainingSet(const t_Parameters *p, t_MLClassifier *c,
                                    const int *selection, cachecell **cache,
                                    const t_MLTrainingSet *train, int **label_selection,
                                    bool trained)
{
  // Three routes. If already trained, the rows are only classified. Otherwise a combined
  // train-and-classify pass is tried, and when it declines, the record is trained and the buffers
  // are fetched again before classifying.
  t_MLPrediction out = Prediction(train->n, train->L);
  if (trained || !TrainAndClassifyTrainingRows(p, c, train, selection, cache, label_selection,
                                               &out)) {
    if (!trained) {
      TrainMultiLabelClassifier(p, c, train, selection, cache, label_selection);
      out = Prediction(train->n, train->L);
    }
    t_MLInstances rows = {train->x, train->index, train->n};
    ClassifyDataset(p, c, &rows, train, selection, cache, label_selection, &out);
  }
  t_EvaluatedSet set = {train->labels, train->n_labels, out.predicted, out.n_predicted,
                        out.scores, train->n, train->L};
  // Only this training-set route can use the geometric combination and the predicted-count term;
  // fold scores are always additive without it.
  scalar performance = p->ml_combine_g_mean ? GeometricPerformance(p, &set)
                                            : AdditivePerformance(p, &set, true);
  if (p->show_progress >= 3)
    printf("Evaluated classifier performance: %6.4lf\n", performance);
  return performance;
}

static scalar EvaluateOverRandomFolds(const t_Parameters *p, const int *selection,
                                      cachecell **cache, const t_MLTrainingSet *train,
                                      t_MLClassifier *c)
{
  int n = train->n, folds = p->cv_folds;
  // Each call draws a fresh partition, so repeated evaluations of one record see different folds.
  // The fold sizes are not read afterwards.
  int *partition = AllocateIntegerVector(n, "EvolveKPerLabel: partition");
  int *sizes = AllocateIntegerVector(folds, "EvolveKPerLabel: count");
  RandomPartition(partition, sizes, n, folds);
  scalar performance = EvaluateNFoldsCrossValidation(p, folds, partition, selection, train,
                                                     cache, c);
  FreeIntegerVector(&sizes);
  FreeIntegerVector(&partition);
  return performance;
}

scalar EvaluateClassifierPerformance(const t_Parameters *p, t_MLClassifier *c,
                                     const int *selection, const int *partition,
                                     cachecell **cache, const t_MLTrainingSet *train,
                                     int **label_selection, bool trained)
{
  scalar performance;
  // A given partition wins, then random folds; with "CV folds" 0 the training set itself is
  // scored.
  if (p->cv_folds > 0 && partition != NULL)
    performance = EvaluateNFoldsCrossValidation(p, p->cv_folds, partition, selection, train,
                                                cache, c);
  else if (p->cv_folds > 0)
    performance = EvaluateOverRandomFolds(p, selection, cache, train, c);
  else
    performance = EvaluateOnTrainingSet(p, c, selection, cache, train, label_selection, trained);
  // This also catches cross-validation in which every fold was empty, where the mean is 0/0.
  if (std::isnan(performance) || std::isinf(performance))
    OnErrorExit(NUMERICAL_ERROR, "Fitness invalid value (NaN or infinite)");
  return performance;
}

scalar EvaluateNFoldsCrossValidation(const t_Parameters *p, int folds, const int *partition,
                                     const int *selection, const t_MLTrainingSet *train,
                                     cachecell **cache, t_MLClassifier *c)
{
  int n = train->n;
  int *training = AllocateIntegerVector(n, "EvaluateNFoldsCrossValidation: selection");
  int *mask = AllocateIntegerVector(n, "EvaluateNFoldsCrossValidation: mask");
  scalar sum = 0;
  int evaluated = 0;
  for (int f = 0; f < folds; f++) {
    int members = 0;
    for (int i = 0; i < n; i++) {
      mask[i] = partition[i] == f;
      members += mask[i];
      // Training flags are 0/1, so a selection multiplicity above 1 counts once here. Instances
      // whose fold number lies outside 0..folds-1 are never scored but train every fold.
      training[i] = !mask[i] && (selection == NULL || selection[i] >= 1);
    }
    // An empty fold has nothing to score; its mean would be 0/0.
    if (members == 0)
      continue;
    sum += EvaluateFoldPerformance(p, train, training, cache, mask, c);
    evaluated++;
  }
  FreeIntegerVector(&mask);
  FreeIntegerVector(&training);
  // With no non-empty fold this is 0/0, a NaN that the caller rejects.
  return sum / evaluated;
}

scalar EvaluateFoldPerformance(const t_Parameters *p, const t_MLTrainingSet *train,
                               const int *training_selection, cachecell **cache, const int *mask,
                               t_MLClassifier *c)
{
  int n = train->n, L = train->L;
  TrainMultiLabelClassifier(p, c, train, training_selection, cache, NULL);
  t_MLPrediction out = Prediction(n, L);
  t_MLInstances rows = {train->x, train->index, n};
  ClassifyDataset(p, c, &rows, train, training_selection, cache, NULL, &out);

  // These arrays hold only row pointers into train and out, and only the pointer arrays are freed
  // below. m ends as the number of masked instances.
  int **q_labels = (int **)AllocateMemory(n, sizeof(int *), "EvaluatePerformance: q_labels");
  int *q_n_labels = AllocateIntegerVector(n, "EvaluatePerformance: q_n_labels");
  int **q_h = (int **)AllocateMemory(n, sizeof(int *), "EvaluatePerformance: q_h");
  int *q_n_h = AllocateIntegerVector(n, "main: n_h");
  scalar **q_f = (scalar **)AllocateMemory(n, sizeof(scalar *), "EvaluatePerformance: q_f");
  int m = 0;
  for (int i = 0; i < n; i++) {
    if (!mask[i])
      continue;
    q_labels[m] = train->labels[i];
    q_n_labels[m] = train->n_labels[i];
    q_h[m] = out.predicted[i];
    q_n_h[m] = out.n_predicted[i];
    q_f[m] = out.scores[i];
    m++;
  }
  t_EvaluatedSet set = {q_labels, q_n_labels, q_h, q_n_h, q_f, m, L};
  scalar performance = AdditivePerformance(p, &set, false);

  FreeMemory((void **)&q_f);
  FreeIntegerVector(&q_n_h);
  FreeMemory((void **)&q_h);
  FreeIntegerVector(&q_n_labels);
  FreeMemory((void **)&q_labels);
  return performance;
}

static void RefuseSearch(int method)
{
  // The run ends for BR, CC and LAML-ksNN before anything is allocated.
  if (method == mlBR || method == mlCC || method == mlLAMLksNN)
    OnErrorExit(NOT_IMPLEMENTED, "Cross-validation of hyper-parameters for CC/BR/LAML-ksNN");
}

// The k range of the search. ML-kNN needs at least one neighbour, and an
// empty range would leave no k to store.
static void SearchRange(const t_Parameters *p, int *first, int *last)
{
  *first = std::max(p->ml_knn_min_k, 1);
  *last = p->ml_knn_max_k;
  // Example: minimum 0 and maximum 5 search 1..5, while a maximum of 0 ends the run.
  if (*first > *last)
    OnErrorExit(INVALID_ARGUMENTS,
                "CrossValidaHyperParametersForMultiLabel: no k of at least 1 between "
                "ML-kNN minimum k and ML-kNN maximum k");
}

cachecell **NeighboursCacheWithinLimit(const t_Parameters *p, const t_MLTrainingSet *train,
                                       bool leave_one_out)
{
  cachecell **cache = NULL;
  // A NULL result means evaluations run without a cache. The size test uses train->n only.
  if (p->use_neighbors_cache && NeighboursCacheBytes(train->n) < MAXIMUM_CACHE_BYTES)
    ConstructAllNeighborsCache(train->x, train->n, train->d, NULL, &cache, train->index, NULL,
                               NULL, leave_one_out);
  return cache;
}

static cachecell **SearchCache(const t_Parameters *p, const t_MLTrainingSet *train)
{
  cachecell **cache = NeighboursCacheWithinLimit(p, train, p->ml_evaluate_with_loo);
  // Without a cache every instance is among its own neighbours.
  if (!p->ml_evaluate_with_loo || cache == NULL)
    printf("WARNING: Cross-validation of k without LOO\n");
  return cache;
}

// One random partition per k, drawn in k order before the parallel part:
// the draws are then those of a sequential search, whatever the threads do.
std::vector<int> DrawPartitions(const t_Parameters *p, int n, int count)
{
  std::vector<int> partitions;
  if (p->cv_folds <= 0 || n == 0)
    return partitions;
  // Partition j occupies entries j·n .. j·n+n-1. The sizes buffer is scratch reused by each draw.
  partitions.resize((size_t)n * count);
  std::vector<int> sizes(p->cv_folds);
  for (int j = 0; j < count; j++)
    RandomPartition(&partitions[(size_t)j * n], sizes.data(), n, p->cv_folds);
  return partitions;
}

static void SearchMLkNNk(const t_Parameters *p, const t_MLTrainingSet *train, const int *selection,
                         cachecell **cache, int first, int last, int *best_k,
                         scalar *best_performance)
{
  std::vector<int> partitions = DrawPartitions(p, train->n, last - first + 1);
  int width = WIDTH(p->ml_knn_max_k);
  *best_k = -1;
  *best_performance = -1;
  t_Progress progress;
  StartProgress(&progress, "ML-kNN k", last - first + 1);
  int done = 0;
#pragma omp parallel for schedule(dynamic, 1)
  for (int k = first; k <= last; k++) {
    t_MLClassifier c;
    // Each k gets its own classifier, so tasks share only the cache, selection, training set and
    // partitions.
    CreateMultiLabelClassifier(p, &c, mlMLkNN, train->L, k);
    const int *partition =
        partitions.empty() ? NULL : &partitions[(size_t)(k - first) * train->n];
    scalar performance = EvaluateClassifierPerformance(p, &c, selection, partition, cache, train,
                                                       NULL, false);
    FreeMLClassifier(&c, train->L);
    if (p->show_progress > 1)
      printf("k = %*d performance value: %lf\n", width, k, performance);
    // Equal performances go to the smaller k, so the outcome does not depend
    // on which thread reaches this point first.
#pragma omp critical
    {
      // Example: k = 3 and k = 5 both scoring 0.8 leave 3, whichever finishes first.
      if (performance > *best_performance ||
          (performance == *best_performance && k < *best_k)) {
        *best_performance = performance;
        *best_k = k;
      }
      done++;
      UpdateProgress(&progress, done, *best_performance, done);
    }
  }
  EndProgress(&progress);
}

// The cluster counts of the LAML-kNN grid: at least one cluster, and no more
// than there are instances to seed them.
static void ClusterRange(const t_Parameters *p, int n, int *first, int *last)
{
  *last = std::min(p->laml_knn_max_clusters, std::max(n, 1));
  *first = std::min(std::max(p->laml_knn_min_clusters, 1), *last);
  if (p->laml_knn_max_clusters < 1 || p->laml_knn_min_clusters > p->laml_knn_max_clusters)
    OnErrorExit(INVALID_ARGUMENTS,
                "CrossValidaHyperParametersForMultiLabel: no number of clusters of at least 1 "
                "between LAML-kNN minimum number of clusters and LAML-kNN maximum number of "
                "clusters");
}

// For each cluster count in turn one clustering, then every k over it in
// parallel, each task with its own record holding a copy of the clustering.
// Equal performances keep the earlier cluster count and, within it, the
// smaller k.
static void SearchLAMLkNN(const t_Parameters *p, const t_MLTrainingSet *train, const int *selection,
                          cachecell **cache, int first, int last, int *best_k, int *best_c,
                          scalar *best_performance)
{
  int c_first, c_last, L = train->L;
  ClusterRange(p, train->n, &c_first, &c_last);
  int k_width = WIDTH(p->ml_knn_max_k), c_width = WIDTH(p->laml_knn_max_clusters);
  *best_k = *best_c = -1;
  *best_performance = -1;
  for (int clusters = c_first; clusters <= c_last; clusters++) {
    t_MLClassifier shared;
    // The shared clustering is built with the maximum k; each task then copies its clusters into a
    // record of its own k.
    CreateMultiLabelClassifier(p, &shared, mlLAMLkNN, L, p->ml_knn_max_k, train, clusters);
    ClusterLAMLkNN(p, &shared.lamlknn, train, selection);
    // Partitions are drawn again for each cluster count, so different counts are scored on
    // different folds.
    std::vector<int> partitions = DrawPartitions(p, train->n, last - first + 1);
#pragma omp parallel for schedule(dynamic, 1)
    for (int k = first; k <= last; k++) {
      t_MLClassifier c;
      CreateMultiLabelClassifier(p, &c, mlLAMLkNN, L, k, train, clusters);
      CopyLAMLkNNClustering(&c.lamlknn, &shared.lamlknn);
      const int *partition =
          partitions.empty() ? NULL : &partitions[(size_t)(k - first) * train->n];
      scalar performance = EvaluateClassifierPerformance(p, &c, selection, partition, cache,
                                                         train, NULL, false);
      FreeMLClassifier(&c, L);
      if (p->show_progress > 1)
        printf("k = %*d, clusters = %*d performance value: %lf\n", k_width, k, c_width, clusters,
               performance);
#pragma omp critical
      // Cluster counts run sequentially in ascending order, so a tie with another count keeps the
      // earlier one. Only within one count does a smaller k replace a tie. The critical section
      // covers just this if statement.
      if (performance > *best_performance ||
          (performance == *best_performance && clusters == *best_c && k < *best_k)) {
        *best_performance = performance;
        *best_k = k;
        *best_c = clusters;
      }
    }
    FreeMLClassifier(&shared, L);
  }
}

t_MLHyperParameters CrossValidaHyperParametersForMultiLabel(const t_Parameters *p, int method,
                                                            const t_MLTrainingSet *train,
                                                            const int *selection)
{
  RefuseSearch(method);
  // The record's values are the defaults. ML-kNN keeps the record's cluster count, and ML-k'sNN
  // returns both untouched.
  t_MLHyperParameters chosen = {p->ml_knn_k, p->laml_knn_clusters};
  if (method == mlMLksNN)
    return chosen;
  int first, last;
  SearchRange(p, &first, &last);
  int n = train->n;
  int *all = NULL;
  // Without a selection, a temporary all-ones selection lets every instance train once.
  if (selection == NULL) {
    all = AllocateIntegerVector(n, "CrossValidaHyperParametersForMultiLabel: selection");
    std::fill(all, all + n, 1);
    selection = all;
  }
  cachecell **cache = SearchCache(p, train);
  int best_k, best_c;
  scalar best_performance;
  if (method == mlLAMLkNN) {
    SearchLAMLkNN(p, train, selection, cache, first, last, &best_k, &best_c, &best_performance);
    // The cache is freed as soon as the search ends. The "@CV" line is always written, and the
    // BEST lines only when progress is shown.
    FreeCacheMatrix(&cache, n);
    fprintf(p->out_file, "@CV best LAML-kNN k: %d\n", best_k);
    if (p->show_progress > 0) {
      printf("BEST k = %d, clusters = %d with performance: %lf\n", best_k, best_c,
             best_performance);
      fprintf(p->out_file, "BEST k = %d, clusters = %d with performance: %lf\n", best_k, best_c,
              best_performance);
    }
    chosen.clusters = best_c;
  } else {
    SearchMLkNNk(p, train, selection, cache, first, last, &best_k, &best_performance);
    FreeCacheMatrix(&cache, n);
    fprintf(p->out_file, "@CV best ML-kNN k: %d\n", best_k);
    if (p->show_progress > 0) {
      printf("BEST k = %d with performance: %lf\n", best_k, best_performance);
      fprintf(p->out_file, "BEST k = %d with performance: %lf\n", best_k, best_performance);
    }
  }
  chosen.k = best_k;
  if (all != NULL)
    FreeIntegerVector(&all);
  return chosen;
}

void StoreSearchChoice(t_Parameters *run_record, const t_MLHyperParameters &chosen)
{
  // Both fields are overwritten, even when the search kept the record's cluster count.
  run_record->ml_knn_k = chosen.k;
  run_record->laml_knn_clusters = chosen.clusters;
}

void UpdateAdaBoostMHWeights(scalar **weights, int **actual, const int *n_actual,
                             int **predicted, const int *n_predicted, int n, int L)
{
  // With alpha 1, an agreeing prediction adds e^-1 ≈ 0.368 and a disagreeing one adds e ≈ 2.718.
  // The term is added to the old weight, not multiplied into it.
  const scalar alpha = 1;
  for (int l = 0; l < L; l++) {
    scalar sum = 0;
    for (int i = 0; i < n; i++) {
      int y = LabelInList(l, actual[i], n_actual[i]) ? 1 : -1;
      int h = LabelInList(l, predicted[i], n_predicted[i]) ? 1 : -1;
      weights[l][i] += exp(-alpha * y * h);
      sum += weights[l][i];
    }
    // A label whose row sums to 1e-6 or less keeps its unnormalised weights.
    if (sum > WEIGHT_IN_USE)
      for (int i = 0; i < n; i++)
        weights[l][i] /= sum;
  }
}

void UpdateAdaBoostMHMLWeights(const t_Parameters *p, scalar **weights,
                               const t_MLTrainingSet *train, const int *selection,
                               cachecell **cache, int **label_selection, t_MLClassifier *c)
{
  // The check comes before any classification, so other methods leave the weights unchanged.
  if (c->method != mlMLksNN)
    OnErrorExit(NOT_IMPLEMENTED, "AdaBoost.MH for a classifier other than ML-ksNN");
  t_MLPrediction out = Prediction(train->n, train->L);
  t_MLInstances rows = {train->x, train->index, train->n};
  // All training rows are classified, then compared with their true labels per label.
  ClassifyDataset(p, c, &rows, train, selection, cache, label_selection, &out);
  UpdateAdaBoostMHWeights(weights, train->labels, train->n_labels, out.predicted,
                          out.n_predicted, train->n, train->L);
}
