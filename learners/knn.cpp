// The k nearest neighbours learner: classification, margins, weighted votes
// and the variant that classifies an instance of a set against that set.
#include "learners/knn.h"

#include <cmath>

#include "core/distances.h"
#include "core/errors.h"
#include "core/memory.h"
#include "core/neighbour_slots.h"
#include "core/vectors.h"

int PredictedClass(const scalar *votes, int classes)
{
  return classes > 1 ? MaxVectorIndex(votes, NULL, classes) : 0;
}

static void CountVotes(scalar *votes, const int *slots, int k, const int *labels)
{
  for (int s = 0; s < k; s++)
    if (slots[s] >= 0)
      votes[labels[slots[s]]] += 1;
}

// The first k entries of the instance's list, or its first k selected ones
// among the first n entries.
static void NeighboursFromList(const cachecell *list, int n, int k, const int *selection,
                               int *slots)
{
  int taken = 0;
  if (selection == NULL) {
    int m = k < n ? k : n;
    for (int e = 0; e < m; e++)
      slots[taken++] = list[e];
    return;
  }
  for (int e = 0; e < n && taken < k; e++) {
    int j = list[e];
    if (j >= 0 && selection[j] != 0)
      slots[taken++] = j;
  }
}

int kNNCategory(const scalar *instance, scalar **x, const int *weights, int n, int k, int d,
                const int *labels, int classes, int *slots, const int *selection, scalar *votes,
                cachecell **lists, int position, int **index, const int *instance_index)
{
  t_Scratch<scalar> count(classes);
  for (int c = 0; c < classes; c++)
    count.data[c] = 0;
  if (k >= 1) {
    for (int s = 0; s < k; s++)
      slots[s] = -1;
    if (lists != NULL) {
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
  scalar h = -1, m = -1;
  for (int i = 0; i < n; i++) {
    if (selection != NULL && selection[i] == 0)
      continue;
    scalar distance = EuclideanDistanceSubspace(instance, x[i], d, weights);
    scalar *nearest = labels[i] == true_label ? &h : &m;
    if (*nearest < 0 || distance < *nearest)
      *nearest = distance;
  }
  if (h >= 0 && m >= 0)
    return m - h;
  if (m >= 0)
    return m > 1e-6 ? -1 / m : -1;
  if (h >= 0)
    return h > 1e-6 ? 1 / h : 1;
  return 0;
}

scalar kNearestNeighbourMargin(const scalar *instance, int true_label, const int *weights,
                               scalar **x, int n, int d, int k, const int *labels, int classes,
                               const int *selection)
{
  if (k <= 1)
    return NearestNeighbourMargin(instance, true_label, weights, x, n, d, labels, selection);
  t_Scratch<int> slots(k);
  t_Scratch<scalar> distances(k);
  for (int s = 0; s < k; s++) {
    slots.data[s] = -1;
    distances.data[s] = EMPTY_SLOT_DISTANCE;
  }
  for (int i = 0; i < n; i++) {
    if (selection != NULL && selection[i] == 0)
      continue;
    scalar distance = EuclideanDistanceSubspace(instance, x[i], d, weights);
    if (distance < distances.data[k - 1])
      InsertNeighbour(slots.data, distances.data, k, i, distance);
    if (distances.data[k - 1] == 0)
      break;
  }
  t_Scratch<scalar> votes(classes);
  for (int c = 0; c < classes; c++)
    votes.data[c] = 0;
  CountVotes(votes.data, slots.data, k, labels);
  scalar other = 0;
  for (int c = 0; c < classes; c++)
    if (c != true_label && votes.data[c] > other)
      other = votes.data[c];
  scalar own = true_label >= 0 && true_label < classes ? votes.data[true_label] : 0;
  return (own - other) / k;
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
    if (!(scale > 0))
      OnErrorExit(INVALID_ARGUMENTS, "kNearestNeighbourCache: distance scale of a neighbour is "
                                     "not positive");
    const int *index_r = index != NULL ? index[r] : NULL;
    const int *index_j = index != NULL ? index[j] : NULL;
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
  if (weighted_votes && k >= 1)
    WeightVotesByScaledDistance(r, slots, k, x, d, index, weights, scales, labels, classes,
                                votes.data);
  return PredictedClass(votes.data, classes);
}
