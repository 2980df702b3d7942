// Boosting-based instance selection: sequential forward, backward and
// floating searches whose steps are scored by the weighted accuracy of a
// k-NN classifier, with boosting updates of the instance weights.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <ctime>
#include <vector>

#include "core/distances.h"
#include "core/errors.h"
#include "core/memory.h"
#include "core/parameter_enums.h"
#include "core/random.h"
#include "learners/knn.h"
#include "selection/single_label/boost_based_selection.h"
#include "selection/single_label/boost_based_state.h"
#include "selection/single_label/sl_selection.h"

static int Count(const std::vector<int> &S)
{
  return CountSelection(S.data(), (int)S.size());
}

namespace {

// Everything one search run shares: the parameters, the boosting state whose selection,
// predictions and weights every phase reads and changes, the raw data the k-NN margins of a weight
// update need, and the bookkeeping below.
struct t_Search {
  t_Parameters *p;
  t_BoostState st;
  scalar **x;
  int d;
  const int *input_weights;
  // Highest multiplicity an addition may try; 1 unless multi-selection is on.
  int max_multiplicity;
  // Nonzero for instances FilterNoise excluded; they are never added and are left out of the
  // backward start.
  std::vector<char> marked;
  // Instances in the order they were added, with undone additions popped; removals leave their
  // entries in place. ReweightBoost reads only the first r entries.
  std::vector<int> added;
  const t_BoostObserver *observer;
};

}  // namespace

// Distances from query i to prototype j (divided by j's scale); the lists
// follow them, ties by index. *distances and *lists are the caller's, replaced
// by those built into holder: the matrix when absent or scaled, the lists
// when absent or whenever the matrix is built here, so that both agree.
static void PrepareMatrix(t_BuiltLists *holder, scalar **x, int n, int d, int **index,
                          const int *weights, const scalar *scales, scalar ***distances,
                          cachecell ***lists)
{
  holder->n = n;
  // A scaled matrix differs from any matrix the caller passed, so it is rebuilt whenever scales
  // are given.
  if (*distances == NULL || scales != NULL) {
    AllocateScalarMatrix(&holder->distances, n, n);
    for (int i = 0; i < n; i++)
      for (int j = 0; j < n; j++) {
        const int *index_i = index != NULL ? index[i] : NULL;
        const int *index_j = index != NULL ? index[j] : NULL;
        scalar dij = i == j ? 0 : EuclideanDistanceSparseDataSubspace(x[i], x[j], d, index_i,
                                                                        index_j, weights);
        // Example: dij 4 with scales[j] 2 stores 2, while entry [j][i] is divided by scales[i], so
        // a scaled matrix is not symmetric.
        holder->distances[i][j] = scales != NULL ? dij / scales[j] : dij;
      }
    *distances = holder->distances;
  }
  // The caller's lists are kept only when no matrix was built here; a matrix built here gets lists
  // sorted from it, so neighbour order and kth distances agree.
  if (*lists != NULL && holder->distances == nullptr)
    return;
  AllocateCacheMatrix(&holder->lists, n, n);
  std::vector<int> order(n);
  for (int i = 0; i < n; i++) {
    for (int j = 0; j < n; j++)
      order[j] = j;
    const scalar *row = (*distances)[i];
    // The stable sort keeps equal distances in index order, and the query counts as distance 0
    // whatever its diagonal holds. Example: row {0, 3, 1, 1} for i = 0 gives 0, 2, 3, 1.
    std::stable_sort(order.begin(), order.end(), [&](int a, int b) {
      scalar da = a == i ? 0 : row[a], db = b == i ? 0 : row[b];
      return da < db;
    });
    for (int j = 0; j < n; j++)
      holder->lists[i][j] = order[j];
  }
  *lists = holder->lists;
}

static void Notify(const t_Search *s)
{
  // Runs the observer only when one was given and it holds a callable.
  if (s->observer != NULL && *s->observer)
    (*s->observer)(&s->st);
}

static std::vector<char> Correctness(const t_BoostState *st)
{
  std::vector<char> correct(st->n);
  for (int q = 0; q < st->n; q++)
    correct[q] = st->prediction[q] == st->labels[q];
  return correct;
}

// Correctness with only the first "ReweightBoost r" added instances selected.
static std::vector<char> ReweightCorrectness(const t_Search *s)
{
  // A copy, so the search's own selection, predictions and kth distances stay untouched.
  t_BoostState first = s->st;
  std::fill(first.S.begin(), first.S.end(), 0);
  // With fewer than r additions so far, all of them are used.
  int r = std::min((int)s->added.size(), s->p->reweightboost_r);
  for (int i = 0; i < r; i++)
    first.S[s->added[i]] = s->st.S[s->added[i]] > 0 ? s->st.S[s->added[i]] : 1;
  BoostClassifyAll(&first);
  return Correctness(&first);
}

namespace {
// What a weight update is given: the correctness flags and the weighted error.
struct t_StepOutcome {
  std::vector<char> correct;
  scalar epsilon;
};
}  // namespace

static void UpdateFromOutcome(t_Search *s, int iteration, const t_StepOutcome &outcome)
{
  int method = s->p->boost_is_ensemble_method;
  int period = s->p->multiboost_reinit_iterations;
  // MultiBoost restarts on every outer iteration divisible by the period, the first included:
  // period 3 restarts at iterations 0, 3 and 6. Every step within one iteration gets the same
  // flag.
  bool restart = method == emMultiBoost && period > 0 && iteration % period == 0;
  // The margin source points at the live state, so margins are taken against the selection as it
  // stands at this update.
  t_BoostMarginSource source = {&s->st, s->x, s->d, s->input_weights};
  t_WeightingContext context = BoostWeightingContext(&source);
  UpdateWeights(s->p, &context, method, restart, outcome.epsilon, outcome.correct.data(),
                s->st.w.data(), s->st.n);
}

// Updates the weights after a step; returns what the update was given.
static t_StepOutcome Reweight(t_Search *s, int iteration)
{
  t_StepOutcome outcome;
  // The error comes from the predictions as they are now, weighed with the weights before this
  // update.
  outcome.epsilon = 1 - BoostWeightedAccuracy(&s->st);
  outcome.correct = s->p->boost_is_ensemble_method == emReweightBoost ? ReweightCorrectness(s)
                                                                       : Correctness(&s->st);
  UpdateFromOutcome(s, iteration, outcome);
  return outcome;
}

// Performance of the current selection: the measure of the stored
// predictions against the reduction.
static scalar IterationPerformance(const t_Search *s, int minority, scalar *accuracy,
                                   scalar *reduction)
{
  *accuracy =
    PerformanceWithCache(&s->st, s->st.prediction.data(), s->p->performance_measure, minority);
  *reduction = 1 - (scalar)Count(s->st.S) / s->st.n;
  // Example: accuracy 0.9 with 10 of 100 selected (reduction 0.9), ok_w 0.7 and reduction_w 0.3
  // gives 0.63 + 0.27 = 0.9.
  return *accuracy * s->p->ok_w + *reduction * s->p->reduction_w;
}

static scalar CurrentPerformance(const t_Search *s, int minority)
{
  scalar accuracy, reduction;
  return IterationPerformance(s, minority, &accuracy, &reduction);
}

// Marks the instances the k_f-NN query misclassifies (own entry left out)
// and every instance outside the input selection.
static void FilterNoise(t_Search *s, const int *input, int classes)
{
  t_Parameters *p = s->p;
  time_t start = time(NULL);
  int n = s->st.n, kf = p->noise_filtering_k;
  // A filter k below 1 is replaced by one cross-validated over the input selection.
  if (kf < 1) {
    kf = ObtainkCrossValidation(p, s->input_weights, s->x, n, s->st.labels, s->d, classes, NULL,
                                input);
    fprintf(p->out_file, "@Wilson's editing k: %d\n", kf);
  }
  // The probe is a copy that leaves the query itself out (leave-one-out) and sees only the input
  // selection, at its multiplicities.
  t_BoostState probe = s->st;
  probe.k = kf;
  probe.include_self = false;
  for (int i = 0; i < n; i++)
    probe.S[i] = input[i];
  int marked = 0;
  for (int i = 0; i < n; i++) {
    // An instance outside the input is marked without being classified; only BoostClassify's
    // return value is used, so the probe's stored predictions never matter.
    s->marked[i] = input[i] == 0 || BoostClassify(&probe, i, NULL) != s->st.labels[i];
    marked += s->marked[i];
  }
  if (p->verbose >= 1) {
    // The reported fraction counts instances outside the input selection too, not only
    // misclassified ones.
    fprintf(p->out_file, "@Wilson's editing reduction: %6.4lf\n", (scalar)marked / n);
    fprintf(p->out_file, "@Wilson's editing time: %ld\n", (long)(time(NULL) - start));
  }
}

namespace {
// The best trial so far: the first of equal weighted accuracies stays.
struct t_Best {
  scalar value = -1;
  // A winner of -1 means no trial has been made.
  int winner = -1;
  int multiplicity = 1;
};
}  // namespace

// Tries instance i at every multiplicity from 1 to the maximum.
static void TryAddition(t_Search *s, int i, t_Best *best)
{
  // With the strict comparison below, ties keep the smaller multiplicity and the earlier instance.
  for (int m = 1; m <= s->max_multiplicity; m++) {
    scalar a = BoostTrial(&s->st, i, m);
    if (a > best->value) {
      best->value = a;
      best->winner = i;
      best->multiplicity = m;
    }
  }
}

// One instance per class: the unmarked instance (and multiplicity) that,
// joined to the input selection's unmarked instances of the other classes,
// gives the largest weighted accuracy.
static void BestInstancePerClass(t_Search *s, const int *input, int classes)
{
  int n = s->st.n;
  std::vector<int> chosen;
  for (int c = 0; c < classes; c++) {
    for (int i = 0; i < n; i++)
      s->st.S[i] = !s->marked[i] && s->st.labels[i] != c ? input[i] : 0;
    // BoostTrial relies on the stored predictions and kth distances, so they are recomputed for
    // this background before the trials.
    BoostClassifyAll(&s->st);
    t_Best best;
    for (int i = 0; i < n; i++)
      if (!s->marked[i] && s->st.labels[i] == c)
        TryAddition(s, i, &best);
    // A class with no unmarked instance contributes nothing.
    if (best.winner >= 0) {
      // Stored as flat (instance, multiplicity) pairs and applied only after every class is done,
      // so each class is tried against its own background alone.
      chosen.push_back(best.winner);
      chosen.push_back(best.multiplicity);
    }
  }
  // Only the chosen instances remain selected; the predictions are stale until StartSelection
  // recomputes them.
  std::fill(s->st.S.begin(), s->st.S.end(), 0);
  for (size_t i = 0; i < chosen.size(); i += 2) {
    s->st.S[chosen[i]] = chosen[i + 1];
    s->added.push_back(chosen[i]);
  }
}

// The candidate (and multiplicity) whose addition gives the largest weighted
// accuracy; -1 when none can be added.
static int BestAddition(t_Search *s, int *multiplicity)
{
  int n = s->st.n, limit = s->p->boost_is_max_instances_per_iteration;
  // A positive limit below n draws that many indices at random, with repetition, instead of
  // scanning all n. A draw already selected or marked is skipped, so fewer trials may run.
  bool sampled = limit > 0 && limit < n;
  int candidates = sampled ? limit : n;
  t_Best best;
  for (int c = 0; c < candidates; c++) {
    int i = sampled ? RandomIndex(n) : c;
    if (s->st.S[i] == 0 && !s->marked[i])
      TryAddition(s, i, &best);
  }
  *multiplicity = best.multiplicity;
  return best.winner;
}

static int BestRemoval(t_Search *s)
{
  // Every selected instance is tried at multiplicity 0; the first of equal accuracies wins, and -1
  // means nothing is selected.
  scalar best = -1;
  int winner = -1;
  for (int i = 0; i < s->st.n; i++) {
    if (s->st.S[i] == 0)
      continue;
    scalar a = BoostTrial(&s->st, i, 0);
    if (a > best) {
      best = a;
      winner = i;
    }
  }
  return winner;
}

namespace {
struct t_Phases {
  int forward, backward;
  bool forward_type;  // SFS, SFFS, LRS with l >= r
};
}  // namespace

static t_Phases SchemePhases(const t_Parameters *p)
{
  // forward and backward are steps per phase; forward_type picks an empty or best-per-class start
  // instead of all unmarked instances, and the stop comparison. Any other heuristic, SFBS among
  // them, takes one step each way from the full start.
  switch (p->search_heuristic) {
  case hsSFS:
    return {1, 0, true};
  case hsSBS:
    return {0, 1, false};
  case hsLRS:
    return {p->plus_l, p->minus_r, p->plus_l >= p->minus_r};
  case hsSFFS:
    return {1, 1, true};
  default:
    return {1, 1, false};
  }
}

namespace {
struct t_Iteration {
  int r;
  // The main loop goes on only while at least one chance is left, apart from the below-k case.
  int chances;
  // Remembered to detect a step that reverses the other phase's last step; each such step costs a
  // chance.
  int last_added = -1, last_removed = -1;
};
}  // namespace

static void ForwardPhase(t_Search *s, const t_Phases &ph, t_Iteration *it, int minority)
{
  int n = s->st.n;
  scalar phase_best = 0;
  for (int step = 0; step < ph.forward && Count(s->st.S) < n; step++) {
    int m = 1, x = BestAddition(s, &m);
    // No addable candidate: for the forward-growing schemes all chances are spent; for the others
    // only this phase ends.
    if (x < 0) {
      int scheme = s->p->search_heuristic;
      if (scheme == hsSFS || scheme == hsSFFS ||
          (scheme == hsLRS && s->p->minus_r < s->p->plus_l))
        it->chances = 0;
      return;
    }
    BoostApply(&s->st, x, m);
    s->added.push_back(x);
    if (s->p->show_progress >= 2)
      printf("Added instance: %d\n", x);
    // Re-adding what the last backward step removed means the search is cycling.
    if (x == it->last_removed)
      it->chances--;
    it->last_added = x;
    Reweight(s, it->r);
    Notify(s);
    if (s->p->search_heuristic != hsSFBS)
      continue;
    // phase_best starts at 0, so an addition is kept only when its performance is above 0 and
    // above every earlier addition kept in this phase; otherwise it is undone.
    scalar performance = CurrentPerformance(s, minority);
    if (performance > phase_best) {
      phase_best = performance;
      continue;
    }
    // The undo is reweighted too, so an undone addition changes the weights twice.
    BoostApply(&s->st, x, 0);
    s->added.pop_back();
    if (s->p->show_progress >= 2)
      printf("Undo added instance: %d\n", x);
    Reweight(s, it->r);
    Notify(s);
  }
}

static void BackwardPhase(t_Search *s, const t_Phases &ph, t_Iteration *it, int minority)
{
  bool floating = s->p->search_heuristic == hsSFFS;
  // A removal is undone only when performance falls below this bar; otherwise the bar moves to the
  // new performance.
  scalar phase_value = floating ? CurrentPerformance(s, minority) : 0;
  // Requiring two selected instances before each step keeps at least one selected.
  for (int step = 0; step < ph.backward && Count(s->st.S) >= 2; step++) {
    int x = BestRemoval(s);
    // Kept so that SFFS can restore the exact multiplicity.
    int was = s->st.S[x];
    BoostApply(&s->st, x, 0);
    if (s->p->show_progress >= 2)
      printf("Removed instance: %d\n", x);
    if (x == it->last_added)
      it->chances--;
    it->last_removed = x;
    // Kept for the extra update after the optional undo, so an undone removal updates the weights
    // three times.
    t_StepOutcome removal = Reweight(s, it->r);
    Notify(s);
    if (floating) {
      scalar performance = CurrentPerformance(s, minority);
      if (performance < phase_value) {
        BoostApply(&s->st, x, was);
        if (s->p->show_progress >= 2)
          printf("Undo removed instance: %d\n", x);
        Reweight(s, it->r);
        Notify(s);
      } else {
        phase_value = performance;
      }
    }
    // Every backward step updates once more with the removal's flags and
    // error, so an accepted removal updates the weights twice.
    UpdateFromOutcome(s, it->r, removal);
  }
}

static void StartSelection(t_Search *s, const t_Phases &ph, const int *input,
                           bool start_from_selection, int classes)
{
  int n = s->st.n;
  if (start_from_selection) {
    // Starts from the caller's multiplicities, marked instances included.
    for (int i = 0; i < n; i++)
      s->st.S[i] = input[i];
  } else if (ph.forward_type) {
    std::fill(s->st.S.begin(), s->st.S.end(), 0);
    if (s->p->boost_is_best_instance_per_class)
      BestInstancePerClass(s, input, classes);
  } else {
    // Backward-type schemes start from every unmarked instance at multiplicity 1.
    for (int i = 0; i < n; i++)
      s->st.S[i] = !s->marked[i];
  }
  // Every later trial and apply depends on these predictions and kth distances being current.
  BoostClassifyAll(&s->st);
}

void CheckBoostBasedSettings(const t_Parameters *p)
{
  if (p->knn_weighted_votes)
    OnErrorExit(NOT_IMPLEMENTED, "Weighted votes with Boosted IS");
  if (!p->is_use_cache)
    OnErrorExit(NOT_IMPLEMENTED, "Boost based instance selection without cache");
  CheckBoostMethod(p->boost_is_ensemble_method);
}

int BoostBasedInstanceSelectionObserved(t_Parameters *p, int *selection, scalar **x, int n,
                                        const int *labels, bool use_cache, int d, int classes,
                                        bool weighted_votes, const scalar *scales, int minority,
                                        bool start_from_selection, int **index,
                                        scalar **distances, cachecell **lists,
                                        const int *weights, const t_BoostObserver *observer)
{
  if (weighted_votes)
    OnErrorExit(NOT_IMPLEMENTED, "Weighted votes with Boosted IS");
  if (!use_cache)
    OnErrorExit(NOT_IMPLEMENTED, "Boost based instance selection without cache");
  // With no instances the selection is left as given.
  if (n < 1)
    return 0;
  t_BuiltLists built;
  // built owns any matrix or lists made here for the rest of the call; distances and lists may
  // then point into it.
  PrepareMatrix(&built, x, n, d, index, weights, scales, &distances, &lists);
  t_Search s;
  s.p = p;
  s.x = x;
  s.d = d;
  s.input_weights = weights;
  s.observer = observer;
  // k/2 + 1 copies of one instance make a majority of k slots: k = 5 allows up to 3. This uses the
  // parameter k, before any cross-validated k.
  s.max_multiplicity = p->multi_selection ? p->k / 2 + 1 : 1;
  s.marked.assign(n, 0);
  // The query itself counts unless leave-one-out evaluation is asked for. Each instance starts
  // unselected, with no prediction, kth 1e21 and weight 1/n.
  s.st = {n, p->k, classes, labels, distances, lists, !p->evaluate_with_loo,
          std::vector<int>(n, 0), std::vector<int>(n, -1), std::vector<scalar>(n, 1e21),
          std::vector<scalar>(n, 1.0 / n)};
  // A copy of the input, since the start and the filter read it and selection itself is only
  // written at the end.
  std::vector<int> input(selection, selection + n);
  if (p->filter_noise)
    FilterNoise(&s, input.data(), classes);
  if (p->k < 1) {
    std::vector<int> unmarked(n);
    for (int i = 0; i < n; i++)
      unmarked[i] = !s.marked[i];
    // Cross-validated only over the instances the filter left unmarked.
    s.st.k = ObtainkCrossValidation(p, weights, x, n, labels, d, classes, index, unmarked.data());
    fprintf(p->out_file, "@CV k: %d\n", s.st.k);
  }
  if (s.st.k < 1)
    s.st.k = 1;
  t_Phases ph = SchemePhases(p);
  StartSelection(&s, ph, input.data(), start_from_selection, classes);
  t_Iteration it;
  // With 0 second chances, the first iteration that does not improve ends the search, unless the
  // below-k case applies.
  it.chances = p->second_chances + 1;
  std::vector<int> best_S = s.st.S;
  scalar best = -1, average = 0;
  // With the averaged stop the first iteration is compared with 0, otherwise with -1.
  scalar previous = p->use_averaged_accuracy_for_stop ? 0 : -1;
  for (it.r = 0;; it.r++) {
    std::vector<int> before = s.st.S;
    if (ph.forward >= 1 && Count(s.st.S) < n)
      ForwardPhase(&s, ph, &it, minority);
    if (ph.backward >= 1 && Count(s.st.S) >= 2)
      BackwardPhase(&s, ph, &it, minority);
    scalar accuracy, reduction;
    scalar performance = IterationPerformance(&s, minority, &accuracy, &reduction);
    // Running mean of the iterations' performances: 0.8 and then 0.6 give 0.8 and then 0.7.
    average = (performance + it.r * average) / (it.r + 1);
    int count = Count(s.st.S);
    if (p->show_progress >= 2)
      printf("Accuracy: %8.6lf Reduction: %8.6lf Performance: %8.6lf Averaged: %8.6lf "
             "(%3d, %5d, %5d)\n",
             accuracy, reduction, performance, average, it.chances, it.r + 1, count);
    scalar v = p->use_averaged_accuracy_for_stop ? average : performance;
    // For forward types a gain of at most 1e-6 costs a chance; for the others, a gain below 1e-6.
    if (ph.forward_type ? v - previous <= 1e-6 : v - previous < 1e-6)
      it.chances--;
    previous = v;
    // Without the averaged stop, an equal performance also replaces the best, so the latest of
    // equal selections is kept.
    if (p->use_averaged_accuracy_for_stop ? performance > best : performance >= best) {
      best = performance;
      best_S = s.st.S;
    }
    // Nothing is selected and every instance is marked, so no phase can change anything.
    if (count == 0 && std::count(s.marked.begin(), s.marked.end(), 1) == n)
      break;
    // Below k selected the search goes on, but not past an iteration that
    // could change nothing (every candidate marked): it would repeat forever.
    bool go_on = (count >= 2 && count < n && it.chances >= 1) ||
                 (count < s.st.k && s.st.S != before);
    if (!go_on)
      break;
  }
  // The best selection seen is written back, not the last one.
  for (int i = 0; i < n; i++)
    selection[i] = best_S[i];
  return Count(best_S);
}

int BoostBasedInstanceSelection(t_Parameters *p, int *selection, scalar **x, int n,
                                const int *labels, bool use_cache, scalar ratio, int d, int classes,
                                bool weighted_votes, const scalar *scales, int minority,
                                bool start_from_selection, int **index, scalar **distances,
                                cachecell **lists, const int *weights)
{
  (void)ratio;
  return BoostBasedInstanceSelectionObserved(p, selection, x, n, labels, use_cache, d, classes,
                                             weighted_votes, scales, minority,
                                             start_from_selection, index, distances, lists,
                                             weights, NULL);
}
