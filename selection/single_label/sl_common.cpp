// Neighbour queries, class counts, Wilson editing and the one-per-class
// fallback that the single-label selection members share.
#include <cmath>
#include <cstdio>
#include <vector>

#include "core/distances.h"
#include "core/errors.h"
#include "core/memory.h"
#include "core/neighbour_slots.h"
#include "core/neighbours_cache.h"
#include "core/random.h"
#include "learners/knn.h"
#include "selection/single_label/sl_selection.h"

// Returned when no selected instance of another class exists. With a distance matrix it also
// starts the search, so any matrix distance below 1e21 replaces it.
static const scalar NO_ENEMY = 1e21;

// Any nonzero entry counts as selected, not only 1.
int CountSelection(const int *S, int n)
{
  int count = 0;
  for (int i = 0; i < n; i++)
    count += S[i] != 0;
  return count;
}

// A null S counts every instance. There is at least one counter, so a set with 0 classes still
// gets a vector of size 1. Labels must lie in 0..classes-1.
std::vector<int> ClassCounts(const t_SLSet *set, const int *S)
{
  std::vector<int> counts(set->classes > 0 ? set->classes : 1, 0);
  for (int i = 0; i < set->n; i++)
    if (S == NULL || S[i] != 0)
      counts[set->labels[i]]++;
  return counts;
}

// Every entry is cleared first. An instance whose label is outside 0..classes-1 is cleared but
// never drawn. For example, with 3 classes and class 1 empty, two instances are selected and 2 is
// returned.
int SelectOneRandomSampleFromEveryClass(int *selection, int n, const int *labels, int classes)
{
  std::vector<std::vector<int>> members(classes > 0 ? classes : 1);
  for (int i = 0; i < n; i++) {
    selection[i] = 0;
    if (labels[i] >= 0 && labels[i] < classes)
      members[labels[i]].push_back(i);
  }
  int selected = 0;
  for (int c = 0; c < classes; c++)
    if (!members[c].empty()) {
      selection[members[c][RandomIndex((int)members[c].size())]] = 1;
      selected++;
    }
  return selected;
}

// Squared distance computed from the rows; above bound it may be any value
// above bound (dense rows stop summing early).
static scalar SquaredRowDistance(const t_SLSet *set, int i, int j, scalar bound)
{
  // Dense rows carry no index list. Input weights send even dense rows through the subspace
  // routine, with null index lists.
  const int *index_i = set->index != NULL ? set->index[i] : NULL;
  const int *index_j = set->index != NULL ? set->index[j] : NULL;
  // Only the bounded dense routine can stop early, so callers compare the result with bound and
  // never use its exact value.
  if (index_i == NULL && set->weights == NULL)
    return SquaredEuclideanDistanceBounded(set->x[i], set->x[j], set->d, bound);
  return SquaredEuclideanDistanceSparseDataSubspace(set->x[i], set->x[j], set->d, index_i,
                                                    index_j, set->weights);
}

// The matrix, when given, may carry a large diagonal (leave-one-out lists):
// an instance is always at distance 0 from itself.
scalar SLDistance(const t_SLSet *set, int i, int j)
{
  // This is checked before the matrix, because a leave-one-out matrix carries a large diagonal
  // rather than 0.
  if (i == j)
    return 0;
  if (set->distances != NULL)
    return set->distances[i][j];
  // With a HUGE_VAL bound the sum is never cut short, so the square root is the exact distance.
  return sqrt(SquaredRowDistance(set, i, j, HUGE_VAL));
}

// The value a search orders by: the squared distance when it is computed
// here (no square root per candidate), else the matrix distance.
static scalar OrderingDistance(const t_SLSet *set, int i, int j, scalar bound)
{
  // Whether a matrix is present is fixed for the whole set, so one search never mixes matrix and
  // squared values. Squaring keeps the order of row distances.
  if (set->distances != NULL)
    return set->distances[i][j];
  return SquaredRowDistance(set, i, j, bound);
}

// Inserts j after the slots at a distance not above dj (ties keep index order).
static void InsertAfterEqual(int *slots, scalar *key, int k, int j, scalar dj)
{
  // The caller guarantees dj < key[k-1], so the last slot is dropped. Larger keys shift right, and
  // the shift stops at the first key not above dj. For example, keys {1,3,5} with dj = 3 become
  // {1,3,3}, with j at s = 2.
  int s = k - 1;
  for (; s > 0 && key[s - 1] > dj; s--) {
    key[s] = key[s - 1];
    slots[s] = slots[s - 1];
  }
  key[s] = dj;
  slots[s] = j;
}

int SLNeighbours(const t_SLSet *set, const int *S, int r, int k, bool include_self, int *slots,
                 scalar *distances)
{
  // Slots are cleared before anything else, so every unfilled slot reads -1 whatever path follows.
  for (int s = 0; s < k; s++)
    slots[s] = -1;
  if (k < 1)
    return 0;
  int filled = 0;
  // A selected r takes the first of the k slots, so only k-1 others are searched.
  if (include_self && S[r] != 0)
    slots[filled++] = r;
  // Each list is already ordered by distance, so the first selected entries other than r are the
  // neighbours, and ties follow list order. Skipping r copes with lists that carry it first or
  // last.
  if (set->lists != NULL) {
    const cachecell *list = set->lists[r];
    for (int e = 0; e < set->n && filled < k; e++) {
      int j = list[e];
      if (j >= 0 && j != r && S[j] != 0)
        slots[filled++] = j;
    }
  } else if (filled < k) {
    // key holds the ordering distances of the m open slots, starting from the empty sentinel.
    // key[m-1] is the worst kept so far and serves as the bound that lets dense rows stop summing.
    int m = k - filled;
    t_Scratch<scalar> key(m);
    for (int s = 0; s < m; s++)
      key.data[s] = EMPTY_SLOT_SQUARED_DISTANCE;
    int *open = slots + filled;
    for (int j = 0; j < set->n; j++) {
      if (j == r || S[j] == 0)
        continue;
      scalar dj = OrderingDistance(set, r, j, key.data[m - 1]);
      // The test is strict, so a later index at an equal distance never displaces an earlier one.
      if (dj < key.data[m - 1])
        InsertAfterEqual(open, key.data, m, j, dj);
    }
    // Insertion shifts entries toward the end, so filled slots are contiguous at the front.
    while (filled < k && slots[filled] >= 0)
      filled++;
  }
  // Distances are recomputed through SLDistance, so they are true distances rather than squared
  // ones. A self slot gets 0.
  if (distances != NULL)
    for (int s = 0; s < k; s++)
      distances[s] = slots[s] >= 0 ? SLDistance(set, r, slots[s]) : EMPTY_SLOT_DISTANCE;
  return filled;
}

int VoteOfSlots(const t_Parameters *p, const t_SLSet *set, const int *slots,
                const scalar *distances, int k)
{
  // With weighted votes, WeightVotes fills every class entry, so only the unweighted path clears
  // them.
  t_Scratch<scalar> votes(set->classes);
  if (p->knn_weighted_votes) {
    WeightVotes(votes.data, k, distances, slots, set->labels, set->classes);
  } else {
    for (int c = 0; c < set->classes; c++)
      votes.data[c] = 0;
    // Empty slots (-1) are skipped, so with fewer than k selected instances only the filled ones
    // vote.
    for (int s = 0; s < k; s++)
      if (slots[s] >= 0)
        votes.data[set->labels[slots[s]]] += 1;
  }
  return PredictedClass(votes.data, set->classes);
}

int SLClassify(const t_Parameters *p, const t_SLSet *set, const int *S, int r, int k,
               bool include_self)
{
  // k is clamped to at least 1.
  if (k < 1)
    k = 1;
  t_Scratch<int> slots(k);
  t_Scratch<scalar> distances(k);
  bool weighted = p->knn_weighted_votes;
  // Distances are computed only for weighted votes; the unweighted vote never reads them.
  SLNeighbours(set, S, r, k, include_self, slots.data, weighted ? distances.data : NULL);
  return VoteOfSlots(p, set, slots.data, distances.data, k);
}

scalar NearestEnemyDistance(const t_SLSet *set, const int *S, int i)
{
  scalar nearest = NO_ENEMY;
  // Lists are ordered by distance, so the first selected entry of another class is the nearest
  // enemy.
  if (set->lists != NULL) {
    for (int e = 0; e < set->n; e++) {
      int j = set->lists[i][e];
      if (j >= 0 && j != i && S[j] != 0 && set->labels[j] != set->labels[i])
        return SLDistance(set, i, j);
    }
    return nearest;
  }
  // Squared distances over the rows; the square root of the smallest is the
  // distance SLDistance gives.
  scalar smallest = set->distances != NULL ? NO_ENEMY : HUGE_VAL;
  for (int j = 0; j < set->n; j++)
    if (S[j] != 0 && j != i && set->labels[j] != set->labels[i]) {
      // Passing the current smallest as the bound lets dense rows stop summing once they exceed
      // it.
      scalar dj = OrderingDistance(set, i, j, smallest);
      if (dj < smallest)
        smallest = dj;
    }
  // With a matrix, smallest is already a distance, and it stays 1e21 when there is no enemy.
  if (set->distances != NULL)
    return smallest;
  // With no enemy, smallest is still HUGE_VAL and 1e21 is returned.
  return smallest < HUGE_VAL ? sqrt(smallest) : nearest;
}

int WilsonEditing(t_Parameters *p, const t_SLSet *set, int *S, int *class_counts,
                  int verbose_level)
{
  int n = set->n;
  // Marks are kept apart from S, so every classification in the parallel loop sees the selection
  // as it was before any removal.
  std::vector<char> marked(n, 0);
#pragma omp parallel for schedule(dynamic, 16)
  for (int j = 0; j < n; j++)
    if (S[j] != 0)
      marked[j] = SLClassify(p, set, S, j, p->k, false) != set->labels[j];
  for (int j = 0; j < n; j++)
    if (marked[j] && S[j] != 0 && class_counts[set->labels[j]] > 1) {
      S[j] = 0;
      class_counts[set->labels[j]]--;
    }
  int kept = CountSelection(S, n);
  // The n > 0 test avoids dividing by zero.
  if (p->verbose >= verbose_level && n > 0)
    fprintf(p->out_file, "Wilson's editing reduction: %d (%6.4lf%%) \n", n - kept,
            100.0 * (n - kept) / n);
  return kept;
}

t_BuiltLists::~t_BuiltLists()
{
  // The holder frees only what WithNeighbourLists built into it, never the caller's own lists.
  if (lists != nullptr)
    FreeCacheMatrix(&lists, n);
  if (distances != nullptr)
    FreeScalarMatrix(&distances, n);
}

t_SLSet WithNeighbourLists(const t_SLSet *set, bool matrix, t_BuiltLists *holder)
{
  t_SLSet with = *set;
  // The caller's lists are reused when present, unless a matrix is wanted and absent; in that case
  // both are rebuilt.
  if (set->lists != NULL && (set->distances != NULL || !matrix))
    return with;
  holder->n = set->n;
  // The holder owns the built lists and matrix, so the returned set's pointers stay valid only
  // while the holder lives.
  ConstructAllNeighborsCache(set->x, set->n, set->d, matrix ? &holder->distances : NULL,
                             &holder->lists, set->index, NULL, set->weights, false);
  with.lists = holder->lists;
  if (matrix)
    with.distances = holder->distances;
  return with;
}
