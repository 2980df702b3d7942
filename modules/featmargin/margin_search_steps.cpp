// The steps of the margin-based search: every candidate feature is scored by
// the weighted error of the selection with it (forward) or without it
// (backward), the least error wins, and the weights follow the boosting
// rule. The floating searches undo a step that does not raise the
// performance.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <ctime>
#include <numeric>
#include <vector>

#include "core/parameter_enums.h"
#include "core/random.h"
#include "modules/featmargin/margin_search.h"
#include "multilabel/ml_classifier.h"
#include "core/progress.h"

// Counts only the features listed in usable, so a set flag in S outside usable is never counted.
int SelectedCount(const t_MarginSearch *s)
{
  int count = 0;
  for (int f : s->usable)
    count += s->S[f] != 0;
  return count;
}

// The weighted-sample training rows while class-stratified sampling is on, otherwise all n rows of
// x.
scalar **TrainingRows(t_MarginSearch *s)
{
  return s->sample_training ? s->tx.data() : s->x;
}

static int TrainingCount(const t_MarginSearch *s)
{
  return s->sample_training ? (int)s->tx.size() : s->n;
}

static const int *TrainingLabels(const t_MarginSearch *s)
{
  return s->sample_training ? s->tlabels.data() : s->labels;
}

// DrawWeightedSample sets sample_size to n when there is no weighted sample, so this is true only
// while one is in effect.
static bool Sampled(const t_MarginSearch *s)
{
  return s->sample_size < s->n;
}

void ReportTime(const t_Parameters *p, const char *what, long start)
{
  if (p->time_all)
    fprintf(stderr, "TIME -> %s: %ld s\n", what, (long)time(NULL) - start);
}

// The order and sample size are passed only when sampled, so that only the heaviest sample_size
// instances are predicted. The reference is passed only when non-empty; an empty one lets every
// row be a neighbour. The cache itself is not changed; the toggled feature is applied on the fly.
void FilterPredictions(t_MarginSearch *s, int add, int remove, int *predictions)
{
  bool sampled = Sampled(s);
  t_SemiCacheQuery q = {s->x,
                        s->S,
                        s->n,
                        s->d,
                        s->labels,
                        &s->cache,
                        add,
                        remove,
                        s->p->mabuse_folds,
                        s->reference.empty() ? NULL : s->reference.data(),
                        sampled ? s->order.data() : NULL,
                        s->sample_size,
                        sampled ? "NearestNeighborWithSemiCacheWihtWeights: fold"
                                : "NearestNeighborWithSemiCache: fold"};
  SemiCachePredictions(&q, predictions);
}

// Under the filter this also refreshes s->prediction; the wrapper path leaves s->prediction as it
// was and fills only the error and s->hits.
void MeasureCurrentError(t_MarginSearch *s)
{
  if (s->filter) {
    FilterPredictions(s, -1, -1, s->prediction.data());
    s->error = GetFilterWeightedError(s->n, s->labels, s->hits.data(), s->w.data(),
                                      s->prediction.data());
  } else {
    s->error = GetWeightedErrorFS(s->p, s->kind, s->S, s->x, s->n, s->labels, s->d, s->classes,
                                  TrainingRows(s), TrainingCount(s), TrainingLabels(s),
                                  s->w.data(), s->hits.data());
  }
}

scalar SelectionPerformance(t_MarginSearch *s, int measure)
{
  return SubspaceUnweightedPerformance(s->p, s->kind, s->S, s->labels, s->n, s->classes, s->x,
                                       s->d, measure, s->minority, TrainingRows(s),
                                       TrainingCount(s), TrainingLabels(s), s->filter,
                                       s->prediction.data(),
                                       Sampled(s) ? s->order.data() : NULL, s->sample_size);
}

// Candidates by decreasing weighted mutual information under the current
// weights (the first listed of equal ones first), or in random order.
static std::vector<int> CandidateOrder(t_MarginSearch *s)
{
  std::vector<int> order = s->usable;
  if (!s->mi_order) {
    // Only the first `features` entries are shuffled, and that is all of usable.
    RandomizeVector(order.data(), s->features);
    return order;
  }
  long start = (long)time(NULL);
  std::vector<scalar> information(s->features);
  // information is indexed by position in usable, not by feature number, so the sort below
  // permutes positions and maps them back. For example, information {0.2, 0.5, 0.5} gives
  // positions 1, 2, 0, because stable_sort keeps tied positions in their earlier order.
  for (int k = 0; k < s->features; k++)
    information[k] =
      WeightedMutualInformation(&s->discretised, k, s->labels, s->classes, s->w.data());
  std::vector<int> position(s->features);
  std::iota(position.begin(), position.end(), 0);
  std::stable_sort(position.begin(), position.end(),
                   [&](int a, int b) { return information[a] > information[b]; });
  for (int k = 0; k < s->features; k++)
    order[k] = s->usable[position[k]];
  ReportTime(s->p, "Weighted mutual information calculation", start);
  return order;
}

// The heaviest share of the instances, when the weighted sampling ratio is
// below 1; the others count as classified right.
static void DrawWeightedSample(t_MarginSearch *s)
{
  scalar ratio = s->p->mabuse_filter_weighted_sampling_ratio;
  // A ratio of 1 or more, or NaN, turns sampling off: every instance is evaluated.
  if (!(ratio < 1)) {
    s->sample_size = s->n;
    return;
  }
  scalar share = ratio;
  // A ratio of 0 or below asks for at least its magnitude and at least the misclassified share.
  // With ratio -0.1, n = 200 and 30 wrong, share = max(0.1, 0.15) = 0.15, so the 30 heaviest
  // instances are evaluated.
  if (ratio <= 0) {
    int wrong = (int)std::count(s->hits.begin(), s->hits.end(), 0);
    share = std::max(std::fabs(ratio), (scalar)wrong / s->n);
  }
  // Ascending order puts the heaviest instances at the end, which is where the sample is taken
  // from.
  OrderByWeight(s->w.data(), s->n, s->order.data());
  s->sample_size = WeightedSampleSize(share, s->n);
  if (s->p->show_all_progress)
    printf("Weighted sampling: %6.2lf%%\n", 100 * share);
}

// Weighted error of the selection with feature f added (or removed).
static scalar TrialError(t_MarginSearch *s, int f, bool adding, char *hits, int *predictions)
{
  // Flips S[f] only for this trial and restores it below. The caller guarantees S[f] == !adding
  // beforehand. hits is a scratch buffer, so s->hits stays that of the current selection.
  s->S[f] = adding;
  scalar error;
  if (s->filter) {
    FilterPredictions(s, adding ? f : -1, adding ? -1 : f, predictions);
    error = GetFilterWeightedError(s->n, s->labels, hits, s->w.data(), predictions);
  } else {
    error = GetWeightedErrorFS(s->p, s->kind, s->S, s->x, s->n, s->labels, s->d, s->classes,
                               TrainingRows(s), TrainingCount(s), TrainingLabels(s), s->w.data(),
                               hits);
  }
  s->S[f] = !adding;
  return error;
}

// The candidate of least weighted error (the first of equal ones), or -1.
// The first `candidates` features in order are tried, more only until one
// has been tried.
static int BestCandidate(t_MarginSearch *s, bool adding)
{
  long start = (long)time(NULL);
  std::vector<int> order = CandidateOrder(s);
  DrawWeightedSample(s);
  std::vector<char> hits(s->n);
  std::vector<int> predictions(s->n);
  int width = WIDTH(s->d);
  // Any error of 1.1 or more never wins, and winner then stays -1.
  scalar best = 1.1;
  int winner = -1, tried = 0;
  for (int position = 0; position < s->features; position++) {
    // Features skipped below do not count. With candidates = 3, if positions 0 to 2 are all
    // skipped and position 3 is tried, the loop breaks at position 4.
    if (position >= s->candidates && tried > 0)
      break;
    int f = order[position];
    // Skips features already in the state the step would move them to, and features whose life is
    // used up.
    if ((s->S[f] != 0) == adding || s->life[f] <= 0)
      continue;
    tried++;
    if (s->p->show_all_progress && s->p->verbose >= 0) {
      if (adding)
        printf("Evaluating for addition: %*d%s", width, f + 1, LoopLineEnd());
      else
        printf("Evaluating for deletion: %*d%s", width, f + 1, LoopLineEnd());
      fflush(stdout);
    }
    scalar error = TrialError(s, f, adding, hits.data(), predictions.data());
    // Strict < keeps the earliest of equal errors in candidate order.
    if (error < best) {
      best = error;
      winner = f;
    }
  }
  ReportTime(s->p, "Selection of next best iteration", start);
  return winner;
}

static void Reweight(t_MarginSearch *s)
{
  const t_Parameters *p = s->p;
  int method = p->mabuse_ensemble_method;
  int period = p->multiboost_reinit_iterations;
  // The MultiBoost restart also falls on iteration 0. With period 5 it happens at iterations 0, 5,
  // 10 and so on.
  bool restart = method == emMultiBoost && period > 0 && s->iteration % period == 0;
  UpdateWeights(p, &s->context, method, restart, s->error, s->hits.data(), s->w.data(), s->n);
}

// Sets feature f in or out of the selection and brings the cache, the
// predictions and the weighted error up to date.
static void Toggle(t_MarginSearch *s, int f, bool in)
{
  // S must change before the error is measured, since MeasureCurrentError reads S and, under the
  // filter, the updated cache.
  s->S[f] = in;
  if (s->cache.d2 != NULL)
    UpdateCache(&s->cache, s->x, f, in ? 1 : -1);
  MeasureCurrentError(s);
}

static void ConditionalExclusion(t_MarginSearch *s, int just_added)
{
  long start = (long)time(NULL);
  int selected = SelectedCount(s);
  int removed = ConditionalExclusionMarginBasedFS(
    s->p, s->S, &selected, s->x, s->n, s->d, s->labels, s->classes, s->minority, TrainingRows(s),
    TrainingCount(s), TrainingLabels(s), s->filter, s->prediction.data(), &s->cache,
    s->life.data(), just_added, Sampled(s) ? s->order.data() : NULL, s->sample_size);
  // Only under the filter, and only after a removal, are the error and s->hits recomputed from
  // s->prediction; the wrapper's error is kept.
  if (removed > 0 && s->filter)
    s->error = GetFilterWeightedError(s->n, s->labels, s->hits.data(), s->w.data(),
                                      s->prediction.data());
  ReportTime(s->p, "Conditional exclusion", start);
}

void ForwardSteps(t_MarginSearch *s, int steps)
{
  const t_Parameters *p = s->p;
  int scheme = p->search_heuristic;
  // In this function only SFBS checks performance after each addition and undoes an addition that
  // does not strictly raise the best performance of the iteration.
  bool conditional = scheme == hsSFBS;
  scalar iteration_best = conditional ? SelectionPerformance(s, s->measure) : 0;
  // Stops once every usable feature is selected.
  for (int step = 0; step < steps && SelectedCount(s) < s->features; step++) {
    int f = BestCandidate(s, true);
    if (f < 0) {
      if (scheme == hsSFS || scheme == hsSFFS)
        s->chances = 0;
      return;
    }
    // Re-adding the feature that was last removed counts as a repeat in chances.
    if (f == s->last_removed)
      s->chances++;
    // Each move spends one unit of the feature's life, and an undo gives it back.
    s->life[f]--;
    if (p->show_progress)
      printf("%3d: Added %*d\n", s->iteration + 1, WIDTH(s->d), f + 1);
    Toggle(s, f, true);
    int previous = s->last_added;
    s->last_added = f;
    Reweight(s);
    if (p->mabuse_ensemble_method == emFloatBoost)
      ConditionalExclusion(s, f);
    if (!conditional)
      continue;
    scalar performance = SelectionPerformance(s, s->measure);
    if (performance > iteration_best) {
      iteration_best = performance;
      continue;
    }
    if (p->show_progress)
      printf("Undo added feature: %d\n", f + 1);
    s->life[f]++;
    s->last_added = previous;
    // The undo toggles the feature back and reweights again from the restored error. The earlier
    // weight update is not reverted, so an undone step still changes the weights.
    Toggle(s, f, false);
    Reweight(s);
  }
}

void BackwardSteps(t_MarginSearch *s, int steps)
{
  const t_Parameters *p = s->p;
  int scheme = p->search_heuristic;
  // Here only SFFS undoes a removal that does not strictly raise the performance.
  bool conditional = scheme == hsSFFS;
  scalar reference = conditional ? SelectionPerformance(s, s->measure) : 0;
  // At least one feature always stays selected.
  for (int step = 0; step < steps && SelectedCount(s) > 1; step++) {
    int f = BestCandidate(s, false);
    if (f < 0) {
      if (scheme == hsSBS || scheme == hsSFBS)
        s->chances = 0;
      return;
    }
    // Removing the feature that was last added counts as a repeat in chances.
    if (f == s->last_added)
      s->chances++;
    s->life[f]--;
    if (p->show_progress)
      printf("%3d: Deleted %*d\n", s->iteration + 1, WIDTH(s->d), f + 1);
    Toggle(s, f, false);
    int previous = s->last_removed;
    s->last_removed = f;
    Reweight(s);
    if (!conditional)
      continue;
    scalar performance = SelectionPerformance(s, s->measure);
    if (performance > reference) {
      reference = performance;
      continue;
    }
    if (p->show_progress)
      printf("Undo removed instance: %d\n", f + 1);
    s->life[f]++;
    s->last_removed = previous;
    Toggle(s, f, true);
    Reweight(s);
  }
}

// Performance of the selection with feature f set in (or out).
static scalar ToggledPerformance(t_MarginSearch *s, int f, bool in, int *predictions)
{
  // This mirrors TrialError, but it scores unweighted performance by measure into a scratch
  // predictions buffer and restores S[f] afterwards.
  s->S[f] = in;
  if (s->filter)
    FilterPredictions(s, in ? f : -1, in ? -1 : f, predictions);
  scalar performance = SubspaceUnweightedPerformance(
    s->p, s->kind, s->S, s->labels, s->n, s->classes, s->x, s->d, s->measure, s->minority,
    TrainingRows(s), TrainingCount(s), TrainingLabels(s), s->filter, predictions,
    Sampled(s) ? s->order.data() : NULL, s->sample_size);
  s->S[f] = !in;
  return performance;
}

// best_of_size is indexed by selection size, so it needs an entry for every size from 0 to
// features.
static void RecordPerformance(t_MarginSearch *s, int size, scalar performance)
{
  s->best_of_size[size] = std::max(s->best_of_size[size], performance);
}

void TextbookFloatingSteps(t_MarginSearch *s, bool removing)
{
  const t_Parameters *p = s->p;
  std::vector<int> predictions(s->n);
  // The current selection is recorded first, so a step is taken only when it beats what was
  // already seen at the target size.
  RecordPerformance(s, SelectedCount(s), SelectionPerformance(s, s->measure));
  for (;;) {
    int size = SelectedCount(s);
    // Removal never takes the selection below 2 features, and addition never takes it past
    // features - 1.
    if (removing ? size <= 2 : size >= s->features - 1)
      return;
    int target = removing ? size - 1 : size + 1;
    // The feature just changed by the main step is never reverted here.
    int just = removing ? s->last_added : s->last_removed;
    scalar best = -HUGE_VAL;
    int winner = -1;
    for (int f : s->usable) {
      if ((s->S[f] != 0) != removing || f == just || s->life[f] <= 0)
        continue;
      scalar performance = ToggledPerformance(s, f, !removing, predictions.data());
      if (performance > best) {
        best = performance;
        winner = f;
      }
    }
    // Stops unless the best change strictly beats the best seen at the target size. For example,
    // removing from 5 features with a best of 0.82 against best_of_size[4] = 0.80 removes the
    // winner, records 0.82 and tries again from 4.
    if (winner < 0 || !(best > s->best_of_size[target]))
      return;
    s->best_of_size[target] = best;
    s->life[winner]--;
    if (p->show_progress)
      printf(removing ? "%3d: Deleted %*d\n" : "%3d: Added %*d\n", s->iteration + 1,
             WIDTH(s->d), winner + 1);
    Toggle(s, winner, !removing);
    (removing ? s->last_removed : s->last_added) = winner;
    Reweight(s);
  }
}
