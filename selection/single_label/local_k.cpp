// The neighbour count of every prototype, chosen by how well each count
// classifies the instances in whose neighbourhood the prototype lies.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <mutex>
#include <vector>

#include "core/errors.h"
#include "core/parameter_enums.h"
#include "core/random.h"
#include "learners/knn.h"
#include "selection/single_label/local_k.h"

namespace {

// The lists kept between calls, with what they were built from: a call on
// other data (or other scales) rebuilds them.
struct t_Store {
  // Held for the whole of a stored-list call, so callers sharing the store run one at a time.
  std::mutex lock;
  t_LocalKLists lists;
  // False until the first build. key then records DataKey of the data the lists came from.
  bool built = false;
  uint64_t key = 0;
};

t_Store store;

// Folds each byte into h with an XOR and then a multiply, so both the bytes and their order change
// the result.
uint64_t Mix(uint64_t h, const void *data, size_t bytes)
{
  const unsigned char *b = (const unsigned char *)data;
  for (size_t i = 0; i < bytes; i++)
    h = (h ^ b[i]) * 1099511628211ULL;
  return h;
}

// Keys n, d, each row's values (for sparse rows also their feature indices) and each scale. A
// change in any of them gives a different key unless the hashes happen to collide.
uint64_t DataKey(scalar **x, int n, int d, const scalar *scales, int **index)
{
  uint64_t h = 14695981039346656037ULL;
  h = Mix(h, &n, sizeof n);
  h = Mix(h, &d, sizeof d);
  for (int i = 0; i < n; i++) {
    // Dense rows contribute d values. Sparse rows contribute as many values as there are indices
    // before the -1 terminator.
    int length = d;
    if (index != NULL) {
      length = 0;
      while (index[i][length] != -1)
        length++;
      h = Mix(h, index[i], length * sizeof(int));
    }
    h = Mix(h, x[i], length * sizeof(scalar));
    if (scales != NULL)
      h = Mix(h, &scales[i], sizeof(scalar));
  }
  return h;
}

// The artificial instances and their lists of nearest real instances.
struct t_Artificial {
  // rows and labels come from SMOTEPopulate. lists[a] and distances[a] hold the real instances
  // nearest to row a, by increasing distance.
  std::vector<std::vector<scalar>> rows;
  std::vector<int> labels;
  std::vector<std::vector<cachecell>> lists;
  std::vector<std::vector<scalar>> distances;
};

// Counts of one candidate k over the associates of a prototype.
struct t_Counts {
  // matrix is classes × classes, row-major, and margin sums the margins returned by the
  // classifier.
  int classified = 0, correct = 0;
  std::vector<int> matrix;  // [true][predicted]
  scalar margin = 0;
};

// State for one LocalKWithLists run. S is changed temporarily while a query is held out, and it is
// restored before the next one.
struct t_Call {
  t_Parameters *p;
  const t_LocalKLists *lists;
  const t_Artificial *artificial;
  const int *labels;  // real labels
  int n, classes, minority;
  std::vector<int> S;  // working selection
  std::vector<int> order;  // shuffled positions of the folds
  // The fold each real instance belongs to, or -1 when it is in none.
  std::vector<int> fold_of;
  int folds;
  // Scratch reused by every query: K slots, and the genes a fold sets aside.
  std::vector<int> slots, kept;
};

}  // namespace

// Only leave-one-out and k-FOLDCV get through. Every other estimation method ends in OnErrorExit,
// including resubstitution after its own checks.
static void CheckSettings(const t_Parameters *p, int classes, const int *selection)
{
  int method = p->local_k_error_estimation_method;
  bool loo_or_folds = method == eeLeaveOneOut || method == eekFOLDCV;
  if (p->performance_measure == pfGMean && classes != 2)
    OnErrorExit(INVALID_ARGUMENTS, "Cannot use G measure with more than 2 classes");
  if (p->performance_measure == pfauROC && method != eeResubstitution)
    OnErrorExit(INVALID_ARGUMENTS, "auROC only compatible with resubstitution error estimation");
  if (p->symmetric_knn && (p->performance_measure == pfauROC || !loo_or_folds))
    OnErrorExit(INVALID_ARGUMENTS,
                "Symmetric k-NN only compatible with LOO and k-FOLDS error estimations");
  if (selection != NULL && !loo_or_folds)
    OnErrorExit(INVALID_ARGUMENTS, "S only taken into account for LOO or kFOLDCV");
  switch (method) {
  case eeLeaveOneOut:
  case eekFOLDCV:
    return;
  case eeResubstitution:
    if (p->performance_measure != pfauROC)
      OnErrorExit(INVALID_ARGUMENTS, "Resubstitution not available for other measure than auROC");
    if (classes != 2)
      OnErrorExit(INVALID_ARGUMENTS, "auROC only valid for 2 classes");
    OnErrorExit(NOT_IMPLEMENTED, "OptimalLocalK: auROC by resubstitution");
  case eeBootstrap:
  case eeE632:
  case eeHoldOut:
    OnErrorExit(NOT_IMPLEMENTED, "BS, E632 or HOLDOUT error estimation");
  case eeArtificialData:
    OnErrorExit(INVALID_ARGUMENTS, "Not applicable to optimal k");
  default:
    OnErrorExit(INVALID_ARGUMENTS, "Bad error estimation method");
  }
}

static int DefaultCount(t_Parameters *p, scalar **x, int n, const int *labels, int d,
                        int classes, int **index, const int *selection)
{
  // A nonzero "Local k lambda" is used as given. Otherwise k is cross-validated on the data and
  // the selection.
  if (p->local_k_lambda != 0)
    return p->local_k_lambda;
  if (p->performance_measure == pfauROC)
    OnErrorExit(NOT_IMPLEMENTED, "auROC for performance evaluation");
  // The search scores by the selection's own measure; the caller's record stays.
  t_Parameters measured = *p;
  measured.cv_performance_measure = p->performance_measure;
  int lambda = ObtainkCrossValidation(&measured, NULL, x, n, labels, d, classes, index, selection);
  if (p->verbose >= 0)
    fprintf(p->out_file, "Minimum k: %d Lambda: %d Maximum k: %d\n", p->min_local_k, lambda,
            p->max_local_k);
  return lambda;
}

static void Populate(t_Parameters *p, t_Artificial *a, scalar **x, int n, const int *labels,
                     int d, int classes, int lambda, const scalar *scales, int **index)
{
  if (index != NULL)
    OnErrorExit(INVALID_ARGUMENTS, "Adding artificial instance incompatible with sparse format");
  // The SMOTE neighbour count falls back to lambda.
  int neighbours = p->artificial_data_n_neighbors != 0 ? p->artificial_data_n_neighbors : lambda;
  SMOTEPopulate(&a->rows, &a->labels, x, n, labels, d, p->artificial_data_copies_per_instance,
                classes, neighbours);
  if (p->verbose >= 2)
    printf("Added %d artificial instances\n", (int)a->rows.size());
  int F = p->folds_for_training_error_estimation > 0 ? p->folds_for_training_error_estimation : 1;
  // Under k-FOLDCV a whole fold, ceil(n/F) instances, can be unselected at once, so lists reach
  // past it. Example: n = 100, F = 10 and max k 5 give 10 + 5 + 2 = 17 entries. Other methods keep
  // max k + 1. The evolutionary setting, or any length over n, keeps all n.
  int length = p->local_k_error_estimation_method == eekFOLDCV
                 ? (n + F - 1) / F + p->max_local_k + 2
                 : p->max_local_k + 1;
  if (p->evolutionary_local_k_is || length > n)
    length = n;
  std::vector<std::pair<scalar, int>> by_distance(n);
  for (const std::vector<scalar> &row : a->rows) {
    for (int j = 0; j < n; j++) {
      // Euclidean distance over the d dense features, divided by the real instance's scale as in
      // the real lists.
      scalar dj = 0;
      for (int f = 0; f < d; f++)
        dj += (row[f] - x[j][f]) * (row[f] - x[j][f]);
      dj = sqrt(dj);
      by_distance[j] = {scales != NULL ? dj / scales[j] : dj, j};
    }
    // The sort is stable, so equal distances keep the lower index first.
    std::stable_sort(by_distance.begin(), by_distance.end(),
                     [](const std::pair<scalar, int> &u, const std::pair<scalar, int> &v) {
                       return u.first < v.first;
                     });
    a->lists.emplace_back(length);
    a->distances.emplace_back(length);
    for (int e = 0; e < length; e++) {
      a->lists.back()[e] = by_distance[e].second;
      a->distances.back()[e] = by_distance[e].first;
    }
  }
}

// Real and artificial instances that have u among their first entries.
static void Associates(const t_Call *c, int u, int k, std::vector<int> *real,
                       std::vector<int> *artificial)
{
  // Under leave-one-out, u itself is the first real associate, and list entry 0 (the instance
  // itself) is skipped. Artificial lists have no self entry and are scanned from entry 0.
  bool loo = c->p->local_k_error_estimation_method == eeLeaveOneOut;
  real->clear();
  artificial->clear();
  if (loo)
    real->push_back(u);
  int first = loo ? 1 : 0;
  for (int j = 0; j < c->n; j++)
    for (int e = first; e <= k && e < c->n; e++)
      if (c->lists->lists[j][e] == u) {
        // Avoids adding u twice under leave-one-out.
        if (!(loo && j == u))
          real->push_back(j);
        break;
      }
  for (size_t a = 0; a < c->artificial->lists.size(); a++) {
    const std::vector<cachecell> &list = c->artificial->lists[a];
    for (int e = 0; e <= k && e < (int)list.size(); e++)
      if (list[e] == u) {
        artificial->push_back((int)a);
        break;
      }
  }
}

static void Classify(t_Call *c, const cachecell *list, const scalar *distances, int length,
                     int truth, int K, t_Counts *counts)
{
  scalar margin = 0;
  // The classifier reads c->S as the current selection, so whatever CountCandidate has unselected
  // is out of the vote.
  int predicted = kNearestNeighbourLargeCache(c->p, list, distances, length, c->S.data(),
                                              c->slots.data(), c->labels, K, c->classes, &margin,
                                              truth, c->lists);
  counts->classified++;
  counts->correct += predicted == truth;
  // Rows are true classes and columns are predicted classes, stored row-major.
  counts->matrix[truth * c->classes + predicted]++;
  counts->margin += margin;
}

static void ClassifyReal(t_Call *c, int a, int K, t_Counts *counts)
{
  // Real queries use their full list of n entries.
  Classify(c, c->lists->lists[a].data(), c->lists->distances[a].data(), c->n, c->labels[a], K,
           counts);
}

static void ClassifyArtificial(t_Call *c, int a, int K, t_Counts *counts)
{
  const t_Artificial *art = c->artificial;
  Classify(c, art->lists[a].data(), art->distances[a].data(), (int)art->lists[a].size(),
           art->labels[a], K, counts);
}

// Leave-one-out holds out each real associate alone. k-FOLDCV unselects a whole fold at a time,
// classifies the real associates of that fold and then every artificial associate. Artificial
// instances are therefore counted once per fold.
static t_Counts CountCandidate(t_Call *c, const std::vector<int> &real,
                               const std::vector<int> &artificial, int K)
{
  t_Counts counts;
  counts.matrix.assign(c->classes * c->classes, 0);
  if (c->p->local_k_error_estimation_method == eeLeaveOneOut) {
    for (int a : real) {
      // The multiplicity is saved so restoring puts back its exact value, not just 1.
      int kept = c->S[a];
      c->S[a] = 0;
      ClassifyReal(c, a, K, &counts);
      c->S[a] = kept;
    }
    for (int a : artificial)
      ClassifyArtificial(c, a, K, &counts);
    return counts;
  }
  for (int f = 0; f < c->folds; f++) {
    int end, first = LocalKFold(c->n, c->folds, f, &end);
    std::vector<int> &kept = c->kept;
    for (int e = first; e < end; e++) {
      // kept holds the fold's multiplicities so S ends each fold exactly as it began.
      kept[e - first] = c->S[c->order[e]];
      c->S[c->order[e]] = 0;
    }
    for (int a : real)
      if (c->fold_of[a] == f)
        ClassifyReal(c, a, K, &counts);
    for (int a : artificial)
      ClassifyArtificial(c, a, K, &counts);
    for (int e = first; e < end; e++)
      c->S[c->order[e]] = kept[e - first];
  }
  return counts;
}

static scalar CandidatePerformance(const t_Call *c, const t_Counts &counts)
{
  int classes = c->classes;
  const std::vector<int> &m = counts.matrix;
  switch (c->p->performance_measure) {
  case pfAccuracy:
    return counts.classified > 0 ? (scalar)counts.correct / counts.classified : 0;
  case pfGMean: {
    // Assumes two classes, so the matrix is 2 × 2 and minority is 0 or 1. A class with no
    // associates scores rate 1. Example: minority 1 and m = [[8,2],[1,3]] give tpr 3/4, tnr 8/10
    // and sqrt(0.6) ≈ 0.775.
    int pos = c->minority, neg = 1 - c->minority;
    int pos_total = m[pos * 2] + m[pos * 2 + 1], neg_total = m[neg * 2] + m[neg * 2 + 1];
    scalar tpr = pos_total > 0 ? (scalar)m[pos * 2 + pos] / pos_total : 1;
    scalar tnr = neg_total > 0 ? (scalar)m[neg * 2 + neg] / neg_total : 1;
    return sqrt(tpr * tnr);
  }
  case pfKappa: {
    // chance sums row total × column total over classes. Kappa is (N·trace − chance) / (N² −
    // chance).
    scalar N = counts.classified, trace = 0, chance = 0;
    for (int a = 0; a < classes; a++) {
      scalar row = 0, col = 0;
      for (int b = 0; b < classes; b++) {
        row += m[a * classes + b];
        col += m[b * classes + a];
      }
      trace += m[a * classes + a];
      chance += row * col;
    }
    // One class among associates and predictions: no agreement beyond chance.
    scalar denominator = N * N - chance;
    return denominator <= 1e-6 ? 0 : (N * trace - chance) / denominator;
  }
  default:
    // Other measures score the raw number of correct predictions.
    return counts.correct;
  }
}

// The candidate count for prototype u, or lambda when none was chosen.
static int ChooseCount(t_Call *c, const std::vector<int> &real,
                       const std::vector<int> &artificial, int lambda)
{
  const t_Parameters *p = c->p;
  bool loo = p->local_k_error_estimation_method == eeLeaveOneOut;
  int choice = -1;
  scalar best_a = -1, best_m = -HUGE_VAL, best_r = -HUGE_VAL, best_score = 0;
  // Under leave-one-out, the ranking is by accuracy term, then mean margin, then r, with ties
  // within 1e-6. r does not depend on K, so a later K tied on both terms never replaces the chosen
  // one, and ties go to the smallest K.
  for (int K = p->min_local_k; K <= p->max_local_k; K++) {
    t_Counts counts = CountCandidate(c, real, artificial, K);
    scalar performance = CandidatePerformance(c, counts);
    scalar r = lambda * p->local_k_alpha_regularization;
    if (loo) {
      scalar a = performance * p->local_k_alpha_accuracy;
      scalar m = counts.classified > 0 ? counts.margin / counts.classified * p->local_k_alpha_margin
                                       : 0;
      bool tied_a = fabs(a - best_a) <= 1e-6, tied_m = fabs(m - best_m) <= 1e-6;
      if ((a > best_a && !tied_a) || (tied_a && m > best_m && !tied_m) ||
          (tied_a && tied_m && r > best_r)) {
        choice = K;
        best_a = a;
        best_m = m;
        best_r = r;
      }
    } else {
      // Margins are averaged over every classification made: artificial associates are classified
      // once per fold.
      scalar weight = (scalar)c->folds * artificial.size() + real.size();
      scalar score = performance * p->local_k_alpha_accuracy + r +
                     (weight > 0 ? counts.margin / weight : 0) * p->local_k_alpha_margin;
      // Only scores above 0 can win. If none does, the result falls back to lambda.
      if (score > best_score) {
        best_score = score;
        choice = K;
      }
    }
  }
  return choice >= 0 ? choice : lambda;
}

static void LocalKWithLists(t_Parameters *p, int *local_k, scalar **x, int n, const int *labels,
                            int d, int classes, int minority, const int *selection,
                            const scalar *scales, int **index, const t_LocalKLists *lists)
{
  int lambda = DefaultCount(p, x, n, labels, d, classes, index, selection);
  t_Artificial artificial;
  if (p->populate_for_optimal_k)
    Populate(p, &artificial, x, n, labels, d, classes, lambda, scales, index);
  // Aggregate initialisation in the declared field order of t_Call.
  t_Call c{p, lists, &artificial, labels, n, classes, minority, {}, {}, {}, 0, {}, {}};
  // The slot buffer holds at least one entry even when the maximum k is below 1.
  c.slots.resize(std::max(p->max_local_k, 1));
  c.S.assign(n, 1);
  // Given multiplicities replace the all-ones default. Instances with 0 are skipped below, and
  // their local_k entries are not written.
  if (selection != NULL)
    c.S.assign(selection, selection + n);
  bool folds = p->local_k_error_estimation_method == eekFOLDCV;
  if (folds) {
    c.folds = p->folds_for_training_error_estimation > 0 ? p->folds_for_training_error_estimation
                                                          : 0;
    c.order.resize(n);
    for (int i = 0; i < n; i++)
      c.order[i] = i;
    // Positions are shuffled once per run, so every candidate K of every prototype is scored on
    // the same folds.
    RandomizeVector(c.order.data(), n);
    c.fold_of.assign(n, -1);
    c.kept.resize(n);
    for (int f = 0; f < c.folds; f++) {
      int end, first = LocalKFold(n, c.folds, f, &end);
      for (int e = first; e < end; e++)
        c.fold_of[c.order[e]] = f;
    }
  }
  std::vector<int> no_neighbours, real, art;
  for (int u = 0; u < n; u++) {
    if (c.S[u] == 0)
      continue;
    // An empty range of candidates leaves every selected prototype at lambda.
    if (p->max_local_k < p->min_local_k) {
      local_k[u] = lambda;
      continue;
    }
    // Associates are found within the global k neighbours, not within each candidate K.
    Associates(&c, u, p->k, &real, &art);
    // Under k-FOLDCV, a prototype in nobody's neighbourhood gets lambda and is recorded, unless
    // "leave no neighbors unchanged" is set.
    if (folds && real.empty() && art.empty() && !p->leave_no_neighbors_unchanged) {
      local_k[u] = lambda;
      no_neighbours.push_back(u);
      continue;
    }
    local_k[u] = ChooseCount(&c, real, art, lambda);
  }
  if (!folds || p->leave_no_neighbors_unchanged)
    return;
  // Entry 1 of u's list is its nearest other instance, whose count it copies. The copy happens
  // after every prototype has been set.
  if (p->local_k_nearest_value_for_no_neighbors && n > 1)
    for (int u : no_neighbours)
      local_k[u] = local_k[lists->lists[u][1]];
  if (p->verbose >= 0)
    fprintf(p->out_file, "@Instances with no neighbors: %lf\n", (scalar)no_neighbours.size() / n);
}

// Checks the settings first and does nothing for n < 1. Without the store, lists are built for
// this call alone. With it, the lock is held through the whole computation, and the lists are
// rebuilt when none exist, on first_call, or when the data key differs.
void OptimalLocalK(t_Parameters *p, int *local_k, scalar **x, int n, const int *labels,
                   bool use_store, int d, int classes, int minority, const int *selection,
                   bool first_call, const scalar *scales, int **index)
{
  CheckSettings(p, classes, selection);
  if (n < 1)
    return;
  if (!use_store) {
    t_LocalKLists lists;
    BuildLocalKLists(&lists, x, n, d, scales, index);
    LocalKWithLists(p, local_k, x, n, labels, d, classes, minority, selection, scales, index,
                    &lists);
    return;
  }
  std::lock_guard<std::mutex> hold(store.lock);
  uint64_t key = DataKey(x, n, d, scales, index);
  if (!store.built || first_call || store.key != key) {
    BuildLocalKLists(&store.lists, x, n, d, scales, index);
    store.built = true;
    store.key = key;
  }
  LocalKWithLists(p, local_k, x, n, labels, d, classes, minority, selection, scales, index,
                  &store.lists);
}
