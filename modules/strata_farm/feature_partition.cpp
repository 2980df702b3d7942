/*
 * Deals the leftover inputs % n_sub features one each to the first subspaces: 7 features in 3 give
 * sizes 3, 2, 2.
 */
#include "modules/strata_farm/feature_partition.h"

void FeaturePartition(int inputs, int n_sub, int *subspace_size, int **subspaces)
{
  int base = inputs / n_sub, larger = inputs % n_sub, next = 0;
  for (int j = 0; j < n_sub; j++) {
    subspace_size[j] = base + (j < larger);
    for (int f = 0; f < subspace_size[j]; f++)
      subspaces[j][f] = next++;
  }
}
