#ifndef CORE_NEIGHBOUR_SLOTS_H
#define CORE_NEIGHBOUR_SLOTS_H

#include <cstddef>
#include <vector>

#include "core/distances.h"
#include "core/types.h"

// Scratch array of n elements for one classification: on the stack while it
// is small, so that classifying allocates nothing in the common case.
template <typename T>
struct t_Scratch {
  T local[64];
  std::vector<T> heap;
  T *data;
  explicit t_Scratch(int n) : data(local)
  {
    if (n > 64) {
      heap.resize(n);
      data = heap.data();
    }
  }
  t_Scratch(const t_Scratch &) = delete;
  t_Scratch &operator=(const t_Scratch &) = delete;
};

// Distance of an empty neighbour slot.
#define EMPTY_SLOT_DISTANCE 1e21

// Squared distance of an empty slot in a squared-distance search.
#define EMPTY_SLOT_SQUARED_DISTANCE 1e42

// Inserts (i, d) before the first of the k slots whose distance is not
// smaller than d, dropping the last slot; the caller has checked that d is
// below the last slot's distance. Of two instances at one distance, the one
// inserted later stands first.
inline void InsertNeighbour(int *slots, scalar *distances, int k, int i, scalar d)
{
  int j = k - 1;
  for (; j > 0 && distances[j - 1] >= d; j--) {
    distances[j] = distances[j - 1];
    slots[j] = slots[j - 1];
  }
  distances[j] = d;
  slots[j] = i;
}

// One instance searched against a training set; index lists absent for dense rows.
struct t_NeighbourQuery {
  const scalar *instance;
  const int *instance_index;
  scalar **x;
  int **index;
  int d;
  const int *weights;
};

// Squared distance to training instance i; above bound it may be any value
// above bound.
inline scalar SquaredSearchDistance(const t_NeighbourQuery *q, int i, scalar bound)
{
  if (q->index == NULL && q->weights == NULL)
    return SquaredEuclideanDistanceBounded(q->instance, q->x[i], q->d, bound);
  const int *index_i = q->index != NULL ? q->index[i] : NULL;
  return SquaredEuclideanDistanceSparseDataSubspace(q->instance, q->x[i], q->d, q->instance_index,
                                                    index_i, q->weights);
}

// Slots and squared distances of one pass over the selected training
// instances in order; stops once k instances at distance 0 are found.
inline void FindNearestNeighbours(const t_NeighbourQuery *q, int n, const int *selection, int k,
                                  int *slots, scalar *distances)
{
  for (int s = 0; s < k; s++)
    distances[s] = EMPTY_SLOT_SQUARED_DISTANCE;
  for (int i = 0; i < n; i++) {
    if (selection != NULL && selection[i] == 0)
      continue;
    scalar d = SquaredSearchDistance(q, i, distances[k - 1]);
    if (d < distances[k - 1]) {
      InsertNeighbour(slots, distances, k, i, d);
      if (distances[k - 1] == 0)
        break;
    }
  }
}

// The class with the most votes, ties to the lowest; 0 with one class.
int PredictedClass(const scalar *votes, int classes);

#endif
