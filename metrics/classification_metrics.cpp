// Example-based and label-based metrics of predicted label lists.
#include <algorithm>
#include <cstdlib>

#include "metrics/ml_metrics.h"

// Below this a denominator counts as zero.
static const scalar ZERO_GUARD = 1e-6;

// Counts from one comparison of an actual and a predicted list; the three parts are disjoint, so
// the union size is their sum and the symmetric difference is the last two.
struct t_ListOverlap {
  int common;
  int only_actual;
  int only_predicted;
};

// One merge pass over two ascending lists. The cursors advance by the
// comparison's outcome rather than by a branch on it: the fitness of every
// candidate selection runs this for every training instance, and which list
// holds the smaller head is not predictable.
static t_ListOverlap CompareLists(const int *actual, int a, const int *predicted, int p)
{
  // With actual {1, 3, 5} and predicted {3, 4}: 1 < 3 moves only i, 3 == 3 counts a match and
  // moves both, then 5 > 4 moves j to the end. That leaves common 1, only_actual 2 and
  // only_predicted 1. Both lists must be ascending for equal labels to meet.
  int i = 0, j = 0, common = 0;
  while (i < a && j < p) {
    int x = actual[i], y = predicted[j];
    common += x == y;
    i += x <= y;
    j += y <= x;
  }
  // Every member of a list not matched in the other lies outside it.
  t_ListOverlap o = {common, a - common, p - common};
  return o;
}

int IntersectionCardinality(const int *actual, int a, const int *predicted, int p)
{
  return CompareLists(actual, a, predicted, p).common;
}

// |A ∪ P| is the matches plus what each side holds alone: {1, 3, 5} and {3, 4} give 1 + 2 + 1 = 4.
int UnionCardinality(const int *actual, int a, const int *predicted, int p)
{
  t_ListOverlap o = CompareLists(actual, a, predicted, p);
  return o.common + o.only_actual + o.only_predicted;
}

// Labels in exactly one of the two lists: {1, 3, 5} and {3, 4} give 2 + 1 = 3.
int HammingDistanceListOfIntegers(const int *actual, int a, const int *predicted, int p)
{
  t_ListOverlap o = CompareLists(actual, a, predicted, p);
  return o.only_actual + o.only_predicted;
}

// Yields 0 instead of dividing when the denominator is at most ZERO_GUARD. A count denominator is
// a whole number, so for counts this catches exactly zero, and a negative one also gives 0.
static scalar GuardedRatio(scalar numerator, scalar denominator)
{
  return denominator > ZERO_GUARD ? numerator / denominator : 0.0;
}

// The F1 of a precision and a recall is 2PR / (P + R), and both at zero give 0. With P 0.5 and R 1
// it is 1 / 1.5 ≈ 0.667.
static scalar HarmonicMean(scalar precision, scalar recall)
{
  return GuardedRatio(2.0 * precision * recall, precision + recall);
}

// The length test comes first, so std::equal never reads past the shorter predicted list. For
// ascending lists, equal lengths and equal elements mean equal label sets.
scalar SubsetAccuracy(const int *const *actual, const int *n_actual, const int *const *predicted,
                      const int *n_predicted, int n)
{
  scalar sum = 0.0;
  for (int i = 0; i < n; i++)
    if (n_actual[i] == n_predicted[i] &&
        std::equal(actual[i], actual[i] + n_actual[i], predicted[i]))
      sum += 1.0;
  return sum / n;
}

// Each instance adds its differing labels over L. With L 5, {1, 3} against {3, 4} differ in two
// labels and add 0.4.
scalar HammingLoss(const int *const *actual, const int *n_actual, const int *const *predicted,
                   const int *n_predicted, int n, int L)
{
  scalar sum = 0.0;
  for (int i = 0; i < n; i++)
    sum += (scalar)HammingDistanceListOfIntegers(actual[i], n_actual[i], predicted[i],
                                                 n_predicted[i]) / L;
  return sum / n;
}

// Per-instance Jaccard ratio |A ∩ P| / |A ∪ P|, averaged. Two empty lists give 0 through the
// guard.
scalar ExampleBasedAccuracy(const int *const *actual, const int *n_actual,
                            const int *const *predicted, const int *n_predicted, int n)
{
  scalar sum = 0.0;
  for (int i = 0; i < n; i++) {
    t_ListOverlap o = CompareLists(actual[i], n_actual[i], predicted[i], n_predicted[i]);
    sum += GuardedRatio(o.common, o.common + o.only_actual + o.only_predicted);
  }
  return sum / n;
}

// An instance with an empty prediction scores 0 rather than 0 / 0.
scalar ExampleBasedPrecision(const int *const *actual, const int *n_actual,
                             const int *const *predicted, const int *n_predicted, int n)
{
  scalar sum = 0.0;
  for (int i = 0; i < n; i++)
    sum += GuardedRatio(IntersectionCardinality(actual[i], n_actual[i], predicted[i],
                                                n_predicted[i]),
                        n_predicted[i]);
  return sum / n;
}

// An instance without actual labels scores 0 rather than 0 / 0.
scalar ExampleBasedRecall(const int *const *actual, const int *n_actual,
                          const int *const *predicted, const int *n_predicted, int n)
{
  scalar sum = 0.0;
  for (int i = 0; i < n; i++)
    sum += GuardedRatio(IntersectionCardinality(actual[i], n_actual[i], predicted[i],
                                                n_predicted[i]),
                        n_actual[i]);
  return sum / n;
}

// A negative argument means the value is not yet known. Passing means that are already computed
// skips a second pass over the lists. The result is the F1 of the mean precision and mean recall,
// not the mean per-instance F1 that F1Instance gives.
scalar ExampleBasedF1(const int *const *actual, const int *n_actual, const int *const *predicted,
                      const int *n_predicted, int n, scalar precision, scalar recall)
{
  if (precision < 0.0)
    precision = ExampleBasedPrecision(actual, n_actual, predicted, n_predicted, n);
  if (recall < 0.0)
    recall = ExampleBasedRecall(actual, n_actual, predicted, n_predicted, n);
  return HarmonicMean(precision, recall);
}

// One comparison per instance feeds all three sums, and each sum uses the same ratio as
// ExampleBasedAccuracy, ExampleBasedPrecision or ExampleBasedRecall.
void ExampleBased(const int *const *actual, const int *n_actual, const int *const *predicted,
                  const int *n_predicted, int n, scalar *accuracy, scalar *precision,
                  scalar *recall, scalar *f1)
{
  scalar sum_accuracy = 0.0, sum_precision = 0.0, sum_recall = 0.0;
  for (int i = 0; i < n; i++) {
    t_ListOverlap o = CompareLists(actual[i], n_actual[i], predicted[i], n_predicted[i]);
    sum_accuracy += GuardedRatio(o.common, o.common + o.only_actual + o.only_predicted);
    sum_precision += GuardedRatio(o.common, n_predicted[i]);
    sum_recall += GuardedRatio(o.common, n_actual[i]);
  }
  *accuracy = sum_accuracy / n;
  *precision = sum_precision / n;
  *recall = sum_recall / n;
  *f1 = HarmonicMean(*precision, *recall);
}

// The mean of the per-instance 2|A ∩ P| / (|A| + |P|). Actual {1, 2} with predicted {2} gives 2 /
// 3.
scalar F1Instance(const int *const *actual, const int *n_actual, const int *const *predicted,
                  const int *n_predicted, int n)
{
  scalar sum = 0.0;
  for (int i = 0; i < n; i++) {
    int common = IntersectionCardinality(actual[i], n_actual[i], predicted[i], n_predicted[i]);
    // Only an instance without any label could make this 0 / 0; it scores 0.
    sum += GuardedRatio(2.0 * common, n_actual[i] + n_predicted[i]);
  }
  return sum / n;
}

// Counts 2 and 3 differ by 1 / 3, so that instance lowers the score by 1 / 3n.
scalar AverageNumberOfPredictedLabelsDifference(const int *x, const int *y, int n)
{
  scalar sum = 0.0;
  for (int i = 0; i < n; i++) {
    int larger = std::max(x[i], y[i]);
    // Two empty counts agree: no difference, not 0 / 0.
    if (larger > 0)
      sum += (scalar)std::abs(x[i] - y[i]) / larger;
  }
  return 1.0 - sum / n;
}

// TN is not cleared because it is computed last from the other three counts. Every label must lie
// in 0 .. L - 1.
void BinaryPerformancePerLabel(const int *const *actual, const int *n_actual,
                               const int *const *predicted, const int *n_predicted, int n, int L,
                               scalar *TP, scalar *FP, scalar *TN, scalar *FN)
{
  std::fill(TP, TP + L, 0.0);
  std::fill(FP, FP + L, 0.0);
  std::fill(FN, FN + L, 0.0);
  // Walking the two lists visits only the labels that occur; every other
  // (instance, label) pair is a true negative, counted at the end.
  for (int i = 0; i < n; i++) {
    const int *a = actual[i], *p = predicted[i];
    int ia = 0, ip = 0;
    while (ia < n_actual[i] || ip < n_predicted[i]) {
      // The smaller head is unmatched: an actual label alone is a false negative, and a predicted
      // label alone is a false positive. Equal heads are a true positive. Actual {0, 2} with
      // predicted {2, 3} adds FN[0], TP[2] and FP[3].
      if (ip == n_predicted[i] || (ia < n_actual[i] && a[ia] < p[ip]))
        FN[a[ia++]] += 1.0;
      else if (ia == n_actual[i] || p[ip] < a[ia])
        FP[p[ip++]] += 1.0;
      else {
        TP[a[ia]] += 1.0;
        ia++;
        ip++;
      }
    }
  }
  // With strictly ascending lists, an instance adds at most one to TP, FP or FN of a label. So n
  // minus the three is the number of instances where the label is in neither list.
  for (int l = 0; l < L; l++)
    TN[l] = n - TP[l] - FP[l] - FN[l];
}

// For each label, the fraction of the n instances decided correctly, averaged over the labels.
// With n 4, TP 1 and TN 2 the label scores 0.75.
scalar AccuracyMacro(const scalar *TP, const scalar *TN, int L, int n)
{
  scalar sum = 0.0;
  for (int l = 0; l < L; l++)
    sum += (TP[l] + TN[l]) / n;
  return sum / L;
}

// A label that is never predicted contributes 0 to the average.
scalar PrecisionMacro(const scalar *TP, const scalar *FP, int L)
{
  scalar sum = 0.0;
  for (int l = 0; l < L; l++)
    sum += GuardedRatio(TP[l], TP[l] + FP[l]);
  return sum / L;
}

scalar RecallMacro(const scalar *TP, const scalar *FN, int L)
{
  scalar sum = 0.0;
  for (int l = 0; l < L; l++)
    sum += GuardedRatio(TP[l], TP[l] + FN[l]);
  return sum / L;
}

// The per-label F1 values are averaged here, which in general differs from the F1 of
// PrecisionMacro and RecallMacro.
scalar F1Macro(const scalar *TP, const scalar *FN, const scalar *FP, int L)
{
  scalar sum = 0.0;
  for (int l = 0; l < L; l++)
    sum += HarmonicMean(GuardedRatio(TP[l], TP[l] + FP[l]), GuardedRatio(TP[l], TP[l] + FN[l]));
  return sum / L;
}

static scalar Total(const scalar *v, int L)
{
  scalar sum = 0.0;
  for (int l = 0; l < L; l++)
    sum += v[l];
  return sum;
}

// The denominator is the sum of all four totals, which is n * L when every label lies below L.
scalar AccuracyMicro(const scalar *TP, const scalar *TN, const scalar *FP, const scalar *FN,
                     int /*n*/, int L)
{
  scalar correct = Total(TP, L) + Total(TN, L);
  return correct / (correct + Total(FP, L) + Total(FN, L));
}

// Counts are pooled over the labels before dividing. A total TP of 3 and FP of 1 give 0.75,
// whatever the split by label.
scalar PrecisionMicro(const scalar *TP, const scalar *FP, int L)
{
  scalar tp = Total(TP, L);
  return GuardedRatio(tp, tp + Total(FP, L));
}

scalar RecallMicro(const scalar *TP, const scalar *FN, int L)
{
  scalar tp = Total(TP, L);
  return GuardedRatio(tp, tp + Total(FN, L));
}

scalar F1Micro(const scalar *TP, const scalar *FN, const scalar *FP, int L)
{
  return HarmonicMean(PrecisionMicro(TP, FP, L), RecallMicro(TP, FN, L));
}
