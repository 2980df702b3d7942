#ifndef DATA_KMEANS_H
#define DATA_KMEANS_H

#include "core/parameters.h"
#include "core/types.h"

// k-means over n rows of d values (sparse rows with their index lists when
// index is given). Seeds are K distinct instances drawn by a shuffle; every
// iteration assigns each instance to its nearest centroid (ties to the lower
// cluster number) and recomputes the centroids; an empty cluster keeps a zero
// centroid. Stops when no instance moves or after max_iterations iterations
// (at least one). K is clamped to 1..n (count then needs at least one entry).
// belong (n entries) receives the cluster of each instance; count (K entries)
// the cluster sizes, when given.
void kMeans(const t_Parameters *p, int *belong, int *count, scalar **data, int n, int K, int d,
            int max_iterations, int **index);
// centroids (K rows of d values) = the mean of each cluster's instances; an
// empty cluster gets a zero centroid. count (K entries) receives the sizes.
void CalculateCentroids(scalar **data, int n, scalar **centroids, int K, int d, int *count,
                        const int *belong, int **index);

// Shrinks a dense set to about S instances: S clusters, and of each non-empty
// cluster the instance nearest to its centroid; every class absent from the
// sample is then added with its first instance. *sampled_data (copied rows)
// and *sampled_labels are new arrays of *sampled_instances entries (absent
// when none). With release set, *data (n rows) and *labels are released and
// set absent. Sparse data end the run (code 1).
void kMeansSample(const t_Parameters *p, scalar ***data, int n, int **labels,
                  scalar ***sampled_data, int **sampled_labels, int *sampled_instances, int classes,
                  int d, int S, int **index, bool release);
// The same, clustering each class apart into max(1, trunc(n_c / n * S))
// clusters.
void kMeansStratifiedSample(const t_Parameters *p, scalar ***data, int n, int **labels,
                            scalar ***sampled_data, int **sampled_labels, int *sampled_instances,
                            int classes, int d, int S, int **index, bool release);

// Clusters into *K clusters, drops empty ones and divides every cluster of
// more than B instances (B >= 1) by k-means into ceil(count / B) parts, or in
// two at random when k-means cannot separate it, until none exceeds B. belong
// (n entries) receives the clusters 0..*K-1; *count (a heap array of *K
// entries on entry) is reallocated to the final *K. Writes the average
// cluster size to p->out_file.
void DataDivisionkMeans(const t_Parameters *p, int *belong, int **count, scalar **data, int n,
                        int *K, int d, int max_iterations, int **index, int B);

#endif
