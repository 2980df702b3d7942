#include "distances.h"

#include <cmath>

// Four independent accumulators: a single running sum is bound by the latency
// of each addition. The order of additions is fixed, so results are repeatable.
scalar SquaredEuclideanDistance(const scalar *a, const scalar *b, int n)
{
  scalar s0 = 0, s1 = 0, s2 = 0, s3 = 0;
  int i = 0;
  for (; i + 4 <= n; i += 4) {
    scalar d0 = a[i] - b[i], d1 = a[i + 1] - b[i + 1];
    scalar d2 = a[i + 2] - b[i + 2], d3 = a[i + 3] - b[i + 3];
    s0 += d0 * d0;
    s1 += d1 * d1;
    s2 += d2 * d2;
    s3 += d3 * d3;
  }
  for (; i < n; i++) {
    scalar d = a[i] - b[i];
    s0 += d * d;
  }
  return (s0 + s1) + (s2 + s3);
}

scalar EuclideanDistance(const scalar *a, const scalar *b, int n)
{
  if (n < 1)
    return 0;
  return sqrt(SquaredEuclideanDistance(a, b, n));
}

scalar EuclideanDistanceSubspace(const scalar *a, const scalar *b, int n, const int *mask)
{
  if (mask == NULL)
    return EuclideanDistance(a, b, n);
  scalar sum = 0;
  for (int i = 0; i < n; i++)
    if (mask[i]) {
      scalar d = a[i] - b[i];
      sum += d * d;
    }
  return sqrt(sum);
}

scalar SquaredEuclideanDistanceSparse(const scalar *a, const scalar *b, const int *index_a,
                                      const int *index_b)
{
  scalar sum = 0;
  int i = 0, j = 0;
  while (index_a[i] != -1 && index_b[j] != -1) {
    if (index_a[i] == index_b[j]) {
      scalar d = a[i++] - b[j++];
      sum += d * d;
    } else if (index_a[i] < index_b[j]) {
      sum += a[i] * a[i];
      i++;
    } else {
      sum += b[j] * b[j];
      j++;
    }
  }
  for (; index_a[i] != -1; i++)
    sum += a[i] * a[i];
  for (; index_b[j] != -1; j++)
    sum += b[j] * b[j];
  return sum;
}

scalar EuclideanDistanceSparseData(const scalar *a, const scalar *b, int n, const int *index_a,
                                   const int *index_b)
{
  if (index_a == NULL)
    return EuclideanDistance(a, b, n);
  return sqrt(SquaredEuclideanDistanceSparse(a, b, index_a, index_b));
}

scalar EuclideanDistanceSparseDataSubspace(const scalar *a, const scalar *b, int n,
                                           const int *index_a, const int *index_b,
                                           const int *weights)
{
  scalar sum = 0;
  if (index_a == NULL || index_b == NULL) {
    for (int i = 0; i < n; i++) {
      scalar d = a[i] - b[i];
      sum += (weights != NULL ? weights[i] : 1) * d * d;
    }
    return sqrt(sum);
  }
  int i = 0, j = 0;
  while (index_a[i] != -1 || index_b[j] != -1) {
    int fa = index_a[i], fb = index_b[j];
    int feature;
    scalar d;
    if (fb == -1 || (fa != -1 && fa < fb)) {
      feature = fa;
      d = a[i++];
    } else if (fa == -1 || fb < fa) {
      feature = fb;
      d = b[j++];
    } else {
      feature = fa;
      d = a[i++] - b[j++];
    }
    sum += (weights != NULL ? weights[feature - 1] : 1) * d * d;
  }
  return sqrt(sum);
}
