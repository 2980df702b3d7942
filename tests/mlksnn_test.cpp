#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/param_loader.h"
#include "core/random.h"
#include "multilabel/k_per_label.h"
#include "multilabel/ml_classifier.h"
#include "multilabel/mlksnn.h"
#include "multilabel/performance_evaluation.h"
#include "ml_test_sets.h"
#include "mlsel_runs.h"
#include "test_util.h"

namespace {

const std::string shared_root = std::string(SHARED_ROOT);

t_Parameters Defaults()
{
  t_Parameters p = {};
  SetDefaultsParameterValues(&p);
  p.show_progress = 0;
  p.cv_folds = 0;
  p.pop_fw_eb_hamming_loss = 1;
  p.pop_fw_eb_average_precision = 1;
  return p;
}

scalar ScoreWithKs(const t_Parameters &p, const t_OwnedSet &set, std::vector<int> ks)
{
  t_MLClassifier c;
  CreateMultiLabelClassifier(&p, &c, mlMLksNN, set.train.L, 0, nullptr, 0, ks.data());
  scalar score = EvaluateClassifierPerformance(&p, &c, nullptr, nullptr, set.cache, &set.train,
                                               nullptr, false);
  FreeMLClassifier(&c, set.train.L);
  return score;
}

scalar ScoreWithK(const t_Parameters &p, const t_OwnedSet &set, int k)
{
  t_MLClassifier c;
  CreateMultiLabelClassifier(&p, &c, mlMLkNN, set.train.L, k);
  scalar score = EvaluateClassifierPerformance(&p, &c, nullptr, nullptr, set.cache, &set.train,
                                               nullptr, false);
  FreeMLClassifier(&c, set.train.L);
  return score;
}

// The tables are sized for the k's in use, beyond every maximum of the
// parameter record (as the perpendicular rows, the regularisation target and
// CHC's evolved counts can ask): equal k's score what ML-kNN scores.
TEST(MLksNN, TablesHoldEveryKInUse)
{
  t_OwnedSet set;
  MakeGeneratedSet(&set, 40);
  t_Parameters p = Defaults();
  p.ml_ksnn_max_k = p.ml_knn_max_k = p.ml_knn_k = 4;
  EXPECT_EQ(ScoreWithKs(p, set, {9, 9, 9}), ScoreWithK(p, set, 9));

  t_MLClassifier c;
  CreateMultiLabelClassifier(&p, &c, mlMLksNN, 3, 0);
  EXPECT_EQ(c.mlksnn.capacity, 4);
  // Trained on its first label only (as the greedy search trains on a
  // subset of the labels), then on all three: every label's tables grew.
  std::vector<int> ks = {12, 12, 12};
  SetNeighboursAndClusters(&c, 0, 0, ks.data());
  int n = set.train.n;
  std::vector<int> cells(n * 3), counts(n);
  std::vector<int *> rows;
  for (int i = 0; i < n; i++)
    rows.push_back(&cells[i * 3]);
  const int mask[3] = {1, 0, 0};
  MaskLabels(set.train.n_labels, set.train.labels, counts.data(), rows.data(), n, mask, 3);
  t_MLTrainingSet first_label = set.train;
  first_label.labels = rows.data();
  first_label.n_labels = counts.data();
  first_label.L = 1;
  TrainMultiLabelClassifier(&p, &c, &first_label, nullptr, set.cache, nullptr);
  ks = {2, 12, 7};
  SetNeighboursAndClusters(&c, 0, 0, ks.data());
  TrainMultiLabelClassifier(&p, &c, &set.train, nullptr, set.cache, nullptr);
  EXPECT_EQ(c.mlksnn.capacity, 12);
  // Each label's tables are those of ML-kNN with its own k.
  for (int l = 0; l < 3; l++) {
    t_MLkNN plain;
    CreateMLkNNClassifier(&plain, 3, ks[l]);
    TrainMultiLabelkNearestNeighbors(&p, &set.train, nullptr, set.cache, &plain, nullptr);
    for (int e = 0; e <= ks[l]; e++) {
      EXPECT_EQ(c.mlksnn.post_1[l][e], plain.post_1[l][e]) << l << " " << e;
      EXPECT_EQ(c.mlksnn.post_0[l][e], plain.post_0[l][e]) << l << " " << e;
    }
    FreeMLkNN(&plain, 3);
  }
  FreeMLClassifier(&c, 3);
}

TEST(MLksNN, FirstTrainingSearchesTheKsAndLaterOnesKeepThem)
{
  t_OwnedSet set;
  MakeGeneratedSet(&set, 30);
  t_Parameters p = Defaults();
  p.ml_ksnn_max_k = 6;
  p.ml_ksnn_ties_closer_to_cv_k = false;
  p.out_file = tmpfile();
  t_MLClassifier c;
  CreateMultiLabelClassifier(&p, &c, mlMLksNN, 3, 0);
  EXPECT_EQ(std::vector<int>(c.mlksnn.ks, c.mlksnn.ks + 3), std::vector<int>(3, -1));
  TrainMultiLabelClassifier(&p, &c, &set.train, nullptr, set.cache, nullptr);
  std::vector<int> found(c.mlksnn.ks, c.mlksnn.ks + 3);
  for (int k : found) {
    EXPECT_GE(k, 1);
    EXPECT_LE(k, 6);
  }
  std::vector<int> half(30, 0);
  for (int i = 0; i < 30; i += 2)
    half[i] = 1;
  TrainMultiLabelClassifier(&p, &c, &set.train, half.data(), set.cache, nullptr);
  EXPECT_EQ(std::vector<int>(c.mlksnn.ks, c.mlksnn.ks + 3), found);
  std::string out = ReadStream(p.out_file);
  EXPECT_EQ(out.find("ML-kNN k per label:"), out.rfind("ML-kNN k per label:")) << "one search";
  FreeMLClassifier(&c, 3);
  fclose(p.out_file);
}

// A negative minimum asks for an interval around the global k G of the
// ML-kNN search (G = 3 here, the only k searched).
TEST(MLksNN, IntervalAroundTheCrossValidatedGlobalK)
{
  t_OwnedSet set;
  MakeGeneratedSet(&set, 12);
  struct {
    int min, max;
    bool locally_adaptive;
    int lo, hi;
  } cases[] = {
      {-5, 4, false, 1, 9},     // lo = -2: shifted by 2, hi = 3 + 4 + 2
      {-2, 100, false, 1, 12},  // hi ends at n
      {-2, 100, true, 1, 11},   // LAML-k'sNN ends it at n - 1
      {-1, 2, false, 2, 5},
      {2, 7, false, 2, 7},      // not negative: left alone
  };
  for (const auto &c : cases) {
    t_Parameters p = Defaults();
    p.ml_knn_min_k = p.ml_knn_max_k = 3;
    p.ml_knn_k = 8;
    p.ml_ksnn_min_k = c.min;
    p.ml_ksnn_max_k = c.max;
    p.out_file = tmpfile();
    testing::internal::CaptureStdout();
    t_Parameters adjusted = WithKPerLabelInterval(&p, &set.train, c.locally_adaptive);
    testing::internal::GetCapturedStdout();
    EXPECT_EQ(adjusted.ml_ksnn_min_k, c.lo) << c.min << " " << c.max;
    EXPECT_EQ(adjusted.ml_ksnn_max_k, c.hi) << c.min << " " << c.max;
    EXPECT_EQ(adjusted.ml_knn_k, 8) << "the global k stays";
    EXPECT_EQ(p.ml_ksnn_min_k, c.min) << "the record stays as loaded";
    std::string line = "Interval for multiple k's adjusted to [" + std::to_string(c.lo) + ", " +
                       std::to_string(c.hi) + "]\n";
    EXPECT_EQ(ReadStream(p.out_file).find(line) != std::string::npos, c.min < 0);
    fclose(p.out_file);
  }
}

// With every label's k equal to k, ML-k'sNN is ML-kNN: the same report.
class EqualKsTest : public ::testing::TestWithParam<const char *> {};

TEST_P(EqualKsTest, MLksNNWithOneKReportsWhatMLkNNReports)
{
  if (!FileExists(shared_root + "/data/emotions/emotions.train"))
    GTEST_SKIP() << "shared data absent";
  std::string dir = MakeTempDirectory();
  std::string out = RunMlsel(shared_root, dir, GetParam(),
                             "Data directory: \"data\"\nSeed: 1\nCV folds: 0\nML-kNN k: 10\n"
                             "ML-kNN maximum k: 10\nML-k'sNN minimum k: 10\n"
                             "ML-k'sNN maximum k: 10\nEvaluate ML with ML-kNN: true\n"
                             "Evaluate ML with ML-k'sNN: true\n");
  std::vector<std::string> expected = ReportBlock(out, "ML-kNN");
  EXPECT_EQ(expected.size(), 26u);
  EXPECT_EQ(ReportBlock(out, "ML-ksNN"), expected);
  EXPECT_NE(out.find("@Average ML-ksNN k's: 10.000000\n"), std::string::npos);
  RunCommand("rm -rf '" + dir + "'");
}

INSTANTIATE_TEST_SUITE_P(SharedSets, EqualKsTest, ::testing::Values("emotions", "yeast"));

}  // namespace
