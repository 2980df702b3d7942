/*
 * Builds the neighbour lists of every instance, nearest first, and optionally the full distance
 * matrix, reusing arrays sized for an earlier count. ResizeRows reshapes both square arrays. The
 * distances are filled first when kept, and each row of neighbours is then sorted from them or
 * from distances computed afresh. Under leave_one_out an instance's own distance is SELF_DISTANCE,
 * and otherwise 0.
 */
#include "selection/neighbours_cache.h"

#include <algorithm>
#include <cstdlib>
#include <vector>

#include "core/distances.h"
#include "core/errors.h"
#include "core/memory.h"

// Far above ordinary distances, so under leave_one_out an instance's own entry sorts to the end of
// its row instead of the head.
static const scalar SELF_DISTANCE = 1e21;

int64_t NeighboursCacheBytes(int n)
{
  // Four bytes per cell over n rows of n + 2 cells: n = 1000 gives 1000 · 1002 · 4 = 4,008,000.
  return (int64_t)n * ((int64_t)n + 2) * 4;
}

// Resizes a row array from old_rows to rows rows of `rows` cells each.
static void **ResizeRows(void **m, int old_rows, int rows, size_t cell, const char *array_message,
                         const char *row_message)
{
  // Surplus rows are freed before the array holding them shrinks; with rows 0 the array goes too
  // and NULL is returned.
  for (int i = rows; i < old_rows; i++)
    FreeMemory(&m[i]);
  if (rows == 0) {
    if (m != NULL)
      FreeMemory((void **)&m);
    return NULL;
  }
  void **resized = (void **)realloc(m, AllocationSize(rows, sizeof(void *)));
  if (resized == NULL)
    OnErrorExit(MEMORY_ERROR, array_message);
  for (int i = 0; i < rows; i++) {
    void *row = i < old_rows ? realloc(resized[i], AllocationSize(rows, cell))
                             : malloc(AllocationSize(rows, cell));
    if (row == NULL)
      OnErrorExit(MEMORY_ERROR, row_message);
    resized[i] = row;
  }
  return resized;
}

static scalar InstanceDistance(scalar **x, int **index, int n_inputs, const int *weights, int i,
                               int j)
{
  if (index == NULL)
    return EuclideanDistanceSparseDataSubspace(x[i], x[j], n_inputs, NULL, NULL, weights);
  return EuclideanDistanceSparseDataSubspace(x[i], x[j], n_inputs, index[i], index[j], weights);
}

struct t_Candidate {
  scalar distance;
  int index;
};

void ConstructAllNeighborsCache(scalar **x, int n, int n_inputs, scalar ***distance_cache,
                                cachecell ***neighbours_cache, int **index, int *cached_size,
                                const int *weights, bool leave_one_out)
{
  // Without cached_size the pointers are reset, so both arrays are built from empty.
  int old = cached_size != NULL ? *cached_size : 0;
  if (cached_size == NULL) {
    if (distance_cache != NULL)
      *distance_cache = NULL;
    *neighbours_cache = NULL;
  }
  if (distance_cache != NULL)
    *distance_cache = (scalar **)ResizeRows((void **)*distance_cache, old, n, sizeof(scalar),
                                            "main: distance_cache", "main: distance_cache[i]");
  *neighbours_cache = (cachecell **)ResizeRows((void **)*neighbours_cache, old, n,
                                               sizeof(cachecell), "main: neighbors_cache",
                                               "main: distance_cache[i]");
  if (cached_size != NULL)
    *cached_size = n;
  if (n == 0)
    return;

  scalar **distances = distance_cache != NULL ? *distance_cache : NULL;
  if (distances != NULL) {
#pragma omp parallel for schedule(dynamic)
    for (int i = 0; i < n; i++) {
      for (int j = 0; j < n; j++)
        distances[i][j] = InstanceDistance(x, index, n_inputs, weights, i, j);
      distances[i][i] = leave_one_out ? SELF_DISTANCE : 0;
    }
  }

  cachecell **rows = *neighbours_cache;
#pragma omp parallel
  {
    std::vector<t_Candidate> candidates(n);
#pragma omp for schedule(dynamic)
    for (int i = 0; i < n; i++) {
      for (int j = 0; j < n; j++) {
        scalar d = distances != NULL ? distances[i][j]
                                     : InstanceDistance(x, index, n_inputs, weights, i, j);
        candidates[j] = {d, j};
      }
      // Set here too because, without a distance matrix, the self-distance came from
      // InstanceDistance. With leave_one_out false, a duplicate of lower index ties at 0 and
      // precedes the instance.
      candidates[i].distance = leave_one_out ? SELF_DISTANCE : 0;
      // Ties at equal distance by index, so that rows repeat across machines.
      std::sort(candidates.begin(), candidates.end(),
                [](const t_Candidate &a, const t_Candidate &b) {
                  return a.distance < b.distance || (a.distance == b.distance && a.index < b.index);
                });
      for (int j = 0; j < n; j++)
        rows[i][j] = candidates[j].index;
    }
  }
}
