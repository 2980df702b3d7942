// Label statistics of a multi-label set: cardinality, density, diversity and
// the imbalance ratio of every label with their mean and variation.
#include <algorithm>
#include <cmath>
#include <vector>

#include "data/dataset.h"

// Field width of a printed label number: the decimal digits of x, 1 to 10.
static int DigitWidth(int x)
{
  // Divides by ten until one digit is left: 123 gives 3, and zero or negative values give 1.
  int width = 1;
  while (x >= 10 && width < 10) {
    x /= 10;
    width++;
  }
  return width;
}

// A view of one instance's label list inside the caller's arrays, so sorting the views leaves the
// lists themselves in place.
struct t_LabelSet {
  const int *labels;
  int count;
};

static bool LabelSetLess(const t_LabelSet &a, const t_LabelSet &b)
{
  return std::lexicographical_compare(a.labels, a.labels + a.count, b.labels, b.labels + b.count);
}

static bool LabelSetEqual(const t_LabelSet &a, const t_LabelSet &b)
{
  return std::equal(a.labels, a.labels + a.count, b.labels, b.labels + b.count);
}

// Number of distinct label sets, at least 1. The lists are compared exactly: a
// code of summed powers of two in floating point merges different sets once
// labels pass 2^53.
static int LabelDiversity(const std::vector<t_LabelSet> &sets)
{
  // Sorting a copy puts equal lists side by side, so each neighbour that differs adds one: {0,2},
  // {1}, {0,2} sort to {0,2}, {0,2}, {1} and give 2.
  std::vector<t_LabelSet> sorted(sets);
  std::sort(sorted.begin(), sorted.end(), LabelSetLess);
  int distinct = sorted.empty() ? 0 : 1;
  for (size_t i = 1; i < sorted.size(); i++)
    if (!LabelSetEqual(sorted[i - 1], sorted[i]))
      distinct++;
  return std::max(distinct, 1);
}

static void PrintDatasetInfo(FILE *out, int N, int d, int L, scalar cardinality, scalar density,
                             int diversity, scalar proportion, const scalar *ir_lbl,
                             scalar mean_ir, scalar cvir)
{
  fprintf(out, "@Instances: %d\n", N);
  fprintf(out, "@Features: %d\n", d);
  fprintf(out, "@Labels: %d\n", L);
  fprintf(out, "@Label cardinality: %lf\n", cardinality);
  fprintf(out, "@Label density: %lf\n", density);
  fprintf(out, "@Label diversity: %d\n", diversity);
  fprintf(out, "@Proportion of distinct labels: %lf\n", proportion);
  fprintf(out, "IRLbl:");
  for (int l = 0; l < L; l++)
    fprintf(out, " [%*d, %6.4lf]", DigitWidth(L), l + 1, ir_lbl[l]);
  fprintf(out, "\n");
  fprintf(out, "@MeanIR: %lf\n", mean_ir);
  fprintf(out, "@CVIR: %lf\n", cvir);
}

void MLDatasetInfo(int n1, int **labels1, const int *n_labels1, int n2, int **labels2,
                   const int *n_labels2, int L, scalar *cardinality, scalar *density,
                   int *diversity, scalar *proportion, FILE *out, scalar *mean_ir,
                   scalar *ir_lbl, scalar *cvir, int *counts, int d)
{
  // n2 is ignored when labels2 is NULL.
  int N = n1 + (labels2 != NULL ? n2 : 0);
  std::vector<t_LabelSet> sets;
  sets.reserve(N);
  for (int i = 0; i < n1; i++)
    sets.push_back({labels1[i], n_labels1[i]});
  for (int i = 0; i < N - n1; i++)
    sets.push_back({labels2[i], n_labels2[i]});

  std::vector<int> count(L, 0);
  // Cardinality is the mean list length, and density divides it by L: lengths 2, 1 and 2 with L =
  // 3 give 1.667 and 0.556.
  long total = 0;
  for (const t_LabelSet &set : sets) {
    total += set.count;
    for (int j = 0; j < set.count; j++)
      count[set.labels[j]]++;
  }
  *cardinality = (scalar)total / N;
  *density = *cardinality / L;
  *diversity = LabelDiversity(sets);
  *proportion = (scalar)*diversity / N;

  int largest = L > 0 ? *std::max_element(count.begin(), count.end()) : 0;
  scalar sum = 0;
  for (int l = 0; l < L; l++) {
    // A label's ratio is the largest count over its own; unused labels get 0 and still enter the
    // mean. Counts 10, 5 and 0 give ratios 1, 2 and 0, a mean of 1 and, with divisor L - 1, a CVIR
    // of sqrt(2 / 2) / 1 = 1.
    ir_lbl[l] = count[l] > 0 ? (scalar)largest / count[l] : 0;
    sum += ir_lbl[l];
  }
  *mean_ir = sum / L;
  scalar squares = 0;
  for (int l = 0; l < L; l++)
    squares += (ir_lbl[l] - *mean_ir) * (ir_lbl[l] - *mean_ir);
  *cvir = sqrt(squares / (L - 1)) / *mean_ir;
  if (counts != NULL)
    std::copy(count.begin(), count.end(), counts);

  if (out != NULL)
    PrintDatasetInfo(out, N, d, L, *cardinality, *density, *diversity, *proportion, ir_lbl,
                     *mean_ir, *cvir);
}
