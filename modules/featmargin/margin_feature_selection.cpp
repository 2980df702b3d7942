// Margin-based feature selection: the set-up of the search, its iterations
// and the stop rule, and the entry point for callers that hand over a job's
// rows.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <string>
#include <vector>

#include "core/errors.h"
#include "core/parameter_enums.h"
#include "core/random.h"
#include "data/partition.h"
#include "learners/learner.h"
#include "modules/featmargin/margin_search.h"
#include "multilabel/ml_classifier.h"
#include "core/progress.h"

// A search that never stops otherwise still ends after 10 · features finished iterations: with 10
// features, after the 100th.
bool MarginBasedFeatureSelectionStop(const t_Parameters *p, int selected, int chances, int streak,
                                     int features, int iteration)
{
  if (iteration >= 10 * features)
    return true;
  int scheme = p->search_heuristic;
  // This forward test is the same one that RunIterations uses for forward_type.
  bool forward = scheme == hsSFS || scheme == hsSFFS ||
                 (scheme == hsLRS && p->plus_l >= p->minus_r);
  if (forward ? selected >= features : selected <= 1)
    return true;
  // Below the minimum share the search always goes on: with share 0.5 and 10 features, 4 selected
  // never stops here.
  if (selected < p->mabuse_min_selected_percent * features)
    return false;
  int most_chances = p->second_chances, longest_streak = p->mabuse_max_losing_streak;
  // With both limits 0, the first lost iteration (streak 1) stops the search.
  if (most_chances == 0 && longest_streak == 0)
    return streak > 0;
  // A nonzero limit stops only once the count exceeds it: with second chances 2, the third lost
  // iteration stops.
  return (most_chances != 0 && chances > most_chances) ||
         (longest_streak != 0 && streak > longest_streak);
}

// Stops, before any work, the settings that the search would refuse later.
static void CheckSettings(const t_Parameters *p, int n, int features, int classes, bool filter,
                          const t_WeightingContext *context)
{
  if (n < 1)
    OnErrorExit(INVALID_ARGUMENTS, "Margin-based feature selection: no instances");
  // The reduction divides by the number of features.
  if (features < 1)
    OnErrorExit(INVALID_ARGUMENTS, "Margin-based feature selection: no features");
  if (p->mabuse_feature_life < 1)
    OnErrorExit(INVALID_ARGUMENTS, "MABUSE FS feature life must be at least 1");
  // CheckWeightRule is handed context->rules, so the context must already be filled in when this
  // runs.
  CheckWeightRule(context->rules, p->mabuse_ensemble_method);
  CheckSubspaceMeasure(p->mabuse_performance_measure, classes);
  // A ratio of 1 or more means no weighted sampling, and the remaining checks apply only to
  // sampling.
  if (!(p->mabuse_filter_weighted_sampling_ratio < 1))
    return;
  if (!filter)
    OnErrorExit(NOT_IMPLEMENTED, "Weighted sampling without cache");
  bool floating = p->search_heuristic == hsSFFS || p->search_heuristic == hsSFBS;
  if (p->mabuse_performance_measure == pfMargin ||
      (floating && p->mabuse_condit_excl_with_margin))
    OnErrorExit(NOT_IMPLEMENTED, "Weighted sampling for margin as performance measure");
}

static std::vector<int> UsableFeatures(int d, const int *subspace, int size)
{
  std::vector<int> usable;
  if (subspace == NULL) {
    for (int f = 0; f < d; f++)
      usable.push_back(f);
    return usable;
  }
  // seen is sized at least 1 so that d of 0 still yields a valid vector; every feature is then out
  // of range and stops the run.
  std::vector<char> seen(d > 0 ? d : 1, 0);
  for (int k = 0; k < size; k++) {
    int f = subspace[k];
    if (f < 0 || f >= d || seen[f])
      OnErrorExit(INVALID_ARGUMENTS, ("Margin-based feature selection: subspace feature " +
                                      std::to_string(f) + " is out of range or repeated")
                                       .c_str());
    seen[f] = 1;
    usable.push_back(f);
  }
  return usable;
}

// FloatBoost's margins: the learner trained on the training rows with the
// current selection, against every instance.
static void LearnerMargins(void *source, scalar *margins)
{
  // The learner gets a copy of the parameters, so the record s->p itself is only read. The
  // smallest margin it reports is not used.
  t_MarginSearch *s = (t_MarginSearch *)source;
  t_Parameters learner = *s->p;
  scalar smallest;
  // With a training sample it trains on the sampled rows and their labels, otherwise on all n
  // rows, and margins are written for all n instances either way.
  SingleClassifierDatasetMargin(&learner, s->kind, TrainingRows(s),
                                s->sample_training ? (int)s->tx.size() : s->n,
                                s->sample_training ? s->tlabels.data() : s->labels, s->x, s->n,
                                s->labels, s->d, s->classes, s->S, &smallest, NULL, margins, NULL);
}

static void SetUpCache(t_MarginSearch *s)
{
  s->cache = {NULL, s->n};
  // A cache is built only for the filter form, without a training sample and with caching enabled,
  // and d2 stays NULL otherwise.
  if (!s->filter || s->sample_training || !s->p->fs_use_cache)
    return;
  // Too large a cache is reported and skipped rather than stopping the run. For n = 70000 the
  // figure is about 36.5 GB.
  if (!SqDistanceCacheFits(s->n)) {
    printf("Cache size of %.1lfGB exceeds limits\n",
           (double)SqDistanceCacheBytes(s->n) / (double)(1ULL << 30));
    return;
  }
  ReserveAndInitializeCache(&s->cache, s->n);
}

static void Discretise(t_MarginSearch *s)
{
  // Features are discretised once, up front, and only when each iteration tries fewer candidates
  // than there are features and the weighted-MI order is enabled.
  s->mi_order = s->candidates < s->features && s->p->mabuse_sort_by_weighted_mi;
  if (!s->mi_order)
    return;
  long start = (long)time(NULL);
  DiscretiseFeatures(s->p, s->x, s->n, s->labels, s->classes, s->usable.data(), s->features,
                     &s->discretised);
  ReportTime(s->p, "Discretization", start);
}

// The best-ranked features while fewer than the share of the features.
static void RankedStart(t_MarginSearch *s, scalar share)
{
  const t_Parameters *p = s->p;
  long start = (long)time(NULL);
  std::vector<t_FeatureScore> ranking(s->features);
  FeatureRankingAlgorithm(p, s->x, s->n, s->labels, s->classes, s->usable.data(), s->features,
                          ranking.data());
  qsort(ranking.data(), ranking.size(), sizeof(t_FeatureScore), CompareRankingScore);
  fprintf(p->out_file, "@Feature ranking time: %ld\n", (long)time(NULL) - start);
  ReportTime(p, "Feature ranking algorithm", start);
  start = (long)time(NULL);
  // k runs while k < share · features, which rounds up: share 0.25 with 10 features takes k = 0, 1
  // and 2, three features. Each one is added to the cache, which therefore matches S when the loop
  // ends.
  for (int k = 0; k < s->features && k < share * s->features; k++) {
    int f = ranking[k].feature;
    s->S[f] = 1;
    if (p->show_progress) {
      printf("Initial selection based on ranking added feature: %*d%s", WIDTH(s->d), f + 1, LoopLineEnd());
      fflush(stdout);
    }
    if (s->cache.d2 != NULL)
      UpdateCache(&s->cache, s->x, f, 1);
  }
  ReportTime(p, "Initial selection cache updating", start);
}

static void InitialSelection(t_MarginSearch *s, bool start_from_S)
{
  const t_Parameters *p = s->p;
  std::vector<char> usable(s->d, 0);
  for (int f : s->usable)
    usable[f] = 1;
  bool ranked = false;
  // The caller's start keeps only its usable features. A backward search that does not start from
  // S starts with every usable feature.
  if (start_from_S) {
    for (int f = 0; f < s->d; f++)
      s->S[f] = usable[f] && s->S[f] != 0;
  } else if (s->forward_type) {
    std::fill(s->S, s->S + s->d, 0);
    scalar share = p->mabuse_ranking_initial_selection_percentage;
    if (share > 0) {
      RankedStart(s, share);
      ranked = true;
    }
  } else {
    for (int f = 0; f < s->d; f++)
      s->S[f] = usable[f];
    if (p->show_progress)
      printf("Added ALL features\n");
  }
  // The ranked start has already built the cache feature by feature. An empty selection leaves the
  // zeros, which are already right.
  if (s->cache.d2 != NULL && !ranked && SelectedCount(s) > 0)
    InitializaCacheToActualSqDistance(&s->cache, s->x, s->S, s->d);
}

static void DrawTrainingSample(t_MarginSearch *s)
{
  int m = (int)s->tx.size();
  StratifiedSample(s->x, s->n, s->labels, s->tx.data(), s->tlabels.data(), m, s->classes);
  // Membership is recomputed for each new draw, because the sampled rows change with it.
  s->reference = TrainingMembership(s->x, s->n, s->tx.data(), m);
}

namespace {
// One iteration's figures.
struct t_Figures {
  scalar accuracy, reduction, performance;
  int chances, streak, selected;
};
}  // namespace

static void PrintFigures(const t_MarginSearch *s, const t_Figures &f, scalar mean)
{
  printf("ACC,RED,PERF: [%6.4lf|%6.4lf|%6.4lf] MEAN-PERF: %6.4lf "
         "CHANCE,STREAK,SELECTED: [%*d|%d|%*d]\n",
         f.accuracy, f.reduction, f.performance, mean, WIDTH(s->p->second_chances), f.chances,
         f.streak, WIDTH(s->features), f.selected);
}

// The best iteration's line between two rules of its own length.
static void PrintBest(const t_MarginSearch *s, const t_Figures &f)
{
  // snprintf's return value gives the printed width, one byte per column since the line is ASCII,
  // and each rule repeats a box-drawing character that many times.
  char line[256];
  int length = snprintf(line, sizeof line,
                        "ACC,RED,PERF: [%6.4lf|%6.4lf|%6.4lf] MEAN-PERF: ------ "
                        "CHANCE,STREAK,SELECTED: [%*d|%d|%*d]",
                        f.accuracy, f.reduction, f.performance, WIDTH(s->p->second_chances),
                        f.chances, f.streak, WIDTH(s->features), f.selected);
  std::string rule;
  for (int k = 0; k < length; k++)
    rule += "\u2500";
  printf("%s\n%s\n%s\n", rule.c_str(), line, rule.c_str());
}

static scalar Combined(const t_Parameters *p, scalar accuracy, scalar reduction)
{
  // With both weights at most 1e-6 the score is the geometric mean, clamped at 0: accuracy 0.9 and
  // reduction 0.4 give sqrt(0.36) = 0.6.
  if (p->ok_w <= 1e-6 && p->reduction_w <= 1e-6)
    return sqrt(std::max(accuracy * reduction, 0.0));
  return p->ok_w * accuracy + p->reduction_w * reduction;
}

static void RunIterations(t_MarginSearch *s, int forward_steps, int backward_steps)
{
  const t_Parameters *p = s->p;
  time_t start = time(NULL);
  // Starting at -HUGE_VAL, the first finite performance is neither lost nor worse than the best.
  // best_S starts as the initial selection.
  scalar mean = 0, best_compared = -HUGE_VAL, best_performance = -HUGE_VAL;
  std::vector<int> best_S(s->S, s->S + s->d);
  t_Figures best = {0, 0, 0, 0, 0, SelectedCount(s)};
  for (s->iteration = 0;; s->iteration++) {
    if (s->sample_training)
      DrawTrainingSample(s);
    // The filter's current error is measured on the first iteration and, with a training sample,
    // after every new draw.
    if (s->filter && (s->iteration == 0 || s->sample_training))
      MeasureCurrentError(s);
    // The order of steps is fixed: forward, then SFFS's conditional steps, then backward, then
    // SFBS's conditional steps.
    if (forward_steps > 0)
      ForwardSteps(s, forward_steps);
    if (s->textbook_floating && p->search_heuristic == hsSFFS)
      TextbookFloatingSteps(s, true);
    if (backward_steps > 0) {
      long backward_start = (long)time(NULL);
      BackwardSteps(s, backward_steps);
      if (p->search_heuristic == hsSFFS)
        ReportTime(p, "SFFS backwards step", backward_start);
    }
    if (s->textbook_floating && p->search_heuristic == hsSFBS)
      TextbookFloatingSteps(s, false);
    long performance_start = (long)time(NULL);
    t_Figures f;
    f.accuracy = SelectionPerformance(s, p->mabuse_performance_measure);
    ReportTime(p, "Performance calculation", performance_start);
    f.selected = SelectedCount(s);
    // 3 of 10 features selected give a reduction of 0.7.
    f.reduction = 1 - (scalar)f.selected / s->features;
    f.performance = Combined(p, f.accuracy, f.reduction);
    int r = s->iteration;
    // This is the running mean over iterations 0 .. r: a mean of 0.6 after r = 2 and a performance
    // of 0.9 give (0.9 + 1.2) / 3 = 0.7.
    mean = (f.performance + r * mean) / (r + 1);
    scalar compared = p->use_averaged_accuracy_for_stop ? mean : f.performance;
    // A forward search loses unless it gains more than 1e-6, so a best of 0.70 followed by
    // 0.7000005 is lost. A backward search loses only on a strictly lower value, so a tie wins.
    bool lost = s->forward_type ? compared <= best_compared + 1e-6 : compared < best_compared;
    if (lost) {
      s->chances++;
      s->streak++;
    } else {
      s->streak = 0;
      best_compared = compared;
    }
    f.chances = s->chances;
    f.streak = s->streak;
    // With the averaged stop, only a strictly higher performance replaces the best; otherwise a
    // tie replaces it too, and the later selection is kept.
    bool better = p->use_averaged_accuracy_for_stop ? f.performance > best_performance
                                                    : f.performance >= best_performance;
    if (better) {
      best_performance = f.performance;
      best_S.assign(s->S, s->S + s->d);
      best = f;
    }
    if (p->show_progress)
      PrintFigures(s, f, mean);
    long elapsed = (long)(time(NULL) - start);
    // The limit is checked after this iteration's best has been recorded, so the result still
    // reflects every finished iteration.
    if (p->time_limit > 0 && elapsed > (long)p->time_limit) {
      fprintf(p->out_file, "Time limit %ld exceeded, exiting after %ld second(s)\n",
              (long)p->time_limit, elapsed);
      break;
    }
    // iteration + 1 is the number of iterations already finished.
    if (MarginBasedFeatureSelectionStop(p, f.selected, s->chances, s->streak, s->features,
                                        s->iteration + 1))
      break;
  }
  if (p->show_progress)
    PrintBest(s, best);
  // S receives the best selection seen, which need not be the last one.
  std::copy(best_S.begin(), best_S.end(), s->S);
}

int MarginBasedFeatureSelectionInSubspace(const t_Parameters *p, int *S, scalar **x, int n,
                                          const int *labels, int d, int classes, int minority,
                                          bool start_from_S, const t_WeightingContext *context,
                                          const int *subspace, int subspace_size)
{
  t_MarginSearch s;
  s.p = p;
  s.x = x;
  s.n = n;
  s.d = d;
  s.labels = labels;
  s.classes = classes;
  s.minority = minority;
  s.usable = UsableFeatures(d, subspace, subspace_size);
  s.features = (int)s.usable.size();
  s.kind = p->mabuse_classifier;
  // The filter form is used only for k-NN with k = 1. Every other setting trains the learner.
  s.filter = s.kind == clkNN && p->k == 1;
  s.context = context != NULL ? *context
                              : t_WeightingContext{&feature_selection_weight_rules, NULL, NULL};
  // The default margins read the search record through source, which points at this local s and so
  // is valid only while this call runs.
  if (s.context.margins == NULL) {
    s.context.margins = LearnerMargins;
    s.context.source = &s;
  }
  CheckSettings(p, n, s.features, classes, s.filter, &s.context);
  bool floating = p->search_heuristic == hsSFFS || p->search_heuristic == hsSFBS;
  // The floating searches' exclusion scores by margin when that option is set, so that measure is
  // the one checked against the classes.
  s.measure = p->mabuse_condit_excl_with_margin ? pfMargin : p->mabuse_performance_measure;
  if (floating)
    CheckSubspaceMeasure(s.measure, classes);
  if (p->show_progress)
    printf("Margin-Based Feature Selection version: %s\n", s.filter ? "FILTER" : "WRAPPER");

  int m = p->mabuse_max_instances;
  // A sample is drawn only when the limit lies between 1 and n - 1. tx and tlabels get their size
  // here and are refilled on every iteration.
  s.sample_training = m > 0 && m < n;
  if (s.sample_training) {
    s.tx.assign(m, NULL);
    s.tlabels.assign(m, 0);
  }
  // The cache must be set up before InitialSelection, which fills it.
  SetUpCache(&s);

  int scheme = p->search_heuristic;
  int l = std::max(p->plus_l, 0), r = std::max(p->minus_r, 0);
  // Negative l and r count as 0. LRS with l = 3 and r = 1 takes three forward steps and one
  // backward step per iteration, and counts as a forward search.
  int forward_steps = scheme == hsSBS ? 0 : scheme == hsLRS ? l : 1;
  int backward_steps = scheme == hsSFS ? 0 : scheme == hsLRS ? r : 1;
  // The textbook floating searches take one plain step in their direction,
  // then their conditional steps.
  s.textbook_floating = p->mabuse_textbook_floating && floating;
  if (s.textbook_floating && scheme == hsSFFS)
    backward_steps = 0;
  if (s.textbook_floating && scheme == hsSFBS)
    forward_steps = 0;
  // best_of_size is indexed by the number of selected features, 0 .. features.
  s.best_of_size.assign(s.features + 1, -HUGE_VAL);
  s.forward_type =
    scheme == hsSFS || scheme == hsSFFS || (scheme == hsLRS && p->plus_l >= p->minus_r);

  int limit = p->mabuse_feat_per_iteration;
  s.candidates = limit > 0 ? std::min(limit, s.features) : s.features;
  Discretise(&s);

  s.S = S;
  // Features outside the subspace get life 0, which conditional exclusion treats as used up.
  s.life.assign(d, 0);
  for (int f : s.usable)
    s.life[f] = p->mabuse_feature_life;
  // Equal weights 1/n sum to 1. The error stays 1 until the first measurement.
  s.w.assign(n, 1.0 / n);
  s.hits.assign(n, 0);
  s.prediction.assign(n, -1);
  s.error = 1;
  s.order.resize(n);
  s.sample_size = n;
  s.chances = 0;
  s.streak = 0;
  s.last_added = -1;
  s.last_removed = -1;
  // This must come after S, life and the cache are in place, since it writes S and may update the
  // cache.
  InitialSelection(&s, start_from_S);

  RunIterations(&s, forward_steps, backward_steps);
  ReleaseCache(&s.cache);
  return SelectedCount(&s);
}

int MarginBasedFeatureSelection(const t_Parameters *p, int *S, scalar **x, int n,
                                const int *labels, int d, int classes, int minority,
                                bool start_from_S, const t_WeightingContext *context)
{
  return MarginBasedFeatureSelectionInSubspace(p, S, x, n, labels, d, classes, minority,
                                               start_from_S, context, NULL, 0);
}

// The class with the fewest instances, the first of equal ones.
static int MinorityClass(const int *labels, int n, int classes)
{
  // The label counts assume labels in 0 .. classes-1. With counts {5, 3, 3}, class 1 is chosen,
  // since only a strictly smaller count replaces the current minority.
  std::vector<int> count(classes > 0 ? classes : 1, 0);
  for (int i = 0; i < n; i++)
    count[labels[i]]++;
  int minority = 0;
  for (int c = 1; c < classes; c++)
    if (count[c] < count[minority])
      minority = c;
  return minority;
}

int SelectFeaturesByMargin(const t_Parameters *p, scalar **x, int n, const int *labels, int d,
                           int classes, const int *subspace, int subspace_size, unsigned int seed,
                           int *selected)
{
  // Seeding first makes the draws of the unseeded search repeat for the same seed.
  SeedRandomGenerator(seed);
  return SelectFeaturesByMarginUnseeded(p, x, n, labels, d, classes, subspace, subspace_size,
                                        selected);
}

int SelectFeaturesByMarginUnseeded(const t_Parameters *p, scalar **x, int n, const int *labels,
                                   int d, int classes, const int *subspace, int subspace_size,
                                   int *selected)
{
  // S has at least one entry so that its data pointer is valid for d of 0, and only d entries are
  // copied out.
  std::vector<int> S(d > 0 ? d : 1, 0);
  int count =
    MarginBasedFeatureSelectionInSubspace(p, S.data(), x, n, labels, d, classes,
                                          MinorityClass(labels, n, classes), false, NULL,
                                          subspace, subspace_size);
  std::copy(S.begin(), S.begin() + d, selected);
  return count;
}
