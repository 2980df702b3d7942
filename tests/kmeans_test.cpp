/*
 * Tests the k-means clustering, centroid calculation, cluster samplers and size-limited division,
 * partly against scikit-learn run as an external oracle and partly on hand-built data. t_Run
 * supplies default parameters whose output goes to a temporary file that tests read back.
 * SeedInstances and repeated SeedRandomGenerator calls reproduce the draw a k-means call makes, so
 * its result can be compared with an oracle given the same starting centroids. t_SparseRows turns
 * dense rows into the sparse layout so dense and sparse calls can be compared directly.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <numeric>
#include <string>
#include <vector>

#include "core/catalogue.h"
#include "core/memory.h"
#include "core/random.h"
#include "data/dataset.h"
#include "data/kmeans.h"
#include "numeric_sets.h"
#include "test_util.h"

namespace {

// Default parameters for one call, with out_file set to an anonymous temporary file that the
// destructor closes; tests compare its contents through ReadStream.
struct t_Run {
  t_Parameters p = {};
  t_Run(int show_progress = 0)
  {
    // Defaults are filled first so the show_progress and out_file settings below are not replaced
    // by them.
    SetDefaultsParameterValues(&p);
    p.show_progress = show_progress;
    p.out_file = tmpfile();
  }
  ~t_Run() { fclose(p.out_file); }
};

// The seeds kMeans draws after SeedRandomGenerator(seed): the first K
// entries of the shuffled instance numbers.
std::vector<int> SeedInstances(unsigned seed, int n, int K)
{
  // Instance numbers 0..n-1, shuffled with the generator seeded as kMeans would be and cut to K.
  // For example, n = 3 and K = 2 gives two distinct numbers from 0, 1 and 2.
  std::vector<int> order(n);
  std::iota(order.begin(), order.end(), 0);
  SeedRandomGenerator(seed);
  RandomizeVector(order.data(), n);
  order.resize(K);
  return order;
}

// Loads a scikit-learn CSV and, only if that succeeds, standardises all n rows over all d inputs;
// on failure the set comes back empty, which callers catch by asserting n > 0.
t_LabelledSet Standardised(const char *file)
{
  t_LabelledSet set;
  if (LoadSklearnSet(file, &set))
    TypifyInputData(set.x.r(), NULL, set.x.n(), 0, set.x.d());
  return set;
}

// Sparse copy of dense rows: the non-zero values with their feature numbers.
struct t_SparseRows {
  // values and lists own the storage, and rows and index point into them, so neither may grow
  // after construction. For example, the dense row {5, 0} becomes values {5, 0} and lists {1, -1}.
  std::vector<std::vector<scalar>> values;
  std::vector<std::vector<int>> lists;
  std::vector<scalar *> rows;
  std::vector<int *> index;
  explicit t_SparseRows(const t_Matrix &x)
  {
    values.resize(x.n());
    lists.resize(x.n());
    for (int i = 0; i < x.n(); i++) {
      for (int j = 0; j < x.d(); j++)
        if (x.values[i][j] != 0) {
          values[i].push_back(x.values[i][j]);
          // Feature numbers are stored from 1, not 0.
          lists[i].push_back(j + 1);
        }
      values[i].push_back(0);  // keeps data() valid for empty rows
      // -1 ends each feature list, including the list of an all-zero row.
      lists[i].push_back(-1);
      rows.push_back(values[i].data());
      index.push_back(lists[i].data());
    }
  }
};

}  // namespace

// Writes each standardised set and its K seed rows, runs the oracle once with 300 iterations over
// all three sets, then checks labels, centroids and the sampler's picks set by set.
TEST(kMeans, MatchesScikitLearnFromTheSameSeeds)
{
  struct t_Case {
    const char *file;
    int K;
    unsigned seed;
  } cases[] = {{"iris.csv", 3, 11}, {"wine_data.csv", 4, 5}, {"breast_cancer.csv", 6, 9}};
  // All cases share one temporary directory; their files are named by set number, 1 to 3.
  std::string directory = MakeTempDirectory(), arguments;
  std::vector<t_LabelledSet> sets;
  for (auto &c : cases) {
    sets.push_back(Standardised(c.file));
    t_Matrix &x = sets.back().x;
    ASSERT_GT(x.n(), 0);
    t_Matrix seeds(0, 0);
    for (int i : SeedInstances(c.seed, x.n(), c.K))
      seeds.values.push_back(x.values[i]);
    // Called after the rows are pushed and before seeds.r() is used.
    seeds.Point();
    std::string base = directory + "/" + std::to_string(sets.size());
    WriteMatrix(base + ".x", x.r(), x.n(), x.d());
    WriteMatrix(base + ".seeds", seeds.r(), c.K, x.d());
    arguments += " " + base + ".x " + base + ".seeds";
  }
  // Each oracle block holds the labels in row 0, the nearest instance per cluster in row 1, and
  // one centroid per row from row 2, hence the expected size 2 + K.
  t_CommandResult r = RunNumericOracle("kmeans 300" + arguments);
  // The directory is removed before the status is checked, so a skipped run leaves nothing behind.
  RunCommand("rm -rf '" + directory + "'");
  if (r.status != 0)
    GTEST_SKIP() << "scikit-learn unavailable";
  auto blocks = ParseBlocks(r.output);
  ASSERT_EQ(blocks.size(), sets.size());
  for (size_t b = 0; b < sets.size(); b++) {
    auto &c = cases[b];
    auto &set = sets[b];
    auto &expected = blocks[b];
    SCOPED_TRACE(c.file);
    int n = set.x.n(), d = set.x.d();
    ASSERT_EQ((int)expected.size(), 2 + c.K);

    t_Run run;
    std::vector<int> belong(n), count(c.K);
    // Reseeding with the case's seed makes kMeans start from exactly the seed rows written for the
    // oracle.
    SeedRandomGenerator(c.seed);
    kMeans(&run.p, belong.data(), count.data(), set.x.r(), n, c.K, d, 300, NULL);
    // An emptied cluster would make the label and centroid comparisons below meaningless.
    ASSERT_TRUE(std::count(count.begin(), count.end(), 0) == 0) << "a cluster emptied";
    for (int i = 0; i < n; i++)
      ASSERT_EQ(belong[i], (int)expected[0][i]) << "instance " << i;
    t_Matrix centroids(c.K, d);
    std::vector<int> recount(c.K);
    // The centroids are recomputed from kMeans's labels, and the recount must agree with the
    // counts kMeans returned.
    CalculateCentroids(set.x.r(), n, centroids.r(), c.K, d, recount.data(), belong.data(), NULL);
    EXPECT_EQ(recount, count);
    for (int k = 0; k < c.K; k++)
      for (int j = 0; j < d; j++)
        EXPECT_NEAR(centroids.values[k][j], expected[2 + k][j], 1e-9);

    // The sampler keeps, per cluster, the instance nearest to its centroid.
    scalar **data = set.x.r(), **sampled;
    int *labels = set.labels.data(), *sampled_labels, sampled_instances;
    // Reseeded again so the clustering inside the sampler starts from the same seeds.
    SeedRandomGenerator(c.seed);
    kMeansSample(&run.p, &data, n, &labels, &sampled, &sampled_labels, &sampled_instances,
                 set.classes, d, c.K, NULL, false);
    // At least K rows: one per cluster, plus the first instance of any class no cluster picked.
    ASSERT_GE(sampled_instances, c.K);
    for (int k = 0; k < c.K; k++) {
      int nearest = (int)expected[1][k];
      EXPECT_EQ(std::vector<scalar>(sampled[k], sampled[k] + d), set.x.values[nearest]);
      EXPECT_EQ(sampled_labels[k], set.labels[nearest]);
    }
    // The sampled rows and labels are allocated by the sampler and freed here.
    FreeScalarMatrix(&sampled, sampled_instances);
    FreeIntegerVector(&sampled_labels);
  }
}

TEST(kMeans, SparseRowsClusterAsTheirDenseForm)
{
  // Three groups with many zero inputs.
  t_Matrix x(30, 6);
  for (int i = 0; i < 30; i++) {
    int group = i % 3;
    // For example, i = 4 is in group 1: x[4][2] = 5.4 and x[4][5] = 0 (4 % 4 = 0), so its sparse
    // row keeps a single value.
    x.values[i][2 * group] = 5 + 0.1 * i;
    x.values[i][(2 * group + 3) % 6] = (i % 4) * 0.3;
  }
  t_SparseRows sparse(x);
  t_Run run;
  std::vector<int> dense_belong(30), sparse_belong(30), dense_count(3), sparse_count(3);
  SeedRandomGenerator(4);
  // Both calls are reseeded with 4 so they draw the same starting instances.
  kMeans(&run.p, dense_belong.data(), dense_count.data(), x.r(), 30, 3, 6, 100, NULL);
  SeedRandomGenerator(4);
  kMeans(&run.p, sparse_belong.data(), sparse_count.data(), sparse.rows.data(), 30, 3, 6, 100,
         sparse.index.data());
  EXPECT_EQ(sparse_belong, dense_belong);
  EXPECT_EQ(sparse_count, dense_count);
  // The 30 rows split evenly by group.
  EXPECT_EQ(dense_count, (std::vector<int>{10, 10, 10}));
}

TEST(kMeans, EquidistantInstanceJoinsTheLowerCluster)
{
  // Seeded with the outer instances 0 and 2, the middle one is equidistant.
  t_Matrix x({{0}, {2}, {1}});
  unsigned seed = 1;
  std::vector<int> seeds;
  // Searches for a seed whose two drawn instances are 0 and 1, in either order; the ASSERT below
  // fails if none below 200 is found.
  for (; seed < 200; seed++) {
    seeds = SeedInstances(seed, 3, 2);
    if (std::count(seeds.begin(), seeds.end(), 2) == 0)
      break;
  }
  ASSERT_LT(seed, 200u);
  t_Run run;
  std::vector<int> belong(3), count(2);
  SeedRandomGenerator(seed);
  kMeans(&run.p, belong.data(), count.data(), x.r(), 3, 2, 1, 100, NULL);
  EXPECT_EQ(belong[seeds[0]], 0);
  EXPECT_EQ(belong[seeds[1]], 1);
  // Either way instance 2 stays in cluster 0. With seeds {0, 1}, cluster 0 holds {0, 1} with
  // centroid 0.5, so 1 lies 0.5 from it and 1 from 2; with seeds {1, 0}, the centroid is 1.5, 0.5
  // away versus 1.
  EXPECT_EQ(belong[2], 0);
  EXPECT_EQ(count, (std::vector<int>{2, 1}));
}

// No reseed is needed: the assertions hold for any draw, which is why the labels are compared
// sorted.
TEST(kMeans, ClusterCountIsClampedToTheInstances)
{
  t_Matrix x({{0, 0}, {4, 0}, {0, 4}});
  t_Run run;
  // Prefilled with -1 so the zeros expected for clusters 3 and 4 show those entries were written.
  std::vector<int> belong(3), count(5, -1);
  kMeans(&run.p, belong.data(), count.data(), x.r(), 3, 5, 2, 100, NULL);
  EXPECT_EQ(count, (std::vector<int>{1, 1, 1, 0, 0}));
  std::vector<int> sorted = belong;
  std::sort(sorted.begin(), sorted.end());
  EXPECT_EQ(sorted, (std::vector<int>{0, 1, 2}));

  // K = 0 puts every instance into cluster 0.
  kMeans(&run.p, belong.data(), count.data(), x.r(), 3, 0, 2, 100, NULL);
  EXPECT_EQ(belong, (std::vector<int>{0, 0, 0}));
  EXPECT_EQ(count[0], 3);
}

TEST(kMeans, CentroidsAreClusterMeansAndEmptyClustersStayZero)
{
  t_Matrix x({{1, 2}, {3, 4}, {5, 0}});
  t_SparseRows sparse(x);
  std::vector<int> belong = {0, 0, 2};
  for (int **index : {(int **)NULL, sparse.index.data()}) {
    SCOPED_TRACE(index == NULL ? "dense" : "sparse");
    // NaN and -1 prefills show that the empty cluster 1 is written as zeros and a count of 0.
    t_Matrix centroids(3, 2, NAN);
    std::vector<int> count(3, -1);
    CalculateCentroids(index == NULL ? x.r() : sparse.rows.data(), 3, centroids.r(), 3, 2,
                       count.data(), belong.data(), index);
    // Cluster 0 is the mean of (1, 2) and (3, 4), that is (2, 3); the sparse row (5, 0) stores
    // only feature 1 yet still gives (5, 0).
    EXPECT_EQ(centroids.values, (std::vector<std::vector<scalar>>{{2, 3}, {0, 0}, {5, 0}}));
    EXPECT_EQ(count, (std::vector<int>{2, 0, 1}));
  }
}

TEST(kMeansSample, AddsTheFirstInstanceOfEveryClassLeftOut)
{
  // One cluster: its centroid 4.8 is nearest to the class-0 instance at 2;
  // class 1 is added with its first instance, class 2 has none.
  t_Matrix x({{0}, {10}, {1}, {11}, {2}});
  std::vector<int> labels_held = {0, 1, 0, 1, 0};
  scalar **data = x.r(), **sampled;
  int *labels = labels_held.data(), *sampled_labels, count;
  t_Run run;
  // Three classes, one input, K = 1, dense data, and the caller's set kept.
  kMeansSample(&run.p, &data, 5, &labels, &sampled, &sampled_labels, &count, 3, 1, 1, NULL, false);
  ASSERT_EQ(count, 2);
  EXPECT_EQ(sampled[0][0], 2);
  EXPECT_EQ(sampled[1][0], 10);
  EXPECT_EQ(std::vector<int>(sampled_labels, sampled_labels + 2), (std::vector<int>{0, 1}));
  EXPECT_NE(sampled[0], x.r()[4]) << "sampled rows are copies";
  FreeScalarMatrix(&sampled, count);
  FreeIntegerVector(&sampled_labels);
}

// With the release flag the sampler frees the caller's rows and labels and nulls both pointers, so
// they are allocated here with the library's allocators.
TEST(kMeansSample, ReleaseFlagReleasesTheCallersSet)
{
  scalar **data;
  AllocateScalarMatrix(&data, 4, 1);
  int *labels = AllocateIntegerVector(4, "test");
  for (int i = 0; i < 4; i++) {
    data[i][0] = i * i;
    labels[i] = i % 2;
  }
  scalar **sampled;
  int *sampled_labels, count;
  t_Run run;
  // Two classes of two instances each with S = 2: one cluster per class, so two samples.
  kMeansStratifiedSample(&run.p, &data, 4, &labels, &sampled, &sampled_labels, &count, 2, 1, 2,
                         NULL, true);
  EXPECT_EQ(data, nullptr);
  EXPECT_EQ(labels, nullptr);
  EXPECT_EQ(count, 2);
  FreeScalarMatrix(&sampled, count);
  FreeIntegerVector(&sampled_labels);
}

TEST(kMeansStratifiedSample, ClustersEveryClassApart)
{
  // Class sizes 18 and 2 with S = 5: 4 clusters for class 0 and, although
  // 2 / 20 * 5 is below 1, one for class 1.
  t_Matrix x(20, 2);
  std::vector<int> labels_held(20);
  for (int i = 0; i < 20; i++) {
    // Only instances 3 and 13 are in class 1.
    labels_held[i] = i % 10 == 3 ? 1 : 0;
    x.values[i] = {(scalar)(i % 7), (scalar)(i * i % 11)};
  }
  x.Point();
  scalar **data = x.r(), **sampled;
  int *labels = labels_held.data(), *sampled_labels, count;
  t_Run run(2);
  // show_progress 2 makes the sampler print a line per class to stdout; classes are printed from
  // 1.
  testing::internal::CaptureStdout();
  kMeansStratifiedSample(&run.p, &data, 20, &labels, &sampled, &sampled_labels, &count, 2, 2, 5,
                         NULL, false);
  std::string progress = testing::internal::GetCapturedStdout();
  ASSERT_EQ(count, 5);
  EXPECT_EQ(std::vector<int>(sampled_labels, sampled_labels + 5),
            (std::vector<int>{0, 0, 0, 0, 1}));
  for (int k = 0; k < count; k++) {
    bool found = false;
    for (int i = 0; i < 20; i++)
      found |= labels_held[i] == sampled_labels[k] &&
               std::equal(sampled[k], sampled[k] + 2, x.values[i].begin());
    EXPECT_TRUE(found) << "sample " << k << " is no instance of its class";
  }
  // The sampled rows are not compared with fixed values: each must equal some instance of its own
  // class.
  EXPECT_EQ(progress,
            "Sampled using k-Means to 4 instances for class 1\n"
            "Sampled using k-Means to 1 instances for class 2\n"
            "Sampled using k-Means to 5 instances\n");
  FreeScalarMatrix(&sampled, count);
  FreeIntegerVector(&sampled_labels);

  // iris: trunc(50 / 150 * 10) = 3 clusters per class.
  run.p.show_progress = 0;
  t_LabelledSet iris = Standardised("iris.csv");
  data = iris.x.r();
  labels = iris.labels.data();
  kMeansStratifiedSample(&run.p, &data, 150, &labels, &sampled, &sampled_labels, &count, 3, 4, 10,
                         NULL, false);
  EXPECT_EQ(std::vector<int>(sampled_labels, sampled_labels + count),
            (std::vector<int>{0, 0, 0, 1, 1, 1, 2, 2, 2}));
  FreeScalarMatrix(&sampled, count);
  FreeIntegerVector(&sampled_labels);
}

// Both samplers are expected to stop with code 1 for sparse input and code 6 for a sample size of
// 0.
TEST(kMeansSample, RefusesSparseDataAndEmptySamples)
{
  t_Matrix x({{1}, {2}});
  t_SparseRows sparse(x);
  std::vector<int> labels_held = {0, 1};
  scalar **data = x.r(), **sampled;
  int *labels = labels_held.data(), *sampled_labels, count;
  t_Run run;
  for (auto sampler : {kMeansSample, kMeansStratifiedSample}) {
    EXPECT_FATAL(sampler(&run.p, &data, 2, &labels, &sampled, &sampled_labels, &count, 2, 1, 1,
                         sparse.index.data(), false),
                 1, "Not yet implemented: Sparse data for k-Means sampling");
    EXPECT_FATAL(sampler(&run.p, &data, 2, &labels, &sampled, &sampled_labels, &count, 2, 1, 0,
                         NULL, false),
                 6, "sample size 0 below 1");
  }
}

TEST(DataDivisionkMeans, NoClusterExceedsTheMaximumSize)
{
  struct t_Case {
    const char *name;
    t_Matrix x;
    int K, B;
    // Cases with expected_K 0 check only the size limit.
    int expected_K;  // 0: not fixed
  } cases[] = {
      // 11 distinct instances in one cluster of at most 10: two sub-clusters.
      {"eleven on a line", t_Matrix({{0}, {1}, {2}, {3}, {4}, {5}, {6}, {7}, {8}, {9}, {10}}), 1,
       10, 2},
      // Identical instances are split at random until every part fits.
      {"25 identical", t_Matrix(25, 2, 3.5), 1, 10, 0},
      // Clusters beyond the instances end empty and are dropped.
      {"more clusters than instances", t_Matrix({{0}, {5}, {9}, {14}}), 10, 2, 4},
      {"no division needed", t_Matrix({{0}, {1}, {50}, {51}, {100}}), 3, 5, 3},
  };
  // Copied into a vector so the blobs case, built by the loop below, can be appended.
  std::vector<t_Case> all(std::begin(cases), std::end(cases));
  // Three blobs of 25 distinct instances.
  t_Matrix blobs(75, 2);
  // The first input is 100 · (i % 3) + i % 5, giving three groups of 25 near 0, 100 and 200; with
  // B = 10 each group has to be divided.
  for (int i = 0; i < 75; i++)
    blobs.values[i] = {100.0 * (i % 3) + i % 5, (scalar)(i * 7 % 13)};
  blobs.Point();
  all.push_back({"three blobs of 25", blobs, 3, 10, 0});

  for (auto &c : all) {
    SCOPED_TRACE(c.name);
    int n = c.x.n();
    t_Run run;
    SeedRandomGenerator(3);
    std::vector<int> belong(n);
    // count and K are passed by address because the call may change the number of clusters; both
    // are read back with the new K.
    int *count = AllocateIntegerVector(c.K, "test"), K = c.K;
    DataDivisionkMeans(&run.p, belong.data(), &count, c.x.r(), n, &K, c.x.d(), 100, NULL, c.B);
    if (c.expected_K > 0) {
      EXPECT_EQ(K, c.expected_K);
    }
    std::vector<int> recount(K);
    for (int i = 0; i < n; i++) {
      // Every label must lie in 0..K-1 before it is used as an index into recount.
      ASSERT_TRUE(belong[i] >= 0 && belong[i] < K) << belong[i];
      recount[belong[i]]++;
    }
    for (int k = 0; k < K; k++) {
      EXPECT_EQ(count[k], recount[k]);
      EXPECT_TRUE(count[k] >= 1 && count[k] <= c.B) << "cluster " << k << ": " << count[k];
    }
    char line[64];
    // The single logged line is the average size n / K; for example, 11 instances in 2 clusters
    // give 5.5.
    snprintf(line, sizeof line, "@kMeans average subset size: %.1lf\n", (scalar)n / K);
    EXPECT_EQ(ReadStream(run.p.out_file), line);
    FreeIntegerVector(&count);
  }
}

TEST(DataDivisionkMeans, RefusesAMaximumSizeBelowOne)
{
  t_Matrix x({{0}, {1}});
  t_Run run;
  std::vector<int> belong(2);
  int *count = AllocateIntegerVector(1, "test"), K = 1;
  // A maximum cluster size of 0 is expected to stop with code 6.
  EXPECT_FATAL(DataDivisionkMeans(&run.p, belong.data(), &count, x.r(), 2, &K, 1, 100, NULL, 0), 6,
               "DataDivisionkMeans: maximum cluster size below 1");
  FreeIntegerVector(&count);
}
