#include "multilabel/k_per_label.h"

#include <omp.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>

#include "core/errors.h"
#include "core/memory.h"
#include "core/parallel_stops.h"
#include "core/random.h"
#include "core/vectors.h"
#include "multilabel/one_label_scoring.h"
#include "multilabel/performance_evaluation.h"

static const scalar TIE = 1e-6;
static const scalar NO_SCORE = -1e21;

// ---------------------------------------------------------------------------
// What the methods share.

t_KScorers::t_KScorers(const t_Parameters *p, int labels) : L(labels)
{
  records.resize(std::max(omp_get_max_threads(), 1));
  for (t_MLClassifier &c : records)
    CreateMultiLabelClassifier(p, &c, mlMLksNN, L, 0);
}

t_KScorers::~t_KScorers()
{
  for (t_MLClassifier &c : records)
    FreeMLClassifier(&c, L);
}

t_MLClassifier *t_KScorers::Mine()
{
  return &records[omp_get_thread_num()];
}

scalar ScoreKVector(const t_Parameters *p, t_MLClassifier *c, const int *ks,
                    const t_MLTrainingSet *train, const int *selection, const int *partition,
                    cachecell **cache)
{
  std::copy(ks, ks + train->L, c->mlksnn.ks);
  return EvaluateClassifierPerformance(p, c, selection, partition, cache, train, NULL, false);
}

bool BetterK(const t_Parameters *p, scalar score, int k, scalar best, int best_k, int C)
{
  if (score > best)
    return true;
  return p->ml_ksnn_ties_closer_to_cv_k && fabs(score - best) < TIE &&
         abs(C - k) < abs(C - best_k);
}

void PrintKVector(FILE *f, const char *title, const int *ks, int L, int width)
{
  fprintf(f, "%s", title);
  for (int l = 0; l < L; l++)
    fprintf(f, l + 1 < L ? "%*d, " : "%*d)\n", width, ks[l]);
}

// ---------------------------------------------------------------------------
// Working sets.

t_MLksNNSample::~t_MLksNNSample()
{
  if (cache != nullptr)
    FreeCacheMatrix(&cache, set.n);
}

// Rows of the source in the given order, with their selection (1 when the
// source has none).
static void GatherRows(const t_MLTrainingSet *source, const int *selection,
                       const std::vector<int> &rows, t_MLksNNSample *sample)
{
  size_t m = rows.size();
  sample->x.resize(m);
  sample->index.resize(source->index != NULL ? m : 0);
  sample->labels.resize(m);
  sample->n_labels.resize(m);
  sample->selection.resize(m);
  for (size_t r = 0; r < m; r++) {
    int i = rows[r];
    sample->x[r] = source->x[i];
    if (source->index != NULL)
      sample->index[r] = source->index[i];
    sample->labels[r] = source->labels[i];
    sample->n_labels[r] = source->n_labels[i];
    sample->selection[r] = selection != NULL ? selection[i] : 1;
  }
  sample->set = {sample->x.data(), source->index != NULL ? sample->index.data() : NULL,
                 sample->labels.data(), sample->n_labels.data(), (int)m, source->d, source->L};
}

static std::vector<int> AllRows(int n)
{
  std::vector<int> rows(n);
  for (int i = 0; i < n; i++)
    rows[i] = i;
  return rows;
}

// The whole source as a working set with its cache.
static void CopyWorkingSet(const t_MLTrainingSet *source, const int *selection, bool leave_one_out,
                           const t_Parameters *p, t_MLksNNSample *work)
{
  GatherRows(source, selection, AllRows(source->n), work);
  work->cache = NeighboursCacheWithinLimit(p, &work->set, leave_one_out);
}

std::vector<int> DrawMLksNNSample(int n, scalar **weights, int L, int label)
{
  std::vector<int> drawn(n);
  if (weights == NULL) {
    for (int d = 0; d < n; d++)
      drawn[d] = RandomIndex(n);
    return drawn;
  }
  scalar *v = AllocateScalarVector(n, "MLksNNSampling: v");
  scalar sum = 0;
  for (int i = 0; i < n; i++) {
    if (label >= 0) {
      sum += weights[label][i];
    } else {
      for (int l = 0; l < L; l++)
        sum += weights[l][i];
    }
    v[i] = sum;
  }
  for (int d = 0; d < n; d++)
    drawn[d] = RouletteSelection(v, n);
  FreeScalarVector(&v);
  return drawn;
}

// The source rows a sample of the draws holds.
static std::vector<int> SampleRows(const t_Parameters *p, int n, const std::vector<int> &drawn)
{
  if (p->sampling_with_replacement)
    return drawn;
  std::vector<char> marked(n, 0);
  for (int i : drawn)
    marked[i] = 1;
  std::vector<int> rows;
  for (int i = 0; i < n; i++)
    if (marked[i])
      rows.push_back(i);
  return rows;
}

void BuildMLksNNSample(const t_Parameters *p, const t_MLTrainingSet *source, const int *selection,
                       const std::vector<int> &drawn, t_MLksNNSample *sample)
{
  if (sample->cache != nullptr)
    FreeCacheMatrix(&sample->cache, sample->set.n);
  GatherRows(source, selection, SampleRows(p, source->n, drawn), sample);
  sample->cache = NeighboursCacheWithinLimit(p, &sample->set, p->ml_evaluate_with_loo);
}

void MLksNNSampling(const t_Parameters *p, const t_MLTrainingSet *source, const int *selection,
                    scalar **weights, int label, t_MLksNNSample *sample)
{
  if (source->n < 1)
    OnErrorExit(INVALID_ARGUMENTS, "MLksNNSampling: no instance to draw from");
  BuildMLksNNSample(p, source, selection, DrawMLksNNSample(source->n, weights, source->L, label),
                    sample);
}

// ---------------------------------------------------------------------------
// Choosing a k from its scores.

int BestWindowedValue(int minimum, int maximum, int window, const scalar *fitness)
{
  int h = window / 2;
  int best = -1;
  scalar best_mean = -1;
  for (int c = minimum; c <= maximum; c++) {
    int from = std::max(minimum, c - h), to = std::min(maximum, c + h);
    scalar sum = 0;
    for (int k = from; k <= to; k++)
      sum += fitness[k];
    scalar mean = sum / (to - from + 1);
    if (mean > best_mean) {
      best_mean = mean;
      best = c;
    }
  }
  // No window above -1, or an empty interval: the smallest k there is.
  if (best < 1)
    best = std::max(minimum, 1);
  printf("Best window [%d, %d, %d] with averaged fitness: %lf\n", std::max(minimum, best - h), best,
         std::min(maximum, best + h), best_mean);
  return best;
}

// The best k of one label from its scores by k, under the tie rule; the
// window, when asked for, chooses the k instead.
static int BestK(const t_Parameters *p, const scalar *fitness, int C, scalar *best_score)
{
  int best_k = -1;
  *best_score = NO_SCORE;
  for (int k = p->ml_ksnn_min_k; k <= p->ml_ksnn_max_k; k++)
    if (BetterK(p, fitness[k], k, *best_score, best_k, C)) {
      *best_score = fitness[k];
      best_k = k;
    }
  return best_k;
}

static int WindowedOr(const t_Parameters *p, const scalar *fitness, int best_k)
{
  if (!p->ml_ksnn_use_window_for_best_k)
    return best_k;
  return BestWindowedValue(p->ml_ksnn_min_k, p->ml_ksnn_max_k, p->ml_ksnn_window_size, fitness);
}

// ---------------------------------------------------------------------------
// Perpendicular search.

// A fold partition of the rows (of the training set) stratified by the
// presence of label l; empty without folds.
static std::vector<int> LabelPartition(const t_Parameters *p, const t_MLTrainingSet *train,
                                       const std::vector<int> &rows, int l)
{
  std::vector<int> partition;
  if (p->cv_folds <= 0)
    return partition;
  int m = (int)rows.size();
  std::vector<int> classes(m);
  for (int r = 0; r < m; r++)
    classes[r] = LabelInList(l, train->labels[rows[r]], train->n_labels[rows[r]]) ? 1 : 0;
  partition.resize(m);
  StratifiedPartition(m, classes.data(), p->cv_folds, 2, partition.data());
  return partition;
}

// What each label's task needs drawn before the parallel part: its sample
// (with per-label sampling and weights) and its fold partition over the set
// it searches.
struct t_LabelDraws {
  bool sampled;
  std::vector<int> drawn;
  std::vector<int> partition;
};

static std::vector<t_LabelDraws> DrawForLabels(const t_Parameters *p, const t_MLTrainingSet *train,
                                               scalar **weights)
{
  int L = train->L;
  std::vector<t_LabelDraws> draws(L);
  for (int l = 0; l < L; l++) {
    t_LabelDraws &d = draws[l];
    d.sampled = p->ml_ksnn_per_label_sampling && weights != NULL;
    if (d.sampled)
      d.drawn = DrawMLksNNSample(train->n, weights, L, l);
    std::vector<int> rows = d.sampled ? SampleRows(p, train->n, d.drawn) : AllRows(train->n);
    d.partition = LabelPartition(p, train, rows, l);
  }
  return draws;
}

// The set label l's task searches: the shared working set, or the label's
// own sample with its cache.
struct t_LabelSet {
  t_MLksNNSample sample;
  const t_MLTrainingSet *set;
  const int *selection;
  cachecell **cache;
};

static void LabelSet(const t_Parameters *p, const t_MLTrainingSet *train, const int *selection,
                     cachecell **cache, const t_LabelDraws &d, t_LabelSet *out)
{
  out->set = train;
  out->selection = selection;
  out->cache = cache;
  if (!d.sampled)
    return;
  BuildMLksNNSample(p, train, selection, d.drawn, &out->sample);
  out->set = &out->sample.set;
  out->selection = out->sample.selection.data();
  out->cache = out->sample.cache;
}

// Each label's k, labels in parallel: every k of the interval scored on the
// label's set by score(c, set, l, k), the scores shown above progress 1 under
// line, the best (and its score) above progress `shown` under best_line.
template <typename Score>
static void SearchEachLabel(const t_Parameters *p, const t_MLTrainingSet *train, int *ks,
                            const int *selection, cachecell **cache, scalar **weights, int C,
                            const char *line, const char *best_line, int shown, Score score)
{
  int L = train->L, label_width = WIDTH(L), k_width = WIDTH(p->ml_ksnn_max_k);
  std::vector<t_LabelDraws> draws = DrawForLabels(p, train, weights);
  t_KScorers scorers(p, L);
  int cells = std::max(p->ml_ksnn_max_k, 0) + 1;
  t_RegionStops stops;
#pragma omp parallel for schedule(dynamic, 1)
  for (int l = 0; l < L; l++) CaptureStop(&stops, [&] {
    t_LabelSet on;
    LabelSet(p, train, selection, cache, draws[l], &on);
    const int *partition = draws[l].partition.empty() ? NULL : draws[l].partition.data();
    std::vector<scalar> fitness(cells, NO_SCORE);
    t_MLClassifier *c = scorers.Mine();
    for (int k = p->ml_ksnn_min_k; k <= p->ml_ksnn_max_k; k++) {
      fitness[k] = score(c, on, partition, l, k);
      if (p->show_progress > 1)
        printf(line, label_width, l + 1, k_width, k, fitness[k]);
    }
    scalar best;
    int best_k = BestK(p, fitness.data(), C, &best);
    if (p->show_progress > shown)
      printf(best_line, label_width, l + 1, k_width, best_k, best);
    ks[l] = WindowedOr(p, fitness.data(), best_k);
  });
  RethrowStop(&stops);
}

void PerpendicularSearchKPerLabel(const t_Parameters *p, const t_MLTrainingSet *train, int *ks,
                                  const int *selection, cachecell **cache, scalar **weights,
                                  int C)
{
  int L = train->L;
  auto score = [p, L](t_MLClassifier *c, const t_LabelSet &on, const int *partition, int l,
                      int k) {
    std::vector<int> row(L, p->ml_knn_k);
    row[l] = k;
    return ScoreKVector(p, c, row.data(), on.set, on.selection, partition, on.cache);
  };
  SearchEachLabel(p, train, ks, selection, cache, weights, C,
                  "Performance for %*d label for k = %*d: %6.4lf\n",
                  "Global PERFORMANCE for %*d label BEST k = %*d: %6.4lf\n", 1, score);
}

void CrossValidateKPerLabel(const t_Parameters *p, const t_MLTrainingSet *train, int *ks,
                            const int *selection, cachecell **cache, scalar **weights, int C)
{
  if (p->cv_folds != 0)
    OnErrorExit(NOT_IMPLEMENTED, "MLksNN.SL using cross-validation and OpenMP");
  auto score = [p](t_MLClassifier *, const t_LabelSet &on, const int *, int l, int k) {
    return EvaluateSelectionOneLabel(p, on.set, clkNN, on.selection, on.cache, k, NULL, l, NULL,
                                     0, p->cv_performance_measure, NULL, 0);
  };
  SearchEachLabel(p, train, ks, selection, cache, weights, C,
                  "Label %*d PERFORMANCE for k = %*d: %6.4lf\n",
                  "Label %*d PERFORMANCE for BEST k = %*d: %6.4lf\n", 0, score);
}

// ---------------------------------------------------------------------------
// Regularisation towards the global k.

int RegularizeMLksNN(const t_Parameters *p, const t_MLTrainingSet *train, int *ks,
                     const int *selection, cachecell **cache, int C)
{
  int L = train->L, replaced = 0;
  int label_width = WIDTH(L), k_width = WIDTH(p->ml_ksnn_max_k);
  t_KScorers scorers(p, L);
  t_MLClassifier *c = &scorers.records[0];
  for (int l = 0; l < L; l++) {
    int old = ks[l];
    if (old == C) {
      if (p->show_progress > 0)
        printf("ML-ksNN k = %*d for label %*d EQUAL to global k value %d\n", k_width, old,
               label_width, l + 1, C);
      continue;
    }
    std::vector<int> partition = LabelPartition(p, train, AllRows(train->n), l);
    const int *folds = partition.empty() ? NULL : partition.data();
    scalar before = ScoreKVector(p, c, ks, train, selection, folds, cache);
    ks[l] = C;
    scalar after = ScoreKVector(p, c, ks, train, selection, folds, cache);
    if (!(after > before)) {
      ks[l] = old;
      if (p->show_progress > 0)
        printf("ML-ksNN k = %*d for label %*d KEPT: %6.4lf >= %6.4lf\n", k_width, old,
               label_width, l + 1, before, after);
    } else {
      replaced++;
      if (p->show_progress > 0)
        printf("ML-ksNN k = %*d for label %*d SUBSTITUTED by global k value %d: %6.4lf < %6.4lf\n",
               k_width, old, label_width, l + 1, C, before, after);
    }
  }
  printf("Regularization for ML-ksNN removed %d k's\n", replaced);
  return replaced;
}

// ---------------------------------------------------------------------------
// The driver.

// The global k of the ML-kNN search over the training set, as the tie rule
// and the regularisation need it; 0 when neither is asked for, and when the
// interval holds one k, where no tie is left to break.
static int CrossValidatedK(const t_Parameters *p, const t_MLTrainingSet *train,
                           const int *selection)
{
  bool ties = p->ml_ksnn_ties_closer_to_cv_k && p->ml_ksnn_min_k < p->ml_ksnn_max_k;
  if (!ties && !p->regularize_ml_ksnn)
    return 0;
  return CrossValidaHyperParametersForMultiLabel(p, mlMLkNN, train, selection).k;
}

static void RunMethod(const t_Parameters *p, const t_MLksNNSample *work, scalar **weights, int C,
                      int *ks)
{
  const t_MLTrainingSet *set = &work->set;
  const int *selection = work->selection.data();
  switch (p->ml_ksnn_method) {
  case kplEvolutionary:
    EvolveKPerLabel(p, set, ks, work->cache);
    break;
  case kplSingleLabel:
    CrossValidateKPerLabel(p, set, ks, selection, work->cache, weights, C);
    break;
  case kplGreedyPerLabel:
    GreedyKPerLabel(p, set, ks, selection, work->cache, C);
    break;
  case kplDifferentialEvolution:
    DifferentialEvolutionMLksNN(p, set, ks);
    break;
  case kplLAMLksNNEvolutionary:
    OnErrorExit(UNEXPECTED_RESULT, "With LAML-k'sNN Evolutionary method you should not be here");
    break;
  default:
    PerpendicularSearchKPerLabel(p, set, ks, selection, work->cache, weights, C);
  }
}

// The dashes under a vector line.
static void PrintRule(FILE *f, int L, int width)
{
  fprintf(f, "%24s%s\n", "", std::string((size_t)(width + 2) * L, '-').c_str());
}

// Loads the vector into the scoring record and, with progress, scores it on
// the caller's training set without a cache under the title.
static void ShowVectorPerformance(const t_Parameters *p, t_MLClassifier *c, const int *ks,
                                  const t_MLTrainingSet *train, const int *selection,
                                  const char *title)
{
  std::copy(ks, ks + train->L, c->mlksnn.ks);
  if (p->show_progress > 0)
    fprintf(p->out_file, title,
            EvaluateClassifierPerformance(p, c, selection, NULL, NULL, train, NULL, false));
}

// Between rounds: a bagged working set, or AdaBoost.MH weights updated with
// the vector and, without per-label sampling, a working set drawn by them.
static void NextRound(const t_Parameters *p, const t_MLTrainingSet *train, const int *selection,
                      t_MLClassifier *c, const int *ks, scalar **weights, t_MLksNNSample *work)
{
  // Bagging draws no weights, so no label draws a sample of its own.
  if (p->ml_ensemble_method == mleBagging) {
    MLksNNSampling(p, train, selection, NULL, -1, work);
  } else if (p->ml_ensemble_method == mleAdaBoostMH) {
    std::copy(ks, ks + train->L, c->mlksnn.ks);
    // The weights follow what the vector predicts: its tables are those of the
    // caller's training set, as the update classifies that set.
    TrainMultiLabelClassifier(p, c, train, selection, NULL, NULL);
    UpdateAdaBoostMHMLWeights(p, weights, train, selection, NULL, NULL, c);
    if (!p->ml_ksnn_per_label_sampling)
      MLksNNSampling(p, train, selection, weights, -1, work);
  }
}

// With no weight of the combined performance set, the searches score by the
// Hamming loss, and the output file says so.
static t_Parameters SearchRecord(const t_Parameters *p)
{
  if (!NoPerformanceWeight(p))
    return *p;
  const char *note = "ML-k'sNN search scored by the Hamming loss (no fitness weight is set)\n";
  printf("%s", note);
  fprintf(p->out_file, "%s", note);
  return WithKSearchMeasure(p);
}

void GetKPerLabel(const t_Parameters *parameters, const t_MLTrainingSet *train,
                  const int *selection, int *ks)
{
  int n = train->n, L = train->L;
  if (L <= 0)
    return;
  const t_Parameters measured = SearchRecord(parameters);
  const t_Parameters p = WithKPerLabelInterval(&measured, train, false);
  if (p.ml_ksnn_min_k > p.ml_ksnn_max_k)
    OnErrorExit(INVALID_ARGUMENTS,
                "GetKPerLabel: \"ML-k'sNN minimum k\" above \"ML-k'sNN maximum k\"");
  int C = CrossValidatedK(&p, train, selection);
  t_MLClassifier scoring;
  CreateMultiLabelClassifier(&p, &scoring, mlMLksNN, L, 0);
  // Released however the search ends: a stop that a binding catches leaves
  // the process running.
  struct t_Release {
    t_MLClassifier *c;
    int L;
    ~t_Release() { FreeMLClassifier(c, L); }
  } release = {&scoring, L};
  t_MLksNNSample work;
  CopyWorkingSet(train, selection, p.ml_ksnn_evaluate_with_loo, &p, &work);
  std::vector<scalar> KS(L, 0);
  std::vector<std::vector<scalar>> weight_rows;
  std::vector<scalar *> weights;
  if (p.ml_ensemble_method == mleAdaBoostMH) {
    weight_rows.assign(L, std::vector<scalar>(n, 1.0 / ((scalar)n * L)));
    for (int l = 0; l < L; l++)
      weights.push_back(weight_rows[l].data());
  }
  int rounds = std::max(p.ml_ksnn_rounds, 1), width = WIDTH(p.ml_ksnn_max_k);
  std::vector<int> k(L), average(L);
  for (int r = 0; r < rounds; r++) {
    RunMethod(&p, &work, r > 0 && !weights.empty() ? weights.data() : NULL, C, k.data());
    for (int l = 0; l < L; l++) {
      KS[l] += k[l];
      average[l] = (int)floor(KS[l] / (r + 1));
    }
    PrintKVector(p.out_file, "LAST iteration ML-ksNN: (", k.data(), L, width);
    ShowVectorPerformance(&p, &scoring, k.data(), train, selection,
                          "Last iteration performance: %lf\n");
    PrintRule(p.out_file, L, width);
    PrintKVector(p.out_file, "Current BEST ML-ksNN:   (", average.data(), L, width);
    ShowVectorPerformance(&p, &scoring, average.data(), train, selection,
                          "Current best performance: %lf\n");
    PrintRule(p.out_file, L, width);
    // After the last round nothing would use another set or other weights.
    if (r + 1 < rounds) {
      const int *next = p.ml_ksnn_update_adaboostmh_with_best ? average.data() : k.data();
      NextRound(&p, train, selection, &scoring, next, weights.data(), &work);
    }
  }
  for (int l = 0; l < L; l++)
    ks[l] = (int)KS[l] / rounds;
  if (p.regularize_ml_ksnn)
    fprintf(p.out_file, "@Regularized MLksNN k's: %d\n",
            RegularizeMLksNN(&p, train, ks, selection, NULL, C));
  fprintf(p.out_file, "ML-kNN k per label:");
  for (int l = 0; l < L; l++)
    fprintf(p.out_file, " [%d, k=%d]", l + 1, ks[l]);
  fprintf(p.out_file, "\n@Average ML-ksNN k's: %lf\n", AverageIntegerVector(ks, L));
}
