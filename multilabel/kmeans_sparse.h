#ifndef MULTILABEL_KMEANS_SPARSE_H
#define MULTILABEL_KMEANS_SPARSE_H

#include <cstddef>

#include "core/types.h"

// The first min(K, n) entries of a shuffle of 0 .. n-1 (RandomizeVector, 2n
// draws): the instances a k-means of n instances into K clusters starts from.
void DrawkMeansSeeds(int n, int K, int *seeds);

// Weighted k-means (Lloyd's iterations) of n instances of d inputs, dense or,
// with index lists, sparse. An instance takes part when there are no weights
// or its weight is above 0, and then weighs that much; the others are
// assigned -1. Centroid c starts as a copy of instance seeds[c] whatever its
// weight (seeds drawn here by DrawkMeansSeeds when absent). Each iteration
// assigns every taking-part instance to its nearest centroid (ties to the
// lower cluster), then sets each centroid to the weighted mean of its members;
// a cluster without members keeps an all-zero centroid. Sparse centroids keep
// their values above 1e-6 in absolute value, packed with their 1-based index
// list terminated by -1 (centroids rows of d+1, centroids_index rows of d+1).
// Stops when no assignment changes or after max_iterations iterations (at
// least one). At most n clusters are formed. Returns the iterations run.
int kMeansSparse(scalar **rows, int n, int K, int d, int max_iterations, int **index,
                 scalar **centroids, int **centroids_index, int *assignment, const int *weights,
                 const int *seeds = NULL);

#endif
