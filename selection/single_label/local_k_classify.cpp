// Neighbour lists, queries and artificial instances of the local neighbour
// count search.
#include <algorithm>
#include <cmath>
#include <vector>

#include "core/distances.h"
#include "core/errors.h"
#include "core/neighbour_slots.h"
#include "core/parameter_enums.h"
#include "core/random.h"
#include "learners/knn.h"
#include "selection/single_label/local_k.h"

// For every instance i, fills lists[i] with all n instance indices, nearest first, and
// distances[i] with the matching distances. Each row is sorted on its own. With scales, the
// distance from i to j is divided by scales[j], so rows need not be symmetric: dij 2 with
// scales[j] 4 stores 0.5 in row i, while row j stores 2/scales[i].
void BuildLocalKLists(t_LocalKLists *store, scalar **x, int n, int d, const scalar *scales,
                      int **index)
{
  store->n = n;
  store->lists.assign(n, std::vector<cachecell>(n));
  store->distances.assign(n, std::vector<scalar>(n));
  std::vector<int> order(n);
  std::vector<scalar> row(n);
  for (int i = 0; i < n; i++) {
    for (int j = 0; j < n; j++) {
      order[j] = j;
      const int *index_i = index != NULL ? index[i] : NULL;
      const int *index_j = index != NULL ? index[j] : NULL;
      scalar dij =
        i == j ? 0 : EuclideanDistanceSparseDataSubspace(x[i], x[j], d, index_i, index_j, NULL);
      // The distance to itself stays 0 and is never scaled.
      row[j] = scales != NULL && i != j ? dij / scales[j] : dij;
    }
    // Ties in shuffled order, but the instance itself always first: the
    // callers read position 1 as its nearest other instance.
    RandomizeVector(order.data(), n);
    std::stable_sort(order.begin(), order.end(), [&](int a, int b) {
      if (row[a] != row[b])
        return row[a] < row[b];
      // At equal distance, i goes before any other instance. All other tied pairs compare equal,
      // so stable_sort keeps the shuffled order.
      return a == i && b != i;
    });
    for (int e = 0; e < n; e++) {
      store->lists[i][e] = order[e];
      store->distances[i][e] = row[order[e]];
    }
  }
}

// Distance from instance l to its K-th nearest selected other instance
// (1e21 when it has fewer).
static scalar KthSelectedDistance(const t_LocalKLists *store, int l, const int *selection, int K)
{
  int filled = 0;
  for (int e = 0; e < store->n; e++) {
    int j = store->lists[l][e];
    if (j == l || (selection != NULL && selection[j] == 0))
      continue;
    // Each selected neighbour fills as many places as its selection value. With K 4 and a first
    // neighbour of value 3, the second selected neighbour reaches K.
    filled += selection != NULL ? selection[j] : 1;
    if (filled >= K)
      return store->distances[l][e];
  }
  return 1e21;
}

// Returns the highest vote among the classes other than t, or -1 when there is none. When t lies
// outside [0, classes), every class counts.
static scalar BestOther(const scalar *v, int classes, int t)
{
  scalar best = -1;
  bool any = false;
  for (int c = 0; c < classes; c++)
    if (c != t && (!any || v[c] > best)) {
      best = v[c];
      any = true;
    }
  return any ? best : -1;
}

static scalar SlotMargin(const t_Parameters *p, const scalar *votes, const int *slots,
                         const scalar *slot_distances, const cachecell *list,
                         const scalar *list_distances, int length, const int *selection,
                         const int *labels, int K, int classes, int t)
{
  int method = p->margin_method;
  if (method < mrVotesDifference || method > mrNearestNeighborEnemyDistance)
    OnErrorExit(NOT_IMPLEMENTED, "Bad margin method");
  // A true label outside the class range counts as 0 own votes. Votes {3,1,2} with t 0 give 3 - 2
  // = 1.
  scalar own = t >= 0 && t < classes ? votes[t] : 0;
  scalar difference = own - BestOther(votes, classes, t);
  switch (method) {
  case mrVotesDifference:
    return difference;
  case mrNormalizedVotesDifference:
    return difference / K;
  case mrSmoothedVotesDifference:
    // The factor 2/(1+e^(-0.057K)) - 1 rises from 0 toward 1. At K 1 it is about 0.028, so small
    // neighbourhoods give damped margins.
    return (2 / (1 + exp(-0.057 * K)) - 1) * (difference / K);
  case mrOrderedVotesDifference:
  case mrNormalizedOrderedVotesDifference: {
    t_Scratch<scalar> rank(classes);
    std::fill(rank.data, rank.data + classes, 0);
    // The nearest slot weighs K and the farthest weighs 1. Their sum is K(K+1)/2, which normalises
    // below: for K 3 the weights are 3, 2, 1 with sum 6.
    for (int s = 0; s < K; s++)
      if (slots[s] >= 0)
        rank.data[labels[slots[s]]] += K - s;
    scalar own_rank = t >= 0 && t < classes ? rank.data[t] : 0;
    scalar d = own_rank - BestOther(rank.data, classes, t);
    return method == mrOrderedVotesDifference ? d : d / (K * (K + 1) / 2.0);
  }
  case mrAverageNeighborhoodMargin:
  case mrNormalizedAverageNeighborhoodMargin: {
    scalar same = 0, other = 0;
    int same_count = 0, other_count = 0;
    for (int s = 0; s < K; s++)
      if (slots[s] >= 0) {
        bool own_class = labels[slots[s]] == t;
        (own_class ? same : other) += slot_distances[s];
        (own_class ? same_count : other_count)++;
      }
    // One group empty: no margin can be measured.
    if (same_count == 0 || other_count == 0)
      return 0;
    // a is the mean distance to other-class slots and b the mean distance to own-class slots. The
    // margin is positive when enemies lie farther than friends.
    scalar a = other / other_count, b = same / same_count;
    if (method == mrAverageNeighborhoodMargin)
      return a - b;
    // Scaled by the sum of the two means, so that it lies in [-1, 1].
    return a + b > 0 ? (a - b) / (a + b) : 0;
  }
  // Scans the whole list, not the slots, for the first selected same-label and the first selected
  // other-label entry, and stops once both are found. The margin is 0 when either is missing.
  default: {
    scalar friend_d = -1, enemy_d = -1;
    for (int e = 0; e < length && (friend_d < 0 || enemy_d < 0); e++) {
      int j = list[e];
      if (j < 0 || (selection != NULL && selection[j] == 0))
        continue;
      scalar &slot = labels[j] == t ? friend_d : enemy_d;
      if (slot < 0)
        slot = list_distances[e];
    }
    return friend_d >= 0 && enemy_d >= 0 ? enemy_d - friend_d : 0;
  }
  }
}

// Fills K slots in list order, repeating each instance by its selection value. It then counts
// plain or distance-weighted votes, optionally adds the symmetric votes and the margin, and
// returns the predicted class. Slots left unfilled stay -1 at EMPTY_SLOT_DISTANCE.
int kNearestNeighbourLargeCache(const t_Parameters *p, const cachecell *list,
                                const scalar *list_distances, int length, const int *selection,
                                int *slots, const int *labels, int K, int classes,
                                scalar *margin, int true_label, const t_LocalKLists *store)
{
  t_Scratch<scalar> slot_distances(K);
  for (int s = 0; s < K; s++) {
    slots[s] = -1;
    slot_distances.data[s] = EMPTY_SLOT_DISTANCE;
  }
  int filled = 0;
  for (int e = 0; e < length && filled < K; e++) {
    int j = list[e];
    // Unselected entries (value 0) take no slot. With K 3 and values a 2, b 2, the slots are a, a,
    // b.
    int m = selection != NULL ? selection[j] : 1;
    for (int c = 0; c < m && filled < K; c++) {
      slot_distances.data[filled] = list_distances[e];
      slots[filled++] = j;
    }
  }
  // At least one vote cell is allocated even when classes is 0.
  int voted = classes > 0 ? classes : 1;
  t_Scratch<scalar> votes(voted);
  std::fill(votes.data, votes.data + voted, 0);
  if (p->knn_weighted_votes)
    WeightVotes(votes.data, K, slot_distances.data, slots, labels, classes);
  else
    for (int s = 0; s < K; s++)
      if (slots[s] >= 0)
        votes.data[labels[slots[s]]] += 1;
  // A selected list member also votes for its own label when the query is nearer to it than its
  // own K-th nearest selected other instance. This is on top of its slot votes.
  if (p->symmetric_knn && store != NULL)
    for (int e = 0; e < length; e++) {
      int l = list[e];
      if (selection != NULL && selection[l] == 0)
        continue;
      if (list_distances[e] < KthSelectedDistance(store, l, selection, K))
        votes.data[labels[l]] += 1;
    }
  if (margin != NULL)
    *margin = SlotMargin(p, votes.data, slots, slot_distances.data, list, list_distances,
                         length, selection, labels, K, classes, true_label);
  return PredictedClass(votes.data, classes);
}

// Fold f is [first, end) with size ceil(n/folds). For n 10 and 3 folds the folds are [0,4), [4,8)
// and [8,10); f 3 yields the empty range [10,10).
int LocalKFold(int n, int folds, int f, int *end)
{
  int size = (n + folds - 1) / folds;
  int first = std::min(n, f * size);
  *end = std::min(n, first + size);
  return first;
}

// For each instance, writes copies synthetic rows toward each of its neighbours, up to and
// including the first neighbour of another class. Same-class steps are scaled by 1 and other-class
// steps by 0.5. Every row takes the instance's own label.
void SMOTEPopulate(std::vector<std::vector<scalar>> *rows, std::vector<int> *row_labels,
                   scalar **x, int n, const int *labels, int d, int copies, int classes,
                   int neighbours)
{
  rows->clear();
  row_labels->clear();
  if (neighbours < 1 || n < 2)
    return;
  std::vector<int> selection(n, 1), slots(neighbours);
  for (int i = 0; i < n; i++) {
    // Excludes i from its own neighbour search. The next line restores it for later instances.
    selection[i] = 0;
    kNNCategory(x[i], x, NULL, n, neighbours, d, labels, classes, slots.data(), selection.data(),
                NULL, NULL, i, NULL, NULL);
    selection[i] = 1;
    // Stops at the first empty slot, which is -1.
    for (int s = 0; s < neighbours && slots[s] >= 0; s++) {
      int j = slots[s];
      scalar f = labels[j] == labels[i] ? 1 : 0.5;
      for (int c = 0; c < copies; c++) {
        std::vector<scalar> row(d);
        for (int a = 0; a < d; a++)
          row[a] = x[i][a] + UniformDraw() * f * (x[j][a] - x[i][a]);
        rows->push_back(row);
        row_labels->push_back(labels[i]);
      }
      if (labels[j] != labels[i])
        break;
    }
  }
}
