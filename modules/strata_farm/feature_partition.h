#ifndef MODULES_STRATA_FARM_FEATURE_PARTITION_H
#define MODULES_STRATA_FARM_FEATURE_PARTITION_H

// Splits features 0..inputs-1 into n_sub contiguous subspaces whose sizes
// differ by at most one, the larger ones first: subspace_size[j] receives the
// size of subspace j and subspaces[j] its feature numbers in ascending order
// (room for the largest size, ceil(inputs / n_sub), given by the caller).
// n_sub must be at least 1; with more subspaces than features the last ones
// are empty.
void FeaturePartition(int inputs, int n_sub, int *subspace_size, int **subspaces);

#endif
