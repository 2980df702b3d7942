#include "distances.h"

#include <cmath>
#include <cstring>

typedef double t_Lanes4 __attribute__((vector_size(32)));
typedef double t_Lanes8 __attribute__((vector_size(64)));

// Sixteen lanes: lane j sums the terms i = j mod 16, then the lanes are added
// in one fixed order. The AVX-512, AVX2 and plain versions below perform the
// same additions in the same order, so the result is the same bit for bit on
// every machine; the single chain of a plain sum would be bound by the latency
// of each addition.
//
// A bound lets a neighbour search drop a candidate early: every 64 terms the
// lanes are combined exactly as at the end, and since adding squares never
// lowers any lane (nor the combination), a partial value above the bound
// proves the whole distance is above it. Then that partial value is returned.
static const int CHECK_EVERY = 64;

static inline scalar Tail(const scalar *a, const scalar *b, int i, int n)
{
  scalar tail = 0;
  for (; i < n; i++) {
    scalar d = a[i] - b[i];
    tail += d * d;
  }
  return tail;
}

static inline scalar CombineLanes(t_Lanes4 s0, t_Lanes4 s1, t_Lanes4 s2, t_Lanes4 s3)
{
  t_Lanes4 s = (s0 + s1) + (s2 + s3);
  return (s[0] + s[1]) + (s[2] + s[3]);
}

__attribute__((target("avx512f")))
static inline scalar CombineLanes8(t_Lanes8 s01, t_Lanes8 s23)
{
  t_Lanes4 s0 = __builtin_shufflevector(s01, s01, 0, 1, 2, 3);
  t_Lanes4 s1 = __builtin_shufflevector(s01, s01, 4, 5, 6, 7);
  t_Lanes4 s2 = __builtin_shufflevector(s23, s23, 0, 1, 2, 3);
  t_Lanes4 s3 = __builtin_shufflevector(s23, s23, 4, 5, 6, 7);
  t_Lanes4 s = (s0 + s1) + (s2 + s3);
  return (s[0] + s[1]) + (s[2] + s[3]);
}

__attribute__((target("avx512f")))
static scalar SquaredDistanceAVX512(const scalar *a, const scalar *b, int n, scalar bound)
{
  t_Lanes8 s01 = {0, 0, 0, 0, 0, 0, 0, 0}, s23 = s01;
  int i = 0;
  for (; i + 16 <= n; i += 16) {
    t_Lanes8 x0, y0, x1, y1;
    memcpy(&x0, a + i, sizeof x0);
    memcpy(&y0, b + i, sizeof y0);
    memcpy(&x1, a + i + 8, sizeof x1);
    memcpy(&y1, b + i + 8, sizeof y1);
    t_Lanes8 d0 = x0 - y0, d1 = x1 - y1;
    s01 += d0 * d0;
    s23 += d1 * d1;
    if ((i + 16) % CHECK_EVERY == 0) {
      scalar partial = CombineLanes8(s01, s23);
      if (partial > bound)
        return partial;
    }
  }
  return CombineLanes8(s01, s23) + Tail(a, b, i, n);
}

static inline void AddSquaredDifference(t_Lanes4 *sum, const scalar *a, const scalar *b)
{
  t_Lanes4 x, y;
  memcpy(&x, a, sizeof x);
  memcpy(&y, b, sizeof y);
  t_Lanes4 d = x - y;
  *sum += d * d;
}

__attribute__((target_clones("avx2", "default")))
static scalar SquaredDistanceVector4(const scalar *a, const scalar *b, int n, scalar bound)
{
  t_Lanes4 s0 = {0, 0, 0, 0}, s1 = s0, s2 = s0, s3 = s0;
  int i = 0;
  for (; i + 16 <= n; i += 16) {
    AddSquaredDifference(&s0, a + i, b + i);
    AddSquaredDifference(&s1, a + i + 4, b + i + 4);
    AddSquaredDifference(&s2, a + i + 8, b + i + 8);
    AddSquaredDifference(&s3, a + i + 12, b + i + 12);
    if ((i + 16) % CHECK_EVERY == 0) {
      scalar partial = CombineLanes(s0, s1, s2, s3);
      if (partial > bound)
        return partial;
    }
  }
  return CombineLanes(s0, s1, s2, s3) + Tail(a, b, i, n);
}

static bool HasAVX512(void)
{
  __builtin_cpu_init();
  return __builtin_cpu_supports("avx512f");
}

static const bool has_avx512 = HasAVX512();

scalar SquaredEuclideanDistanceBounded(const scalar *a, const scalar *b, int n, scalar bound)
{
  return has_avx512 ? SquaredDistanceAVX512(a, b, n, bound) : SquaredDistanceVector4(a, b, n, bound);
}

scalar SquaredEuclideanDistance(const scalar *a, const scalar *b, int n)
{
  return SquaredEuclideanDistanceBounded(a, b, n, HUGE_VAL);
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

// Sparse squared distance as three sums, each in ascending feature order:
// features of both instances, features of a only, features of b only; the
// result is shared + (a_only + b_only). The order is symmetric in a and b,
// and the scattered form below adds the same terms in the same order.
scalar SquaredEuclideanDistanceSparse(const scalar *a, const scalar *b, const int *index_a,
                                      const int *index_b)
{
  scalar shared = 0, a_only = 0, b_only = 0;
  int i = 0, j = 0;
  while (index_a[i] != -1 && index_b[j] != -1) {
    if (index_a[i] == index_b[j]) {
      scalar d = a[i++] - b[j++];
      shared += d * d;
    } else if (index_a[i] < index_b[j]) {
      a_only += a[i] * a[i];
      i++;
    } else {
      b_only += b[j] * b[j];
      j++;
    }
  }
  for (; index_a[i] != -1; i++)
    a_only += a[i] * a[i];
  for (; index_b[j] != -1; j++)
    b_only += b[j] * b[j];
  return shared + (a_only + b_only);
}

void ScatterSparseRow(const scalar *a, const int *index_a, scalar *dense, scalar *present)
{
  for (int i = 0; index_a[i] != -1; i++) {
    dense[index_a[i] - 1] = a[i];
    present[index_a[i] - 1] = 1;
  }
}

void ClearScatteredRow(const int *index_a, scalar *dense, scalar *present)
{
  for (int i = 0; index_a[i] != -1; i++) {
    dense[index_a[i] - 1] = 0;
    present[index_a[i] - 1] = 0;
  }
}

// Multiplying a term by a 0/1 flag and adding the resulting 0 changes no sum,
// so the branch-free sums equal the merge's.
scalar SquaredEuclideanDistanceScattered(const scalar *a, const int *index_a, const scalar *dense_a,
                                         const scalar *present_a, const scalar *b,
                                         const int *index_b, scalar *present_b)
{
  scalar shared = 0, a_only = 0, b_only = 0;
  for (int j = 0; index_b[j] != -1; j++) {
    int f = index_b[j] - 1;
    scalar in_a = present_a[f];
    scalar d = dense_a[f] - b[j];
    shared += in_a * (d * d);
    b_only += (1 - in_a) * (b[j] * b[j]);
    present_b[f] = 1;
  }
  for (int i = 0; index_a[i] != -1; i++)
    a_only += (1 - present_b[index_a[i] - 1]) * (a[i] * a[i]);
  for (int j = 0; index_b[j] != -1; j++)
    present_b[index_b[j] - 1] = 0;
  return shared + (a_only + b_only);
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
