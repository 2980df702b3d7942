#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include <omp.h>

#include "core/memory.h"
#include "core/param_loader.h"
#include "core/random.h"
#include "multilabel/ml_classifier.h"
#include "multilabel/mlknn.h"
#include "core/neighbours_cache.h"

// Five points on a line: 0, 1, 2 carry label 0; 2, 10, 11 carry label 1.
class MLkNNTest : public ::testing::Test {
protected:
  scalar values[5] = {0, 1, 2, 10, 11};
  scalar *x[5];
  std::vector<std::vector<int>> label_lists = {{0}, {0}, {0, 1}, {1}, {1}};
  int *labels[5];
  int n_labels[5];
  t_MLTrainingSet train;
  t_Parameters p;

  void SetUp() override
  {
    for (int i = 0; i < 5; i++) {
      x[i] = &values[i];
      labels[i] = label_lists[i].data();
      n_labels[i] = (int)label_lists[i].size();
    }
    train = {x, nullptr, labels, n_labels, 5, 1, 2};
    p = {};
    SetDefaultsParameterValues(&p);
  }
};

// Worked by hand: lists [0,1] [1,0] [2,1] [3,4] [4,3] (the instance itself
// first, ties by index); label 0: E = 2,2,2 for carriers and 0,0 for the
// others; label 1: E = 1,2,2 for carriers and 0,0 for the others.
TEST_F(MLkNNTest, TrainsPriorsAndLikelihoodsOfAHandWorkedCase)
{
  t_MLkNN model;
  CreateMLkNNClassifier(&model, 2, 2);
  TrainMultiLabelkNearestNeighbors(&p, &train, nullptr, nullptr, &model, nullptr);
  EXPECT_DOUBLE_EQ(model.prior[0], 4.0 / 7);
  EXPECT_DOUBLE_EQ(model.prior[1], 4.0 / 7);
  const double post1[2][3] = {{1.0 / 6, 1.0 / 6, 4.0 / 6}, {1.0 / 6, 2.0 / 6, 3.0 / 6}};
  const double post0[2][3] = {{3.0 / 5, 1.0 / 5, 1.0 / 5}, {3.0 / 5, 1.0 / 5, 1.0 / 5}};
  for (int l = 0; l < 2; l++)
    for (int e = 0; e <= 2; e++) {
      EXPECT_DOUBLE_EQ(model.post_1[l][e], post1[l][e]) << l << " " << e;
      EXPECT_DOUBLE_EQ(model.post_0[l][e], post0[l][e]) << l << " " << e;
    }

  scalar query = 1.5, scores[2];
  int predicted[2], n_predicted;
  MultiLabelkNearestNeighbors(&p, &query, &train, predicted, &n_predicted, nullptr, scores,
                              nullptr, nullptr, 0, &model, nullptr, nullptr);
  ASSERT_EQ(n_predicted, 2);
  EXPECT_EQ(predicted[0], 0);
  EXPECT_EQ(predicted[1], 1);
  double p1 = 4.0 / 7 * 4.0 / 6, p0 = 3.0 / 7 * 1.0 / 5;
  EXPECT_DOUBLE_EQ(scores[0], p1 / (p0 + p1));
  p1 = 4.0 / 7 * 2.0 / 6;
  EXPECT_DOUBLE_EQ(scores[1], p1 / (p0 + p1));
  FreeMLkNN(&model, 2);
  EXPECT_EQ(model.prior, nullptr);
}

TEST_F(MLkNNTest, LeaveOneOutCacheExcludesTheInstanceItself)
{
  cachecell **loo, **plain;
  ConstructAllNeighborsCache(x, 5, 1, nullptr, &loo, nullptr, nullptr, nullptr, true);
  ConstructAllNeighborsCache(x, 5, 1, nullptr, &plain, nullptr, nullptr, nullptr, false);
  int list[2];
  GetkNeighborsForML(x[1], &train, nullptr, 2, list, nullptr, loo, 1, false, nullptr);
  EXPECT_EQ(list[0], 0);
  EXPECT_EQ(list[1], 2);
  GetkNeighborsForML(x[1], &train, nullptr, 2, list, nullptr, plain, 1, false, nullptr);
  EXPECT_EQ(list[0], 1);
  EXPECT_EQ(list[1], 0);
  // Without a cache the search agrees with the plain cache.
  t_MLkNN a, b;
  CreateMLkNNClassifier(&a, 2, 2);
  CreateMLkNNClassifier(&b, 2, 2);
  TrainMultiLabelkNearestNeighbors(&p, &train, nullptr, nullptr, &a, nullptr);
  TrainMultiLabelkNearestNeighbors(&p, &train, nullptr, plain, &b, nullptr);
  for (int l = 0; l < 2; l++)
    for (int e = 0; e <= 2; e++)
      EXPECT_EQ(a.post_1[l][e], b.post_1[l][e]);
  FreeMLkNN(&a, 2);
  FreeMLkNN(&b, 2);
  FreeCacheMatrix(&loo, 5);
  FreeCacheMatrix(&plain, 5);
}

TEST_F(MLkNNTest, MultiplicitiesFillSlotsOrCountTowardsLocalK)
{
  scalar query = 1.5;
  int selection[5] = {1, 0, 3, 1, 1};
  int list[4];
  GetkNeighborsForML(&query, &train, nullptr, 4, list, selection, nullptr, 0, false, nullptr);
  EXPECT_EQ(std::vector<int>(list, list + 4), (std::vector<int>{2, 2, 2, 0}));
  GetkNeighborsForML(&query, &train, nullptr, 4, list, selection, nullptr, 0, true, nullptr);
  EXPECT_EQ(std::vector<int>(list, list + 4), (std::vector<int>{2, 0, -1, -1}));
  int few[5] = {0, 0, 1, 0, 0};
  GetkNeighborsForML(&query, &train, nullptr, 3, list, few, nullptr, 0, false, nullptr);
  EXPECT_EQ(std::vector<int>(list, list + 3), (std::vector<int>{2, -1, -1}));
}

TEST_F(MLkNNTest, SelectionWeighsThePriors)
{
  int selection[5] = {2, 0, 1, 0, 1};
  scalar prior[2];
  ComputePriorProbabilities(&p, prior, 5, selection, nullptr, n_labels, labels, 2);
  EXPECT_DOUBLE_EQ(prior[0], (1.0 + 3) / (2 + 4));
  EXPECT_DOUBLE_EQ(prior[1], (1.0 + 2) / (2 + 4));
  int row0[5] = {1, 1, 0, 0, 0}, row1[5] = {0, 0, 2, 1, 0};
  int *per_label[2] = {row0, row1};
  ComputePriorProbabilities(&p, prior, 5, nullptr, per_label, n_labels, labels, 2);
  EXPECT_DOUBLE_EQ(prior[0], (1.0 + 2) / (2 + 2));
  EXPECT_DOUBLE_EQ(prior[1], (1.0 + 3) / (2 + 3));
}

// With prior 0.5, post_0 = 0.5 and post_1[e] = (e+1)/100 a label's score
// reveals how many neighbours it counted.
static int CountedNeighbours(scalar score)
{
  // score = q / (q + 0.5) with q = (e+1)/100
  double q = 0.5 * score / (1 - score);
  return (int)(q * 100 + 0.5) - 1;
}

TEST_F(MLkNNTest, PerLabelKsCountOnlyTheirOwnFirstSlots)
{
  // Eight points that all carry both labels: every slot counts.
  scalar line[8] = {1, 2, 3, 4, 5, 6, 7, 8};
  scalar *rows[8];
  std::vector<int> both = {0, 1};
  int *lists[8], counts[8];
  for (int i = 0; i < 8; i++) {
    rows[i] = &line[i];
    lists[i] = both.data();
    counts[i] = 2;
  }
  t_MLTrainingSet set = {rows, nullptr, lists, counts, 8, 1, 2};
  t_MLkNN model;
  CreateMLkNNClassifier(&model, 2, 7);
  for (int l = 0; l < 2; l++) {
    model.prior[l] = 0.5;
    for (int e = 0; e <= 7; e++) {
      model.post_0[l][e] = 0.5;
      model.post_1[l][e] = (e + 1) / 100.0;
    }
  }
  int ks[2] = {3, 7};
  scalar query = 0, scores[2];
  int predicted[2], n_predicted;
  MultiLabelkNearestNeighbors(&p, &query, &set, predicted, &n_predicted, nullptr, scores, nullptr,
                              nullptr, 0, &model, nullptr, ks);
  EXPECT_EQ(model.k, 7);
  EXPECT_EQ(CountedNeighbours(scores[0]), 3);
  EXPECT_EQ(CountedNeighbours(scores[1]), 7);

  // A selection of 3 fills three slots of the list.
  int selection[8] = {3, 0, 0, 0, 0, 0, 0, 1};
  int single[2] = {7, 7};
  MultiLabelkNearestNeighbors(&p, &query, &set, predicted, &n_predicted, selection, scores,
                              nullptr, nullptr, 0, &model, nullptr, single);
  EXPECT_EQ(CountedNeighbours(scores[0]), 4);
  FreeMLkNN(&model, 2);
}

TEST_F(MLkNNTest, EqualPosteriorsGiveScoreOneHalfAndNoLabel)
{
  t_MLkNN model;
  CreateMLkNNClassifier(&model, 2, 2);
  for (int l = 0; l < 2; l++) {
    model.prior[l] = 0.5;
    for (int e = 0; e <= 2; e++)
      model.post_0[l][e] = model.post_1[l][e] = 0.25;
  }
  scalar query = 0, scores[2];
  int predicted[2], n_predicted = -1;
  MultiLabelkNearestNeighbors(&p, &query, &train, predicted, &n_predicted, nullptr, scores,
                              nullptr, nullptr, 0, &model, nullptr, nullptr);
  EXPECT_EQ(n_predicted, 0);
  EXPECT_EQ(scores[0], 0.5);
  EXPECT_EQ(scores[1], 0.5);
  FreeMLkNN(&model, 2);
}

TEST_F(MLkNNTest, UnseenLabelHasSmoothedPriorAndIsNeverPredicted)
{
  std::vector<std::vector<int>> only0 = {{0}, {0}, {0}, {0}, {0}};
  for (int i = 0; i < 5; i++) {
    labels[i] = only0[i].data();
    n_labels[i] = 1;
  }
  t_MLkNN model;
  CreateMLkNNClassifier(&model, 2, 2);
  TrainMultiLabelkNearestNeighbors(&p, &train, nullptr, nullptr, &model, nullptr);
  EXPECT_DOUBLE_EQ(model.prior[1], 1.0 / 7);
  for (int e = 0; e <= 2; e++)
    EXPECT_DOUBLE_EQ(model.post_1[1][e], 1.0 / 3);
  for (scalar query : {-5.0, 1.0, 10.5, 50.0}) {
    scalar scores[2];
    int predicted[2], n_predicted;
    MultiLabelkNearestNeighbors(&p, &query, &train, predicted, &n_predicted, nullptr, scores,
                                nullptr, nullptr, 0, &model, nullptr, nullptr);
    EXPECT_EQ(n_predicted, 1);
    EXPECT_EQ(predicted[0], 0);
  }
  FreeMLkNN(&model, 2);
}

TEST_F(MLkNNTest, SelectionTogetherWithPerLabelSelectionIsRefused)
{
  t_MLkNN model;
  CreateMLkNNClassifier(&model, 2, 2);
  int selection[5] = {1, 1, 1, 1, 1};
  int row[5] = {1, 1, 1, 1, 1};
  int *per_label[2] = {row, row};
  EXPECT_EXIT({ fflush(stdout); dup2(2, 1); TrainMultiLabelkNearestNeighbors(&p, &train, selection, nullptr, &model, per_label); },
              ::testing::ExitedWithCode(9),
              "ML instance selection and per-label instance selection are incompatible");
  FreeMLkNN(&model, 2);
}

// Per-label selection: label 0 may use instances 0 and 1, label 1 instances
// 2, 3 and 4. With one list per label each label finds two of its own; with
// one shared list [1, 2] each label counts only the entries selected for it.
TEST_F(MLkNNTest, PerLabelSelectionWithAndWithoutTheSameNeighbours)
{
  t_MLkNN model;
  CreateMLkNNClassifier(&model, 2, 2);
  for (int l = 0; l < 2; l++) {
    model.prior[l] = 0.5;
    for (int e = 0; e <= 2; e++) {
      model.post_0[l][e] = 0.5;
      model.post_1[l][e] = (e + 1) / 100.0;
    }
  }
  int row0[5] = {1, 1, 0, 0, 0}, row1[5] = {0, 0, 1, 1, 1};
  int *per_label[2] = {row0, row1};
  scalar query = 1.5, scores[2];
  int predicted[2], n_predicted;
  p.ml_is_per_label_same_neighbors = true;
  MultiLabelkNearestNeighbors(&p, &query, &train, predicted, &n_predicted, nullptr, scores,
                              nullptr, nullptr, 0, &model, per_label, nullptr);
  EXPECT_EQ(CountedNeighbours(scores[0]), 2);
  EXPECT_EQ(CountedNeighbours(scores[1]), 2);
  p.ml_is_per_label_same_neighbors = false;
  MultiLabelkNearestNeighbors(&p, &query, &train, predicted, &n_predicted, nullptr, scores,
                              nullptr, nullptr, 0, &model, per_label, nullptr);
  EXPECT_EQ(CountedNeighbours(scores[0]), 1);
  EXPECT_EQ(CountedNeighbours(scores[1]), 1);

  // Training with per-label lists: the priors weigh each label's own rows.
  p.ml_is_per_label_same_neighbors = true;
  TrainMultiLabelkNearestNeighbors(&p, &train, nullptr, nullptr, &model, per_label);
  EXPECT_DOUBLE_EQ(model.prior[0], (1.0 + 2) / (2 + 2));
  EXPECT_DOUBLE_EQ(model.prior[1], (1.0 + 3) / (2 + 3));
  FreeMLkNN(&model, 2);
}

// Training and classifying the training set in one pass must give what the
// two separate steps give, with and without a selection, with one k and with
// a k per label.
TEST(MLkNNFused, TrainingSetClassifiedInOnePassEqualsTheTwoSteps)
{
  const int n = 40, d = 3, L = 4, k = 5;
  SeedRandomGenerator(12);
  std::vector<std::vector<scalar>> values(n, std::vector<scalar>(d));
  std::vector<std::vector<int>> label_lists(n);
  std::vector<scalar *> x(n);
  std::vector<int *> labels(n);
  std::vector<int> n_labels(n);
  for (int i = 0; i < n; i++) {
    for (scalar &v : values[i])
      v = UniformDraw();
    for (int l = 0; l < L; l++)
      if (UniformDraw() < 0.4 || l == i % L)
        label_lists[i].push_back(l);
    x[i] = values[i].data();
    labels[i] = label_lists[i].data();
    n_labels[i] = (int)label_lists[i].size();
  }
  t_MLTrainingSet train = {x.data(), nullptr, labels.data(), n_labels.data(), n, d, L};
  t_Parameters p = {};
  SetDefaultsParameterValues(&p);
  cachecell **cache;
  ConstructAllNeighborsCache(x.data(), n, d, nullptr, &cache, nullptr, nullptr, nullptr, true);
  std::vector<int> selection(n);
  for (int &g : selection)
    g = RandomIndex(3);
  const int per_label[L] = {2, 5, 1, 4};
  for (const int *ks : {(const int *)nullptr, per_label})
  for (const int *sel : {(const int *)nullptr, (const int *)selection.data()}) {
    t_MLkNN a, b;
    CreateMLkNNClassifier(&a, L, k);
    CreateMLkNNClassifier(&b, L, k);
    int **pa, **pb;
    scalar **sa, **sb;
    AllocateIntegerMatrix(&pa, n, L);
    AllocateIntegerMatrix(&pb, n, L);
    AllocateScalarMatrix(&sa, n, L);
    AllocateScalarMatrix(&sb, n, L);
    std::vector<int> na(n), nb(n);
    if (ks == nullptr) {
      TrainMultiLabelkNearestNeighbors(&p, &train, sel, cache, &a, nullptr);
    } else {
      ComputePriorProbabilities(&p, a.prior, n, sel, nullptr, n_labels.data(), labels.data(), L);
      ComputePosteriorProbabilities(&p, &train, sel, cache, &a, nullptr, ks);
    }
    for (int i = 0; i < n; i++)
      MultiLabelkNearestNeighbors(&p, x[i], &train, pa[i], &na[i], sel, sa[i], nullptr, cache, i,
                                  &a, nullptr, ks);
    TrainAndClassifyTrainingSet(&p, &train, sel, cache, &b, pb, nb.data(), sb, ks);
    for (int l = 0; l < L; l++)
      for (int e = 0; e <= (ks != nullptr ? ks[l] : k); e++) {
        ASSERT_EQ(a.post_1[l][e], b.post_1[l][e]);
        ASSERT_EQ(a.post_0[l][e], b.post_0[l][e]);
      }
    for (int i = 0; i < n; i++) {
      ASSERT_EQ(na[i], nb[i]);
      for (int l = 0; l < L; l++)
        ASSERT_EQ(sa[i][l], sb[i][l]);
      for (int t = 0; t < na[i]; t++)
        ASSERT_EQ(pa[i][t], pb[i][t]);
    }
    FreeIntegerMatrix(&pa, n);
    FreeIntegerMatrix(&pb, n);
    FreeScalarMatrix(&sa, n);
    FreeScalarMatrix(&sb, n);
    FreeMLkNN(&a, L);
    FreeMLkNN(&b, L);
  }
  FreeCacheMatrix(&cache, n);
}

// Training without a cache, where every instance is a candidate, gives the
// tables that the cache of all instances by distance gives, with no
// selection or with every instance selected once: on rows with
// copies and many equal distances (ties go to the lower index), for feature
// counts below and above a block of 32, row counts that are not multiples
// of 8, k up to the training set's size, one k per label, and 1 or 2 threads;
// values scaled by 2^55 are beyond the range of the screened search and take
// the search over every pair, or past 64 neighbours the matrix of distances.
TEST(MLkNNWithoutCache, TablesEqualThoseOfTheFullCache)
{
  struct { int n, d, k, threads; scalar scale; } table[] = {
      {9, 1, 3, 1, 1},    {37, 5, 10, 2, 1},    {61, 40, 7, 1, 1},     {61, 40, 7, 2, 1},
      {30, 3, 30, 2, 1},  {90, 2, 70, 1, 1},    {61, 40, 7, 2, 0x1p55}, {37, 5, 10, 1, 0x1p55},
      {90, 2, 70, 2, 0x1p55}};
  int saved_threads = omp_get_max_threads();
  for (auto &c : table) {
    const int L = 3;
    SeedRandomGenerator(c.n + c.d);
    std::vector<std::vector<scalar>> values(c.n, std::vector<scalar>(c.d));
    std::vector<std::vector<int>> label_lists(c.n);
    std::vector<scalar *> x(c.n);
    std::vector<int *> labels(c.n);
    std::vector<int> n_labels(c.n);
    for (int i = 0; i < c.n; i++) {
      for (int f = 0; f < c.d; f++)
        values[i][f] = i % 4 == 3 ? values[i / 2][f] : c.scale * RandomIndex(3);
      for (int l = 0; l < L; l++)
        if (UniformDraw() < 0.5)
          label_lists[i].push_back(l);
      x[i] = values[i].data();
      labels[i] = label_lists[i].data();
      n_labels[i] = (int)label_lists[i].size();
    }
    t_MLTrainingSet train = {x.data(), nullptr, labels.data(), n_labels.data(), c.n, c.d, L};
    t_Parameters p = {};
    SetDefaultsParameterValues(&p);
    cachecell **cache;
    ConstructAllNeighborsCache(x.data(), c.n, c.d, nullptr, &cache, nullptr, nullptr, nullptr,
                               false);
    const int per_label[L] = {1, c.k, c.k / 2 + 1};
    // A selection of every instance once searches the matrix of distances.
    std::vector<int> everyone(c.n, 1);
    omp_set_num_threads(c.threads);
    for (const int *ks : {(const int *)nullptr, per_label})
    for (const int *sel : {(const int *)nullptr, (const int *)everyone.data()}) {
      t_MLkNN a, b;
      CreateMLkNNClassifier(&a, L, c.k);
      CreateMLkNNClassifier(&b, L, c.k);
      if (ks == nullptr) {
        TrainMultiLabelkNearestNeighbors(&p, &train, sel, nullptr, &a, nullptr);
        TrainMultiLabelkNearestNeighbors(&p, &train, nullptr, cache, &b, nullptr);
      } else {
        ComputePosteriorProbabilities(&p, &train, sel, nullptr, &a, nullptr, ks);
        ComputePosteriorProbabilities(&p, &train, nullptr, cache, &b, nullptr, ks);
      }
      for (int l = 0; l < L; l++)
        for (int e = 0; e <= (ks != nullptr ? ks[l] : c.k); e++) {
          ASSERT_EQ(a.post_1[l][e], b.post_1[l][e]) << c.n << " " << c.d << " " << c.k;
          ASSERT_EQ(a.post_0[l][e], b.post_0[l][e]) << c.n << " " << c.d << " " << c.k;
        }
      FreeMLkNN(&a, L);
      FreeMLkNN(&b, L);
    }
    FreeCacheMatrix(&cache, c.n);
  }
  omp_set_num_threads(saved_threads);
}

// Classifying dense rows without a selection (the screened search) gives the
// scores and labels that a selection of every instance once gives (the search
// over every distance), bit for bit, for ML-kNN and ML-k'sNN with 1 or 2
// threads: on rows with copies and equal distances, with a query row whose
// value is beyond the screened search's range (its block falls back), and k
// from 1 to past the training set's size.
TEST(MLkNNClassify, ScreenedRowsEqualTheSearchOverEveryDistance)
{
  const int n = 150, m = 110, d = 20, L = 4;
  SeedRandomGenerator(11);
  auto Fill = [](int count, std::vector<std::vector<scalar>> *values) {
    values->assign(count, std::vector<scalar>(d));
    for (int i = 0; i < count; i++)
      for (int f = 0; f < d; f++)
        (*values)[i][f] = i % 5 == 4 ? (*values)[i / 2][f] : RandomIndex(4) + UniformDraw() / 4;
  };
  std::vector<std::vector<scalar>> train_values, test_values;
  Fill(n, &train_values);
  Fill(m, &test_values);
  test_values[57][3] = 0x1p55;
  std::vector<std::vector<int>> label_lists(n);
  std::vector<scalar *> x(n), t(m);
  std::vector<int *> labels(n);
  std::vector<int> n_labels(n);
  for (int i = 0; i < n; i++) {
    for (int l = 0; l < L; l++)
      if (UniformDraw() < 0.4)
        label_lists[i].push_back(l);
    x[i] = train_values[i].data();
    labels[i] = label_lists[i].data();
    n_labels[i] = (int)label_lists[i].size();
  }
  for (int i = 0; i < m; i++)
    t[i] = test_values[i].data();
  t_MLTrainingSet train = {x.data(), nullptr, labels.data(), n_labels.data(), n, d, L};
  t_MLInstances rows = {t.data(), nullptr, m};
  t_Parameters p = {};
  SetDefaultsParameterValues(&p);
  std::vector<int> everyone(n, 1);
  const int ks[L] = {1, 10, 3, 200};
  int saved_threads = omp_get_max_threads();
  for (int method : {mlMLkNN, mlMLksNN})
    for (int k : {1, 10, 200}) {
      t_MLClassifier c;
      CreateMultiLabelClassifier(&p, &c, method, L, k, &train, 0, ks);
      TrainMultiLabelClassifier(&p, &c, &train, nullptr, nullptr, nullptr);
      omp_set_num_threads(1);
      t_MLPrediction out = PredictionScratch(m, L);
      ClassifyDataset(&p, &c, &rows, &train, everyone.data(), nullptr, nullptr, &out);
      std::vector<std::vector<scalar>> scores(m);
      std::vector<std::vector<int>> predicted(m);
      for (int i = 0; i < m; i++) {
        scores[i].assign(out.scores[i], out.scores[i] + L);
        predicted[i].assign(out.predicted[i], out.predicted[i] + out.n_predicted[i]);
      }
      for (int threads : {1, 2}) {
        omp_set_num_threads(threads);
        // The scratch holds the reference's results: a row left out must show.
        out = PredictionScratch(m, L);
        for (int i = 0; i < m; i++) {
          std::fill(out.scores[i], out.scores[i] + L, -1.0);
          out.n_predicted[i] = -1;
        }
        ClassifyDataset(&p, &c, &rows, &train, nullptr, nullptr, nullptr, &out);
        for (int i = 0; i < m; i++) {
          for (int l = 0; l < L; l++)
            ASSERT_EQ(out.scores[i][l], scores[i][l])
                << "method " << method << " k " << k << " threads " << threads << " row " << i;
          ASSERT_EQ(std::vector<int>(out.predicted[i], out.predicted[i] + out.n_predicted[i]),
                    predicted[i]);
        }
      }
      FreeMLClassifier(&c, L);
      if (method == mlMLksNN)
        break;  // the per-label k's hold whatever k is asked
    }
  omp_set_num_threads(saved_threads);
}

// "ML-kNN exclude self in training" finds each training instance's neighbours
// among the others. A leave-one-out cache, which keeps every instance last in
// its own row, gives those neighbours without the key whenever k is below the
// slots the others fill: the reference here. Training without a cache (every
// search path: screened lists, lists from the pairs, the matrix), with the
// plain cache (the instance met first) and the one pass over the training
// rows agree with it on rows with copies (distance ties at zero), with and
// without multiplicities; the one pass still classifies each training row by
// the cache it is given, the instance itself included in a plain one. The
// walks shared by training and classification are refused where they could
// meet the instance.
TEST(MLkNNExcludeSelf, TrainingWithoutTheInstanceEqualsTheLeaveOneOutCache)
{
  struct { int n, d, k; scalar scale; } table[] = {
      {9, 1, 3, 1}, {37, 5, 10, 1}, {61, 40, 7, 1}, {90, 2, 70, 1}, {37, 5, 10, 0x1p55}};
  for (auto &c : table) {
    SCOPED_TRACE(::testing::Message() << "n " << c.n << " d " << c.d << " k " << c.k << " scale "
                                      << c.scale);
    const int L = 3;
    SeedRandomGenerator(c.n + c.d + 1);
    std::vector<std::vector<scalar>> values(c.n, std::vector<scalar>(c.d));
    std::vector<std::vector<int>> label_lists(c.n);
    std::vector<scalar *> x(c.n);
    std::vector<int *> labels(c.n);
    std::vector<int> n_labels(c.n), multiplicities(c.n);
    for (int i = 0; i < c.n; i++) {
      for (int f = 0; f < c.d; f++)
        values[i][f] = i % 4 == 3 ? values[i / 2][f] : c.scale * RandomIndex(3);
      for (int l = 0; l < L; l++)
        if (UniformDraw() < 0.5)
          label_lists[i].push_back(l);
      x[i] = values[i].data();
      labels[i] = label_lists[i].data();
      n_labels[i] = (int)label_lists[i].size();
      multiplicities[i] = i % 3;
    }
    t_MLTrainingSet train = {x.data(), nullptr, labels.data(), n_labels.data(), c.n, c.d, L};
    cachecell **loo, **plain;
    ConstructAllNeighborsCache(x.data(), c.n, c.d, nullptr, &loo, nullptr, nullptr, nullptr, true);
    ConstructAllNeighborsCache(x.data(), c.n, c.d, nullptr, &plain, nullptr, nullptr, nullptr,
                               false);
    t_Parameters standard = {};
    SetDefaultsParameterValues(&standard);
    t_Parameters textbook = standard;
    textbook.ml_knn_exclude_self = true;
    for (const int *sel : {(const int *)nullptr, (const int *)multiplicities.data()}) {
      t_MLkNN reference;
      CreateMLkNNClassifier(&reference, L, c.k);
      TrainMultiLabelkNearestNeighbors(&standard, &train, sel, loo, &reference, nullptr);
      for (cachecell **cache : {(cachecell **)nullptr, plain, loo}) {
        if (cache == nullptr && sel != nullptr && c.scale > 1)
          continue;  // the same search as without multiplicities
        t_MLkNN model;
        CreateMLkNNClassifier(&model, L, c.k);
        TrainMultiLabelkNearestNeighbors(&textbook, &train, sel, cache, &model, nullptr);
        for (int l = 0; l < L; l++)
          for (int e = 0; e <= c.k; e++) {
            const char *walk = cache == nullptr ? "no cache" : cache == plain ? "plain" : "loo";
            ASSERT_EQ(model.post_1[l][e], reference.post_1[l][e])
                << walk << (sel != nullptr ? ", multiplicities" : "") << ", l " << l << " e " << e;
            ASSERT_EQ(model.post_0[l][e], reference.post_0[l][e])
                << walk << (sel != nullptr ? ", multiplicities" : "") << ", l " << l << " e " << e;
          }
        FreeMLkNN(&model, L);
      }
      // The one pass: the reference's tables, each row classified by the plain cache.
      t_MLkNN fused;
      CreateMLkNNClassifier(&fused, L, c.k);
      int **predicted;
      scalar **scores;
      AllocateIntegerMatrix(&predicted, c.n, L);
      AllocateScalarMatrix(&scores, c.n, L);
      std::vector<int> counts(c.n);
      TrainAndClassifyTrainingSet(&textbook, &train, sel, plain, &fused, predicted, counts.data(),
                                  scores);
      for (int l = 0; l < L; l++)
        for (int e = 0; e <= c.k; e++)
          ASSERT_EQ(fused.post_1[l][e], reference.post_1[l][e]);
      for (int i = 0; i < c.n; i++) {
        int one[L], n_one;
        scalar own[L];
        MultiLabelkNearestNeighbors(&textbook, x[i], &train, one, &n_one, sel, own, nullptr,
                                    plain, i, &fused, nullptr, nullptr);
        ASSERT_EQ(std::vector<scalar>(own, own + L), std::vector<scalar>(scores[i], scores[i] + L));
      }
      FreeIntegerMatrix(&predicted, c.n);
      FreeScalarMatrix(&scores, c.n);
      FreeMLkNN(&fused, L);
      FreeMLkNN(&reference, L);
      EXPECT_TRUE(CacheWalksMeetSelf(&textbook, plain, c.n, sel, c.k));
      EXPECT_FALSE(CacheWalksMeetSelf(&standard, plain, c.n, sel, c.k));
    }
    EXPECT_FALSE(CacheWalksMeetSelf(&textbook, loo, c.n, nullptr, c.k));
    EXPECT_TRUE(CacheWalksMeetSelf(&textbook, loo, c.n, nullptr, c.n));
    FreeCacheMatrix(&loo, c.n);
    FreeCacheMatrix(&plain, c.n);
  }
}
