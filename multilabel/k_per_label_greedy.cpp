/*
 * Picks one k per label by greedy stepwise search. Each attempt adds the labels one at a time in a
 * fresh random order. For each newly added label it scores every k of the interval over the
 * training set restricted to the labels added so far, while the labels already added keep the k
 * they were given. The attempt whose last step scores highest, penalty included, is copied into
 * ks. RegularizationTerm supplies that penalty, MaskLabels renumbers label lists to the added
 * subset, and t_MaskedSet owns the buffers that the restricted set points into.
 */
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <ctime>
#include <vector>

#include "core/errors.h"
#include "core/memory.h"
#include "core/parallel_stops.h"
#include "core/random.h"
#include "multilabel/k_per_label.h"
#include "multilabel/performance_evaluation.h"
#include "search/genetic_operators.h"

// Starting value for a best score and for an attempt's last score, before any candidate has been
// compared.
static const scalar NO_SCORE = -1e21;

// Penalty of a vector of m ks: different_ks_penalty times the share of distinct values, plus
// rubber_band_penalty times the mean absolute deviation from the mean. Example: ks {3,3,5,5} give
// 2 distinct values, so 2/4 = 0.5; the mean is 4 and the deviations sum to 4, so 4/4 = 1; the
// penalty is 0.5*P1 + 1*P2.
scalar RegularizationTerm(const t_Parameters *p, const int *ks, int m)
{
  if (m <= 0)
    return 0;
  // A sorted copy leaves the caller's vector untouched; std::unique only removes adjacent repeats,
  // so the sort must come first.
  std::vector<int> values(ks, ks + m);
  std::sort(values.begin(), values.end());
  int distinct = (int)(std::unique(values.begin(), values.end()) - values.begin());
  scalar mean = 0;
  for (int l = 0; l < m; l++)
    mean += (scalar)ks[l] / m;
  scalar spread = 0;
  for (int l = 0; l < m; l++)
    spread += fabs(ks[l] - mean);
  return p->ml_ksnn_different_ks_penalty * distinct / m +
         p->ml_ksnn_rubber_band_penalty * spread / m;
}

// Kept labels (mask nonzero) get consecutive ids 0..s-1 in label order, and other labels drop out
// of each instance's list. Example: mask {1,0,1} gives translate {0,-1,1}, so the list {0,1,2}
// becomes {0,1}. Each masked_labels row must hold up to n_labels[i] entries.
void MaskLabels(const int *n_labels, int **labels, int *masked_n_labels, int **masked_labels,
                int n, const int *mask, int L)
{
  int *translate = AllocateIntegerVector(L, "MaskLabels: translate");
  int s = 0;
  for (int l = 0; l < L; l++)
    translate[l] = mask[l] ? s++ : -1;
  for (int i = 0; i < n; i++) {
    int m = 0;
    for (int j = 0; j < n_labels[i]; j++)
      if (translate[labels[i][j]] >= 0)
        masked_labels[i][m++] = translate[labels[i][j]];
    masked_n_labels[i] = m;
  }
  FreeIntegerVector(&translate);
}

// The training set with label lists restricted to the masked labels.
struct t_MaskedSet {
  // cells holds n rows of L ints, and rows points each instance at its own row.
  std::vector<int> cells, n_labels;
  std::vector<int *> rows;
  t_MLTrainingSet set;

  explicit t_MaskedSet(const t_MLTrainingSet *train)
  {
    // Taking L as at least 1 keeps cells non-empty, so &cells[i*L] stays valid for n > 0 even with
    // no labels.
    int n = train->n, L = std::max(train->L, 1);
    cells.resize((size_t)n * L);
    n_labels.resize(n);
    rows.resize(n);
    for (int i = 0; i < n; i++)
      rows[i] = &cells[(size_t)i * L];
    // The copy shares inputs and sizes with the training set; only labels and n_labels are
    // redirected to this object's buffers, so set is usable only while this object lives.
    set = *train;
    set.labels = rows.data();
    set.n_labels = n_labels.data();
  }
  // s must equal the number of nonzero mask entries, because it becomes the label count of the
  // restricted set.
  void Mask(const t_MLTrainingSet *train, const std::vector<int> &mask, int s)
  {
    MaskLabels(train->n_labels, train->labels, n_labels.data(), rows.data(), train->n, mask.data(),
               train->L);
    set.L = s;
  }
};

// Label c's k among the masked labels: every k of the interval in c's slot of
// the subset vector, scored in parallel (fold partitions drawn first).
// Returns the best penalised score; best_k receives its k.
static scalar BestKInContext(const t_Parameters *p, t_KScorers *scorers, const t_MLTrainingSet *set,
                             const int *selection, cachecell **cache, std::vector<int> subset,
                             int slot, int C, int *best_k)
{
  // count is the number of candidate ks; for example, min 1 and max 5 give candidates t = 0..4 for
  // k = 1..5.
  int lo = p->ml_ksnn_min_k, count = p->ml_ksnn_max_k - lo + 1, s = set->L;
  // Partitions are drawn before the parallel region, one row of set->n per candidate; an empty
  // result means each candidate scores with a NULL partition.
  std::vector<int> partitions = DrawPartitions(p, set->n, count);
  std::vector<scalar> penalised(count);
  t_RegionStops stops;
#pragma omp parallel for schedule(dynamic, 1)
  for (int t = 0; t < count; t++) CaptureStop(&stops, [&] {
    // Each iteration writes its own copy of the vector, so candidates never share the slot being
    // varied.
    std::vector<int> vector = subset;
    vector[slot] = lo + t;
    const int *partition = partitions.empty() ? NULL : &partitions[(size_t)t * set->n];
    scalar score = ScoreKVector(p, scorers->Mine(), vector.data(), set, selection, partition,
                                cache);
    // The penalty covers only the s labels added so far, matching the restricted set.
    penalised[t] = score - RegularizationTerm(p, vector.data(), s);
  });
  RethrowStop(&stops);
  scalar best = NO_SCORE;
  *best_k = -1;
  // Candidates are offered to BetterK in increasing k, so any preference between equal scores is
  // decided there.
  for (int t = 0; t < count; t++)
    if (BetterK(p, penalised[t], lo + t, best, *best_k, C)) {
      best = penalised[t];
      *best_k = lo + t;
    }
  return best;
}

void GreedyKPerLabel(const t_Parameters *p, const t_MLTrainingSet *train, int *ks,
                     const int *selection, cachecell **cache, int C)
{
  // Only leave-one-out evaluation without a window is supported; other settings end the run.
  if (!p->ml_evaluate_with_loo)
    OnErrorExit(NOT_IMPLEMENTED, "Greedy approach without LOO");
  if (p->ml_ksnn_use_window_for_best_k)
    OnErrorExit(NOT_IMPLEMENTED, "Window for greedy ML-ksNN");
  int n = train->n, L = train->L, lo = p->ml_ksnn_min_k, hi = p->ml_ksnn_max_k;
  // An attempt replaces these only by scoring above -1: the global k, within
  // the interval, is where the search starts from.
  for (int l = 0; l < L; l++)
    ks[l] = AssignWithinBoundsInteger(lo, p->ml_knn_k, hi);
  // Unselected instances are given weight 1 each through ones.
  std::vector<int> order(L), ones(n, 1), mask(L), attempt(L);
  for (int l = 0; l < L; l++)
    order[l] = l;
  if (selection == NULL)
    selection = ones.data();
  t_MaskedSet masked(train);
  t_KScorers scorers(p, L);
  int attempts = p->ml_ksnn_stepwise_attempts;
  // Field widths for the progress lines.
  int set_width = WIDTH(L), k_width = WIDTH(hi), attempt_width = WIDTH(attempts);
  scalar best_over_attempts = -1;
  time_t start = time(NULL);
  for (int a = 0; a < attempts; a++) {
    RandomizeVector(order.data(), L);
    std::fill(mask.begin(), mask.end(), 0);
    std::fill(attempt.begin(), attempt.end(), 0);
    // After the inner loop, last holds the score of the step with every label added, which is the
    // attempt's score.
    scalar last = NO_SCORE;
    for (int position = 0; position < L; position++) {
      // slot is c's position among the added labels in label order, the same order MaskLabels uses
      // for the new ids. Example: labels 1, 4 and 7 added with c = 4 give slot 1 and s = 3.
      int c = order[position], s = 0, slot = 0;
      mask[c] = 1;
      std::vector<int> subset;
      for (int l = 0; l < L; l++)
        if (mask[l]) {
          if (l == c)
            slot = s;
          // Labels added earlier carry the k chosen for them; c's own entry is overwritten by
          // every candidate.
          subset.push_back(attempt[l]);
          s++;
        }
      masked.Mask(train, mask, s);
      int best_k;
      last = BestKInContext(p, &scorers, &masked.set, selection, cache, subset, slot, C, &best_k);
      if (p->show_progress > 1) {
        subset[slot] = hi;
        printf("Subset of %*d labels PERFORMANCE for k = %*d: %6.4lf\n", set_width, s, k_width,
               best_k, last + RegularizationTerm(p, subset.data(), s));
      }
      // The chosen k is fixed for the rest of this attempt.
      attempt[c] = best_k;
    }
    // With a strict comparison, a later attempt with an equal score does not replace an earlier
    // one.
    if (last > best_over_attempts) {
      std::copy(attempt.begin(), attempt.end(), ks);
      best_over_attempts = last;
    }
    if (p->show_progress > 0)
      printf("Best stepwise PERFORMANCE after %*d attempts: %6.4lf\n", attempt_width, a + 1,
             best_over_attempts);
    // The limit is checked only after a whole attempt, so every started attempt finishes; elapsed
    // seconds are compared with time_limit.
    if (p->time_limit > 0 && time(NULL) - start > p->time_limit) {
      fprintf(p->out_file, "Time limit exceeded after %d attempts\n", a + 1);
      break;
    }
  }
}
