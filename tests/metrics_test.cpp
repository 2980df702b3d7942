/*
 * Checks the multi-label metric functions in four ways: worked cases whose numbers can be traced
 * by hand, a comparison of the AUCs against pairwise reference counts on random data with ties and
 * NaNs, checks of the printed report blocks and of the label order check, and a comparison of 21
 * record fields with a scikit-learn script run through python3. t_Scores and ListsFromFlags turn
 * plain nested vectors into the pointer-and-count arrays that the metric functions take.
 * t_MemoryStream captures what the report functions print. Random cases reseed the generator first
 * so that each seed always builds the same data.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <sstream>
#include <string>
#include <unistd.h>
#include <vector>

#include "core/random.h"
#include "metrics/ml_metrics.h"
#include "test_util.h"


namespace {

// Linear scan of one label list. It is used by the pairwise references, which work on the lists
// themselves rather than on the pointer arrays.
bool Has(const std::vector<int> &list, int label)
{
  for (int x : list)
    if (x == label)
      return true;
  return false;
}


// Owns the score rows and keeps a pointer to each one, in the form the ranking functions take.
// rows is built in the constructor body after values has been moved in, so its pointers refer to
// this object's own row buffers.
struct t_Scores {
  std::vector<std::vector<scalar>> values;
  std::vector<const scalar *> rows;

  explicit t_Scores(std::vector<std::vector<scalar>> v) : values(std::move(v))
  {
    for (auto &row : values)
      rows.push_back(row.data());
  }
  const scalar *const *r() const { return rows.data(); }
};

// Label l joins a row's list when flag l is nonzero, and labels are visited in increasing order.
// Each list therefore comes out sorted, which the order check in PrintClassificationMetrics
// requires. For example, the flags {0, 1, 1, 0} give {1, 2}.
t_Lists ListsFromFlags(const std::vector<std::vector<int>> &flags)
{
  std::vector<std::vector<int>> lists;
  for (auto &row : flags) {
    std::vector<int> list;
    for (int l = 0; l < (int)row.size(); l++)
      if (row[l])
        list.push_back(l);
    lists.push_back(list);
  }
  return t_Lists(lists);
}

// An output stream in memory; Text() closes it and returns what was written.
struct t_MemoryStream {
  // buffer and size are declared before f, so they already exist when open_memstream stores their
  // addresses.
  char *buffer = NULL;
  size_t size = 0;
  FILE *f = open_memstream(&buffer, &size);

  std::string Text()
  {
    // The stream updates buffer and size only on flush or close, so it must be closed before they
    // are read. After this call f is gone, so Text() can be called only once per stream.
    fclose(f);
    std::string text(buffer, size);
    free(buffer);
    return text;
  }
};

// Straightforward pairwise definitions, kept as the reference for the
// sorted computation of the two AUCs.
scalar PairwiseAUCMacro(t_Lists &actual, const t_Scores &s, int L)
{
  // For each label, the scores are split into those of instances that have the label (z) and those
  // that lack it (bar_z). A pair counts as ordered when a >= b, so ties count in favour. A label
  // with one side empty is skipped but still counts in the divisor L. Any comparison with NaN is
  // false, so NaN pairs are never ordered.
  int n = actual.n();
  scalar sum = 0.0;
  for (int l = 0; l < L; l++) {
    std::vector<scalar> z, bar_z;
    for (int i = 0; i < n; i++)
      (Has(actual.lists[i], l) ? z : bar_z).push_back(s.values[i][l]);
    if (z.empty() || bar_z.empty())
      continue;
    scalar ordered = 0;
    for (scalar a : z)
      for (scalar b : bar_z)
        if (a >= b)
          ordered++;
    sum += ordered / ((scalar)z.size() * bar_z.size());
  }
  return sum / L;
}

// Pools every instance-label score into one relevant group and one irrelevant group. If either
// group is empty, the division is 0 / 0. The caller at the end of
// SortedCountingMatchesPairwiseReference therefore compares only when both groups are non-empty.
scalar PairwiseAUCMicro(t_Lists &actual, const t_Scores &s, int L)
{
  std::vector<scalar> relevant, irrelevant;
  for (int i = 0; i < actual.n(); i++)
    for (int l = 0; l < L; l++)
      (Has(actual.lists[i], l) ? relevant : irrelevant).push_back(s.values[i][l]);
  scalar ordered = 0;
  for (scalar a : relevant)
    for (scalar b : irrelevant)
      if (a >= b)
        ordered++;
  return ordered / ((scalar)relevant.size() * irrelevant.size());
}

}  // namespace

// The first row traced: the actual labels {1, 3} and predicted labels {1, 2} share 1 label, have 3
// in their union and differ in 2 (labels 2 and 3). That gives a Hamming loss of 2/4, an accuracy
// of 1/3, precision and recall of 1/2 each, and an F1 of 2*1/(2+2) = 0.5.
TEST(MetricsLabelLists, WorkedCasesOfOneInstance)
{
  struct {
    std::vector<int> actual, predicted;
    int L;
    int intersection, union_size, distance;
    scalar hamming, accuracy, precision, recall, f1_alternative, subset;
  } table[] = {
    {{1, 3}, {1, 2}, 4, 1, 3, 2, 0.5, 1.0 / 3, 0.5, 0.5, 0.5, 0},
    {{0, 2}, {}, 3, 0, 2, 2, 2.0 / 3, 0, 0, 0, 0, 0},  // empty prediction
    {{}, {1}, 3, 0, 1, 1, 1.0 / 3, 0, 0, 0, 0, 0},     // no actual label: guarded terms
    {{0, 1, 2}, {0, 1, 2}, 5, 3, 3, 0, 0, 1, 1, 1, 1, 1},
    {{0, 4}, {1, 2, 3}, 5, 0, 5, 5, 1, 0, 0, 0, 0, 0},
    {{0, 1, 2, 3}, {2}, 4, 1, 4, 3, 0.75, 0.25, 1, 0.25, 0.4, 0},
  };
  for (auto &row : table) {
    SCOPED_TRACE(::testing::Message() << "case with L = " << row.L << ", a = "
                                      << row.actual.size() << ", p = " << row.predicted.size());
    t_Lists a({row.actual}), p({row.predicted});
    // counts[0] is the length of the single list, and it is passed with the raw row pointer to the
    // set-cardinality functions.
    int na = a.counts[0], np = p.counts[0];
    EXPECT_EQ(IntersectionCardinality(a.rows[0], na, p.rows[0], np), row.intersection);
    EXPECT_EQ(UnionCardinality(a.rows[0], na, p.rows[0], np), row.union_size);
    EXPECT_EQ(HammingDistanceListOfIntegers(a.rows[0], na, p.rows[0], np), row.distance);
    EXPECT_DOUBLE_EQ(HammingLoss(a.r(), a.c(), p.r(), p.c(), 1, row.L), row.hamming);
    EXPECT_DOUBLE_EQ(ExampleBasedAccuracy(a.r(), a.c(), p.r(), p.c(), 1), row.accuracy);
    EXPECT_DOUBLE_EQ(ExampleBasedPrecision(a.r(), a.c(), p.r(), p.c(), 1), row.precision);
    EXPECT_DOUBLE_EQ(ExampleBasedRecall(a.r(), a.c(), p.r(), p.c(), 1), row.recall);
    EXPECT_DOUBLE_EQ(F1Instance(a.r(), a.c(), p.r(), p.c(), 1), row.f1_alternative);
    EXPECT_DOUBLE_EQ(SubsetAccuracy(a.r(), a.c(), p.r(), p.c(), 1), row.subset);

    scalar acc, pre, rec, f1;
    ExampleBased(a.r(), a.c(), p.r(), p.c(), 1, &acc, &pre, &rec, &f1);
    EXPECT_DOUBLE_EQ(acc, row.accuracy);
    EXPECT_DOUBLE_EQ(pre, row.precision);
    EXPECT_DOUBLE_EQ(rec, row.recall);
    // The harmonic mean of the row's precision and recall, set to 0 when both are 0. In the last
    // row, precision 1 and recall 0.25 give 0.5/1.25 = 0.4, which matches F1Instance because there
    // is only one instance.
    scalar expected_f1 =
        row.precision + row.recall > 0 ? 2 * row.precision * row.recall / (row.precision + row.recall)
                                       : 0.0;
    EXPECT_DOUBLE_EQ(f1, expected_f1);
    EXPECT_DOUBLE_EQ(ExampleBasedF1(a.r(), a.c(), p.r(), p.c(), 1, -1, -1), expected_f1);
  }
}

// For the first instance, precision is 1/4 and recall is 1. The second instance has these values
// swapped. Each mean is therefore 0.625, while each instance's own F1 is 2*0.25/1.25 = 0.4.
TEST(MetricsExampleBased, F1OfMeansDiffersFromMeanOfF1)
{
  // Precision and recall are averaged first, so the example-based F1 is
  // 0.625 where the per-instance F1 averages to 0.4.
  t_Lists a({{0}, {0, 1, 2, 3}}), p({{0, 1, 2, 3}, {0}});
  scalar acc, pre, rec, f1;
  ExampleBased(a.r(), a.c(), p.r(), p.c(), 2, &acc, &pre, &rec, &f1);
  EXPECT_DOUBLE_EQ(pre, 0.625);
  EXPECT_DOUBLE_EQ(rec, 0.625);
  EXPECT_DOUBLE_EQ(f1, 0.625);
  EXPECT_DOUBLE_EQ(acc, 0.25);
  EXPECT_DOUBLE_EQ(F1Instance(a.r(), a.c(), p.r(), p.c(), 2), 0.4);
  // Given precision and recall are used as they are; only negative ones are computed.
  EXPECT_DOUBLE_EQ(ExampleBasedF1(a.r(), a.c(), p.r(), p.c(), 2, 0.5, 0.25), 1.0 / 3);
  EXPECT_DOUBLE_EQ(ExampleBasedF1(a.r(), a.c(), p.r(), p.c(), 2, 0.5, -1), 2 * 0.5 * 0.625 / 1.125);
  EXPECT_EQ(ExampleBasedF1(a.r(), a.c(), p.r(), p.c(), 2, 0, 0), 0.0);
}

// Traced per label over the two instances. Label 0 is missed in the first instance (FN) and
// wrongly predicted in the second (FP). Label 1 is right in both (TP 2). Label 2 is predicted once
// without being actual (FP) and correctly absent once (TN). Label 3 is absent everywhere (TN 2).
TEST(MetricsLabelBased, ConfusionCountsAndGuardedAverages)
{
  // Label 2 is never actual and label 3 never occurs: their guarded terms are 0.
  t_Lists a({{0, 1}, {1}}), p({{1, 2}, {0, 1}});
  const int L = 4;
  scalar TP[L], FP[L], TN[L], FN[L];
  BinaryPerformancePerLabel(a.r(), a.c(), p.r(), p.c(), 2, L, TP, FP, TN, FN);
  const scalar tp[L] = {0, 2, 0, 0}, fp[L] = {1, 0, 1, 0}, tn[L] = {0, 0, 1, 2},
               fn[L] = {1, 0, 0, 0};
  for (int l = 0; l < L; l++) {
    EXPECT_EQ(TP[l], tp[l]) << "label " << l;
    EXPECT_EQ(FP[l], fp[l]) << "label " << l;
    EXPECT_EQ(TN[l], tn[l]) << "label " << l;
    EXPECT_EQ(FN[l], fn[l]) << "label " << l;
  }
  // The macro accuracy is (TP+TN)/n per label, giving 0, 1, 0.5 and 1. The macro precision and
  // recall are 1 only for label 1, and every other label gives 0 (labels 2 and 3 through the
  // guard), hence 0.25.
  EXPECT_DOUBLE_EQ(AccuracyMacro(TP, TN, L, 2), (0 + 1 + 0.5 + 1) / 4.0);
  EXPECT_DOUBLE_EQ(PrecisionMacro(TP, FP, L), 0.25);
  EXPECT_DOUBLE_EQ(RecallMacro(TP, FN, L), 0.25);
  EXPECT_DOUBLE_EQ(F1Macro(TP, FN, FP, L), 0.25);
  // The micro values pool the counts: (2 TP + 3 TN) over 8 cells, 2 TP over 4 predicted, and 2 TP
  // over 3 actual.
  EXPECT_DOUBLE_EQ(AccuracyMicro(TP, TN, FP, FN, 2, L), 5.0 / 8);
  EXPECT_DOUBLE_EQ(PrecisionMicro(TP, FP, L), 2.0 / 4);
  EXPECT_DOUBLE_EQ(RecallMicro(TP, FN, L), 2.0 / 3);
  EXPECT_DOUBLE_EQ(F1Micro(TP, FN, FP, L), 2 * 0.5 * (2.0 / 3) / (0.5 + 2.0 / 3));

  // Nothing predicted at all: every guarded micro value is 0, not 0 / 0.
  t_Lists none({{}, {}});
  BinaryPerformancePerLabel(a.r(), a.c(), none.r(), none.c(), 2, L, TP, FP, TN, FN);
  EXPECT_EQ(PrecisionMicro(TP, FP, L), 0.0);
  EXPECT_EQ(F1Micro(TP, FN, FP, L), 0.0);
  EXPECT_EQ(F1Macro(TP, FN, FP, L), 0.0);
}

TEST(MetricsCounts, PredictedLabelCountDifference)
{
  // In the first call, terms summing to 1.5 over four instances give 1 - 1.5/4 = 0.625. Taking
  // only the first two instances gives 1 - 0.5/2 = 0.75.
  const int truth[] = {2, 1, 3, 0}, predicted[] = {1, 1, 0, 0};
  // Terms 1/2, 0, 1 and 0 for two empty counts.
  EXPECT_DOUBLE_EQ(AverageNumberOfPredictedLabelsDifference(truth, predicted, 4), 1 - 1.5 / 4);
  EXPECT_DOUBLE_EQ(AverageNumberOfPredictedLabelsDifference(truth, predicted, 2), 0.75);
}

TEST(MetricsRanking, TiedScoresOfOneInstance)
{
  // Labels 0 and 1 tie at the top (0.8), and labels 3 and 4 tie at 0.5.
  const std::vector<scalar> tied = {0.8, 0.8, 0.1, 0.5, 0.5};
  struct {
    std::vector<int> actual;
    scalar one_error, coverage, optimal, ranking_loss, average_precision, auc_instance;
  } table[] = {
    // Coverage counts strictly greater scores only; ranking loss counts ties
    // as errors, AUC as correct.
    {{0, 3}, 0, 2, 1, 0.5, 0.5, 5.0 / 6},
    // Among equal top scores the lowest label (0) is taken.
    {{1}, 1, 0, 0, 0.25, 0.5, 1},
    {{0, 1, 2, 3, 4}, 0, 4, 4, 0, 1, 0},  // no irrelevant label
  };
  // In the first row, the relevant labels 0 and 3 face the irrelevant labels 1, 2 and 4, making 6
  // pairs. Three of them have the irrelevant score >= the relevant one (0 vs 1, 3 vs 1 and 3 vs
  // 4), so the ranking loss is 0.5. Five have the relevant score >= the irrelevant one (all but 3
  // vs 1), so the AUC is 5/6.
  for (auto &row : table) {
    SCOPED_TRACE(::testing::Message() << "a = " << row.actual.size());
    t_Lists a({row.actual});
    t_Scores s({tied});
    scalar optimal = -1;
    EXPECT_DOUBLE_EQ(OneError(a.r(), a.c(), s.r(), 1, 5), row.one_error);
    EXPECT_DOUBLE_EQ(Coverage(a.r(), a.c(), s.r(), 1, 5, &optimal), row.coverage);
    EXPECT_DOUBLE_EQ(optimal, row.optimal);
    EXPECT_DOUBLE_EQ(RankingLoss(a.r(), a.c(), s.r(), 1, 5), row.ranking_loss);
    EXPECT_DOUBLE_EQ(AveragePrecision(a.r(), a.c(), s.r(), 1, 5), row.average_precision);
    EXPECT_DOUBLE_EQ(AUCInstance(a.r(), a.c(), s.r(), 1, 5), row.auc_instance);
  }
}

TEST(MetricsRanking, AllScoresEqual)
{
  t_Lists a({{0}, {1, 3}, {0, 1, 2}, {0, 1, 2, 3}});
  t_Scores s({{0.5, 0.5, 0.5, 0.5}, {0.5, 0.5, 0.5, 0.5}, {0.5, 0.5, 0.5, 0.5},
              {0.5, 0.5, 0.5, 0.5}});
  const int L = 4;
  // Only first three instances have irrelevant labels.
  scalar optimal;
  // Because the lowest label wins the tie, only the second instance, which lacks label 0, errs:
  // 1/4.
  EXPECT_DOUBLE_EQ(OneError(a.r(), a.c(), s.r(), 4, L), 0.25);
  EXPECT_DOUBLE_EQ(Coverage(a.r(), a.c(), s.r(), 4, L, &optimal), 0.0);
  // The optimal coverage is the mean of one less than each instance's label count: 0, 1, 2 and 3.
  EXPECT_DOUBLE_EQ(optimal, (0 + 1 + 2 + 3) / 4.0);
  // Every pair ties, so each of the first three instances loses 1 and the fourth, with no
  // irrelevant label, adds 0: 3/4. The same zero from the fourth instance takes AUCInstance from 1
  // to 0.75 on the line after next.
  EXPECT_DOUBLE_EQ(RankingLoss(a.r(), a.c(), s.r(), 4, L), 0.75);
  EXPECT_DOUBLE_EQ(AveragePrecision(a.r(), a.c(), s.r(), 4, L), (0.25 + 0.5 + 0.75 + 1) / 4);
  EXPECT_DOUBLE_EQ(AUCInstance(a.r(), a.c(), s.r(), 3, L), 1.0);
  EXPECT_DOUBLE_EQ(AUCInstance(a.r(), a.c(), s.r(), 4, L), 0.75);
  EXPECT_DOUBLE_EQ(AUCMicro(a.r(), a.c(), s.r(), 4, L), 1.0);
  // Every label is had by some but not all of the first three instances.
  EXPECT_DOUBLE_EQ(AUCMacro(a.r(), a.c(), s.r(), 3, L), 1.0);
  // With the fourth, label 0 is had by three of four, label 3 by two, ...
  EXPECT_DOUBLE_EQ(AUCMacro(a.r(), a.c(), s.r(), 4, L), 1.0);
}

TEST(MetricsRanking, LabelInEveryInstanceCountsZeroInAUCMacro)
{
  t_Lists a({{0}, {0, 1}});
  t_Scores s({{0.9, 0.1}, {0.8, 0.7}});
  // Label 0 is in both instances and yields no pair, which still counts as 0. Label 1 pairs 0.7
  // against 0.1 and gives 1. The mean is therefore 0.5, while the micro AUC pools 0.9, 0.8 and 0.7
  // against 0.1 and gets 1.
  EXPECT_DOUBLE_EQ(AUCMacro(a.r(), a.c(), s.r(), 2, 2), 0.5);  // label 1 alone is ordered
  EXPECT_DOUBLE_EQ(AUCMicro(a.r(), a.c(), s.r(), 2, 2), 1.0);
  // A single label that every instance has leaves no pair to order at all.
  t_Lists all({{0}, {0}});
  EXPECT_EQ(AUCMacro(all.r(), all.c(), s.r(), 2, 1), 0.0);
  EXPECT_EQ(AUCMicro(all.r(), all.c(), s.r(), 2, 1), 0.0);
}

TEST(MetricsAUC, SortedCountingMatchesPairwiseReference)
{
  struct {
    int seed, n, L;
    scalar label_probability, rounding;  // scores rounded to multiples of rounding
    scalar not_a_number;                 // share of scores that are NaN
  } table[] = {
    {1, 40, 5, 0.3, 0.1, 0},    // many ties
    {2, 60, 8, 0.2, 0.5, 0},    // scores 0, 0.5 and 1 only
    {3, 25, 4, 0.5, 0.01, 0},
    {4, 30, 6, 0.9, 0.25, 0},   // most labels in almost every instance
    {5, 50, 7, 0.3, 0.1, 0.05}, // scores that are not a number order with nothing
    {6, 1, 9, 0.4, 0.2, 0},
    {7, 35, 1, 0.5, 0.1, 0},
  };
  // Rows include many ties, scores on a coarse grid, dense labels, NaN scores, a single instance
  // and a single label. These are the cases where a sorted count can differ from the pairwise one.
  for (auto &row : table) {
    SCOPED_TRACE(::testing::Message() << "seed " << row.seed);
    SeedRandomGenerator(row.seed);
    std::vector<std::vector<int>> flags(row.n, std::vector<int>(row.L));
    std::vector<std::vector<scalar>> values(row.n, std::vector<scalar>(row.L));
    for (int i = 0; i < row.n; i++)
      for (int l = 0; l < row.L; l++) {
        // Each cell always takes three draws in the same order, so the data depend only on the
        // seed.
        flags[i][l] = UniformDraw() < row.label_probability;
        values[i][l] = std::round(UniformDraw() / row.rounding) * row.rounding;
        if (UniformDraw() < row.not_a_number)
          values[i][l] = NAN;
      }
    // A label in every instance and one in none.
    if (row.L >= 3)
      for (int i = 0; i < row.n; i++) {
        // Forcing label 0 into every instance and the last label into none makes sure the macro
        // average meets labels it must skip but still divide by.
        flags[i][0] = 1;
        flags[i][row.L - 1] = 0;
      }
    t_Lists a = ListsFromFlags(flags);
    t_Scores s(values);
    EXPECT_DOUBLE_EQ(AUCMacro(a.r(), a.c(), s.r(), row.n, row.L), PairwiseAUCMacro(a, s, row.L));
    scalar micro = AUCMicro(a.r(), a.c(), s.r(), row.n, row.L);
    long long total = 0;
    for (int c : a.counts)
      total += c;
    // The micro reference would divide by zero when no cell, or every cell, is relevant. In those
    // cases the sorted version is expected to return 0.
    if (total > 0 && total < (long long)row.n * row.L)
      EXPECT_DOUBLE_EQ(micro, PairwiseAUCMicro(a, s, row.L));
    else
      EXPECT_EQ(micro, 0.0);
  }
}

TEST(MetricsReport, ClassificationBlock)
{
  // The subset accuracy is 1/2 and the Hamming loss (2 + 0)/8. The example-based accuracy is (1/3
  // + 1)/2, and precision and recall are each (1/2 + 1)/2.
  t_Lists a({{1, 3}, {0}}), p({{1, 2}, {0}});
  t_MLMetrics m = {};
  t_MemoryStream out;
  PrintClassificationMetrics(&m, a.r(), a.c(), p.r(), p.c(), 2, 4, true, out.f, "ML-kNN", true);
  EXPECT_EQ(out.Text(),
            "CLASSIFICATION PERFORMANCE METRICS\n"
            "@ML-kNN Subset Accuracy (+): 0.500000\n"
            "@ML-kNN Hamming Loss (-): 0.250000\n"
            "@ML-kNN Accuracy (example based, +): 0.666667\n"
            "@ML-kNN Precision (example based, +): 0.750000\n"
            "@ML-kNN Recall (example based, +): 0.750000\n"
            "@ML-kNN F1 (example based, +): 0.750000\n"
            "@ML-kNN F1 alternative (example based, +): 0.750000\n"
            "@ML-kNN Accuracy macro average (label based, +): 0.750000\n"
            "@ML-kNN Precision macro average (label based, +): 0.500000\n"
            "@ML-kNN Recall macro average (label based, +): 0.500000\n"
            "@ML-kNN F1 macro average (label based, +): 0.500000\n"
            "@ML-kNN Accuracy micro average (label based, +): 0.750000\n"
            "@ML-kNN Precision micro average (label based, +): 0.666667\n"
            "@ML-kNN Recall micro average (label based, +): 0.666667\n"
            "@ML-kNN F1 micro average (label based, +): 0.666667\n");
  EXPECT_DOUBLE_EQ(m.accuracy, 2.0 / 3);
  EXPECT_DOUBLE_EQ(m.f1_micro, 2.0 / 3);

  // Without printing the record is filled all the same and nothing is written.
  t_MLMetrics quiet = {};
  PrintClassificationMetrics(&quiet, a.r(), a.c(), p.r(), p.c(), 2, 4, true, NULL, "x", false);
  // The loop stops at mmF1Instance, and the fields after it are the ranking measures, which this
  // call does not fill.
  for (int k = 0; k <= mmF1Instance; k++)
    EXPECT_EQ(MLMetricValue(&quiet, k), MLMetricValue(&m, k)) << "field " << k;
}

TEST(MetricsReport, RankingBlock)
{
  t_Lists a({{0}, {1, 3}, {0, 1, 2}});
  t_Scores s({{0.5, 0.5, 0.5, 0.5}, {0.5, 0.5, 0.5, 0.5}, {0.5, 0.5, 0.5, 0.5}});
  t_MLMetrics m = {};
  t_MemoryStream out;
  PrintRankingMetrics(&m, a.r(), a.c(), s.r(), 3, 4, out.f, "BR", true);
  // Coverage 0: the relative coverage is printed as 0.
  EXPECT_EQ(out.Text(),
            "RANKING PERFORMANCE METRICS\n"
            "@BR One-error (-): 0.333333\n"
            "@BR Coverage (-): 0.000000\n"
            "@BR Optimal coverage: 1.000000\n"
            "@BR Relative coverage (+): 0.000000\n"
            "@BR Ranking loss (-): 1.000000\n"
            "@BR Average precision (+): 0.500000\n"
            "@BR AUC macro (+): 1.000000\n"
            "@BR AUC (example based, +): 1.000000\n"
            "@BR AUC micro (+): 1.000000\n");

  t_Lists b({{0, 3}});
  t_Scores tied({{0.8, 0.8, 0.1, 0.5, 0.5}});
  t_MemoryStream out2;
  // The same record is reused, so this call overwrites its ranking fields. The tied row has
  // coverage 2 and optimal coverage 1, and its relative coverage is printed as 0.5.
  PrintRankingMetrics(&m, b.r(), b.c(), tied.r(), 1, 5, out2.f, "CC", true);
  EXPECT_NE(out2.Text().find("@CC Relative coverage (+): 0.500000\n"), std::string::npos);
  EXPECT_DOUBLE_EQ(m.coverage, 2.0);
}

TEST(MetricsReport, OrderCheck)
{
  t_MLMetrics m = {};
  struct {
    std::vector<std::vector<int>> actual, predicted;
    const char *message;
  } table[] = {
    {{{0, 1}, {2}}, {{0}, {2, 1}}, "^Unexpected result: Predicted labels unsorted\n$"},
    {{{0, 1}, {2}}, {{1, 1}, {2}}, "^Unexpected result: Predicted labels unsorted\n$"},
    {{{0, 1}, {3, 2}}, {{0}, {1}}, "^Unexpected result: Actual labels unsorted\n$"},
    {{{1, 0}}, {{2, 0}}, "^Unexpected result: Predicted labels unsorted\n$"},
  };
  for (auto &row : table) {
    t_Lists a(row.actual), p(row.predicted);
    EXPECT_FATAL(PrintClassificationMetrics(&m, a.r(), a.c(), p.r(), p.c(), a.n(), 4, true,
                                            stdout, "x", false),
                 9, row.message);
  }

  // Without the check the predicted lists are sorted in place first.
  t_Lists a({{0, 2}, {1}}), p({{2, 0}, {3, 1}});
  // Sorting works on p.lists, which p.rows point into, so the change shows in the vectors
  // afterwards. The sorted lists make one of the two instances match exactly: a subset accuracy of
  // 1/2.
  PrintClassificationMetrics(&m, a.r(), a.c(), p.r(), p.c(), 2, 4, false, NULL, "x", false);
  EXPECT_EQ(p.lists[0], (std::vector<int>{0, 2}));
  EXPECT_EQ(p.lists[1], (std::vector<int>{1, 3}));
  EXPECT_DOUBLE_EQ(m.subset_accuracy, 0.5);
}

TEST(MetricsRecord, FieldsInReferenceOrder)
{
  // The size check rules out any member that is not one of the indexed scalars, so writing by
  // index covers the whole record.
  static_assert(sizeof(t_MLMetrics) == ML_METRICS_COUNT * sizeof(scalar), "22 scalar fields");
  t_MLMetrics m;
  // Writing k into the k-th field by index and reading it back through the named members proves
  // that each index maps to the field in this declaration order.
  for (int k = 0; k < ML_METRICS_COUNT; k++)
    *MLMetricField(&m, k) = k;
  const scalar named[] = {m.subset_accuracy, m.hamming_loss, m.accuracy, m.precision, m.recall,
                          m.f1, m.accuracy_macro, m.precision_macro, m.recall_macro, m.f1_macro,
                          m.accuracy_micro, m.precision_micro, m.recall_micro, m.f1_micro,
                          m.f1_instance, m.one_error, m.coverage, m.ranking_loss,
                          m.average_precision, m.auc_macro, m.auc_micro, m.auc_instance};
  for (int k = 0; k < ML_METRICS_COUNT; k++) {
    EXPECT_EQ(named[k], k);
    EXPECT_EQ(MLMetricValue(&m, k), k);
  }
  EXPECT_EQ(MLMetricValue(&m, mmAUCInstance), m.auc_instance);
  EXPECT_EQ(MLMetricValue(&m, mmCoverage), m.coverage);
}

// Random data on which scikit-learn defines the metrics as the toolkit does:
// every instance has at least one non-actual label and, but for a share of
// instances without any label, at least one actual label; every label has
// both classes, and no two scores are equal. Some predictions are empty.
static void RandomOracleCase(int n, int L, std::vector<std::vector<int>> *actual,
                             std::vector<std::vector<int>> *predicted,
                             std::vector<std::vector<scalar>> *scores,
                             scalar unlabelled = 0)
{
  // Each label is actual with a probability that rises with l from 0.2 toward 0.5. An empty row
  // gets one random label and a full row loses one. The unlabelled share then clears whole rows,
  // which overrides the at-least-one guarantee.
  actual->assign(n, std::vector<int>(L));
  predicted->assign(n, std::vector<int>(L));
  scores->assign(n, std::vector<scalar>(L));
  std::vector<int> rank(n * L);
  for (int k = 0; k < n * L; k++)
    rank[k] = k;
  // The shuffled ranks are a permutation of 0 to n*L-1. Adding less than 0.5 cannot make two ranks
  // meet, so no two scores are equal.
  RandomizeVector(rank.data(), n * L);
  for (int i = 0; i < n; i++) {
    int a = 0;
    for (int l = 0; l < L; l++)
      a += (*actual)[i][l] = UniformDraw() < 0.2 + 0.3 * l / L;
    if (a == 0)
      (*actual)[i][RandomIndex(L)] = 1;
    if (a == L)
      (*actual)[i][RandomIndex(L)] = 0;
    if (UniformDraw() < unlabelled)
      std::fill((*actual)[i].begin(), (*actual)[i].end(), 0);
    // About one prediction in ten is empty. The others flip each actual flag with probability
    // 0.25.
    bool empty = UniformDraw() < 0.1;
    for (int l = 0; l < L; l++) {
      (*predicted)[i][l] = empty ? 0 : (*actual)[i][l] ^ (UniformDraw() < 0.25);
      // Distinct values: a shuffled rank with a random fraction.
      (*scores)[i][l] = (rank[i * L + l] + 0.5 * UniformDraw()) / (n * L);
    }
  }
}

// The format is a line with n and L, then n rows of actual flags, n rows of predicted flags and n
// rows of scores. Precision 17 lets every double be read back exactly.
static std::string OracleInput(const std::vector<std::vector<int>> &actual,
                               const std::vector<std::vector<int>> &predicted,
                               const std::vector<std::vector<scalar>> &scores)
{
  std::ostringstream text;
  text.precision(17);
  text << actual.size() << " " << actual[0].size() << "\n";
  for (auto *flags : {&actual, &predicted})
    for (auto &row : *flags) {
      for (int f : row)
        text << f << " ";
      text << "\n";
    }
  for (auto &row : scores) {
    for (scalar v : row)
      text << v << " ";
    text << "\n";
  }
  return text.str();
}

TEST(MetricsOracle, AgreesWithScikitLearn)
{
  // The data and the script are both needed, so the test is skipped rather than failed when
  // python3 cannot import sklearn.
  if (RunCommand("/usr/bin/python3 -c 'import sklearn' 2>/dev/null").status != 0)
    GTEST_SKIP() << "/usr/bin/python3 cannot import sklearn";
  std::string directory = MakeTempDirectory();
  std::string path = directory + "/case.txt";
  std::string script = std::string(PROJECT_ROOT) + "/tests/oracles/ml_metrics_oracle.py";
  // The last two keep instances without labels, which the per-instance
  // ranking measures leave out.
  struct {
    int seed, n, L;
    scalar unlabelled;
  } table[] = {{11, 200, 7, 0},    {12, 57, 3, 0},     {13, 300, 15, 0},
               {14, 120, 22, 0},   {15, 150, 6, 0.5},  {16, 80, 3, 0.3}};
  for (auto &row : table) {
    SCOPED_TRACE(::testing::Message() << "seed " << row.seed);
    SeedRandomGenerator(row.seed);
    std::vector<std::vector<int>> actual_flags, predicted_flags;
    std::vector<std::vector<scalar>> values;
    RandomOracleCase(row.n, row.L, &actual_flags, &predicted_flags, &values, row.unlabelled);
    t_Lists a = ListsFromFlags(actual_flags), p = ListsFromFlags(predicted_flags);
    t_Scores s(values);
    for (int l = 0; l < row.L; l++) {
      int positives = 0;
      for (auto &flags : actual_flags)
        positives += flags[l];
      // The generator does not ensure that every label has both classes, so this is asserted per
      // case before the oracle is asked.
      ASSERT_TRUE(positives > 0 && positives < row.n) << "label " << l << " has one class";
    }

    WriteWholeFile(path, OracleInput(actual_flags, predicted_flags, values));
    t_CommandResult result = RunCommand("/usr/bin/python3 '" + script + "' '" + path + "'");
    ASSERT_EQ(result.status, 0) << result.output;
    std::map<std::string, scalar> expected;
    std::istringstream lines(result.output);
    std::string name;
    scalar value;
    // The script prints one name and value pair per line, and these are read until the stream runs
    // out.
    while (lines >> name >> value)
      expected[name] = value;

    t_MLMetrics m = {};
    PrintClassificationMetrics(&m, a.r(), a.c(), p.r(), p.c(), row.n, row.L, true, NULL, "",
                               false);
    PrintRankingMetrics(&m, a.r(), a.c(), s.r(), row.n, row.L, NULL, "", false);
    // The example-based f1 is not among the names compared here, which leaves 21 of the 22 fields.
    const std::map<std::string, scalar> computed = {
      {"subset_accuracy", m.subset_accuracy}, {"hamming_loss", m.hamming_loss},
      {"accuracy", m.accuracy},               {"precision", m.precision},
      {"recall", m.recall},                   {"f1_instance", m.f1_instance},
      {"accuracy_macro", m.accuracy_macro},   {"accuracy_micro", m.accuracy_micro},
      {"precision_macro", m.precision_macro}, {"recall_macro", m.recall_macro},
      {"f1_macro", m.f1_macro},               {"precision_micro", m.precision_micro},
      {"recall_micro", m.recall_micro},       {"f1_micro", m.f1_micro},
      {"one_error", m.one_error},             {"coverage", m.coverage},
      {"ranking_loss", m.ranking_loss},       {"average_precision", m.average_precision},
      {"auc_macro", m.auc_macro},             {"auc_micro", m.auc_micro},
      {"auc_instance", m.auc_instance}};
    // Equal sizes, together with each computed name being found once below, mean that both sides
    // name exactly the same measures.
    ASSERT_EQ(expected.size(), computed.size()) << result.output;
    for (auto &entry : computed) {
      ASSERT_EQ(expected.count(entry.first), 1u) << entry.first;
      EXPECT_NEAR(entry.second, expected[entry.first], 1e-9) << entry.first;
    }
  }
  // The case file must be removed before the directory can be, since rmdir removes only empty
  // directories.
  unlink(path.c_str());
  rmdir(directory.c_str());
}
