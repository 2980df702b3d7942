// The k nearest neighbours learner: classification, margins, weighted votes
// and the variant that classifies an instance of a set against that set.
#include "learners/knn.h"

#include <algorithm>
#include <cmath>

#include "core/distances.h"
#include "core/errors.h"
#include "core/memory.h"
#include "core/neighbour_slots.h"
#include "core/vectors.h"

int PredictedClass(const scalar *votes, int classes)
{
  // With one class there is nothing to compare, so the answer is class 0 whatever the votes hold.
  return classes > 1 ? MaxVectorIndex(votes, NULL, classes) : 0;
}

static void CountVotes(scalar *votes, const int *slots, int k, const int *labels)
{
  // Empty slots (-1) cast no vote, so fewer than k neighbours give fewer than k votes.
  for (int s = 0; s < k; s++)
    if (slots[s] >= 0)
      votes[labels[slots[s]]] += 1;
}

static scalar NearestMargin(scalar own, scalar other)
{
  // own and other are nearest distances, with -1 meaning none was found; with own 0.5 and other 2
  // the margin is 1.5, positive because the true class is nearer.
  if (own >= 0 && other >= 0)
    return other - own;
  // With no neighbour of the true class the margin is negative, shrinking as the other class gets
  // farther; a distance within 1e-6 gives -1 instead of a huge value.
  if (other >= 0)
    return other > 1e-6 ? -1 / other : -1;
  if (own >= 0)
    return own > 1e-6 ? 1 / own : 1;
  // Neither class was found, for example when nothing is selected.
  return 0;
}

static scalar VoteMargin(const scalar *votes, int classes, int true_label, int k)
{
  scalar other = 0;
  for (int c = 0; c < classes; c++)
    if (c != true_label && votes[c] > other)
      other = votes[c];
  // A true label outside 0..classes-1 counts as 0 votes of its own.
  scalar own = true_label >= 0 && true_label < classes ? votes[true_label] : 0;
  // Dividing by k gives a vote-share margin in -1..1: with k = 5 and votes {3, 2} for true class
  // 0, the margin is (3 - 2) / 5 = 0.2.
  return (own - other) / k;
}

// The first k entries of the instance's list, or its first k selected ones
// among the first n entries.
static void NeighboursFromList(const cachecell *list, int n, int k, const int *selection,
                               int *slots)
{
  int taken = 0;
  if (selection == NULL) {
    // Without a selection, the first min(k, n) entries are copied as they stand; slots past n keep
    // -1.
    int m = k < n ? k : n;
    for (int e = 0; e < m; e++)
      slots[taken++] = list[e];
    return;
  }
  for (int e = 0; e < n && taken < k; e++) {
    int j = list[e];
    // With a selection, negative entries and unselected instances are passed over, so a later list
    // entry can fill the slot.
    if (j >= 0 && selection[j] != 0)
      slots[taken++] = j;
  }
}

int kNNCategory(const scalar *instance, scalar **x, const int *weights, int n, int k, int d,
                const int *labels, int classes, int *slots, const int *selection, scalar *votes,
                cachecell **lists, int position, int **index, const int *instance_index)
{
  // Votes start at zero, so k < 1 leaves every count at 0 and the answer is class 0.
  t_Scratch<scalar> count(classes);
  for (int c = 0; c < classes; c++)
    count.data[c] = 0;
  if (k >= 1) {
    for (int s = 0; s < k; s++)
      slots[s] = -1;
    if (lists != NULL) {
      // A precomputed list for the row at position replaces the distance search.
      NeighboursFromList(lists[position], n, k, selection, slots);
    } else {
      t_Scratch<scalar> distances(k);
      t_NeighbourQuery query = {instance, instance_index, x, index, d, weights};
      FindNearestNeighbours(&query, n, selection, k, slots, distances.data);
    }
    CountVotes(count.data, slots, k, labels);
  }
  if (votes != NULL)
    CopyScalarVector(count.data, votes, classes);
  return PredictedClass(count.data, classes);
}

scalar NearestNeighbourMargin(const scalar *instance, int true_label, const int *weights,
                              scalar **x, int n, int d, const int *labels, const int *selection)
{
  // h is the nearest distance of the true label and m that of the other labels; -1 means none seen
  // yet.
  scalar h = -1, m = -1;
  for (int i = 0; i < n; i++) {
    if (selection != NULL && selection[i] == 0)
      continue;
    scalar distance = EuclideanDistanceSubspace(instance, x[i], d, weights);
    scalar *nearest = labels[i] == true_label ? &h : &m;
    if (*nearest < 0 || distance < *nearest)
      *nearest = distance;
  }
  return NearestMargin(h, m);
}

scalar kNearestNeighbourMargin(const scalar *instance, int true_label, const int *weights,
                               scalar **x, int n, int d, int k, const int *labels, int classes,
                               const int *selection)
{
  // For k <= 1 the margin compares the nearest of each side instead of counting votes.
  if (k <= 1)
    return NearestNeighbourMargin(instance, true_label, weights, x, n, d, labels, selection);
  t_Scratch<int> slots(k);
  t_Scratch<scalar> distances(k);
  for (int s = 0; s < k; s++) {
    // The slots start empty (-1) at the empty-slot distance, which InsertNeighbour replaces as
    // neighbours are found.
    slots.data[s] = -1;
    distances.data[s] = EMPTY_SLOT_DISTANCE;
  }
  for (int i = 0; i < n; i++) {
    if (selection != NULL && selection[i] == 0)
      continue;
    scalar distance = EuclideanDistanceSubspace(instance, x[i], d, weights);
    // Only a distance below the last slot's distance enters, so the last slot holds the threshold.
    if (distance < distances.data[k - 1])
      InsertNeighbour(slots.data, distances.data, k, i, distance);
    // Once the k-th distance is 0, k instances lie at distance 0 and nothing nearer can follow, so
    // the scan stops early.
    if (distances.data[k - 1] == 0)
      break;
  }
  t_Scratch<scalar> votes(classes);
  for (int c = 0; c < classes; c++)
    votes.data[c] = 0;
  CountVotes(votes.data, slots.data, k, labels);
  return VoteMargin(votes.data, classes, true_label, k);
}

// A squared distance bound that no distance whose square root is below v can
// exceed, whatever the rounding of the root.
static scalar SquareBelowRoot(scalar v)
{
  // For v = 2 the bound is 4.000000004, so a squared distance whose root is just below v is not
  // cut off by rounding.
  return v * v * (1 + 1e-9);
}

// The margin's own search, fed one distance at a time: the k nearest by
// Euclidean distance, or for k = 1 the nearest of the true label and of the
// others, exactly as kNearestNeighbourMargin finds them.
struct t_MarginSearch {
  int k, true_label;
  const int *labels;
  int *slots;
  scalar *distances;
  // -1 marks that no nearest of that side has been found yet.
  scalar own = -1, other = -1;
  // Set once the k-th distance is 0, which matches the early stop of kNearestNeighbourMargin.
  bool done = false;

  // The largest squared distance the search still needs to see exactly.
  scalar Needed(int i) const
  {
    // Once done, -1 asks for nothing more; otherwise only distances within the current k-th, plus
    // slack, can change the result.
    if (k > 1)
      return done ? -1 : SquareBelowRoot(distances[k - 1]);
    scalar nearest = labels[i] == true_label ? own : other;
    // For k = 1 the bound follows instance i's side; until that side has a nearest, HUGE_VAL
    // requires the full distance.
    return nearest < 0 ? HUGE_VAL : SquareBelowRoot(nearest);
  }
  void Offer(int i, scalar distance)
  {
    if (k > 1) {
      if (!done && distance < distances[k - 1])
        InsertNeighbour(slots, distances, k, i, distance);
      done = distances[k - 1] == 0;
      return;
    }
    scalar *nearest = labels[i] == true_label ? &own : &other;
    if (*nearest < 0 || distance < *nearest)
      *nearest = distance;
  }
};

int kNNCategoryAndMargin(const scalar *instance, scalar **x, int n, int k, int d,
                         const int *labels, int classes, const int *selection, int true_label,
                         scalar *votes, scalar *margin)
{
  // The class search compares squared distances, while the margin search works on square roots so
  // that it gives the same neighbours as kNearestNeighbourMargin; the two sets of slots can
  // therefore differ.
  t_Scratch<int> slots(k), margin_slots(k);
  t_Scratch<scalar> squared(k), margin_distances(k);
  for (int s = 0; s < k; s++) {
    slots.data[s] = margin_slots.data[s] = -1;
    squared.data[s] = EMPTY_SLOT_SQUARED_DISTANCE;
    margin_distances.data[s] = EMPTY_SLOT_DISTANCE;
  }
  // own, other and done take their defaults of -1, -1 and false.
  t_MarginSearch m = {k, true_label, labels, margin_slots.data, margin_distances.data};
  bool found = false;  // k instances at distance 0 end the class's search
  for (int i = 0; i < n; i++) {
    if (selection != NULL && selection[i] == 0)
      continue;
    // One distance serves both searches: it is exact up to the larger bound.
    scalar bound = std::max(found ? -1 : squared.data[k - 1], m.Needed(i));
    scalar d2 = SquaredEuclideanDistanceBounded(instance, x[i], d, bound);
    if (!found && d2 < squared.data[k - 1]) {
      InsertNeighbour(slots.data, squared.data, k, i, d2);
      found = squared.data[k - 1] == 0;
    }
    // Only a distance within the bound is known to be exact, and larger ones cannot change the
    // margin search anyway; with d = 0 every distance is 0.
    if (d2 <= bound)
      m.Offer(i, d > 0 ? sqrt(d2) : 0);
    // For k = 1 done never becomes true, so every selected instance is visited.
    if (found && m.done)
      break;
  }
  // Unlike kNNCategory, votes must be given here.
  for (int c = 0; c < classes; c++)
    votes[c] = 0;
  CountVotes(votes, slots.data, k, labels);
  if (k > 1) {
    t_Scratch<scalar> margin_votes(classes);
    for (int c = 0; c < classes; c++)
      margin_votes.data[c] = 0;
    CountVotes(margin_votes.data, margin_slots.data, k, labels);
    *margin = VoteMargin(margin_votes.data, classes, true_label, k);
  } else {
    *margin = NearestMargin(m.own, m.other);
  }
  return PredictedClass(votes, classes);
}

void WeightVotes(scalar *votes, int k, const scalar *distances, const int *slots,
                 const int *labels, int classes)
{
  for (int c = 0; c < classes; c++)
    votes[c] = 0;
  int first = -1, last = -1;
  for (int s = 0; s < k; s++)
    if (slots[s] >= 0) {
      if (first < 0)
        first = s;
      last = s;
    }
  if (first < 0)
    return;
  scalar spread = distances[last] - distances[first];
  for (int s = 0; s < k; s++) {
    if (slots[s] < 0)
      continue;
    // The nearest filled slot gets 1 and the farthest 0: distances 1, 2 and 3 give weights 1, 0.5
    // and 0, and a spread within 1e-6 gives every neighbour 1.
    votes[labels[slots[s]]] += spread <= 1e-6 ? 1 : (distances[last] - distances[s]) / spread;
  }
}

// Fills up to k slots from instance r's list: an instance of multiplicity m
// takes up to m consecutive slots.
static void SlotsFromListWithMultiplicities(const cachecell *list, int n, int k,
                                            const int *selection, int *slots)
{
  int filled = 0;
  for (int e = 0; e < n && filled < k; e++) {
    int j = list[e];
    if (j < 0)
      continue;
    // The selection entry is used as a count: 2 fills two consecutive slots with j, and 0 skips j.
    int m = selection != NULL ? selection[j] : 1;
    for (int c = 0; c < m && filled < k; c++)
      slots[filled++] = j;
  }
}

static void WeightVotesByScaledDistance(int r, const int *slots, int k, scalar **x, int d,
                                        int **index, const int *weights, const scalar *scales,
                                        const int *labels, int classes, scalar *votes)
{
  t_Scratch<scalar> distances(k);
  for (int s = 0; s < k; s++) {
    int j = slots[s];
    distances.data[s] = EMPTY_SLOT_DISTANCE;
    if (j < 0)
      continue;
    scalar scale = scales != NULL ? scales[j] : 1;
    // Written as !(scale > 0) so that a NaN scale stops the run as well as zero or a negative one.
    if (!(scale > 0))
      OnErrorExit(INVALID_ARGUMENTS, "kNearestNeighbourCache: distance scale of a neighbour is "
                                     "not positive");
    const int *index_r = index != NULL ? index[r] : NULL;
    const int *index_j = index != NULL ? index[j] : NULL;
    // Distances are recomputed from the rows because the lists carry only instance numbers; each
    // distance is divided by its neighbour's own scale.
    distances.data[s] =
      EuclideanDistanceSparseDataSubspace(x[r], x[j], d, index_r, index_j, weights) / scale;
  }
  WeightVotes(votes, k, distances.data, slots, labels, classes);
}

int kNearestNeighbourCache(int r, const int *selection, int n, int *slots, const int *labels, int k,
                           cachecell **lists, scalar **x, int d, int classes, bool weighted_votes,
                           const scalar *scales, int **index, const int *weights)
{
  t_Scratch<scalar> votes(classes);
  if (lists == NULL) {
    const int *index_r = index != NULL ? index[r] : NULL;
    kNNCategory(x[r], x, weights, n, k, d, labels, classes, slots, selection, votes.data, NULL,
                r, index, index_r);
  } else {
    for (int c = 0; c < classes; c++)
      votes.data[c] = 0;
    for (int s = 0; s < k; s++)
      slots[s] = -1;
    SlotsFromListWithMultiplicities(lists[r], n, k, selection, slots);
    CountVotes(votes.data, slots, k, labels);
  }
  // Weighted votes replace the plain counts in votes.
  if (weighted_votes && k >= 1)
    WeightVotesByScaledDistance(r, slots, k, x, d, index, weights, scales, labels, classes,
                                votes.data);
  return PredictedClass(votes.data, classes);
}
