/*
 * Crossovers, mutations, rankings, tournaments, a stop test and clamping for the integer
 * chromosomes of the evolutionary searches. Random choices go through UniformDraw and RandomIndex
 * in a fixed order within each call, so a seeded run repeats. Mutations end by clamping through
 * AssignWithinBoundsInteger, or by truncating a clamped real. The ranking functions share
 * SortedRecords, which stable-sorts index-value pairs by Compare, with a sign of -1 reversing the
 * order.
 */
#include "search/genetic_operators.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <vector>

#include "core/errors.h"
#include "core/random.h"
#include "core/vectors.h"

int HammingDistance(const int *a, const int *b, int n)
{
  int distance = 0;
  for (int i = 0; i < n; i++)
    if (a[i] != b[i])
      distance++;
  return distance;
}

// Genes are read before either child is written, so a child may be a parent.
void HuxCrossover(const int *a, const int *b, int *child1, int *child2, int n)
{
  // keep flips at each position where the parents differ. With a = 0110 and b = 1100, the first
  // difference (position 0) stays and the second (position 2) is swapped, giving children 0100 and
  // 1110.
  bool keep = true;
  for (int i = 0; i < n; i++) {
    int x = a[i], y = b[i];
    if (x != y) {
      if (!keep)
        std::swap(x, y);
      keep = !keep;
    }
    child1[i] = x;
    child2[i] = y;
  }
}

void UniformCrossover(const int *a, const int *b, int *child1, int *child2, int n)
{
  for (int i = 0; i < n; i++) {
    int x = a[i], y = b[i];
    // A draw of 0.5 or more exchanges the gene, so child 1 then takes b's.
    if (UniformDraw() >= 0.5)
      std::swap(x, y);
    child1[i] = x;
    child2[i] = y;
  }
}

void TwoPointCrossover(int *child1, int *child2, const int *a, const int *b, int n)
{
  int c = RandomIndex(n);
  // d lies in c .. n-1 while the draw stays below 1. With n = 10, c = 3 and a draw of 0.5, d = 6
  // and genes 3 to 5 are exchanged; a c equal to d exchanges nothing.
  int d = (int)(UniformDraw() * (n - c) + c);
  for (int i = 0; i < n; i++) {
    int x = a[i], y = b[i];
    if (i >= c && i < d)
      std::swap(x, y);
    child1[i] = x;
    child2[i] = y;
  }
}

static int BlendDraw(int x, int y, int lo, int hi)
{
  // The interval is widened by half the gap on each side: parents 2 and 6 draw in [0, 8) before
  // clamping and truncation, while equal parents reproduce their gene exactly.
  scalar m = std::min(x, y), M = std::max(x, y);
  scalar spread = (M - m) * 0.5;
  scalar value = UniformDraw() * ((M + spread) - (m - spread)) + (m - spread);
  return (int)AssignWithinBoundsScalar(lo, value, hi);
}

void BLXAlphaCrossover(int *child1, int *child2, const int *a, const int *b, int n, int lo,
                       int hi)
{
  for (int i = 0; i < n; i++) {
    int x = a[i], y = b[i];
    child1[i] = BlendDraw(x, y, lo, hi);
    child2[i] = BlendDraw(x, y, lo, hi);
  }
}

scalar DeltaNUM(int t, int T, scalar y)
{
  // Past the last generation (or with no generations) there is no step left.
  scalar progress = T > 0 ? std::min(std::max((scalar)t / T, 0.0), 1.0) : 1.0;
  // The draw can be a hair below 0, and a negative base of a fractional power is NaN.
  scalar r = std::max(UniformDraw(), 0.0);
  // Worked case: t = 5 and T = 10 give the exponent 0.5^5 = 0.03125, which raises a draw of 0.5 to
  // about 0.979, so the step is about 0.021 of y. At t = 0 the step is y(1 - r).
  return y * (1 - pow(r, pow(1 - progress, 5)));
}

// The mutation itself, reporting whether any gene changed value.
static bool MutateNonUniformly(int *chromosome, int n, int t, int T, int lo, int hi, scalar p)
{
  bool changed = false;
  for (int i = 0; i < n; i++) {
    if (UniformDraw() >= p)
      continue;
    int g = chromosome[i];
    // Up moves by a share of the room to hi, down by a share of the room to lo. The cast truncates
    // toward zero, so 3 + 0.2 stays 3 while 3 - 0.2 becomes 2.
    scalar value = UniformDraw() < 0.5 ? g + DeltaNUM(t, T, hi - g) : g - DeltaNUM(t, T, g - lo);
    chromosome[i] = AssignWithinBoundsInteger(lo, (int)value, hi);
    changed = changed || chromosome[i] != g;
  }
  return changed;
}

void NonUniformMutation(int *chromosome, int n, int t, int T, int lo, int hi, scalar p)
{
  MutateNonUniformly(chromosome, n, t, T, lo, hi, p);
}

void RandomMLMutation(const t_Parameters *parameters, int *chromosome, int n, int t, int T,
                      bool multi_selection, scalar p)
{
  if (multi_selection) {
    // Bounds come from the maximum k: K = 10 gives genes in 0 .. 6, or -4 .. 6 under symmetric
    // evolution.
    int half = parameters->ml_knn_max_k / 2;
    int lo = parameters->multi_selection_symmetric_evolution ? 1 - half : 0;
    NonUniformMutation(chromosome, n, t, T, lo, half + 1, p);
    return;
  }
  for (int i = 0; i < n; i++)
    if (UniformDraw() < p)
      chromosome[i] = chromosome[i] == 0 ? 1 : 0;
}

bool RandomMutation(const t_Parameters *parameters, int *chromosome, int n, const int *classes,
                    int minority_class, bool tail, scalar p, int lo, int hi, int t, int T)
{
  bool changed = false;
  for (int i = 0; i < n; i++) {
    if (UniformDraw() >= p)
      continue;
    int g = chromosome[i];
    // A selected gene is dropped. An unselected one returns as 1, or under multi-selection (for
    // the minority class alone when so set) as a multiplicity in 1 .. k/2 + 1; for example, k = 6
    // gives 1 to 4.
    if (g != 0) {
      chromosome[i] = 0;
    } else {
      bool multiple = parameters->multi_selection &&
                      (!parameters->multi_select_only_minority || classes[i] == minority_class);
      chromosome[i] = multiple ? (int)(UniformDraw() * (parameters->k / 2 + 1) + 1) : 1;
    }
    changed = changed || chromosome[i] != g;
  }
  // The tail is the n genes that follow the chromosome, so the array must hold 2n genes when tail
  // is set.
  if (tail && MutateNonUniformly(chromosome + n, n, t, T, lo, hi, p))
    changed = true;
  return changed;
}

static bool Precedes(const t_IndexValue &x, const t_IndexValue &y)
{
  return Compare(&x, &y) < 0;
}

// Records sorted by Compare; the stable sort keeps equal values in index order
// so that rankings repeat on every machine.
static std::vector<t_IndexValue> SortedRecords(const scalar *values, int n, scalar sign)
{
  std::vector<t_IndexValue> records(n > 0 ? n : 0);
  for (int i = 0; i < n; i++)
    records[i] = {i, sign * values[i]};
  std::stable_sort(records.begin(), records.end(), Precedes);
  return records;
}

int OrderedSelection(const scalar *fitness, int r, int n)
{
  if (r < 0 || r >= n)
    OnErrorExit(INVALID_ARGUMENTS, "OrderedSelection: rank outside the fitness vector");
  // Place 0 skips the sort with a scan that keeps the first of equal maxima.
  if (r > 0)
    return SortedRecords(fitness, n, 1)[r].index;
  int best = 0;
  for (int i = 1; i < n; i++)
    if (fitness[i] > fitness[best])
      best = i;
  return best;
}

void NBestOrderedSelection(const scalar *fitness, int n, int m, int *indices)
{
  if (m > n)
    OnErrorExit(INVALID_ARGUMENTS, "NBestOrderedSelection: more indices than values");
  std::vector<t_IndexValue> records = SortedRecords(fitness, n, 1);
  for (int i = 0; i < m; i++)
    indices[i] = records[i].index;
}

void OrderedList(const scalar *values, int *indices, int n, bool descending)
{
  std::vector<t_IndexValue> records = SortedRecords(values, n, descending ? 1 : -1);
  for (int i = 0; i < n; i++)
    indices[i] = records[i].index;
}

// A size below 1 still draws one contestant, so the result is always an index.
int TournamentSelection(const scalar *fitness, int a, int n)
{
  int best = RandomIndex(n);
  for (int drawn = 1; drawn < a; drawn++) {
    int i = RandomIndex(n);
    if (fitness[i] > fitness[best])
      best = i;
  }
  return best;
}

int BinaryTournament(const scalar *fitness, int n)
{
  int i = RandomIndex(n);
  int j = RandomIndex(n);
  return fitness[i] > fitness[j] ? i : j;
}

bool StopCriterionMet(const t_Parameters *parameters, scalar elapsed, int g, scalar evaluations)
{
  FILE *out = parameters->out_file;
  // Limits of 0 or below are off, and a value exactly at a limit does not stop. The report shows g
  // + 1 because generations count from 0.
  if (parameters->time_limit > 0 && elapsed > (scalar)parameters->time_limit) {
    if (out != NULL)
      fprintf(out, "Reached time limit at generation: %d\n", g + 1);
    return true;
  }
  if (parameters->max_evaluations > 0 && evaluations > parameters->max_evaluations) {
    if (out != NULL)
      fprintf(out, "Reached evaluations limit at generation: %d\n", g + 1);
    return true;
  }
  return false;
}

int AssignWithinBoundsInteger(int lo, int value, int hi)
{
  // lo is tested first, so a lo above hi yields lo.
  return value <= lo ? lo : (value >= hi ? hi : value);
}

scalar AssignWithinBoundsScalar(scalar lo, scalar value, scalar hi)
{
  return value <= lo ? lo : (value >= hi ? hi : value);
}
