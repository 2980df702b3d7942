#include "distances.h"

#include <cmath>
#include <cstring>

typedef double t_Lanes4 __attribute__((vector_size(32)));
typedef double t_Lanes8 __attribute__((vector_size(64)));

// Thirty-two lanes: lane j sums the terms i = j mod 32, then the lanes are
// added in one fixed order. The AVX-512, AVX2 and plain versions below perform
// the same additions in the same order, so the result is the same bit for bit
// on every machine. Many lanes keep many additions in flight: a single chain
// would wait for each addition to finish.
//
// A bound lets a neighbour search drop a candidate early: every 64 terms the
// lanes are combined exactly as at the end, and since adding squares never
// lowers any lane (nor the combination), a partial value above the bound
// proves the whole distance is above it. Then that partial value is returned.
static const int LANES = 32;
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

// The lanes as eight groups of four: ((g0+g1)+(g2+g3)) + ((g4+g5)+(g6+g7)),
// then the four sums of that vector pairwise.
static inline scalar CombineGroups(const t_Lanes4 *g)
{
  t_Lanes4 s = ((g[0] + g[1]) + (g[2] + g[3])) + ((g[4] + g[5]) + (g[6] + g[7]));
  return (s[0] + s[1]) + (s[2] + s[3]);
}

__attribute__((target("avx512f")))
static inline scalar CombineLanes8(t_Lanes8 z0, t_Lanes8 z1, t_Lanes8 z2, t_Lanes8 z3)
{
  t_Lanes4 g0 = __builtin_shufflevector(z0, z0, 0, 1, 2, 3);
  t_Lanes4 g1 = __builtin_shufflevector(z0, z0, 4, 5, 6, 7);
  t_Lanes4 g2 = __builtin_shufflevector(z1, z1, 0, 1, 2, 3);
  t_Lanes4 g3 = __builtin_shufflevector(z1, z1, 4, 5, 6, 7);
  t_Lanes4 g4 = __builtin_shufflevector(z2, z2, 0, 1, 2, 3);
  t_Lanes4 g5 = __builtin_shufflevector(z2, z2, 4, 5, 6, 7);
  t_Lanes4 g6 = __builtin_shufflevector(z3, z3, 0, 1, 2, 3);
  t_Lanes4 g7 = __builtin_shufflevector(z3, z3, 4, 5, 6, 7);
  t_Lanes4 s = ((g0 + g1) + (g2 + g3)) + ((g4 + g5) + (g6 + g7));
  return (s[0] + s[1]) + (s[2] + s[3]);
}

__attribute__((target("avx512f")))
static inline t_Lanes8 SquaredDifference8(const scalar *a, const scalar *b)
{
  t_Lanes8 x, y;
  memcpy(&x, a, sizeof x);
  memcpy(&y, b, sizeof y);
  t_Lanes8 d = x - y;
  return d * d;
}

// With checked false the compiler drops the checks: whole distances pay
// nothing for the bound.
__attribute__((target("avx512f"), always_inline))
static inline scalar SquaredDistanceAVX512Body(const scalar *a, const scalar *b, int n,
                                               scalar bound, bool checked)
{
  t_Lanes8 z0 = {0, 0, 0, 0, 0, 0, 0, 0}, z1 = z0, z2 = z0, z3 = z0;
  int i = 0;
  for (; i + LANES <= n; i += LANES) {
    z0 += SquaredDifference8(a + i, b + i);
    z1 += SquaredDifference8(a + i + 8, b + i + 8);
    z2 += SquaredDifference8(a + i + 16, b + i + 16);
    z3 += SquaredDifference8(a + i + 24, b + i + 24);
    if (checked && (i + LANES) % CHECK_EVERY == 0) {
      scalar partial = CombineLanes8(z0, z1, z2, z3);
      if (partial > bound)
        return partial;
    }
  }
  return CombineLanes8(z0, z1, z2, z3) + Tail(a, b, i, n);
}

__attribute__((target("avx512f")))
static scalar SquaredDistanceAVX512(const scalar *a, const scalar *b, int n, scalar bound)
{
  return SquaredDistanceAVX512Body(a, b, n, bound, true);
}

__attribute__((target("avx512f")))
static scalar SquaredDistanceAVX512Whole(const scalar *a, const scalar *b, int n)
{
  return SquaredDistanceAVX512Body(a, b, n, 0, false);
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
  t_Lanes4 g[8];
  for (int j = 0; j < 8; j++)
    g[j] = (t_Lanes4){0, 0, 0, 0};
  int i = 0;
  for (; i + LANES <= n; i += LANES) {
    AddSquaredDifference(&g[0], a + i, b + i);
    AddSquaredDifference(&g[1], a + i + 4, b + i + 4);
    AddSquaredDifference(&g[2], a + i + 8, b + i + 8);
    AddSquaredDifference(&g[3], a + i + 12, b + i + 12);
    AddSquaredDifference(&g[4], a + i + 16, b + i + 16);
    AddSquaredDifference(&g[5], a + i + 20, b + i + 20);
    AddSquaredDifference(&g[6], a + i + 24, b + i + 24);
    AddSquaredDifference(&g[7], a + i + 28, b + i + 28);
    if ((i + LANES) % CHECK_EVERY == 0) {
      scalar partial = CombineGroups(g);
      if (partial > bound)
        return partial;
    }
  }
  return CombineGroups(g) + Tail(a, b, i, n);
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
  return has_avx512 ? SquaredDistanceAVX512Whole(a, b, n) : SquaredDistanceVector4(a, b, n, HUGE_VAL);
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
  return SquaredEuclideanDistanceScatteredBounded(a, index_a, dense_a, present_a, b, index_b,
                                                  present_b, HUGE_VAL);
}

// Every term is at least 0 and rounding is monotone, so shared + b_only at
// any point of the walk through b is at most the whole distance: once it
// passes bound, so does the distance.
scalar SquaredEuclideanDistanceScatteredBounded(const scalar *a, const int *index_a,
                                                const scalar *dense_a, const scalar *present_a,
                                                const scalar *b, const int *index_b,
                                                scalar *present_b, scalar bound)
{
  scalar shared = 0, a_only = 0, b_only = 0;
  int j = 0;
  for (; index_b[j] != -1; j++) {
    int f = index_b[j] - 1;
    scalar in_a = present_a[f];
    scalar d = dense_a[f] - b[j];
    shared += in_a * (d * d);
    b_only += (1 - in_a) * (b[j] * b[j]);
    present_b[f] = 1;
    if (shared + b_only > bound)
      break;
  }
  bool whole = index_b[j] == -1;
  for (int i = 0; whole && index_a[i] != -1; i++)
    a_only += (1 - present_b[index_a[i] - 1]) * (a[i] * a[i]);
  for (int t = index_b[j] == -1 ? j - 1 : j; t >= 0; t--)
    present_b[index_b[t] - 1] = 0;
  return whole ? shared + (a_only + b_only) : shared + b_only;
}

scalar EuclideanDistanceSparseData(const scalar *a, const scalar *b, int n, const int *index_a,
                                   const int *index_b)
{
  if (index_a == NULL)
    return EuclideanDistance(a, b, n);
  return sqrt(SquaredEuclideanDistanceSparse(a, b, index_a, index_b));
}

scalar SquaredEuclideanDistanceSparseDataSubspace(const scalar *a, const scalar *b, int n,
                                                  const int *index_a, const int *index_b,
                                                  const int *weights)
{
  scalar sum = 0;
  if (index_a == NULL || index_b == NULL) {
    for (int i = 0; i < n; i++) {
      scalar d = a[i] - b[i];
      sum += (weights != NULL ? weights[i] : 1) * d * d;
    }
    return sum;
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
  return sum;
}

scalar EuclideanDistanceSparseDataSubspace(const scalar *a, const scalar *b, int n,
                                           const int *index_a, const int *index_b,
                                           const int *weights)
{
  return sqrt(SquaredEuclideanDistanceSparseDataSubspace(a, b, n, index_a, index_b, weights));
}
