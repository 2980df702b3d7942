#include "core/neighbours_cache.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <cstdlib>
#include <vector>

#include "core/distances.h"
#include "core/errors.h"
#include "core/memory.h"

static const scalar SELF_DISTANCE = 1e21;

int64_t NeighboursCacheBytes(int n)
{
  return (int64_t)n * ((int64_t)n + 2) * 4;
}

// Resizes a row array from old_rows to rows rows of `rows` cells each.
static void **ResizeRows(void **m, int old_rows, int rows, size_t cell, const char *array_message,
                         const char *row_message)
{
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

struct t_Candidate {
  uint64_t key;  // the bits of a non-negative distance order as the distance does
  int index;
};

// Stable LSD radix sort by key, a byte at a time: ties keep their order, which
// is index order, and a row of n candidates costs O(n) per byte instead of a
// comparison sort's O(n log n). Bytes that every key shares are skipped.
static void RadixSortByKey(std::vector<t_Candidate> *items, std::vector<t_Candidate> *scratch)
{
  size_t n = items->size();
  scratch->resize(n);
  for (int shift = 0; shift < 64; shift += 8) {
    size_t count[257] = {0};
    for (const t_Candidate &c : *items)
      count[((c.key >> shift) & 0xff) + 1]++;
    bool one_bucket = false;
    for (int b = 1; b <= 256; b++)
      one_bucket = one_bucket || count[b] == n;
    if (one_bucket)
      continue;
    for (int b = 1; b <= 256; b++)
      count[b] += count[b - 1];
    for (const t_Candidate &c : *items)
      (*scratch)[count[(c.key >> shift) & 0xff]++] = c;
    items->swap(*scratch);
  }
}

static uint64_t DistanceKey(scalar distance)
{
  uint64_t key;
  memcpy(&key, &distance, sizeof key);
  return key;
}

// Distances from instance i to every instance, into row: squared Euclidean
// distances (the values the neighbour searches order by), or, with feature
// weights, the weighted distance.
struct t_RowDistances {
  std::vector<scalar> dense, present, present_other;
};

static void RowDistances(scalar **x, int **index, int n, int n_inputs, const int *weights, int i,
                         t_RowDistances *w, scalar *row)
{
  if (weights != NULL) {
    for (int j = 0; j < n; j++)
      row[j] = EuclideanDistanceSparseDataSubspace(x[i], x[j], n_inputs,
                                                   index != NULL ? index[i] : NULL,
                                                   index != NULL ? index[j] : NULL, weights);
    return;
  }
  if (index == NULL) {
    for (int j = 0; j < n; j++)
      row[j] = SquaredEuclideanDistance(x[i], x[j], n_inputs);
    return;
  }
  // Zeroed once per thread; each row leaves them zeroed again.
  if (w->dense.size() != (size_t)n_inputs) {
    w->dense.assign(n_inputs, 0);
    w->present.assign(n_inputs, 0);
    w->present_other.assign(n_inputs, 0);
  }
  ScatterSparseRow(x[i], index[i], w->dense.data(), w->present.data());
  for (int j = 0; j < n; j++)
    row[j] = SquaredEuclideanDistanceScattered(x[i], index[i], w->dense.data(), w->present.data(),
                                               x[j], index[j], w->present_other.data());
  ClearScatteredRow(index[i], w->dense.data(), w->present.data());
}

void ConstructAllNeighborsCache(scalar **x, int n, int n_inputs, scalar ***distance_cache,
                                cachecell ***neighbours_cache, int **index, int *cached_size,
                                const int *weights, bool leave_one_out)
{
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
  cachecell **rows = *neighbours_cache;
#pragma omp parallel
  {
    t_RowDistances work;
    std::vector<scalar> row(n);
    std::vector<t_Candidate> candidates(n), scratch(n);
#pragma omp for schedule(dynamic)
    for (int i = 0; i < n; i++) {
      RowDistances(x, index, n, n_inputs, weights, i, &work, row.data());
      row[i] = leave_one_out ? SELF_DISTANCE : 0;
      if (distances != NULL)
        for (int j = 0; j < n; j++)
          distances[i][j] = weights != NULL || j == i ? row[j] : sqrt(row[j]);
      candidates.resize(n);
      for (int j = 0; j < n; j++)
        candidates[j] = {DistanceKey(row[j]), j};
      // The instance goes last whatever its neighbours' distances: beyond
      // the stored 1e21 (values of 1e11 and more) it would come first.
      if (leave_one_out)
        candidates[i].key = UINT64_MAX;
      RadixSortByKey(&candidates, &scratch);
      for (int j = 0; j < n; j++)
        rows[i][j] = candidates[j].index;
    }
  }
}
