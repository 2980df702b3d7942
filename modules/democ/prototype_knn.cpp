// k-NN over a list of prototypes, with sparse rows and integer input weights.
#include <vector>

#include "core/distances.h"
#include "core/errors.h"
#include "core/neighbour_slots.h"
#include "learners/knn.h"
#include "modules/democ/democ_inst.h"

// Returns the majority class of the k prototypes nearest to instance, measured on the subspace.
// nearest receives values from list rather than prototype positions, so label is indexed by those
// list values.
int kNearestNeighbourWithListSubspaceSparse(const scalar *instance, const int *list,
                                            scalar **protos, int n_protos, int inputs, int k,
                                            int *nearest, const int *label, const int *subspace,
                                            int classes, bool knn_with_weighted_votes,
                                            const int *instance_index, int **protos_index)
{
  if (k <= 0)
    OnErrorExit(INVALID_ARGUMENTS, "k value <= 0");
  if ((instance_index == NULL) != (protos_index == NULL))
    OnErrorExit(INVALID_ARGUMENTS,
                "kNearestNeighbourWithListSubspaceSparse: the instance and the prototypes must be "
                "both sparse or both dense");
  // Slots start at distance 1e21 and node -1, and a prototype enters only when it is closer than
  // the current k-th. With fewer than k prototypes some slots stay -1, and plain voting skips
  // them.
  std::vector<scalar> distance(k, 1e21);
  for (int s = 0; s < k; s++)
    nearest[s] = -1;
  for (int p = 0; p < n_protos; p++) {
    scalar d = EuclideanDistanceSparseDataSubspace(
      instance, protos[p], inputs, instance_index,
      protos_index != NULL ? protos_index[p] : NULL, subspace);
    if (d < distance[k - 1])
      InsertNeighbour(nearest, distance.data(), k, list[p], d);
  }
  std::vector<scalar> votes(classes, 0);
  if (knn_with_weighted_votes) {
    WeightVotes(votes.data(), k, distance.data(), nearest, label, classes);
  } else {
    for (int s = 0; s < k; s++)
      if (nearest[s] >= 0)
        votes[label[nearest[s]]] += 1;
  }
  // On equal votes the lowest class number wins.
  int best = 0;
  for (int c = 1; c < classes; c++)
    if (votes[c] > votes[best])
      best = c;
  return best;
}
