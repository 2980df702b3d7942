// Ranking metrics: how the per-label scores order the actual labels.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <vector>

#include "core/memory.h"
#include "core/vectors.h"
#include "metrics/ml_metrics.h"

// Instances without any label have no label to rank: the per-instance
// ranking measures average over the labelled ones, as the multi-label
// literature does, and are not a number when there is none.
static int LabelledInstances(const int *n_actual, int n)
{
  int labelled = 0;
  for (int i = 0; i < n; i++)
    labelled += n_actual[i] > 0;
  return labelled;
}

static scalar MeanOverLabelled(scalar sum, const int *n_actual, int n)
{
  int labelled = LabelledInstances(n_actual, n);
  if (labelled == 0)
    return std::numeric_limits<scalar>::quiet_NaN();
  return sum / labelled;
}

scalar OneError(const int *const *actual, const int *n_actual, const scalar *const *scores, int n,
                int L)
{
  scalar errors = 0.0;
  for (int i = 0; i < n; i++) {
    if (n_actual[i] == 0)
      continue;
    int top = 0;
    for (int l = 1; l < L; l++)
      if (scores[i][l] > scores[i][top])
        top = l;
    if (!LabelInList(top, actual[i], n_actual[i]))
      errors += 1.0;
  }
  return MeanOverLabelled(errors, n_actual, n);
}

scalar Coverage(const int *const *actual, const int *n_actual, const scalar *const *scores, int n,
                int L, scalar *optimal_coverage)
{
  scalar sum = 0.0, optimal = 0.0;
  for (int i = 0; i < n; i++) {
    if (n_actual[i] == 0)
      continue;
    int deepest = 0;
    for (int k = 0; k < n_actual[i]; k++)
      deepest = std::max(deepest, OrderOfValue(scores[i], L, scores[i][actual[i][k]]));
    sum += deepest;
    optimal += n_actual[i] - 1;
  }
  *optimal_coverage = MeanOverLabelled(optimal, n_actual, n);
  return MeanOverLabelled(sum, n_actual, n);
}

// Number of (relevant, irrelevant) label pairs of one instance whose
// relevant score is at least the irrelevant one.
static int OrderedLabelPairs(const int *relevant, int a, const int *irrelevant, int b,
                             const scalar *score)
{
  int count = 0;
  for (int r = 0; r < a; r++)
    for (int q = 0; q < b; q++)
      if (score[relevant[r]] >= score[irrelevant[q]])
        count++;
  return count;
}

scalar RankingLoss(const int *const *actual, const int *n_actual, const scalar *const *scores,
                   int n, int L)
{
  int *others = AllocateIntegerVector(L, "RankingLoss: list");
  scalar sum = 0.0;
  for (int i = 0; i < n; i++) {
    int b = ComplementVector(actual[i], n_actual[i], others, L);
    int pairs = n_actual[i] * b;
    if (pairs == 0)
      continue;
    // A tie counts as an error.
    int errors = 0;
    for (int r = 0; r < n_actual[i]; r++)
      for (int q = 0; q < b; q++)
        if (scores[i][others[q]] >= scores[i][actual[i][r]])
          errors++;
    sum += (scalar)errors / pairs;
  }
  FreeIntegerVector(&others);
  return MeanOverLabelled(sum, n_actual, n);
}

typedef double t_Doubles2 __attribute__((vector_size(16)));
typedef long long t_Flags2 __attribute__((vector_size(16)));

// Number of the m values at least level, two at a time. A value that is not
// a number is at least nothing.
static int CountAtLeast(const scalar *v, int m, scalar level)
{
  t_Doubles2 bar = {level, level};
  t_Flags2 counted = {0, 0};
  int i = 0;
  for (; i + 2 <= m; i += 2) {
    t_Doubles2 pair;
    memcpy(&pair, v + i, sizeof pair);
    counted -= pair >= bar;  // a true comparison is -1
  }
  int count = (int)(counted[0] + counted[1]);
  if (i < m)
    count += v[i] >= level;
  return count;
}

scalar AveragePrecision(const int *const *actual, const int *n_actual,
                        const scalar *const *scores, int n, int L)
{
  // This runs for every relevant label of every instance in each fitness
  // evaluation that weighs it: the relevant scores are gathered once so that
  // both counts are plain runs over contiguous values.
  std::vector<scalar> relevant(std::max(L, 1));
  scalar sum = 0.0;
  for (int i = 0; i < n; i++) {
    int a = n_actual[i];
    if (a == 0)
      continue;
    const scalar *s = scores[i];
    for (int r = 0; r < a; r++)
      relevant[r] = s[actual[i][r]];
    scalar precision_sum = 0.0;
    for (int k = 0; k < a; k++) {
      scalar level = relevant[k];
      int relevant_above = CountAtLeast(relevant.data(), a, level);
      int all_above = CountAtLeast(s, L, level);
      // all_above counts the label itself unless its score is not a number.
      if (all_above > 0)
        precision_sum += (scalar)relevant_above / all_above;
    }
    sum += precision_sum / a;
  }
  return MeanOverLabelled(sum, n_actual, n);
}

scalar AUCInstance(const int *const *actual, const int *n_actual, const scalar *const *scores,
                   int n, int L)
{
  int *others = AllocateIntegerVector(L, "AUCInstance: list");
  scalar sum = 0.0;
  for (int i = 0; i < n; i++) {
    int b = ComplementVector(actual[i], n_actual[i], others, L);
    int pairs = n_actual[i] * b;
    if (pairs > 0)
      sum += (scalar)OrderedLabelPairs(actual[i], n_actual[i], others, b, scores[i]) / pairs;
  }
  FreeIntegerVector(&others);
  return MeanOverLabelled(sum, n_actual, n);
}

static long long DropNotANumber(scalar *v, long long count)
{
  return (long long)(std::remove_if(v, v + count, [](scalar x) { return std::isnan(x); }) - v);
}

// Number of pairs (r, q) with relevant[r] >= irrelevant[q], found by sorting
// both sides instead of comparing every pair. A score that is not a number
// compares true with nothing, so it takes part in no counted pair. Reorders
// both arrays.
static scalar PairsInOrder(scalar *relevant, long long nr, scalar *irrelevant, long long ni)
{
  nr = DropNotANumber(relevant, nr);
  ni = DropNotANumber(irrelevant, ni);
  std::sort(relevant, relevant + nr);
  std::sort(irrelevant, irrelevant + ni);
  // below: irrelevant scores not above the current relevant one.
  long long pairs = 0, below = 0;
  for (long long r = 0; r < nr; r++) {
    while (below < ni && irrelevant[below] <= relevant[r])
      below++;
    pairs += below;
  }
  return (scalar)pairs;
}

scalar AUCMacro(const int *const *actual, const int *n_actual, const scalar *const *scores, int n,
                int L)
{
  scalar *z = AllocateScalarVector(n, "AUCMacro: z");
  scalar *bar_z = AllocateScalarVector(n, "AUCMacro: bar_z");
  scalar sum = 0.0;
  for (int l = 0; l < L; l++) {
    int positives = 0, negatives = 0;
    for (int i = 0; i < n; i++) {
      if (LabelInList(l, actual[i], n_actual[i]))
        z[positives++] = scores[i][l];
      else
        bar_z[negatives++] = scores[i][l];
    }
    if (positives > 0 && negatives > 0)
      sum += PairsInOrder(z, positives, bar_z, negatives) / ((scalar)positives * negatives);
  }
  FreeScalarVector(&bar_z);
  FreeScalarVector(&z);
  return sum / L;
}

scalar AUCMicro(const int *const *actual, const int *n_actual, const scalar *const *scores, int n,
                int L)
{
  long long total = 0;
  for (int i = 0; i < n; i++)
    total += n_actual[i];
  long long cells = (long long)n * L;
  // Every pair or no pair relevant: nothing to order, as for a label in
  // AUCMacro or an instance in AUCInstance.
  if (total == 0 || total == cells)
    return 0.0;
  scalar *relevant = AllocateScalarVector(total, "AUCMicro: relevant");
  scalar *irrelevant = AllocateScalarVector(cells - total, "AUCMicro: irrelevant");
  int *others = AllocateIntegerVector(L, "AUCMicro: list");
  long long nr = 0, ni = 0;
  for (int i = 0; i < n; i++) {
    for (int k = 0; k < n_actual[i]; k++)
      relevant[nr++] = scores[i][actual[i][k]];
    int b = ComplementVector(actual[i], n_actual[i], others, L);
    for (int q = 0; q < b; q++)
      irrelevant[ni++] = scores[i][others[q]];
  }
  scalar auc = PairsInOrder(relevant, nr, irrelevant, ni) /
               ((scalar)total * (scalar)(cells - total));
  FreeIntegerVector(&others);
  FreeScalarVector(&irrelevant);
  FreeScalarVector(&relevant);
  return auc;
}
