/*
 * Weighted k-means over dense rows, or sparse rows whose values pair with 1-based index lists
 * ended by -1. Seeds come from a shuffle, and each centroid starts as a copy of its seed instance.
 * The loop then alternates nearest-centroid assignment with a weighted-mean update until no
 * assignment changes or the iteration cap is reached. Centroids are summed densely over d entries
 * and, for sparse input, packed back into the sparse layout.
 */
#include "multilabel/kmeans_sparse.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "core/distances.h"
#include "core/memory.h"
#include "core/random.h"

// Centroid entries at or below this absolute value are dropped when a sparse centroid is packed.
static const scalar KEPT_VALUE = 1e-6;

void DrawkMeansSeeds(int n, int K, int *seeds)
{
  std::vector<int> list(n);
  for (int i = 0; i < n; i++)
    list[i] = i;
  RandomizeVector(list.data(), n);
  // When n < K, only n seeds are written.
  std::copy(list.begin(), list.begin() + std::min(K, n), seeds);
}

// A sparse copy takes each value and its index until the -1 terminator, and writes the terminator
// as well.
static void CopySeed(scalar **rows, int **index, int d, int i, scalar *centroid,
                     int *centroid_index)
{
  if (index == NULL) {
    std::copy(rows[i], rows[i] + d, centroid);
    return;
  }
  int t = 0;
  for (; index[i][t] != -1; t++) {
    centroid[t] = rows[i][t];
    centroid_index[t] = index[i][t];
  }
  centroid_index[t] = -1;
}

static bool TakesPart(const int *weights, int i)
{
  return weights == NULL || weights[i] > 0;
}

// Nearest centroid of instance i; only a strictly smaller distance replaces
// the current choice.
static int NearestCentroid(scalar **rows, int **index, int d, int i, scalar **centroids,
                           int **centroids_index, int K)
{
  const int *index_i = index != NULL ? index[i] : NULL;
  int best = 0;
  scalar best_distance = 0;
  for (int c = 0; c < K; c++) {
    const int *index_c = index != NULL ? centroids_index[c] : NULL;
    scalar distance = EuclideanDistanceSparseData(rows[i], centroids[c], d, index_i, index_c);
    // Cluster 0 initialises the choice; on equal distances the lower cluster stays.
    if (c == 0 || distance < best_distance) {
      best = c;
      best_distance = distance;
    }
  }
  return best;
}

// Sparse centroids are summed densely in their rows, then packed in place:
// a value never moves to a later position.
static void PackCentroid(scalar *centroid, int *centroid_index, int d)
{
  int t = 0;
  for (int f = 0; f < d; f++)
    if (fabs(centroid[f]) > KEPT_VALUE) {
      centroid[t] = centroid[f];
      // Index lists are 1-based, so position f is stored as f+1, the reverse of the -1 taken when
      // summing.
      centroid_index[t++] = f + 1;
    }
  centroid_index[t] = -1;
}

static void UpdateCentroids(scalar **rows, int n, int K, int d, int **index, scalar **centroids,
                            int **centroids_index, const int *assignment, const int *weights)
{
  // count accumulates weight rather than members; a cluster with zero weight keeps its all-zero
  // centroid, since the division is skipped.
  std::vector<scalar> count(K, 0);
  for (int c = 0; c < K; c++)
    std::fill(centroids[c], centroids[c] + d, 0.0);
  for (int i = 0; i < n; i++) {
    if (!TakesPart(weights, i))
      continue;
    scalar w = weights != NULL ? weights[i] : 1;
    scalar *centroid = centroids[assignment[i]];
    count[assignment[i]] += w;
    if (index == NULL) {
      for (int f = 0; f < d; f++)
        centroid[f] += w * rows[i][f];
    } else {
      for (int t = 0; index[i][t] != -1; t++)
        centroid[index[i][t] - 1] += w * rows[i][t];
    }
  }
  for (int c = 0; c < K; c++) {
    if (count[c] != 0)
      for (int f = 0; f < d; f++)
        centroids[c][f] /= count[c];
    if (index != NULL)
      PackCentroid(centroids[c], centroids_index[c], d);
  }
}

int kMeansSparse(scalar **rows, int n, int K, int d, int max_iterations, int **index,
                 scalar **centroids, int **centroids_index, int *assignment, const int *weights,
                 const int *seeds)
{
  // K is clipped to n; when that leaves K <= 0, every assignment is -1 and 0 iterations are
  // reported.
  K = std::min(K, n);
  std::vector<int> drawn;
  if (seeds == NULL) {
    drawn.resize(std::max(K, 1));
    DrawkMeansSeeds(n, K, drawn.data());
    seeds = drawn.data();
  }
  for (int c = 0; c < K; c++)
    CopySeed(rows, index, d, seeds[c], centroids[c], index != NULL ? centroids_index[c] : NULL);
  // Instances that take no part keep -1 throughout.
  std::fill(assignment, assignment + n, -1);
  if (K <= 0)
    return 0;
  int iterations = 0;
  bool changed;
  do {
    changed = false;
    for (int i = 0; i < n; i++) {
      if (!TakesPart(weights, i))
        continue;
      int previous = assignment[i];
      assignment[i] = NearestCentroid(rows, index, d, i, centroids, centroids_index, K);
      // Each taking-part instance starts at -1, so the first pass always counts as a change when
      // any instance takes part.
      changed = changed || assignment[i] != previous;
    }
    UpdateCentroids(rows, n, K, d, index, centroids, centroids_index, assignment, weights);
    iterations++;
  } while (changed && iterations < max_iterations);
  return iterations;
}
