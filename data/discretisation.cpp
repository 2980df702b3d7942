// Discretisation of continuous inputs: the weighted proportional k-interval
// method and the supervised entropy method with its MDL stopping test.
#include "data/discretisation.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <vector>

#include "core/errors.h"
#include "core/memory.h"
#include "core/vectors.h"

int CompareInfo(const void *a, const void *b)
{
  return CompareDouble(&((const t_ValueClass *)a)->value, &((const t_ValueClass *)b)->value);
}

scalar SparseFeature(const scalar *values, const int *index, int j)
{
  for (int i = 0; index[i] != -1 && index[i] <= j + 1; i++)
    if (index[i] == j + 1)
      return values[i];
  return 0;
}

static scalar FeatureValue(scalar **x, int **index, int i, int j)
{
  return index != NULL ? SparseFeature(x[i], index[i], j) : x[i][j];
}

int WPKIDIntervals(int n)
{
  scalar t = sqrt((scalar)n + 225) - 15;
  return t > 2 ? (int)t : 2;
}

void WPKIDMethod(scalar **x, int n, int d, scalar **limits, int *intervals, int **index)
{
  if (n < 1)
    OnErrorExit(INVALID_ARGUMENTS, "WPKIDMethod: no instances to place interval limits at");
  int t = WPKIDIntervals(n), s = n / t;
  scalar *sorted = AllocateScalarVector(n, "WPKIDMethod: to_sort");
  for (int j = 0; j < d; j++) {
    for (int i = 0; i < n; i++)
      sorted[i] = FeatureValue(x, index, i, j);
    std::sort(sorted, sorted + n);
    limits[j] = (scalar *)ResizeMemory(limits[j], t + 1, sizeof(scalar), "WPKIDMethod: limits[j]");
    // When t divides n the last position lies past the values: the largest
    // value closes the last interval (and fills the spare entry).
    for (int k = 0; k <= t; k++)
      limits[j][k] = sorted[std::min((k + 1) * s, n - 1)];
    intervals[j] = t;
  }
  FreeScalarVector(&sorted);
}

// Entropy in bits of class counts over total instances; *present receives
// the number of classes that occur.
static scalar Entropy(const int *counts, int classes, int total, int *present)
{
  scalar e = 0;
  *present = 0;
  for (int c = 0; c < classes; c++)
    if (counts[c] > 0) {
      scalar q = (scalar)counts[c] / total;
      e -= q * log2(q);
      (*present)++;
    }
  return e;
}

// Split entropy of n1 pairs with the left counts and N - n1 with the right ones.
static scalar SplitEntropy(const int *left, const int *right, int classes, int n1, int N, int *k1,
                           int *k2, scalar *w1, scalar *w2)
{
  *w1 = (scalar)n1 / N * Entropy(left, classes, n1, k1);
  *w2 = (scalar)(N - n1) / N * Entropy(right, classes, N - n1, k2);
  return *w1 + *w2;
}

static void CountClasses(const t_ValueClass *pairs, int from, int to, int *counts, int classes)
{
  std::fill(counts, counts + classes, 0);
  for (int i = from; i < to; i++)
    counts[pairs[i].label]++;
}

// Number of leading pairs whose value is at most T.
static int LeadingRun(const t_ValueClass *pairs, int N, scalar T)
{
  int n1 = 0;
  while (n1 < N && pairs[n1].value <= T)
    n1++;
  return n1;
}

scalar EvaluateCutPointCIF(const t_ValueClass *pairs, int N, int classes, int *k1, int *k2,
                           scalar *w1, scalar T, scalar *w2)
{
  std::vector<int> left(classes), right(classes);
  int n1 = LeadingRun(pairs, N, T);
  CountClasses(pairs, 0, n1, left.data(), classes);
  CountClasses(pairs, n1, N, right.data(), classes);
  return SplitEntropy(left.data(), right.data(), classes, n1, N, k1, k2, w1, w2);
}

bool EvaluateMDLCriterion(const t_ValueClass *pairs, int N, int classes, int k1, int k2, scalar E,
                          scalar w1, scalar w2)
{
  std::vector<int> counts(classes);
  CountClasses(pairs, 0, N, counts.data(), classes);
  int k;
  scalar entropy = Entropy(counts.data(), classes, N, &k);
  // The part entropies enter weighted by the parts' shares.
  scalar delta = log2(pow(3.0, k) - 2) - (k * entropy - k1 * w1 - k2 * w2);
  return entropy - E > (log2((scalar)N - 1) + delta) / N;
}

// The best cut among the midpoints of neighbouring pairs of different
// classes; among equal entropies the later candidate. The parts' class
// counts follow the sweep, so each candidate costs one pass over the classes.
struct t_BestCut {
  bool found;
  scalar T, E, w1, w2;
  int k1, k2;
};

static t_BestCut BestCut(const t_ValueClass *pairs, int N, int classes)
{
  t_BestCut best = {false, 0, 1e21, 0, 0, 0, 0};
  std::vector<int> left(classes, 0), right(classes);
  CountClasses(pairs, 0, N, right.data(), classes);
  int n1 = 0;
  for (int i = 0; i + 1 < N; i++) {
    if (pairs[i].label == pairs[i + 1].label)
      continue;
    scalar T = (pairs[i].value + pairs[i + 1].value) / 2;
    for (; n1 < N && pairs[n1].value <= T; n1++) {
      left[pairs[n1].label]++;
      right[pairs[n1].label]--;
    }
    int k1, k2;
    scalar w1, w2;
    scalar E = SplitEntropy(left.data(), right.data(), classes, n1, N, &k1, &k2, &w1, &w2);
    if (E <= best.E)
      best = {true, T, E, w1, w2, k1, k2};
  }
  return best;
}

void DiscretizeFeature(t_ValueClass *pairs, int N, int classes, int *intervals, scalar **limits)
{
  t_BestCut best = BestCut(pairs, N, classes);
  // The first cut of an input is kept whatever it gains.
  if (*intervals != 1 && (!best.found || !EvaluateMDLCriterion(pairs, N, classes, best.k1, best.k2,
                                                               best.E, best.w1, best.w2)))
    return;
  scalar cut = best.found ? best.T : 0;
  *limits = (scalar *)ResizeMemory(*limits, *intervals + 1, sizeof(scalar),
                                   "DiscretizeFeature: *limits");
  (*limits)[*intervals - 1] = cut;
  (*intervals)++;
  int n1 = N > 0 ? std::max(LeadingRun(pairs, N, cut), 1) : 0;
  DiscretizeFeature(pairs, n1, classes, intervals, limits);
  DiscretizeFeature(pairs + n1, N - n1, classes, intervals, limits);
}

void FayyadAndIraniMDLMethod(scalar **x, int n, int classes, const int *labels, int d,
                             scalar **limits, int *intervals, const int *selection, int **index)
{
  t_ValueClass *pairs =
    (t_ValueClass *)AllocateMemory(n, sizeof(t_ValueClass), "FayyadAndIraniMDLMethod: feature");
  for (int j = 0; j < d; j++) {
    int N = 0;
    for (int i = 0; i < n; i++)
      if (selection == NULL || selection[i] != 0)
        pairs[N++] = {FeatureValue(x, index, i, j), labels[i]};
    // Equal values keep instance order, so that ties between candidates
    // fall the same way on every platform.
    std::stable_sort(pairs, pairs + N, [](const t_ValueClass &a, const t_ValueClass &b) {
      return CompareInfo(&a, &b) < 0;
    });
    intervals[j] = 1;
    DiscretizeFeature(pairs, N, classes, &intervals[j], &limits[j]);
    std::sort(limits[j], limits[j] + intervals[j] - 1);
  }
  FreeMemory((void **)&pairs);
}
