#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <cstdio>
#include <algorithm>
#include <map>
#include <omp.h>
#include <sstream>
#include <string>
#include <unistd.h>
#include <vector>

#include "core/catalogue.h"
#include "core/errors.h"
#include "core/memory.h"
#include "core/random.h"
#include "metrics/ml_metrics.h"
#include "multilabel/performance_evaluation.h"
#include "core/neighbours_cache.h"
#include "test_util.h"


namespace {


struct t_Scores {
  std::vector<std::vector<scalar>> values;
  std::vector<scalar *> rows;

  explicit t_Scores(std::vector<std::vector<scalar>> v) : values(std::move(v))
  {
    for (auto &row : values)
      rows.push_back(row.data());
  }
};

t_Parameters Defaults()
{
  t_Parameters p = {};
  SetDefaultsParameterValues(&p);
  return p;
}

}  // namespace

// Two instances, three labels, worked by hand:
//   instance 0: actual {0,1}, predicted {0},   scores 0.9 0.4 0.2
//   instance 1: actual {2},   predicted {1,2}, scores 0.8 0.6 0.7
// Hamming loss 1/3, EB accuracy 1/2, subset accuracy 0, one-error 1/2,
// coverage 1 with optimal coverage 1/2, predicted-count term 1/2.
class CombinationTest : public ::testing::Test {
protected:
  t_Lists actual{{{0, 1}, {2}}};
  t_Lists predicted{{{0}, {1, 2}}};
  t_Scores scores{{{0.9, 0.4, 0.2}, {0.8, 0.6, 0.7}}};
  t_EvaluatedSet set;
  t_Parameters p;

  void SetUp() override
  {
    set = {actual.rows.data(), actual.counts.data(), predicted.rows.data(),
           predicted.counts.data(), scores.rows.data(), 2, 3};
    p = Defaults();
  }
};

TEST_F(CombinationTest, HandWorkedWeightSettings)
{
  struct {
    const char *what;
    std::vector<std::pair<scalar t_Parameters::*, scalar>> weights;
    double additive, geometric;
  } cases[] = {
    {"no weights", {}, 0, 1},  // geometric: an empty product to the power 0
    {"Hamming loss alone is 1 - HL in both", {{&t_Parameters::pop_fw_eb_hamming_loss, 1}},
     2.0 / 3, 2.0 / 3},
    {"two weights of 1: (a*b)^2, not sqrt(a*b)",
     {{&t_Parameters::pop_fw_eb_hamming_loss, 1}, {&t_Parameters::pop_fw_eb_accuracy, 1}},
     2.0 / 3 + 0.5, std::pow(2.0 / 3 * 0.5, 2)},
    {"one-error: 1 - value, its weight outside the exponent",
     {{&t_Parameters::pop_fw_eb_one_error, 1}}, 0.5, 1},
    {"coverage: C*/C", {{&t_Parameters::pop_fw_eb_coverage, 2}}, 1, std::pow(0.25, 2)},
    {"predicted count: a factor, not a power",
     {{&t_Parameters::pop_fw_n_predicted_labels, 3}}, 1.5, std::pow(3 * 0.5, 3)},
    {"a weight of exactly 1e-6 counts nothing",
     {{&t_Parameters::pop_fw_eb_hamming_loss, 1e-6}}, 0, std::pow(1.0, 1e-6)},
    {"subset accuracy applies in the product with any non-zero weight",
     {{&t_Parameters::pop_fw_eb_subset_accuracy, 1e-7}, {&t_Parameters::pop_fw_eb_hamming_loss, 1}},
     2.0 / 3, 0},
  };
  for (auto &c : cases) {
    p = Defaults();
    for (auto &w : c.weights)
      p.*w.first = w.second;
    EXPECT_NEAR(AdditivePerformance(&p, &set, true), c.additive, 1e-12) << c.what;
    EXPECT_NEAR(GeometricPerformance(&p, &set), c.geometric, 1e-12) << c.what;
  }
  p = Defaults();
  p.pop_fw_n_predicted_labels = 3;
  EXPECT_EQ(AdditivePerformance(&p, &set, false), 0) << "folds leave the predicted count out";
}

// Each weight picks its own metric with the right orientation; the metric
// functions themselves are checked against scikit-learn elsewhere.
TEST_F(CombinationTest, EachWeightScoresItsOwnMetric)
{
  int **A = actual.rows.data(), **P = predicted.rows.data();
  const int *a = actual.counts.data(), *q = predicted.counts.data();
  scalar **S = scores.rows.data();
  scalar TP[3], FP[3], TN[3], FN[3];
  BinaryPerformancePerLabel(A, a, P, q, 2, 3, TP, FP, TN, FN);
  struct {
    scalar t_Parameters::*weight;
    double term;
  } table[] = {
    {&t_Parameters::pop_fw_eb_subset_accuracy, SubsetAccuracy(A, a, P, q, 2)},
    {&t_Parameters::pop_fw_eb_hamming_loss, 1 - HammingLoss(A, a, P, q, 2, 3)},
    {&t_Parameters::pop_fw_eb_accuracy, ExampleBasedAccuracy(A, a, P, q, 2)},
    {&t_Parameters::pop_fw_eb_precision, ExampleBasedPrecision(A, a, P, q, 2)},
    {&t_Parameters::pop_fw_eb_recall, ExampleBasedRecall(A, a, P, q, 2)},
    {&t_Parameters::pop_fw_eb_f1, ExampleBasedF1(A, a, P, q, 2, -1, -1)},
    {&t_Parameters::pop_fw_lb_accuracy_macro, AccuracyMacro(TP, TN, 3, 2)},
    {&t_Parameters::pop_fw_lb_precision_macro, PrecisionMacro(TP, FP, 3)},
    {&t_Parameters::pop_fw_lb_recall_macro, RecallMacro(TP, FN, 3)},
    {&t_Parameters::pop_fw_lb_f1_macro, F1Macro(TP, FN, FP, 3)},
    {&t_Parameters::pop_fw_lb_accuracy_micro, AccuracyMicro(TP, TN, FP, FN, 2, 3)},
    {&t_Parameters::pop_fw_lb_precision_micro, PrecisionMicro(TP, FP, 3)},
    {&t_Parameters::pop_fw_lb_recall_micro, RecallMicro(TP, FN, 3)},
    {&t_Parameters::pop_fw_lb_f1_micro, F1Micro(TP, FN, FP, 3)},
    {&t_Parameters::pop_fw_lb_f1_instance, F1Instance(A, a, P, q, 2)},
    {&t_Parameters::pop_fw_eb_one_error, 1 - OneError(A, a, S, 2, 3)},
    {&t_Parameters::pop_fw_eb_ranking_loss, 1 - RankingLoss(A, a, S, 2, 3)},
    {&t_Parameters::pop_fw_eb_average_precision, AveragePrecision(A, a, S, 2, 3)},
    {&t_Parameters::pop_fw_lb_auc_macro, AUCMacro(A, a, S, 2, 3)},
    {&t_Parameters::pop_fw_lb_auc_micro, AUCMicro(A, a, S, 2, 3)},
    {&t_Parameters::pop_fw_lb_auc_instance, AUCInstance(A, a, S, 2, 3)},
  };
  int row = 0;
  for (auto &t : table) {
    p = Defaults();
    p.*t.weight = 0.5;
    EXPECT_DOUBLE_EQ(AdditivePerformance(&p, &set, true), 0.5 * t.term) << "row " << row;
    row++;
  }
}

TEST(Combination, CoverageOfZeroLeavesItsTermOut)
{
  t_Lists actual{{{0}, {1}}};
  t_Scores scores{{{0.9, 0.1}, {0.2, 0.8}}};
  t_EvaluatedSet set = {actual.rows.data(), actual.counts.data(), actual.rows.data(),
                        actual.counts.data(), scores.rows.data(), 2, 2};
  t_Parameters p = Defaults();
  p.pop_fw_eb_coverage = 1;
  EXPECT_EQ(AdditivePerformance(&p, &set, true), 0);
  EXPECT_EQ(GeometricPerformance(&p, &set), 1);  // no factor; the weight still in the exponent
}

// Five points on a line: 0, 1, 2 carry label 0; 2, 10, 11 carry label 1.
// With k = 1 and leave-one-out each point is predicted the labels of its
// nearest other point (0->1, 1->0, 2->1, 3->4, 4->3): only point 2 misses
// one of its two labels, so Hamming loss is 1/10 and EB accuracy 9/10.
class EvaluationTest : public ::testing::Test {
protected:
  scalar values[5] = {0, 1, 2, 10, 11};
  scalar *x[5];
  t_Lists labels{{{0}, {0}, {0, 1}, {1}, {1}}};
  t_MLTrainingSet train;
  t_Parameters p;
  cachecell **loo = nullptr;
  t_MLClassifier c;

  void SetUp() override
  {
    for (int i = 0; i < 5; i++)
      x[i] = &values[i];
    train = {x, nullptr, labels.rows.data(), labels.counts.data(), 5, 1, 2};
    p = Defaults();
    p.cv_folds = 0;
    p.pop_fw_eb_hamming_loss = 1;
    ConstructAllNeighborsCache(x, 5, 1, nullptr, &loo, nullptr, nullptr, nullptr, true);
    CreateMultiLabelClassifier(&p, &c, mlMLkNN, 2, 1);
  }
  void TearDown() override
  {
    FreeMLClassifier(&c, 2);
    FreeCacheMatrix(&loo, 5);
  }
};

TEST_F(EvaluationTest, TrainingSetScoresAreLeaveOneOutOrResubstitution)
{
  EXPECT_DOUBLE_EQ(EvaluateClassifierPerformance(&p, &c, nullptr, nullptr, loo, &train, nullptr,
                                                 false), 0.9);
  // Without a cache every instance is its own nearest neighbour.
  EXPECT_DOUBLE_EQ(EvaluateClassifierPerformance(&p, &c, nullptr, nullptr, nullptr, &train,
                                                 nullptr, false), 1.0);
  p.ml_combine_g_mean = true;
  p.pop_fw_eb_accuracy = 1;
  EXPECT_NEAR(EvaluateClassifierPerformance(&p, &c, nullptr, nullptr, loo, &train, nullptr, false),
              std::pow(0.9 * 0.9, 2), 1e-12);
}

// Folds of one instance each: the fold's model is trained on the other four
// (each its own neighbour), and the left-out point gets its nearest other
// point's labels, as above.
TEST_F(EvaluationTest, MoreFoldsThanInstancesScoreEveryInstanceOnce)
{
  p.cv_folds = 10;
  for (int seed : {1, 2, 3}) {
    SeedRandomGenerator(seed);
    EXPECT_DOUBLE_EQ(EvaluateClassifierPerformance(&p, &c, nullptr, nullptr, nullptr, &train,
                                                   nullptr, false), 0.9) << seed;
  }
  int partition[5] = {0, 1, 2, 3, 4};  // folds 5..9 empty
  EXPECT_DOUBLE_EQ(EvaluateClassifierPerformance(&p, &c, nullptr, partition, nullptr, &train,
                                                 nullptr, false), 0.9);
}

// Fold {0, 1} trained on {2, 3, 4}: both points see point 2 first and get
// {0, 1}, half wrong; fold {2, 3, 4} trained on {0, 1}: label 1 is never
// seen, point 2 gets {0} (half wrong), points 3 and 4 get {0} (all wrong).
TEST_F(EvaluationTest, FoldsAverageTheirOwnScoresAndHonourTheSelection)
{
  p.cv_folds = 2;
  int partition[5] = {0, 0, 1, 1, 1};
  double fold0 = 1 - 0.5, fold1 = 1 - (0.5 + 1 + 1) / 3;
  EXPECT_DOUBLE_EQ(EvaluateClassifierPerformance(&p, &c, nullptr, partition, nullptr, &train,
                                                 nullptr, false), (fold0 + fold1) / 2);
  // Point 2 left out of the selection: fold {0, 1} is trained on {3, 4}
  // and both points get {1}, all wrong; fold {2, 3, 4} still scores point 2.
  int selection[5] = {1, 1, 0, 1, 1};
  EXPECT_DOUBLE_EQ(EvaluateClassifierPerformance(&p, &c, selection, partition, nullptr, &train,
                                                 nullptr, false), (0 + fold1) / 2);
}

TEST_F(EvaluationTest, InfiniteResultEndsTheRun)
{
  p.pop_fw_eb_hamming_loss = DBL_MAX;
  p.pop_fw_eb_accuracy = DBL_MAX;
  EXPECT_FATAL(EvaluateClassifierPerformance(&p, &c, nullptr, nullptr, nullptr, &train, nullptr,
                                             false),
               NUMERICAL_ERROR, "Numerical error: Fitness invalid value");
}

TEST(Partition, RandomFoldsCoverEveryInstanceOnce)
{
  struct { int n, folds; } cases[] = {{10, 3}, {12, 4}, {7, 7}, {1, 1}, {5, 10}, {3, 8}, {100, 9}};
  for (auto &c : cases) {
    SeedRandomGenerator(11);
    std::vector<int> partition(c.n, -1), sizes(c.folds, -1);
    RandomPartition(partition.data(), sizes.data(), c.n, c.folds);
    int used = std::min(c.n, c.folds);
    std::vector<int> counted(c.folds, 0);
    for (int f : partition) {
      ASSERT_GE(f, 0) << c.n << "/" << c.folds;
      ASSERT_LT(f, used) << c.n << "/" << c.folds;
      counted[f]++;
    }
    EXPECT_EQ(sizes, counted) << c.n << "/" << c.folds;
    for (int f = 0; f < used; f++) {
      EXPECT_GE(sizes[f], c.n / used) << c.n << "/" << c.folds << " fold " << f;
      EXPECT_LE(sizes[f], c.n / used + c.n % used) << c.n << "/" << c.folds << " fold " << f;
    }
  }
}

// The draws of the partition, replayed: the shuffle of 0..n-1, then one fold
// index for each of the n mod F entries left over.
TEST(Partition, RandomFoldsReplayTheirDraws)
{
  const int n = 11, folds = 4;
  SeedRandomGenerator(5);
  std::vector<int> partition(n), sizes(folds);
  RandomPartition(partition.data(), sizes.data(), n, folds);
  scalar after = UniformDraw();

  SeedRandomGenerator(5);
  std::vector<int> list(n), expected(n);
  for (int i = 0; i < n; i++)
    list[i] = i;
  RandomizeVector(list.data(), n);
  for (int position = 0; position < 8; position++)
    expected[list[position]] = position / 2;
  for (int position = 8; position < n; position++)
    expected[list[position]] = (int)(UniformDraw() * folds);
  EXPECT_EQ(partition, expected);
  EXPECT_EQ(UniformDraw(), after) << "the partition drew more or fewer numbers";
}

// Classes 0 and 2 interleaved, class 1 empty (it still draws its first fold).
TEST(Partition, StratifiedFoldsDealEachClassInTurn)
{
  const int n = 11, folds = 3;
  int classes[n] = {0, 2, 0, 0, 2, 0, 0, 2, 0, 2, 0};
  SeedRandomGenerator(9);
  std::vector<int> partition(n, -1);
  StratifiedPartition(n, classes, folds, 3, partition.data());
  scalar after = UniformDraw();

  SeedRandomGenerator(9);
  std::vector<int> expected(n, -1);
  for (int c = 0; c < 3; c++) {
    std::vector<int> list;
    for (int i = 0; i < n; i++)
      if (classes[i] == c)
        list.push_back(i);
    RandomizeVector(list.data(), (int)list.size());
    int first = (int)(UniformDraw() * folds);
    for (size_t j = 0; j < list.size(); j++)
      expected[list[j]] = (first + (int)j) % folds;
  }
  EXPECT_EQ(partition, expected);
  EXPECT_EQ(UniformDraw(), after);

  // Within a class the fold sizes differ by at most one.
  for (int c : {0, 2}) {
    std::vector<int> per_fold(folds, 0);
    for (int i = 0; i < n; i++)
      if (classes[i] == c)
        per_fold[partition[i]]++;
    int low = *std::min_element(per_fold.begin(), per_fold.end());
    int high = *std::max_element(per_fold.begin(), per_fold.end());
    EXPECT_LE(high - low, 1) << "class " << c;
  }
}

// Sixty points in the plane with three labels set by the quadrant; the k
// search runs on them with a few threads and with one.
class SearchTest : public ::testing::Test {
protected:
  std::vector<std::vector<scalar>> points;
  std::vector<scalar *> x;
  std::vector<std::vector<int>> label_lists;
  std::vector<int *> labels;
  std::vector<int> n_labels;
  t_MLTrainingSet train;
  t_Parameters p;
  FILE *out = nullptr;

  void SetUp() override
  {
    const int n = 60;
    for (int i = 0; i < n; i++) {
      scalar a = 5 * sin(i * 1.7), b = 5 * cos(i * 0.9);
      points.push_back({a, b});
      std::vector<int> l;
      if (a > 0) l.push_back(0);
      if (b > 0) l.push_back(1);
      if (a + b > 1 || l.empty()) l.push_back(2);
      label_lists.push_back(l);
    }
    for (int i = 0; i < n; i++) {
      x.push_back(points[i].data());
      labels.push_back(label_lists[i].data());
      n_labels.push_back((int)label_lists[i].size());
    }
    train = {x.data(), nullptr, labels.data(), n_labels.data(), n, 2, 3};
    p = Defaults();
    out = tmpfile();
    p.out_file = out;
    p.ml_knn_min_k = 1;
    p.ml_knn_max_k = 12;
    p.cv_folds = 0;
  }
  void TearDown() override { fclose(out); }

  t_MLHyperParameters chosen = {};  // what the last search chose
  // The search's progress lines "k = .. performance value: .." by k.
  // What the search for the method prints with that many threads.
  std::string RunSearch(int method, int threads, int seed)
  {
    SeedRandomGenerator(seed);
    int saved = omp_get_max_threads();
    omp_set_num_threads(threads);
    testing::internal::CaptureStdout();
    chosen = CrossValidaHyperParametersForMultiLabel(&p, method, &train, nullptr);
    fflush(stdout);
    std::string printed = testing::internal::GetCapturedStdout();
    omp_set_num_threads(saved);
    return printed;
  }
  std::map<int, std::string> Search(int threads, int seed)
  {
    std::map<int, std::string> values;
    std::istringstream lines(RunSearch(mlMLkNN, threads, seed));
    for (std::string line; std::getline(lines, line);) {
      int k;
      char value[64];
      if (sscanf(line.c_str(), "k = %d performance value: %63s", &k, value) == 2)
        values[k] = value;
    }
    return values;
  }
  // The LAML-kNN grid's lines "k = .., clusters = .. performance value: .."
  // by (k, clusters).
  std::map<std::pair<int, int>, std::string> SearchClusters(int threads, int seed)
  {
    std::map<std::pair<int, int>, std::string> values;
    std::istringstream lines(RunSearch(mlLAMLkNN, threads, seed));
    for (std::string line; std::getline(lines, line);) {
      int k, c;
      char value[64];
      if (sscanf(line.c_str(), "k = %d, clusters = %d performance value: %63s", &k, &c, value) == 3)
        values[{k, c}] = value;
    }
    return values;
  }
};

// Every cluster count is clustered once, its k's scored in parallel: the
// grid must come out as a sequential one would, and its best pair is the best
// printed performance, the first cluster count and then the smallest k on ties.
TEST_F(SearchTest, ClusterGridInParallelEqualsSequentialAndStopsAtn)
{
  p.pop_fw_eb_hamming_loss = 1;
  p.pop_fw_eb_f1 = 1;
  p.show_progress = 2;
  p.ml_knn_max_k = 6;
  p.laml_knn_min_clusters = 2;
  p.laml_knn_max_clusters = 4;
  for (int folds : {0, 3}) {
    p.cv_folds = folds;
    auto sequential = SearchClusters(1, 4);
    int k = chosen.k, clusters = chosen.clusters;
    EXPECT_EQ(sequential.size(), 18u);
    for (int run = 0; run < 3; run++) {
      EXPECT_EQ(SearchClusters(8, 4), sequential) << folds << " folds, run " << run;
      EXPECT_EQ(chosen.k, k);
      EXPECT_EQ(chosen.clusters, clusters);
    }
    std::pair<int, int> best = sequential.begin()->first;
    for (auto &entry : sequential) {
      std::pair<int, int> key = {entry.first.second, entry.first.first};  // clusters, then k
      std::pair<int, int> best_key = {best.second, best.first};
      scalar value = std::stod(entry.second), best_value = std::stod(sequential[best]);
      if (value > best_value || (value == best_value && key < best_key))
        best = entry.first;
    }
    EXPECT_EQ(std::make_pair(k, clusters), best) << folds << " folds";
  }
  std::string text = ReadStream(out);
  EXPECT_NE(text.find("@CV best LAML-kNN k: " + std::to_string(chosen.k) + "\nBEST k = " +
                      std::to_string(chosen.k) + ", clusters = " +
                      std::to_string(chosen.clusters) + " with performance: "),
            std::string::npos)
      << text;
  // No more clusters than instances.
  p.ml_knn_max_k = 1;
  p.laml_knn_min_clusters = 58;
  p.laml_knn_max_clusters = 100;
  auto clamped = SearchClusters(2, 4);
  ASSERT_EQ(clamped.size(), 3u);
  EXPECT_EQ(clamped.rbegin()->first, std::make_pair(1, 60));
}

TEST_F(SearchTest, EqualPerformancesGoToTheSmallestk)
{
  p.ml_knn_min_k = 3;
  p.show_progress = 1;
  for (int run = 0; run < 4; run++) {
    Search(8, 1);
    EXPECT_EQ(chosen.k, 3) << "run " << run;
  }
  std::string line = "@CV best ML-kNN k: 3\nBEST k = 3 with performance: 0.000000\n";
  EXPECT_EQ(ReadStream(out), line + line + line + line);
}

// With cross-validation every k draws its own partition; the parallel search
// must draw them as a sequential one would.
TEST_F(SearchTest, ParallelSearchEqualsSequentialSearch)
{
  p.pop_fw_eb_hamming_loss = 1;
  p.pop_fw_eb_f1 = 1;
  p.show_progress = 2;
  for (int folds : {0, 3}) {
    p.cv_folds = folds;
    std::map<int, std::string> sequential = Search(1, 4);
    int k_sequential = chosen.k;
    EXPECT_EQ(sequential.size(), 12u);
    // Thread timing varies from run to run: a few runs must all agree.
    for (int run = 0; run < 4; run++) {
      EXPECT_EQ(Search(8, 4), sequential) << folds << " folds, run " << run;
      EXPECT_EQ(chosen.k, k_sequential) << folds << " folds, run " << run;
    }
    // The chosen k has the best printed performance, the smallest k on ties.
    std::string best;
    int best_k = 0;
    for (auto &entry : sequential)
      if (best_k == 0 || std::stod(entry.second) > std::stod(best)) {
        best = entry.second;
        best_k = entry.first;
      }
    EXPECT_EQ(k_sequential, best_k) << folds << " folds";
  }
}

TEST_F(SearchTest, MethodsWithoutASearch)
{
  p.ml_knn_k = 7;
  p.laml_knn_clusters = 4;
  t_MLHyperParameters kept = CrossValidaHyperParametersForMultiLabel(&p, mlMLksNN, &train, nullptr);
  EXPECT_EQ(kept.k, 7);
  EXPECT_EQ(kept.clusters, 4);
  EXPECT_EQ(ReadStream(out), "");
  for (int method : {mlBR, mlCC, mlLAMLksNN})
    EXPECT_FATAL(CrossValidaHyperParametersForMultiLabel(&p, method, &train, nullptr),
                 NOT_IMPLEMENTED,
                 "Not yet implemented: Cross-validation of hyper-parameters for CC/BR/LAML-ksNN");
  p.laml_knn_min_clusters = 4;
  p.laml_knn_max_clusters = 3;
  EXPECT_FATAL(CrossValidaHyperParametersForMultiLabel(&p, mlLAMLkNN, &train, nullptr),
               INVALID_ARGUMENTS, "no number of clusters of at least 1");
  p.ml_knn_min_k = 5;
  p.ml_knn_max_k = 4;
  EXPECT_FATAL(CrossValidaHyperParametersForMultiLabel(&p, mlMLkNN, &train, nullptr),
               INVALID_ARGUMENTS, "no k of at least 1");
}

TEST_F(SearchTest, WarnsWhenTheScoreIsNotLeaveOneOut)
{
  struct { bool loo, cache; bool warned; } cases[] = {
    {true, true, false}, {false, true, true}, {true, false, true}};
  for (auto &c : cases) {
    p.ml_evaluate_with_loo = c.loo;
    p.use_neighbors_cache = c.cache;
    testing::internal::CaptureStdout();
    CrossValidaHyperParametersForMultiLabel(&p, mlMLkNN, &train, nullptr);
    fflush(stdout);
    std::string printed = testing::internal::GetCapturedStdout();
    EXPECT_EQ(printed.find("WARNING: Cross-validation of k without LOO\n") != std::string::npos,
              c.warned) << c.loo << c.cache;
  }
}

// Two instances, two labels; instance 0 predicted right on both labels,
// instance 1 wrong on both: each label adds e^-1 to instance 0 and e to 1.
TEST(AdaBoostMH, WeightsGrowWhereThePredictionIsWrongAndSumToOne)
{
  t_Lists actual{{{0}, {1}}};
  t_Lists predicted{{{0}, {0}}};
  std::vector<std::vector<scalar>> w = {{0.5, 0.5}, {0.25, 0.75}};
  scalar *rows[2] = {w[0].data(), w[1].data()};
  UpdateAdaBoostMHWeights(rows, actual.rows.data(), actual.counts.data(), predicted.rows.data(),
                          predicted.counts.data(), 2, 2);
  double e = std::exp(1.0);
  double sum0 = 1 + 1 / e + e, sum1 = 1 + 1 / e + e;
  EXPECT_DOUBLE_EQ(w[0][0], (0.5 + 1 / e) / sum0);
  EXPECT_DOUBLE_EQ(w[0][1], (0.5 + e) / sum0);
  EXPECT_DOUBLE_EQ(w[1][0], (0.25 + 1 / e) / sum1);
  EXPECT_DOUBLE_EQ(w[1][1], (0.75 + e) / sum1);
}

TEST(AdaBoostMH, OnlyMLksNNCanBeBoosted)
{
  t_Parameters p = Defaults();
  t_MLClassifier c = {};
  c.method = mlMLkNN;
  t_MLTrainingSet train = {};
  EXPECT_FATAL(UpdateAdaBoostMHMLWeights(&p, nullptr, &train, nullptr, nullptr, nullptr, &c),
               NOT_IMPLEMENTED, "AdaBoost.MH for a classifier other than ML-ksNN");
}

// On yeast, the k that mlsel's search chooses is the one with the best
// leave-one-out performance by an independent numpy implementation, and the
// test metrics are those of a run with that k and no search.
TEST(SearchOnYeast, ChoosesTheBestLeaveOneOutkAndTestsWithIt)
{
  std::string shared = std::string(SHARED_ROOT);
  std::string oracle = std::string(PROJECT_ROOT) + "/tests/oracles/mlknn_loo_oracle.py";
  if (!FileExists(shared + "/data/yeast/yeast.train"))
    GTEST_SKIP() << "shared data absent";
  if (RunCommand("/usr/bin/python3 -c 'import numpy' 2>&1").status != 0)
    GTEST_SKIP() << "numpy absent";
  std::string dir = MakeTempDirectory();
  std::string common = "#########multi-label\nData directory: \"data\"\nSeed: 1\nTypify: false\n"
                       "Evaluate ML with ML-kNN: true\nPopulation fitness weight EB Hamming loss: 1\n"
                       "CV folds: 0\nML-kNN minimum k: 1\nML-kNN maximum k: 15\n";
  WriteWholeFile(dir + "/search", common + "Cross-validate hyper-parameters: true\nShow progress: 2\n");
  t_CommandResult searched = RunCommand("cd '" + dir + "' && HOME='" + shared +
                                        "' ASAN_OPTIONS=detect_leaks=0 " MLSEL_BINARY
                                        " yeast search searched.out 2>&1");
  ASSERT_EQ(searched.status, 0) << searched.output;

  t_CommandResult expected = RunCommand("/usr/bin/python3 '" + oracle + "' '" + shared +
                                        "/data/yeast/yeast.train' 1 15 1");
  ASSERT_EQ(expected.status, 0) << expected.output;
  std::istringstream oracle_lines(expected.output);
  int oracle_k = 0, k;
  double best = -1, value;
  std::map<int, double> oracle_values;
  while (oracle_lines >> k >> value) {
    oracle_values[k] = value;
    if (value > best) {
      best = value;
      oracle_k = k;
    }
  }
  ASSERT_EQ(oracle_values.size(), 15u);
  std::istringstream printed(searched.output);
  int printed_lines = 0;
  for (std::string line; std::getline(printed, line);)
    if (sscanf(line.c_str(), "k = %d performance value: %lf", &k, &value) == 2) {
      EXPECT_NEAR(value, oracle_values[k], 1e-6) << "k = " << k;
      printed_lines++;
    }
  EXPECT_EQ(printed_lines, 15);

  std::string out = ReadWholeFile(dir + "/searched.out");
  std::string chosen = "@CV best ML-kNN k: " + std::to_string(oracle_k) + "\n";
  ASSERT_NE(out.find(chosen), std::string::npos) << "oracle's best k " << oracle_k;

  WriteWholeFile(dir + "/fixed", common + "ML-kNN k: " + std::to_string(oracle_k) + "\n");
  t_CommandResult fixed = RunCommand("cd '" + dir + "' && HOME='" + shared +
                                     "' ASAN_OPTIONS=detect_leaks=0 " MLSEL_BINARY
                                     " yeast fixed fixed.out 2>&1");
  ASSERT_EQ(fixed.status, 0) << fixed.output;
  auto MetricLines = [](const std::string &text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);)
      if (line.rfind("@ML-kNN ", 0) == 0)
        lines.push_back(line);
    return lines;
  };
  std::vector<std::string> with_search = MetricLines(out);
  EXPECT_EQ(with_search.size(), 2u + 7 + 8 + 9);
  EXPECT_EQ(with_search, MetricLines(ReadWholeFile(dir + "/fixed.out")));
  RunCommand("rm -rf '" + dir + "'");
}
