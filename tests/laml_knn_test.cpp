/*
 * Tests the LAML-kNN classifier and the pieces it is built from. kMeansSparse is checked in dense
 * and sparse storage, against a scikit-learn oracle and hand-worked cases, and its seed drawing
 * against a plain shuffle. TranslateCache and the partition-limited neighbour search are checked
 * on small traced examples. Record tests show each cluster's tables and predictions equal an
 * ML-kNN trained on that cluster's selected members, and agree with a Python oracle on the
 * emotions set. They also cover empty clusters, empty selections, more clusters than instances and
 * refused per-label selection. Whole mlsel runs check that one cluster reports what ML-kNN
 * reports.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <sstream>
#include <string>
#include <vector>

#include "core/memory.h"
#include "core/param_loader.h"
#include "core/random.h"
#include "core/vectors.h"
#include "data/dataset.h"
#include "multilabel/kmeans_sparse.h"
#include "multilabel/laml_knn.h"
#include "multilabel/ml_classifier.h"
#include "core/neighbours_cache.h"
#include "ml_test_sets.h"
#include "mlsel_runs.h"
#include "test_util.h"

namespace {

const std::string shared_root = std::string(SHARED_ROOT);
const std::string oracles = std::string(PROJECT_ROOT) + "/tests/oracles/";

t_Parameters Defaults()
{
  t_Parameters p = {};
  SetDefaultsParameterValues(&p);
  p.show_progress = 0;
  return p;
}

// A zero exit status from importing sklearn means the oracles can run; otherwise those tests are
// skipped.
bool HaveScikitLearn()
{
  return RunCommand("/usr/bin/python3 -c 'import sklearn' 2>&1").status == 0;
}

// Rows of one k-means input, dense and as sparse storage (zeros left out).
struct t_Points {
  int n, d;
  std::vector<std::vector<scalar>> dense, packed;
  std::vector<std::vector<int>> index;
  std::vector<scalar *> x, sparse_x;
  std::vector<int *> sparse_index;

  // Sparse rows keep only nonzero values, each with its 1-based feature number, and end with index
  // -1 and value 0: {0, 2.5, 0} becomes values {2.5, 0} and indices {2, -1}. The pointer arrays
  // are filled only after every row is stored.
  t_Points(const std::vector<std::vector<scalar>> &rows) : n((int)rows.size()), d((int)rows[0].size())
  {
    dense = rows;
    for (auto &row : rows) {
      packed.emplace_back();
      index.emplace_back();
      for (int f = 0; f < d; f++)
        if (row[f] != 0) {
          packed.back().push_back(row[f]);
          index.back().push_back(f + 1);
        }
      packed.back().push_back(0);
      index.back().push_back(-1);
    }
    for (int i = 0; i < n; i++) {
      x.push_back(dense[i].data());
      sparse_x.push_back(packed[i].data());
      sparse_index.push_back(index[i].data());
    }
  }
};

// What one k-means run left.
struct t_Clustering {
  std::vector<int> assignment;
  std::vector<std::vector<scalar>> centroids;  // expanded to d values
  int iterations;
};

// Runs kMeansSparse on the dense or sparse form with the given seed instances and weights (none
// when the list is empty) and copies the result out. A sparse centroid is read back through its
// 1-based index list up to -1, and every feature it leaves out is set to 0.
t_Clustering Cluster(t_Points &points, bool sparse, int K, std::vector<int> seeds,
                     const std::vector<int> &weights, int max_iterations = 100)
{
  int d = points.d;
  scalar **centroids;
  int **centroids_index = nullptr;
  AllocateScalarMatrix(&centroids, K, d + 1);
  if (sparse)
    AllocateIntegerMatrix(&centroids_index, K, d + 1);
  t_Clustering result;
  // Prefilling with 7 makes any entry kMeansSparse leaves unwritten differ from the expected
  // cluster numbers and -1.
  result.assignment.assign(points.n, 7);
  result.iterations =
      kMeansSparse(sparse ? points.sparse_x.data() : points.x.data(), points.n, K, d,
                   max_iterations, sparse ? points.sparse_index.data() : nullptr, centroids,
                   centroids_index, result.assignment.data(),
                   weights.empty() ? nullptr : weights.data(), seeds.data());
  for (int c = 0; c < K; c++) {
    std::vector<scalar> centroid(d, 0.0);
    if (!sparse)
      centroid.assign(centroids[c], centroids[c] + d);
    else
      for (int t = 0; centroids_index[c][t] != -1; t++)
        centroid[centroids_index[c][t] - 1] = centroids[c][t];
    result.centroids.push_back(centroid);
  }
  FreeScalarMatrix(&centroids, K);
  if (sparse)
    FreeIntegerMatrix(&centroids_index, K);
  return result;
}

unsigned lcg_state;
// Same generator as the selection driver uses: 16 bits of the state scaled into [0, 1). lcg_state
// must be set before the first call.
scalar Next()
{
  lcg_state = lcg_state * 1103515245u + 12345u;
  return (scalar)((lcg_state >> 8) & 0xFFFF) / 65536.0;
}

TEST(kMeansSparse, WeightedLloydFromGivenSeedsAgreesWithScikitLearn)
{
  if (!HaveScikitLearn())
    GTEST_SKIP() << "scikit-learn absent";
  // Three overlapping groups in four inputs, a third of the values zero so
  // that sparse storage differs from dense; weights 0..3.
  lcg_state = 99;
  const int n = 90, d = 4, K = 3;
  std::vector<std::vector<scalar>> rows;
  std::vector<int> weights;
  for (int i = 0; i < n; i++) {
    std::vector<scalar> row(d);
    for (int f = 0; f < d; f++)
      row[f] = Next() < 0.3 ? 0 : (i % 3) * 1.5 + 2 * Next() + f * 0.1;
    rows.push_back(row);
    // Instances with i % 7 == 3 get weight 0; the rest get 1, 2 or 3 by i % 3.
    weights.push_back(i % 7 == 3 ? 0 : 1 + i % 3);
  }
  std::vector<int> seeds = {4, 40, 41};
  std::ostringstream input;
  // Seventeen significant digits let each double read back to the same value, so the oracle
  // clusters exactly these numbers.
  input.precision(17);
  // Oracle input is n, d, K and the iteration cap, then the seed line, then each row's weight
  // followed by its values. The oracle answers with n labels and then K centres of d values.
  input << n << " " << d << " " << K << " 100\n" << seeds[0] << " " << seeds[1] << " " << seeds[2] << "\n";
  for (int i = 0; i < n; i++) {
    input << weights[i];
    for (scalar v : rows[i])
      input << " " << v;
    input << "\n";
  }
  std::string dir = MakeTempDirectory();
  WriteWholeFile(dir + "/input", input.str());
  t_CommandResult r = RunCommand("/usr/bin/python3 '" + oracles + "kmeans_oracle.py' < '" + dir +
                                 "/input' 2>&1");
  RunCommand("rm -rf '" + dir + "'");
  ASSERT_EQ(r.status, 0) << r.output;
  std::istringstream expected(r.output);
  std::vector<int> labels(n);
  for (int &label : labels)
    expected >> label;
  std::vector<std::vector<scalar>> centres(K, std::vector<scalar>(d));
  for (auto &centre : centres)
    for (scalar &v : centre)
      expected >> v;
  ASSERT_TRUE(expected) << r.output;

  t_Points points(rows);
  for (bool sparse : {false, true}) {
    t_Clustering got = Cluster(points, sparse, K, seeds, weights);
    for (int i = 0; i < n; i++)
      EXPECT_EQ(got.assignment[i], weights[i] > 0 ? labels[i] : -1)
          << (sparse ? "sparse" : "dense") << " instance " << i;
    for (int c = 0; c < K; c++)
      for (int f = 0; f < d; f++)
        EXPECT_NEAR(got.centroids[c][f], centres[c][f], 1e-12)
            << (sparse ? "sparse" : "dense") << " centroid " << c;
  }
}

TEST(kMeansSparse, HandWorkedCases)
{
  // Traces. "Settles": seeds at 0 and 10 give {0,0,1,1}, centroids move to 0.5 and 10.5, and a
  // second pass changes nothing. "Identical seeds": all four go to cluster 0, giving (5+5+9+10)/4
  // = 7.25. "Weights": the seed is the weight-0 point at 100, and members 0 and 4 give (3*0 +
  // 1*4)/4 = 1. "No iterations": seeds 0 and 1 take {0} and {1,10,11}, giving (1+10+11)/3 = 22/3.
  struct t_Case {
    const char *name;
    std::vector<std::vector<scalar>> rows;
    std::vector<int> seeds, weights;
    int max_iterations;
    std::vector<int> assignment;
    std::vector<std::vector<scalar>> centroids;
    int iterations;
  } cases[] = {
      // Centroids that stop moving end the run after the second iteration.
      {"settles", {{0}, {1}, {10}, {11}}, {0, 2}, {}, 100, {0, 0, 1, 1}, {{0.5}, {10.5}}, 2},
      // Two seeds at one place: ties go to the lower cluster, so the second
      // ends without members and with an all-zero centroid.
      {"identical seeds", {{5}, {5}, {9}, {10}}, {0, 1}, {}, 100, {0, 0, 0, 0}, {{7.25}, {0}}, 2},
      // A weight 0 instance may seed a cluster but never joins one.
      {"weights", {{0}, {4}, {100}}, {2}, {3, 1, 0}, 100, {0, 0, -1}, {{1}}, 2},
      // At least one iteration runs.
      {"no iterations asked", {{0}, {1}, {10}, {11}}, {0, 1}, {}, 0, {0, 1, 1, 1},
       {{0}, {22.0 / 3}}, 1},
      // Values no larger than 1e-6 leave a sparse centroid empty.
      {"tiny values", {{1e-7, 0}, {0, -1e-7}}, {0}, {}, 100, {0, 0}, {{0.5e-7, -0.5e-7}}, 2},
  };
  for (const t_Case &c : cases) {
    t_Points points(c.rows);
    for (bool sparse : {false, true}) {
      std::string what = std::string(c.name) + (sparse ? ", sparse" : ", dense");
      t_Clustering got = Cluster(points, sparse, (int)c.seeds.size(), c.seeds, c.weights,
                                 c.max_iterations);
      EXPECT_EQ(got.assignment, c.assignment) << what;
      EXPECT_EQ(got.iterations, c.iterations) << what;
      for (size_t k = 0; k < c.centroids.size(); k++)
        for (size_t f = 0; f < c.centroids[k].size(); f++)
          EXPECT_NEAR(got.centroids[k][f], sparse && std::fabs(c.centroids[k][f]) <= 1e-6
                                                ? 0
                                                : c.centroids[k][f],
                      1e-15)
              << what << " centroid " << k;
    }
  }
}

TEST(kMeansSparse, DrawnSeedsAreTheFirstOfTheShuffle)
{
  t_Points points({{0}, {1}, {2}, {3}, {4}, {5}});
  SeedRandomGenerator(5);
  std::vector<int> list = {0, 1, 2, 3, 4, 5};
  RandomizeVector(list.data(), 6);
  // This draw marks where the generator stands once one shuffle of six has been made from seed 5.
  scalar after_shuffle = UniformDraw();
  SeedRandomGenerator(5);
  std::vector<int> seeds(3);
  DrawkMeansSeeds(6, 3, seeds.data());
  EXPECT_EQ(seeds, std::vector<int>(list.begin(), list.begin() + 3));
  // kMeansSparse without seeds draws the same ones.
  SeedRandomGenerator(5);
  scalar **centroids;
  AllocateScalarMatrix(&centroids, 3, 2);
  std::vector<int> assignment(6);
  kMeansSparse(points.x.data(), 6, 3, 1, 100, nullptr, centroids, nullptr, assignment.data(),
               nullptr);
  // kMeansSparse without seeds left the generator at the same point, so it consumed as many draws
  // as the shuffle.
  EXPECT_EQ(UniformDraw(), after_shuffle);
  t_Clustering given = Cluster(points, false, 3, seeds, {});
  // Its clustering also matches the one seeded explicitly with the drawn seeds.
  EXPECT_EQ(assignment, given.assignment);
  FreeScalarMatrix(&centroids, 3);
}

TEST(TranslateCache, RowsBecomePermutationsOfTheMembers)
{
  // Leave-one-out rows of four instances; instance 1 is no member, and a -1
  // entry is skipped.
  std::vector<std::vector<cachecell>> rows = {{1, 2, 3, 0}, {0, 2, 3, 1}, {3, -1, 0, 2}, {2, 1, 0, 3}};
  std::vector<cachecell *> from;
  for (auto &row : rows)
    from.push_back(row.data());
  // Old instances map to member numbers 0→0, 2→1, 3→2, with 1 a non-member. Row 0 {1,2,3,0} drops
  // 1 and becomes {1,2,0}. Row 2 {3,-1,0,2} skips the -1 and becomes {2,0,1}. Row 3 becomes
  // {1,0,2}, and instance 1 gets no row.
  int translation[4] = {0, -1, 1, 2};
  std::vector<cachecell> to(3 * 3 + 1, 9);
  std::vector<cachecell *> to_rows = {&to[0], &to[3], &to[6]};
  TranslateCache(translation, from.data(), to_rows.data(), 4);
  to.pop_back();
  EXPECT_EQ(to, (std::vector<cachecell>{1, 2, 0, 2, 0, 1, 1, 0, 2}));
}

// Five points on a line, 0 1 2 10 11, in parts 0 1 0 1 0; the neighbours of
// the instance at 2 in part 0, by distance and through its leave-one-out row.
TEST(GetkNeighborsForMLWithPartition, OnlyTheKeysPartFillsTheSlots)
{
  t_OwnedSet set;
  set.rows = {{0}, {1}, {2}, {10}, {11}};
  set.label_lists = {{0}, {0}, {0}, {1}, {1}};
  set.Finish(1, 2, true);
  int partition[5] = {0, 1, 0, 1, 0};
  std::vector<int> weights = {1, 0, 2, 1, 3};
  // Part 0 holds instance 2 itself at distance 0, instance 0 at 2 and instance 4 at 9. So k = 3
  // gives {2, 0, 4}, and k = 4 leaves a -1. With weights 2, 1 and 3 for those, instance 2 fills
  // two slots. The cache row lists the instance itself after the others, so part 0 reads {0, 4,
  // 2}, or {0, 4, 4} with instance 4's three copies.
  struct t_Case {
    const char *name;
    bool cached, weighted, local_k;
    int k;
    std::vector<int> slots;
  } cases[] = {
      {"by distance", false, false, false, 3, {2, 0, 4}},
      {"by distance, room left", false, false, false, 4, {2, 0, 4, -1}},
      {"by distance, multiplicities", false, true, false, 3, {2, 2, 0}},
      {"cache row", true, false, false, 3, {0, 4, 2}},
      {"cache row, multiplicities", true, true, false, 3, {0, 4, 4}},
      {"cache row, local k", true, true, true, 3, {0, 4, -1}},
  };
  for (const t_Case &c : cases) {
    // Slots start at 9, so the expected -1 shows the call itself marked an empty slot.
    std::vector<int> slots(c.k, 9);
    GetkNeighborsForMLWithPartition(set.x[2], &set.train, nullptr, c.k, slots.data(),
                                    c.weighted ? weights.data() : nullptr,
                                    c.cached ? set.cache : nullptr, 2, c.local_k, nullptr,
                                    partition, 0);
    EXPECT_EQ(slots, c.slots) << c.name;
  }
}

// ---------------------------------------------------------------------------
// The record.

struct t_Record {
  t_LAMLkNN model;
  int L;
  // Owns one LAML-kNN model sized from the training set (sparse when it has an index) for k
  // neighbours and K clusters. It is freed with the label count on destruction.
  t_Record(const t_MLTrainingSet &train, int k, int K) : L(train.L)
  {
    CreateLAMLkNNClassifier(&model, train.n, train.index != nullptr, train.d, k, K, train.L);
  }
  ~t_Record() { FreeLAMLkNN(&model, L); }
};

struct t_Classified {
  std::vector<int> predicted;
  std::vector<scalar> scores;
};

// One instance classified by a call that fills the predicted labels, their
// count and the scores.
template <typename F> t_Classified Classify(int L, F classify)
{
  t_Classified out;
  out.predicted.resize(L);
  out.scores.resize(L);
  int count;
  classify(out.predicted.data(), &count, out.scores.data());
  out.predicted.resize(count);
  return out;
}

t_Classified ClassifyWithLAML(const t_Parameters &p, const t_MLTrainingSet &train,
                              const int *selection, cachecell **cache, int row,
                              const scalar *instance, t_LAMLkNN *model)
{
  return Classify(train.L, [&](int *predicted, int *count, scalar *scores) {
    LocallyAdaptiveMultiLabelkNearestNeighbors(&p, instance, &train, predicted, count, selection,
                                               scores, nullptr, cache, row, nullptr, model,
                                               nullptr);
  });
}

t_Classified ClassifyWithMLkNN(const t_Parameters &p, const t_MLTrainingSet &train,
                               const int *selection, cachecell **cache, int row,
                               const scalar *instance, t_MLkNN *model)
{
  return Classify(train.L, [&](int *predicted, int *count, scalar *scores) {
    MultiLabelkNearestNeighbors(&p, instance, &train, predicted, count, selection, scores,
                                nullptr, cache, row, model, nullptr, nullptr);
  });
}

// One cluster's members taken out as a training set of their own, with a
// leave-one-out cache built for them alone.
struct t_Subset : t_OwnedSet {
  // home maps each member back to its instance number in the whole set; weights holds that
  // instance's copy count from the selection.
  std::vector<int> home, weights;
};

// Members are the instances of cluster c with a positive selection count, kept in their original
// order; Finish then builds a leave-one-out cache over them alone.
void TakeCluster(const t_OwnedSet &set, const int *partition, const std::vector<int> &selection,
                 int c, t_Subset *subset)
{
  for (int i = 0; i < set.train.n; i++)
    if (partition[i] == c && selection[i] > 0) {
      subset->rows.push_back(set.rows[i]);
      subset->label_lists.push_back(set.label_lists[i]);
      subset->home.push_back(i);
      subset->weights.push_back(selection[i]);
    }
  subset->Finish(set.train.d, set.train.L, true);
}

scalar SquaredDistanceTo(const std::vector<scalar> &a, const scalar *b)
{
  scalar sum = 0;
  for (size_t f = 0; f < a.size(); f++)
    sum += (a[f] - b[f]) * (a[f] - b[f]);
  return sum;
}

// Each cluster's tables are those of ML-kNN trained on the cluster's selected
// members alone over their own leave-one-out cache, and every instance is
// classified by the ML-kNN of its nearest centroid's members: training
// instances through the whole set's cache, other rows by distance.
TEST(LAMLkNN, EachClusterIsTheMLkNNOfItsSelectedMembers)
{
  t_OwnedSet set;
  MakeGeneratedSet(&set, 80, 4242);
  t_Parameters p = Defaults();
  const int k = 4, K = 3;
  std::vector<int> selection(80);
  // Multiples of 5 are left out, other multiples of 7 (7, 14, 28, ...) get three copies, and the
  // rest get one; 35 and 70 fall in the left-out group.
  for (int i = 0; i < 80; i++)
    selection[i] = i % 5 == 0 ? 0 : (i % 7 == 0 ? 3 : 1);
  std::vector<int> seeds = {1, 2, 3};
  t_Record record(set.train, k, K);
  record.model.seeds = seeds.data();
  TrainLocallyAdaptiveMultiLabelkNearestNeighbors(&p, &set.train, selection.data(), set.cache,
                                                  nullptr, &record.model);
  ASSERT_TRUE(record.model.clustered);
  // Three query points as (x, y) pairs. Each is checked only against the cluster whose centroid is
  // nearest, with ties going to the lower cluster because the comparison is strict.
  std::vector<scalar> queries = {0.1, 0.9, 0.5, 0.5, 0.95, 0.05};
  for (int c = 0; c < K; c++) {
    t_Subset members;
    TakeCluster(set, record.model.partition, selection, c, &members);
    ASSERT_GE(members.train.n, k) << "cluster " << c;
    ASSERT_TRUE(record.model.modelled[c]);
    t_MLkNN alone;
    CreateMLkNNClassifier(&alone, set.train.L, k);
    TrainMultiLabelkNearestNeighbors(&p, &members.train, members.weights.data(), members.cache,
                                     &alone, nullptr);
    for (int l = 0; l < set.train.L; l++) {
      // EXPECT_EQ on scalars demands the tables match exactly, not merely closely.
      EXPECT_EQ(record.model.prior[c][l], alone.prior[l]) << "cluster " << c;
      for (int e = 0; e <= k; e++) {
        EXPECT_EQ(record.model.post_0[c][l][e], alone.post_0[l][e]) << "cluster " << c;
        EXPECT_EQ(record.model.post_1[c][l][e], alone.post_1[l][e]) << "cluster " << c;
      }
    }
    for (size_t m = 0; m < members.home.size(); m++) {
      int i = members.home[m];
      // Row i of the whole set's cache must lead to what row m of the members' own cache gives.
      t_Classified got = ClassifyWithLAML(p, set.train, selection.data(), set.cache, i,
                                          set.x[i], &record.model);
      t_Classified want = ClassifyWithMLkNN(p, members.train, members.weights.data(),
                                            members.cache, (int)m, set.x[i], &alone);
      EXPECT_EQ(got.predicted, want.predicted) << "training instance " << i;
      EXPECT_EQ(got.scores, want.scores) << "training instance " << i;
    }
    for (size_t q = 0; q < queries.size(); q += 2) {
      const scalar *query = &queries[q];
      int nearest = 0;
      for (int o = 1; o < K; o++)
        if (SquaredDistanceTo({query[0], query[1]}, record.model.centroids[o]) <
            SquaredDistanceTo({query[0], query[1]}, record.model.centroids[nearest]))
          nearest = o;
      if (nearest != c)
        continue;
      t_Classified got = ClassifyWithLAML(p, set.train, selection.data(), nullptr, 0, query,
                                          &record.model);
      t_Classified want = ClassifyWithMLkNN(p, members.train, members.weights.data(), nullptr,
                                            0, query, &alone);
      EXPECT_EQ(got.predicted, want.predicted) << "query " << q / 2;
      EXPECT_EQ(got.scores, want.scores) << "query " << q / 2;
    }
    FreeMLkNN(&alone, set.train.L);
  }
  // Unselected instances took no part in the clustering.
  for (int i = 0; i < 80; i += 5)
    EXPECT_EQ(record.model.partition[i], -1) << i;
}

// A data set read as mlsel reads it, dense, without standardisation.
struct t_ReadSet {
  scalar **data = nullptr;
  int **labels = nullptr, *n_labels = nullptr, **index = nullptr;
  int n = 0, d = 0, L = 0;
  // The reader's printed messages are captured and dropped.
  explicit t_ReadSet(const std::string &path)
  {
    t_Parameters p = Defaults();
    testing::internal::CaptureStdout();
    ReadMultiLabelData(&p, &data, &labels, &n_labels, &n, &d, &L, path.c_str(), &index);
    testing::internal::GetCapturedStdout();
  }
  ~t_ReadSet() { FreeMultiLabelData(&data, &labels, &n_labels, n, &index); }
  t_MLTrainingSet Train() const { return {data, nullptr, labels, n_labels, n, d, L}; }
};

TEST(LAMLkNN, TestPredictionsAgreeWithScikitLearnAndNumpyImplementation)
{
  std::string base = shared_root + "/data/emotions/emotions";
  if (!FileExists(base + ".train"))
    GTEST_SKIP() << "shared data absent";
  if (!HaveScikitLearn())
    GTEST_SKIP() << "scikit-learn absent";
  t_ReadSet train(base + ".train"), test(base + ".gen");
  t_MLTrainingSet set = train.Train();
  t_Parameters p = Defaults();
  p.kmeans_max_iterations = 1000;
  // Fixed seed instances 5, 100 and 200 match the seeds passed to the oracle, so both start
  // k-means from the same points.
  std::vector<int> seeds = {5, 100, 200};
  t_MLClassifier c;
  CreateMultiLabelClassifier(&p, &c, mlLAMLkNN, set.L, 10, &set, 3);
  c.lamlknn.seeds = seeds.data();
  TrainMultiLabelClassifier(&p, &c, &set, nullptr, nullptr, nullptr);
  // The oracle prints one line per test row of space-separated 0/1 label flags. The flags built
  // below from the predicted labels must match each line, and the line count must equal the test
  // rows.
  t_CommandResult expected = RunCommand("/usr/bin/python3 '" + oracles + "laml_knn_oracle.py' '" +
                                        base + ".train' '" + base + ".gen' 10 1 5 100 200 2>&1");
  ASSERT_EQ(expected.status, 0) << expected.output;
  std::istringstream lines(expected.output);
  int rows = 0;
  std::vector<int> predicted(set.L);
  std::vector<scalar> scores(set.L);
  for (std::string want; std::getline(lines, want); rows++) {
    ASSERT_LT(rows, test.n);
    int count;
    LocallyAdaptiveMultiLabelkNearestNeighbors(&p, test.data[rows], &set, predicted.data(),
                                               &count, nullptr, scores.data(), nullptr, nullptr,
                                               0, nullptr, &c.lamlknn, nullptr);
    std::string flags;
    for (int l = 0; l < set.L; l++)
      flags += std::string(l > 0 ? " " : "") +
               (LabelInList(l, predicted.data(), count) ? "1" : "0");
    EXPECT_EQ(flags, want) << "test instance " << rows;
  }
  EXPECT_EQ(rows, test.n);
  FreeMLClassifier(&c, set.L);
}

TEST(LAMLkNN, ClustersWithoutMembersAndEmptySelections)
{
  // Two seeds at 5 leave cluster 1 without members, its centroid at 0.
  t_OwnedSet set;
  set.rows = {{5}, {5}, {9}, {10}};
  set.label_lists = {{0}, {0}, {1}, {0, 1}};
  set.Finish(1, 2, true);
  t_Parameters p = Defaults();
  std::vector<int> seeds = {0, 1};
  t_Record record(set.train, 2, 2);
  record.model.seeds = seeds.data();
  TrainLocallyAdaptiveMultiLabelkNearestNeighbors(&p, &set.train, nullptr, nullptr, nullptr,
                                                  &record.model);
  EXPECT_TRUE(record.model.modelled[0]);
  EXPECT_FALSE(record.model.modelled[1]);
  EXPECT_FALSE(record.model.whole);
  // An instance nearest to the empty cluster goes to the nearest one with a model.
  t_MLkNN all;
  CreateMLkNNClassifier(&all, 2, 2);
  TrainMultiLabelkNearestNeighbors(&p, &set.train, nullptr, nullptr, &all, nullptr);
  // 0.5 is nearer cluster 1's centroid at 0 than cluster 0's at 7.25. The fallback therefore uses
  // cluster 0, whose members are all four instances, so it matches ML-kNN over the whole set.
  scalar near_zero = 0.5;
  t_Classified got = ClassifyWithLAML(p, set.train, nullptr, nullptr, 0, &near_zero, &record.model);
  t_Classified want = ClassifyWithMLkNN(p, set.train, nullptr, nullptr, 0, &near_zero, &all);
  EXPECT_EQ(got.predicted, want.predicted);
  EXPECT_EQ(got.scores, want.scores);
  FreeMLkNN(&all, 2);

  // An empty selection clusters nothing: one model over the empty selection,
  // which predicts no label and scores every label 1/2.
  std::vector<int> nothing(4, 0);
  record.model.clustered = false;
  p.show_progress = 1;
  testing::internal::CaptureStdout();
  TrainLocallyAdaptiveMultiLabelkNearestNeighbors(&p, &set.train, nothing.data(), set.cache,
                                                  nullptr, &record.model);
  std::string printed = testing::internal::GetCapturedStdout();
  EXPECT_NE(printed.find("No LAML-kNN cluster has members"), std::string::npos) << printed;
  EXPECT_TRUE(record.model.whole);
  for (int i = 0; i < 4; i++) {
    EXPECT_EQ(record.model.partition[i], -1);
    t_Classified empty = ClassifyWithLAML(p, set.train, nothing.data(), set.cache, i, set.x[i],
                                          &record.model);
    EXPECT_TRUE(empty.predicted.empty());
    EXPECT_EQ(empty.scores, (std::vector<scalar>{0.5, 0.5}));
  }

  // More clusters than instances: one per instance.
  t_Record many(set.train, 1, 10);
  TrainLocallyAdaptiveMultiLabelkNearestNeighbors(&p, &set.train, nullptr, nullptr, nullptr,
                                                  &many.model);
  // Ten clusters asked of four instances are cut to four, and each instance lands in one of them.
  EXPECT_EQ(many.model.n_clusters, 4);
  for (int i = 0; i < 4; i++) {
    EXPECT_GE(many.model.partition[i], 0);
    EXPECT_LT(many.model.partition[i], 4);
  }
}

TEST(LAMLkNNDeathTest, PerLabelSelectionIsRefused)
{
  t_OwnedSet set;
  MakeGeneratedSet(&set, 10);
  t_Parameters p = Defaults();
  std::vector<int> row(10, 1);
  // Three per-label selection rows: training and classifying with them both end the process with
  // status 1 and the given message. The model is trained without them in between, so the classify
  // call has a model to work on.
  int *rows[3] = {row.data(), row.data(), row.data()};
  t_Record record(set.train, 3, 2);
  EXPECT_FATAL(TrainLocallyAdaptiveMultiLabelkNearestNeighbors(&p, &set.train, nullptr, nullptr,
                                                               rows, &record.model),
               1, "Per label prototype selection for LAML-kNN");
  TrainLocallyAdaptiveMultiLabelkNearestNeighbors(&p, &set.train, nullptr, nullptr, nullptr,
                                                  &record.model);
  int predicted[3], count;
  scalar scores[3];
  EXPECT_FATAL(LocallyAdaptiveMultiLabelkNearestNeighbors(&p, set.x[0], &set.train, predicted,
                                                          &count, nullptr, scores, nullptr,
                                                          nullptr, 0, rows, &record.model,
                                                          nullptr),
               1, "Per label prototype selection for LAML-kNN");
}

// ---------------------------------------------------------------------------
// Whole runs of mlsel.

class OneClusterTest : public ::testing::TestWithParam<const char *> {};

// Runs mlsel on a shared set twice with seed 1, k = 10 and one cluster, once evaluating ML-kNN and
// once LAML-kNN. With one cluster, LAML-kNN's block must equal ML-kNN's 26-line block. Only the
// emotions file is looked for before skipping.
TEST_P(OneClusterTest, LAMLkNNWithOneClusterReportsWhatMLkNNReports)
{
  if (!FileExists(shared_root + "/data/emotions/emotions.train"))
    GTEST_SKIP() << "shared data absent";
  std::string dir = MakeTempDirectory();
  std::string common = "Data directory: \"data\"\nSeed: 1\nML-kNN k: 10\n"
                       "LAML-kNN number of clusters: 1\n";
  std::string mlknn = RunMlsel(shared_root, dir + "/a", GetParam(),
                               common + "Evaluate ML with ML-kNN: true\n");
  std::string laml = RunMlsel(shared_root, dir + "/b", GetParam(),
                              common + "Evaluate ML with LAML-kNN: true\n");
  std::vector<std::string> expected = ReportBlock(mlknn, "ML-kNN");
  EXPECT_EQ(expected.size(), 26u);
  EXPECT_EQ(ReportBlock(laml, "LAML-kNN"), expected);
  RunCommand("rm -rf '" + dir + "'");
}

INSTANTIATE_TEST_SUITE_P(SharedSets, OneClusterTest,
                         ::testing::Values("emotions", "yeast", "scene"));

}  // namespace
