// The squared-distance cache of the filter: reserved once, filled for the
// starting selection and then kept up to date one feature at a time.
#include <cmath>
#include <vector>

#include "core/errors.h"
#include "core/memory.h"
#include "modules/featmargin/featmargin.h"

uint64_t SqDistanceCacheBytes(int64_t n)
{
  uint64_t m = n > 0 ? (uint64_t)n : 0;
  // Negative n counts as 0. For n = 65536 this is (2^32 + 2^16) · 8 bytes, a little over 32 GB, so
  // that cache does not fit.
  return (m * m + m) * 8;
}

bool SqDistanceCacheFits(int64_t n)
{
  // 32 << 30 is 32 · 2^30 bytes, and the shift is done in 64 bits.
  return SqDistanceCacheBytes(n) <= (uint64_t)32 << 30;
}

void ReserveAndInitializeCache(t_SqDistanceCache *cache, int n)
{
  cache->n = n;
  cache->d2 = NULL;
  AllocateNamedScalarMatrix(&cache->d2, n, n, "ReserveAndInitializeCache: cache",
                            "ReserveAndInitializeCache: cache[i]");
#pragma omp parallel for schedule(static)
  // Zeros stand for the empty selection, which UpdateCache then adds features onto.
  for (int i = 0; i < n; i++)
    for (int j = 0; j < n; j++)
      cache->d2[i][j] = 0;
}

void InitializaCacheToActualSqDistance(t_SqDistanceCache *cache, scalar **x, const int *S, int d)
{
  std::vector<int> features;
  for (int f = 0; f < d; f++)
    if (S[f] != 0)
      features.push_back(f);
  int n = cache->n;
#pragma omp parallel for schedule(dynamic, 16)
  // Each row is computed on its own, and both triangles of the matrix are filled although d2[i][j]
  // equals d2[j][i].
  for (int i = 0; i < n; i++) {
    const scalar *a = x[i];
    for (int j = 0; j < n; j++) {
      const scalar *b = x[j];
      scalar sum = 0;
      for (int f : features) {
        scalar diff = a[f] - b[f];
        sum += diff * diff;
      }
      cache->d2[i][j] = sum;
    }
  }
}

void UpdateCache(t_SqDistanceCache *cache, scalar **x, int f, int sign)
{
  int n = cache->n;
  // The feature's column once, so that the n² terms read contiguous memory.
  std::vector<scalar> column(n);
  // Column values are read through row pointers only once here, n reads instead of n².
  for (int j = 0; j < n; j++)
    column[j] = x[j][f];
  const scalar *c = column.data();
#pragma omp parallel for schedule(static)
  for (int i = 0; i < n; i++) {
    scalar *row = cache->d2[i];
    scalar ci = c[i];
    // Any sign that is not positive subtracts, sign 0 included.
    if (sign > 0)
      for (int j = 0; j < n; j++) {
        scalar diff = ci - c[j];
        row[j] += diff * diff;
      }
    else
      for (int j = 0; j < n; j++) {
        scalar diff = ci - c[j];
        row[j] -= diff * diff;
      }
  }
}

void ReleaseCache(t_SqDistanceCache *cache)
{
  if (cache->d2 != NULL)
    FreeScalarMatrix(&cache->d2, cache->n);
  // With d2 set to NULL, a second release does nothing.
  cache->d2 = NULL;
}
