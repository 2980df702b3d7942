#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "learners/exact_areas.h"
#include "learners/measures.h"
#include "single_label_sets.h"
#include "test_util.h"

namespace {

// A confusion matrix backed by vectors, [true][predicted].
struct t_Confusion {
  std::vector<std::vector<int>> cells;
  std::vector<int *> rows;
  int n = 0;

  explicit t_Confusion(std::vector<std::vector<int>> c) : cells(std::move(c))
  {
    for (auto &row : cells) {
      rows.push_back(row.data());
      for (int v : row)
        n += v;
    }
  }
  int **r() { return rows.data(); }
  int classes() const { return (int)cells.size(); }
};

t_Measures Measure(t_Confusion c)
{
  t_Measures m = {};
  PrintMulticlassMeasures(c.r(), c.classes(), c.n, nullptr, nullptr, &m);
  return m;
}

// [[5 1 0] [2 3 1] [0 0 4]], n = 16, worked by hand.
TEST(MulticlassMeasures, HandWorkedMatrix)
{
  t_Measures m = Measure(t_Confusion({{5, 1, 0}, {2, 3, 1}, {0, 0, 4}}));
  // Rows 6 6 4, columns 7 4 5, hits 12.
  EXPECT_DOUBLE_EQ(m.accuracy, 12.0 / 16);
  EXPECT_DOUBLE_EQ(m.precision_micro, 12.0 / 16);
  EXPECT_DOUBLE_EQ(m.recall_micro, 12.0 / 16);
  EXPECT_DOUBLE_EQ(m.f1_micro, 12.0 / 16);
  // Per class TN = 16 - TP - FP - FN: 8, 9, 11.
  EXPECT_DOUBLE_EQ(m.average_accuracy, ((5 + 8) + (3 + 9) + (4 + 11)) / 48.0);
  EXPECT_DOUBLE_EQ(m.error_rate, ((2 + 1) + (1 + 3) + (1 + 0)) / 48.0);
  double P = (5.0 / 7 + 3.0 / 4 + 4.0 / 5) / 3, R = (5.0 / 6 + 3.0 / 6 + 1.0) / 3;
  EXPECT_DOUBLE_EQ(m.precision_macro, P);
  EXPECT_DOUBLE_EQ(m.recall_macro, R);
  EXPECT_DOUBLE_EQ(m.f1_macro, 2 * P * R / (P + R));
  EXPECT_NEAR(m.recall_macro_gmean, std::cbrt(5.0 / 6 * 3.0 / 6), 1e-15);
  // Sum of row * column: 42 + 24 + 20 = 86.
  EXPECT_DOUBLE_EQ(m.kappa, (16.0 * 12 - 86) / (256 - 86));
  EXPECT_DOUBLE_EQ(m.mcc, (16.0 * 12 - 86) / (std::sqrt(256.0 - 90) * std::sqrt(256.0 - 88)));
}

TEST(MulticlassMeasures, DegenerateMatrices)
{
  t_Measures diagonal = Measure(t_Confusion({{3, 0, 0}, {0, 2, 0}, {0, 0, 5}}));
  EXPECT_EQ(diagonal.accuracy, 1);
  EXPECT_EQ(diagonal.kappa, 1);
  EXPECT_EQ(diagonal.error_rate, 0);
  EXPECT_EQ(diagonal.recall_macro, 1);
  EXPECT_EQ(diagonal.recall_micro, 1);
  EXPECT_EQ(diagonal.recall_macro_gmean, 1);
  EXPECT_EQ(diagonal.cen, 0);
  // One class only: an empty MCC denominator, no correlation.
  EXPECT_EQ(Measure(t_Confusion(std::vector<std::vector<int>>{{4}})).mcc, 0);
  // No instance at all: every ratio is 0, never 0/0.
  t_Measures empty = Measure(t_Confusion({{0, 0}, {0, 0}}));
  for (scalar v : {empty.accuracy, empty.average_accuracy, empty.error_rate,
                   empty.precision_micro, empty.recall_micro, empty.f1_micro,
                   empty.precision_macro, empty.recall_macro, empty.f1_macro,
                   empty.recall_macro_gmean, empty.cen})
    EXPECT_EQ(v, 0);
  // Nothing right: precision and recall 0, and so F1.
  t_Measures wrong = Measure(t_Confusion({{0, 3}, {2, 0}}));
  EXPECT_EQ(wrong.f1_macro, 0);
  EXPECT_EQ(wrong.f1_micro, 0);
}

// A constant predictor has no correlation with the truth: every MCC line of
// the report says 0, the multi-class one and the two-class ones alike.
TEST(MulticlassMeasures, ConstantPredictorHasMCCZeroInEveryLine)
{
  t_Confusion c({{0, 500}, {0, 268}});
  FILE *out = tmpfile();
  t_Measures m;
  PrintMulticlassMeasures(c.r(), 2, 768, out, "k-NN", &m);
  PrintTwoClassMeasures(out, "k-NN", &m, 268, 0, 500, 0);
  std::string text = ReadStream(out);
  fclose(out);
  size_t lines = 0;
  for (const char *name : {"@k-NN MCC: ", "@k-NN CC: "})
    for (size_t at = text.find(name); at != std::string::npos; at = text.find(name, at + 1)) {
      EXPECT_EQ(text.substr(at, text.find('\n', at) - at), std::string(name) + "0.000000");
      lines++;
    }
  EXPECT_EQ(lines, 3u);
}

// Confusion entropy by hand: q[j][k] = [j][k] / S_k with S_k the row and
// column sums of class k, each off-diagonal cell adding -q log q / log 2(c-1).
TEST(MulticlassMeasures, ConfusionEntropy)
{
  t_Confusion swapped({{0, 4}, {4, 0}});
  EXPECT_DOUBLE_EQ(ConfusionEntropy(swapped.r(), 2), 1.0);
  // Class 2 neither occurs nor is predicted: it adds nothing. S = 2, 2, 0;
  // each cell gives q = 1/2 and -0.5 log 0.5 / log 4 = 0.25; P_k = 1/2.
  t_Confusion absent({{0, 1, 0}, {1, 0, 0}, {0, 0, 0}});
  EXPECT_DOUBLE_EQ(ConfusionEntropy(absent.r(), 3), 0.5);
  // [[2 1] [0 3]]: S = 5, 7, N = 6; CEN_0 = h(1/7), CEN_1 = h(1/7), log base 2.
  t_Confusion mixed({{2, 1}, {0, 3}});
  double h = -(1.0 / 7) * std::log(1.0 / 7) / std::log(2.0);
  EXPECT_DOUBLE_EQ(ConfusionEntropy(mixed.r(), 2), 5.0 / 12 * h + 7.0 / 12 * h);
  t_Confusion single(std::vector<std::vector<int>>{{5}});
  EXPECT_EQ(ConfusionEntropy(single.r(), 1), 0);
}

// Every multi-class measure against scikit-learn.metrics: cases from k-NN
// predictions on the scikit-learn sets and small cases with classes that are
// never predicted, or never occur.
TEST(MulticlassMeasures, AgreeWithScikitLearn)
{
  if (!HaveScikitLearn())
    GTEST_SKIP() << "scikit-learn absent";
  struct t_Case {
    int c;
    std::vector<int> truth, predicted;
  };
  std::vector<t_Case> cases = {
    {3, {0, 0, 1, 1, 2, 2, 2, 1, 0, 2}, {0, 1, 1, 2, 2, 2, 0, 1, 0, 2}},
    {4, {0, 1, 2, 3, 0, 1, 2, 3, 3, 3}, {0, 1, 1, 3, 0, 0, 1, 3, 3, 1}},  // 2 never predicted
    {4, {0, 1, 1, 0, 1, 2, 2, 0}, {0, 1, 0, 0, 2, 2, 1, 3}},              // 3 never occurs
    {2, {0, 0, 0, 1, 1, 1, 1}, {0, 1, 1, 1, 1, 0, 1}},
    {2, {0, 0, 1, 1, 1}, {1, 1, 1, 1, 1}},  // a constant predictor
    {3, {0, 1, 2, 0, 2}, {2, 2, 2, 2, 2}},
  };
  // 1-NN of the test half against the training half of each standardised set.
  for (const char *file : {"iris.csv", "wine_data.csv", "breast_cancer.csv"}) {
    t_ClassSet train, test;
    SplitAndStandardise(LoadSklearnCsv(file), &train, &test);
    t_Case c = {train.classes, {}, {}};
    for (int i = 0; i < test.n(); i++) {
      int best = -1;
      double nearest = 1e300;
      for (int j = 0; j < train.n(); j++) {
        double d = 0;
        for (int f = 0; f < train.d; f++)
          d += std::pow(test.rows[i][f] - train.rows[j][f], 2);
        if (d < nearest)
          nearest = d, best = j;
      }
      c.truth.push_back(test.labels[i]);
      c.predicted.push_back(train.labels[best]);
    }
    cases.push_back(c);
  }
  std::string dir = MakeTempDirectory();
  std::string text;
  for (const t_Case &c : cases) {
    text += std::to_string(c.c) + "\n";
    for (const auto *v : {&c.truth, &c.predicted}) {
      for (int label : *v)
        text += std::to_string(label) + " ";
      text += "\n";
    }
  }
  WriteWholeFile(dir + "/cases", text);
  t_CommandResult r =
    RunCommand("/usr/bin/python3 '" + OracleScript() + "' measures '" + dir + "/cases'");
  ASSERT_EQ(r.status, 0) << r.output;
  std::istringstream lines(r.output);
  for (const t_Case &c : cases) {
    std::vector<std::vector<int>> cells(c.c, std::vector<int>(c.c, 0));
    for (size_t i = 0; i < c.truth.size(); i++)
      cells[c.truth[i]][c.predicted[i]]++;
    t_Measures m = Measure(t_Confusion(cells));
    const std::map<std::string, scalar> ours = {
      {"accuracy", m.accuracy},
      {"precision_micro", m.precision_micro},
      {"recall_micro", m.recall_micro},
      {"f1_micro", m.f1_micro},
      {"precision_macro", m.precision_macro},
      {"recall_macro", m.recall_macro},
      {"f1_macro", m.f1_macro},
      {"average_accuracy", m.average_accuracy},
      {"error_rate", m.error_rate},
      {"recall_macro_gmean", m.recall_macro_gmean},
      {"kappa", m.kappa},
      {"mcc", m.mcc}};
    std::string line;
    size_t compared = 0;
    while (std::getline(lines, line) && !line.empty()) {
      std::istringstream fields(line);
      std::string name;
      double value;
      fields >> name >> value;
      ASSERT_TRUE(ours.count(name)) << name;
      EXPECT_NEAR(ours.at(name), value, 1e-12) << name << ", case of " << c.truth.size();
      compared++;
    }
    EXPECT_EQ(compared, ours.size());
  }
  RunCommand("rm -rf '" + dir + "'");
}

TEST(MulticlassMeasures, ReportLinesAndContingencyTable)
{
  t_Confusion c({{50, 0, 0}, {0, 48, 2}, {0, 4, 46}});
  FILE *out = tmpfile();
  t_Measures m;
  PrintMulticlassMeasures(c.r(), 3, 150, out, "k-NN", &m);
  std::string text = ReadStream(out);
  fclose(out);
  std::string rule(26, '-');
  std::string table = "k-NN contingency table\n" + rule + "\n" + "       | Predicted\n" +
                      "Actual |     1     2     3\n" + rule + "\n" +
                      "  1    |    50     0     0\n" + "  2    |     0    48     2\n" +
                      "  3    |     0     4    46\n" + rule + "\n";
  const char *names[] = {"Accuracy", "Average accuracy", "Error rate (-)", "Precision_μ",
                         "Recall_μ", "F1-score_μ", "Precision_M", "Recall_M", "Recall_M G-mean",
                         "F1-score_M", "Kappa", "MCC", "CEN (-)"};
  size_t at = 0;
  for (const char *name : names) {
    std::string prefix = std::string("@k-NN ") + name + ": ";
    ASSERT_EQ(text.compare(at, prefix.size(), prefix), 0) << prefix;
    at = text.find('\n', at) + 1;
  }
  EXPECT_EQ(text.substr(at), table);
  EXPECT_NE(text.find("@k-NN Accuracy: 0.960000\n"), std::string::npos);
}

TEST(TwoClassMeasures, HandWorkedCounts)
{
  t_Measures m = {};
  FILE *out = tmpfile();
  PrintTwoClassMeasures(out, "t", &m, 40, 45, 5, 10);
  EXPECT_DOUBLE_EQ(m.sensitivity, 0.8);
  EXPECT_DOUBLE_EQ(m.specificity, 0.9);
  EXPECT_DOUBLE_EQ(m.precision, 40.0 / 45);
  EXPECT_DOUBLE_EQ(m.npv, 45.0 / 55);
  EXPECT_DOUBLE_EQ(m.fp_rate, 0.1);
  EXPECT_DOUBLE_EQ(m.fn_rate, 0.2);
  EXPECT_DOUBLE_EQ(m.fdr, 5.0 / 45);
  EXPECT_DOUBLE_EQ(m.bac, 0.85);
  EXPECT_DOUBLE_EQ(m.g_mean, std::sqrt(0.72));
  EXPECT_DOUBLE_EQ(m.f_measure, 2 * 0.8 * (40.0 / 45) / (0.8 + 40.0 / 45));
  EXPECT_DOUBLE_EQ(m.mcc_2class, (45.0 * 40 - 5 * 10) / std::sqrt(50.0 * 45 * 50 * 55));
  EXPECT_DOUBLE_EQ(m.informedness, 0.7);
  EXPECT_DOUBLE_EQ(m.markedness, 45.0 / 55 + 40.0 / 45 - 1);
  double acp = (0.8 + 40.0 / 45 + 0.9 + 45.0 / 55) / 4;
  EXPECT_DOUBLE_EQ(m.acp, acp);
  EXPECT_DOUBLE_EQ(m.ac, (acp - 0.5) * 2);
  std::string text = ReadStream(out);
  fclose(out);
  EXPECT_EQ(text.rfind("@t TP: 40\n@t FN: 10\n@t TN: 45\n@t FP: 5\n@t Specificity: 0.900000\n", 0),
            0u);
  EXPECT_NE(text.find("@t F1-score: 0.842105\n@t Precision: 0.888889\n"), std::string::npos);
  EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 28);

  // No positive instance: the rates over it are 0, not 0/0.
  PrintTwoClassMeasures(nullptr, nullptr, &m, 0, 8, 2, 0);
  EXPECT_EQ(m.sensitivity, 0);
  EXPECT_EQ(m.recall, 0);
  EXPECT_EQ(m.f_measure, 0);
  EXPECT_EQ(m.precision, 0);
  EXPECT_EQ(m.mcc_2class, 0);
  EXPECT_DOUBLE_EQ(m.specificity, 0.8);
}

// Exact areas worked by hand. Positives 0.9, 0.5, 0.5 against negatives 0.5
// and 0.1: of the six pairs, 0.9 wins two, each 0.5 wins one and ties one,
// (2 + 1.5 + 1.5) / 6; from the top, 0.9 gives recall 1/3 at precision 1 and
// 0.5 the remaining 2/3 at precision 3/4, 1/3 + 1/2. An all-tied list ranks
// nothing (ROC 1/2, AP the positive share); no negatives gives AP 1 and no
// ROC area; no positives neither area.
TEST(ExactAreas, WorkedCases)
{
  struct {
    std::vector<scalar> pos, neg;
    scalar roc, ap;
  } cases[] = {
    {{0.9, 0.5, 0.5}, {0.5, 0.1}, 5.0 / 6, 1.0 / 3 + 0.5},
    {{0.2, 0.8}, {0.5}, 0.5, 0.5 * 1 + 0.5 * 2.0 / 3},
    {{3, 3}, {3, 3, 3}, 0.5, 0.4},
    {{-1e300, 4}, {-2e300}, 1, 1},
  };
  for (auto &c : cases) {
    int P = (int)c.pos.size(), N = (int)c.neg.size();
    EXPECT_NEAR(ExactAUROC(c.pos.data(), P, c.neg.data(), N), c.roc, 1e-15) << c.pos[0];
    EXPECT_NEAR(AveragePrecision(c.pos.data(), P, c.neg.data(), N), c.ap, 1e-15) << c.pos[0];
  }
  scalar some[] = {0.3, 0.7}, with_nan[] = {0.3, NAN};
  EXPECT_EQ(AveragePrecision(some, 2, nullptr, 0), 1);
  EXPECT_TRUE(std::isnan(ExactAUROC(some, 2, nullptr, 0)));
  EXPECT_TRUE(std::isnan(ExactAUROC(nullptr, 0, some, 2)));
  EXPECT_TRUE(std::isnan(AveragePrecision(nullptr, 0, some, 2)));
  EXPECT_TRUE(std::isnan(ExactAUROC(with_nan, 2, some, 2)));
  EXPECT_TRUE(std::isnan(AveragePrecision(some, 2, with_nan, 2)));
}

}  // namespace
