/*
 * Tests the multi-label instance selection layer: splitting a training set into strata, running a
 * selection algorithm on each stratum, merging the per-stratum results back to the training
 * positions, and writing the reduction and generation report lines. Most tests pass a stub run to
 * InstanceSelectionWithRun in place of a real algorithm. Each stub reads an instance's number
 * through Number and so knows which training instances its stratum holds. Tests that need the
 * strata replay DataPartitionML with a seed, then reseed with the same value so the run under test
 * draws the same partition. The last two tests run the mlsel binary on a tiny set and check the
 * order of its output lines.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <map>
#include <set>
#include <string>
#include <unistd.h>
#include <vector>

#include "core/catalogue.h"
#include "core/memory.h"
#include "core/random.h"
#include "selection/instance_selection.h"
#include "test_util.h"


namespace {

// n instances whose single input is their number, so that a run over a
// stratum can tell which instances it holds.
struct t_NumberedSet {
  // Holds the single input of each instance; x points into this vector, so it is sized once before
  // any pointer is taken.
  std::vector<scalar> values;
  std::vector<scalar *> x;
  std::vector<std::vector<int>> label_lists;
  std::vector<int *> labels;
  std::vector<int> n_labels;
  t_MLTrainingSet train;

  // Instance i gets input i and the one label i % L. For example, with n = 10 and L = 3, instance
  // 7 gets label 1.
  t_NumberedSet(int n, int L)
  {
    values.resize(n);
    label_lists.resize(n);
    for (int i = 0; i < n; i++) {
      values[i] = i;
      label_lists[i] = {i % L};
    }
    // The pointers are taken in a second loop, after every resize, so no later reallocation can
    // move the storage they point into.
    for (int i = 0; i < n; i++) {
      x.push_back(&values[i]);
      labels.push_back(label_lists[i].data());
      n_labels.push_back(1);
    }
    // The record points into this object's vectors, so any t_MLSelectionInput copied from it is
    // only valid while this set is alive.
    train = {x.data(), nullptr, labels.data(), n_labels.data(), n, 1, L};
  }
};

// j is a position in the set the run received, which can be a stratum. The returned value is the
// instance's index in the full training set.
int Number(const t_MLSelectionInput *in, int j)
{
  return (int)in->train.x[j][0];
}

// The output file of a parameter record, read back as text.
struct t_Output {
  // Each report line written through this record goes to an anonymous temporary file. Text reads
  // that file back so the test can compare it.
  FILE *file = tmpfile();
  ~t_Output() { fclose(file); }
  std::string Text() { return ReadStream(file); }
};

t_Parameters Defaults(FILE *out)
{
  // Starts from a zeroed record and then applies the library defaults. Progress output is switched
  // off, so nothing reaches stdout unless a test turns it back on.
  t_Parameters p = {};
  SetDefaultsParameterValues(&p);
  p.out_file = out;
  p.show_progress = 0;
  return p;
}

t_MLSelectionInput Input(const t_NumberedSet &set, int *ks, int **la_ks)
{
  t_MLSelectionInput in = {};
  in.train = set.train;
  in.ks = ks;
  in.la_ks = la_ks;
  // The method is fixed to ML-kNN. ks and la_ks may be null for stubs that never touch them.
  in.method = mlMLkNN;
  return in;
}

// Stub runs standing for an algorithm.

scalar RemoveEverything(t_Parameters *, const t_MLSelectionInput *in, int **selection, int ***,
                        int *)
{
  *selection = AllocateIntegerVector(in->train.n, "test");
  // Every entry is 0, so the stratum keeps nothing; the returned reduction of 1 is consistent with
  // that.
  std::fill(*selection, *selection + in->train.n, 0);
  return 1;
}

// Keeps the even-numbered instances; the reduction of its own stratum.
scalar KeepEven(t_Parameters *, const t_MLSelectionInput *in, int **selection, int ***, int *g)
{
  int n = in->train.n, removed = 0;
  *selection = AllocateIntegerVector(n, "test");
  for (int j = 0; j < n; j++) {
    (*selection)[j] = Number(in, j) % 2 == 0 ? 1 + Number(in, j) % 3 : 0;
    removed += (*selection)[j] == 0;
  }
  *g = 10 + n;
  return (scalar)removed / n;
}

// Row l keeps the instances whose number is l modulo 3.
scalar PerLabelRows(t_Parameters *, const t_MLSelectionInput *in, int **, int ***rows, int *)
{
  int n = in->train.n, L = in->train.L, kept = 0;
  // Fills an L x n matrix. With L = 3 every instance is kept in exactly one row, so kept equals n
  // and the reduction is 1 - n/(3n) = 2/3.
  AllocateIntegerMatrix(rows, L, n);
  for (int l = 0; l < L; l++)
    for (int j = 0; j < n; j++) {
      (*rows)[l][j] = Number(in, j) % 3 == l;
      kept += (*rows)[l][j];
    }
  return 1 - (scalar)kept / ((scalar)n * L);
}

scalar DrawSelection(t_Parameters *, const t_MLSelectionInput *in, int **selection, int ***, int *)
{
  *selection = AllocateIntegerVector(in->train.n, "test");
  for (int j = 0; j < in->train.n; j++)
    (*selection)[j] = UniformDraw() < 0.5;
  return 0.25;
}

// Records what each stratum's record and buffers held on entry, then tunes
// them to values that name the stratum by its first member.
std::map<int, std::vector<int>> seen_on_entry;
// What the last selection run handed back as tuned.
t_MLTunedValues tuned_values;

scalar TuneValues(t_Parameters *p, const t_MLSelectionInput *in, int **selection, int ***, int *)
{
  // The first member's number names the stratum, because each stratum's first member is different.
  int first = Number(in, 0);
#pragma omp critical
  // The omp critical guard is there because strata may run on several threads and all of them
  // write to this one map.
  seen_on_entry[first] = {p->ml_knn_k, p->ml_knn_min_k, p->laml_knn_clusters, in->ks[0],
                          in->la_ks[1][0]};
  // Overwrites the values with 100, 200, … plus the first member's number, so the test can tell
  // which stratum's values ended up in the result.
  p->ml_knn_k = 100 + first;
  p->ml_knn_min_k = p->ml_knn_max_k = 200 + first;
  p->laml_knn_clusters = 300 + first;
  p->k = 400 + first;
  // Writes into the caller's ks and la_ks[1], so the Input given to this stub must supply non-null
  // buffers with at least two la_ks rows.
  in->ks[0] = 500 + first;
  in->la_ks[1][0] = 600 + first;
  *selection = AllocateIntegerVector(in->train.n, "test");
  std::fill(*selection, *selection + in->train.n, 1);
  return 0;
}

std::vector<int> Values(const int *v, int n)
{
  // A null selection gives an empty vector, so an absent selection can be compared without being
  // dereferenced.
  return v != nullptr ? std::vector<int>(v, v + n) : std::vector<int>();
}

}  // namespace

TEST(DataPartitionML, StrataSizesAndMembers)
{
  struct t_Case {
    int n, S;
    int strata;
    // Sorted, because the order of the strata is not checked, only their sizes. For example, n = 7
    // with S = 2 is expected to give four strata of sizes 1, 2, 2 and 2.
    std::vector<int> sizes;  // sorted
  } cases[] = {
    {10, 4, 3, {3, 3, 4}},
    {8, 4, 2, {4, 4}},
    {3, 10, 1, {3}},
    {9, 3, 3, {3, 3, 3}},
    {7, 2, 4, {1, 2, 2, 2}},
  };
  for (const t_Case &c : cases) {
    SCOPED_TRACE("n " + std::to_string(c.n) + " S " + std::to_string(c.S));
    t_NumberedSet set(c.n, 2);
    t_Parameters p = Defaults(nullptr);
    int m = NumberOfStrata(c.n, c.S);
    ASSERT_EQ(m, c.strata);
    // Seeded so that the random partition is the same on every run.
    SeedRandomGenerator(3);
    t_MLStratum *strata = AllocateStrata(&set.train, m, c.S);
    DataPartitionML(&p, &set.train, m, strata, c.S);
    std::vector<int> sizes, homes;
    for (int i = 0; i < m; i++) {
      sizes.push_back(strata[i].set.n);
      for (int j = 0; j < strata[i].set.n; j++) {
        int home = strata[i].home[j];
        homes.push_back(home);
        // Members are the training set's own rows and lists.
        EXPECT_EQ(strata[i].set.x[j], set.train.x[home]);
        EXPECT_EQ(strata[i].set.labels[j], set.train.labels[home]);
        EXPECT_EQ(strata[i].set.n_labels[j], set.train.n_labels[home]);
      }
    }
    std::sort(sizes.begin(), sizes.end());
    EXPECT_EQ(sizes, c.sizes);
    std::vector<int> sorted = homes;
    std::sort(sorted.begin(), sorted.end());
    std::vector<int> all(c.n);
    for (int i = 0; i < c.n; i++)
      all[i] = i;
    // Sorting the homes and comparing them to 0 … n-1 rules out both duplicates and missing
    // instances in a single check.
    EXPECT_EQ(sorted, all) << "every instance in exactly one stratum";
    if (m == 1) {
      EXPECT_EQ(homes, all) << "one stratum keeps the training order";
    }
    FreeStrata(&strata, m);
  }
}

TEST(DataPartitionMLDeathTest, StratumAboveTheSubsetSize)
{
  t_NumberedSet set(10, 2);
  t_Parameters p = Defaults(nullptr);
  // Two strata of capacity 4 cannot hold 10 instances. The test expects a fatal exit with status
  // 9.
  t_MLStratum *strata = AllocateStrata(&set.train, 2, 4);
  EXPECT_FATAL(DataPartitionML(&p, &set.train, 2, strata, 4), 9,
               "Unexpected result: Stratum size exceeded");
  FreeStrata(&strata, 2);
}

TEST(InstanceSelection, StrataSelectionsReturnToTheirHomePositions)
{
  for (int n : {10, 11, 8}) {
    SCOPED_TRACE("n " + std::to_string(n));
    t_NumberedSet set(n, 2);
    t_Output out;
    t_Parameters p = Defaults(out.file);
    p.ml_instance_selection = misCHCIS;
    p.data_partition_method = dpRandomDataPartition;
    p.subset_size = 4;
    p.show_progress = 1;
    t_MLSelectionInput in = Input(set, nullptr, nullptr);
    int *selection = nullptr, **rows = nullptr;
    int m = NumberOfStrata(n, 4);
    // The reduction is the mean of the strata's own reductions: replay the
    // partition to know the strata.
    SeedRandomGenerator(5);
    t_MLStratum *strata = AllocateStrata(&set.train, m, 4);
    DataPartitionML(&p, &set.train, m, strata, 4);
    scalar mean = 0;
    for (int i = 0; i < m; i++) {
      int removed_here = 0;
      for (int j = 0; j < strata[i].set.n; j++)
        removed_here += strata[i].home[j] % 2 != 0;
      mean += (scalar)removed_here / strata[i].set.n / m;
    }
    FreeStrata(&strata, m);
    SeedRandomGenerator(5);
    // With show_progress set, the partition line is expected both on stdout and in the output
    // file.
    testing::internal::CaptureStdout();
    scalar reduction =
        InstanceSelectionWithRun(&p, &in, &selection, &rows, KeepEven, &tuned_values);
    std::string printed = testing::internal::GetCapturedStdout();
    std::string line = "Data partition into " + std::to_string(m) + " subsets of size 4\n";
    EXPECT_EQ(printed, line);
    ASSERT_NE(selection, nullptr);
    EXPECT_EQ(rows, nullptr);
    int removed = 0;
    for (int i = 0; i < n; i++) {
      // The value at training position i must be the one KeepEven gave instance i. That holds only
      // if each stratum's result was written back through its home indices.
      EXPECT_EQ(selection[i], i % 2 == 0 ? 1 + i % 3 : 0) << i;
      removed += selection[i] == 0;
    }
    EXPECT_NEAR(reduction, mean, 1e-12);
    if (n % m == 0) {  // equal strata: the mean is the fraction removed
      EXPECT_DOUBLE_EQ(reduction, (scalar)removed / n);
    }
    // Generations: the total of 10 + stratum size over the strata, per stratum.
    int expected_generations = (10 * m + n) / m;
    EXPECT_EQ(out.Text(), line + "@Actual generations performed: " +
                              std::to_string(expected_generations) + "\n");
    FreeIntegerVector(&selection);
  }
}

TEST(InstanceSelection, GenerationsLineOfAnUnpartitionedRun)
{
  struct t_Case {
    int algorithm;
    const char *text;
  } cases[] = {
    {misCHCIS, "@Actual generations performed: 20\n"},
    {misLAMLkNNIS, "@Actual generations performed: 20\n"},
    {misDEIS, ""},
    {misCooperativeCoevolution, ""},
  };
  for (const t_Case &c : cases) {
    t_NumberedSet set(10, 2);
    t_Output out;
    t_Parameters p = Defaults(out.file);
    p.ml_instance_selection = c.algorithm;
    t_MLSelectionInput in = Input(set, nullptr, nullptr);
    int *selection = nullptr, **rows = nullptr;
    InstanceSelectionWithRun(&p, &in, &selection, &rows, KeepEven, &tuned_values);
    EXPECT_EQ(out.Text(), c.text) << c.algorithm;
    FreeIntegerVector(&selection);
  }
}

TEST(InstanceSelection, PerLabelStrataAreMergedRowByRow)
{
  int n = 10, L = 3;
  t_NumberedSet set(n, L);
  t_Output out;
  t_Parameters p = Defaults(out.file);
  p.ml_instance_selection = misCHCIS;
  p.ml_is_per_label = true;
  p.data_partition_method = dpRandomDataPartition;
  p.subset_size = 4;
  t_MLSelectionInput in = Input(set, nullptr, nullptr);
  int *selection = nullptr, **rows = nullptr;
  SeedRandomGenerator(11);
  scalar reduction =
      InstanceSelectionWithRun(&p, &in, &selection, &rows, PerLabelRows, &tuned_values);
  // In a per-label run only the row matrix is returned. Each row is merged by home position, just
  // like a flat selection.
  EXPECT_EQ(selection, nullptr);
  ASSERT_NE(rows, nullptr);
  for (int l = 0; l < L; l++)
    for (int i = 0; i < n; i++)
      EXPECT_EQ(rows[l][i], i % 3 == l ? 1 : 0) << l << " " << i;
  // Each of the 10 instances is kept in one of the 30 label cells, giving 1 - 10/30.
  EXPECT_DOUBLE_EQ(reduction, 1 - 10.0 / 30);
  FreeIntegerMatrix(&rows, L);
}

// Every stratum removes everything: one instance is kept and the report
// counts it, also for sizes where n (1 - (n - 1) / n) truncates to 0. An
// unpartitioned run returns what its algorithm chose, even nothing.
TEST(InstanceSelection, EveryInstanceRemovedKeepsOne)
{
  for (int n : {5, 10, 6}) {
    for (bool partitioned : {true, false}) {
      SCOPED_TRACE("n " + std::to_string(n) + (partitioned ? " partitioned" : ""));
      t_NumberedSet set(n, 2);
      t_Output out;
      t_Parameters p = Defaults(out.file);
      p.ml_instance_selection = misDEIS;
      p.data_partition_method = partitioned ? dpRandomDataPartition : dpNoDataPartition;
      p.subset_size = 4;
      t_MLSelectionInput in = Input(set, nullptr, nullptr);
      int *selection = nullptr, **rows = nullptr;
      SeedRandomGenerator(9);
      scalar reduction =
          InstanceSelectionWithRun(&p, &in, &selection, &rows, RemoveEverything, &tuned_values);
      ASSERT_NE(selection, nullptr);
      std::vector<int> values = Values(selection, n);
      int kept = partitioned ? 1 : 0;
      // For example, n = 5 partitioned is expected to keep 1 instance for a reduction of 0.8.
      // Unpartitioned, it keeps 0 for a reduction of 1.
      scalar expected_reduction = partitioned ? (scalar)(n - 1) / n : 1;
      EXPECT_EQ(std::count(values.begin(), values.end(), 1), kept);
      EXPECT_EQ(std::count(values.begin(), values.end(), 0), n - kept);
      EXPECT_DOUBLE_EQ(reduction, expected_reduction);
      ShowMLInstanceSelectionInfo(&p, n, 2, selection, rows, reduction);
      char expected[200];
      snprintf(expected, sizeof expected, "@Reduction: %lf\nSelected instances: %d/%d\n",
               expected_reduction, kept, n);
      EXPECT_EQ(out.Text(), expected);
      FreeIntegerVector(&selection);
    }
  }
}

// One stratum holds the whole set in order and draws nothing: the result is
// the unpartitioned run's on the same random sequence.
TEST(InstanceSelection, OneStratumEqualsTheUnpartitionedRun)
{
  int n = 3;
  t_NumberedSet set(n, 2);
  std::vector<std::vector<int>> results;
  std::vector<scalar> reductions;
  for (bool partitioned : {false, true}) {
    t_Parameters p = Defaults(nullptr);
    p.ml_instance_selection = misDEIS;
    p.data_partition_method = partitioned ? dpRandomDataPartition : dpNoDataPartition;
    // A subset size above n = 3 gives a single stratum, so the partitioned branch must consume the
    // same draws as the unpartitioned one.
    p.subset_size = 10;
    t_MLSelectionInput in = Input(set, nullptr, nullptr);
    int *selection = nullptr, **rows = nullptr;
    SeedRandomGenerator(21);
    reductions.push_back(
        InstanceSelectionWithRun(&p, &in, &selection, &rows, DrawSelection, &tuned_values));
    results.push_back(Values(selection, n));
    FreeIntegerVector(&selection);
  }
  EXPECT_EQ(results[0], results[1]);
  EXPECT_EQ(reductions[0], reductions[1]);
}

// Strata start from the untouched record and buffers, and the run ends with
// the tuned values of stratum 0, however the threads are scheduled.
TEST(InstanceSelection, TunedValuesComeFromTheFirstStratum)
{
  // n = 40 with S = 5 gives several strata, so threads may run them in any order.
  int n = 40, L = 2, S = 5;
  t_NumberedSet set(n, L);
  t_Output out;
  t_Parameters p = Defaults(out.file);
  p.ml_instance_selection = misCHCIS;
  p.data_partition_method = dpRandomDataPartition;
  p.subset_size = S;
  p.ml_knn_k = 10;
  p.ml_knn_min_k = 1;
  p.laml_knn_clusters = 4;
  p.laml_knn_max_clusters = 3;
  int m = NumberOfStrata(n, S);
  // The first member of stratum 0 for this seed.
  SeedRandomGenerator(4);
  t_MLStratum *strata = AllocateStrata(&set.train, m, S);
  DataPartitionML(&p, &set.train, m, strata, S);
  int first = strata[0].home[0];
  FreeStrata(&strata, m);

  // The -1 sentinels let seen_on_entry show that each stratum started from the caller's untouched
  // buffers and not from another stratum's writes.
  int ks[2] = {-1, -1}, c0[2] = {-1, -1}, c1[2] = {-1, -1}, c2[2] = {-1, -1};
  int *la_ks[3] = {c0, c1, c2};
  t_MLSelectionInput in = Input(set, ks, la_ks);
  int *selection = nullptr, **rows = nullptr;
  seen_on_entry.clear();
  SeedRandomGenerator(4);
  InstanceSelectionWithRun(&p, &in, &selection, &rows, TuneValues, &tuned_values);
  ASSERT_EQ((int)seen_on_entry.size(), m);
  // The record values are the ones set just above, and the buffer values are the -1 sentinels, for
  // every stratum.
  for (auto &entry : seen_on_entry)
    EXPECT_EQ(entry.second, (std::vector<int>{10, 1, 4, -1, -1}))
        << "stratum starting at " << entry.first;
  EXPECT_EQ(tuned_values.ml_knn_k, 100 + first);
  EXPECT_EQ(tuned_values.ml_knn_min_k, 200 + first);
  EXPECT_EQ(tuned_values.ml_knn_max_k, 200 + first);
  EXPECT_EQ(tuned_values.laml_knn_clusters, 300 + first);
  EXPECT_EQ(tuned_values.k, 400 + first);
  // The loaded record stays as it was; the stages after take the tuned values.
  EXPECT_EQ(p.ml_knn_k, 10);
  EXPECT_EQ(p.ml_knn_min_k, 1);
  EXPECT_EQ(p.laml_knn_clusters, 4);
  t_Parameters after = WithTunedValues(&p, tuned_values);
  EXPECT_EQ(after.ml_knn_k, 100 + first);
  EXPECT_EQ(after.ml_knn_max_k, 200 + first);
  EXPECT_EQ(after.k, 400 + first);
  // The caller's buffers end with stratum 0's writes. Row 0 of la_ks is never written, so c0 keeps
  // its sentinel.
  EXPECT_EQ(ks[0], 500 + first);
  EXPECT_EQ(c1[0], 600 + first);
  EXPECT_EQ(c0[0], -1);
  FreeIntegerVector(&selection);
}

TEST(InstanceSelection, NoneLeavesTheSelectionAbsent)
{
  for (bool partitioned : {false, true}) {
    t_NumberedSet set(8, 2);
    t_Output out;
    t_Parameters p = Defaults(out.file);
    p.data_partition_method = partitioned ? dpRandomDataPartition : dpNoDataPartition;
    p.subset_size = 4;
    t_MLSelectionInput in = Input(set, nullptr, nullptr);
    int *selection = nullptr, **rows = nullptr;
    // The default algorithm is expected to return no selection, no rows and a reduction of 0, with
    // or without partitioning.
    scalar reduction = InstanceSelection(&p, &in, &selection, &rows, &tuned_values);
    EXPECT_EQ(selection, nullptr);
    EXPECT_EQ(rows, nullptr);
    EXPECT_EQ(reduction, 0);
    ShowMLInstanceSelectionInfo(&p, 8, 2, selection, rows, reduction);
    EXPECT_EQ(out.Text(), "@Reduction: 0.000000\n");
  }
}

TEST(InstanceSelection, ReductionFromCount)
{
  // 0.25 is 1 - 3/4. With the per-label flag the count is taken over 4 × 2 cells, giving 1 - 3/8 =
  // 0.625. A count of 0 gives 1, and n = 0 gives 0 instead of dividing by zero.
  EXPECT_DOUBLE_EQ(ReductionFromCount(3, 4, 2, false), 0.25);
  EXPECT_DOUBLE_EQ(ReductionFromCount(3, 4, 2, true), 0.625);
  EXPECT_DOUBLE_EQ(ReductionFromCount(0, 4, 2, false), 1);
  EXPECT_DOUBLE_EQ(ReductionFromCount(0, 0, 2, false), 0);
}

TEST(InstanceSelectionDeathTest, AlgorithmsNotYetAvailableAndRefusedCombinations)
{
  t_NumberedSet set(6, 2);
  struct t_Case {
    int algorithm;
    bool per_label;
    const char *message;
  } cases[] = {
    {misLAMLkNNIS, true, "Instance selection per label for LAML-kNN instance selection"},
  };
  for (const t_Case &c : cases) {
    t_Parameters p = Defaults(nullptr);
    p.ml_instance_selection = c.algorithm;
    p.ml_is_per_label = c.per_label;
    t_MLSelectionInput in = Input(set, nullptr, nullptr);
    int *selection = nullptr, **rows = nullptr;
    // The test expects a fatal exit with status 1 and the case's message.
    EXPECT_FATAL(InstanceSelection(&p, &in, &selection, &rows, &tuned_values), 1, c.message);
  }
}

TEST(ShowMLInstanceSelectionInfo, ReportLines)
{
  int multi[4] = {0, 2, 2, 1}, big[4] = {7, 0, 1, 1};
  int row0[4] = {1, 0, 0, 0}, row1[4] = {1, 1, 0, 0};
  int *rows[2] = {row0, row1};
  struct t_Case {
    const char *name;
    int algorithm;
    bool multi_selection;
    const int *selection;
    int **rows;
    scalar reduction;
    const char *text;
  } cases[] = {
    {"none", misNone, false, nullptr, nullptr, 0.3, "@Reduction: 0.000000\n"},
    {"per label", misCHCIS, false, nullptr, rows, 0.1,
     "@Reduction: 0.500000\n@Per label reduction: 0.625000\n"},
    {"multi-selection", misCHCIS, true, multi, nullptr, 0.25,
     "@Reduction: 0.250000\nSelected instances: 3/4\nResults for multi-selection of instances:\n"
     "[Unselected: 1] [1 time(s): 1] [2 time(s): 2]\n"
     "@Multi-selection average number of times each instance is selected: 1.666667\n"},
    {"multiplicity above the maximum k", misCHCIS, true, big, nullptr, 0.25,
     "@Reduction: 0.250000\nSelected instances: 3/4\nResults for multi-selection of instances:\n"
     "[Unselected: 1] [1 time(s): 2] [7 time(s): 1]\n"
     "@Multi-selection average number of times each instance is selected: 3.000000\n"},
    {"no flat selection", misCooperativeCoevolution, false, nullptr, nullptr, 0.4,
     "@Reduction: 0.400000\n"},
  };
  for (const t_Case &c : cases) {
    t_Output out;
    t_Parameters p = Defaults(out.file);
    p.ml_instance_selection = c.algorithm;
    p.multi_selection = c.multi_selection;
    p.ml_knn_max_k = 4;
    ShowMLInstanceSelectionInfo(&p, 4, 2, c.selection, c.rows, c.reduction);
    EXPECT_EQ(out.Text(), c.text) << c.name;
  }
}

// The driver: "None" reports a reduction of 0 before the test loop; a
// selection run reports its figures before the test loop.
class SelectionDriverTest : public ::testing::Test {
protected:
  std::string home;
  // Writes a set of six rows, each with two inputs and a two-label vector, as both tiny.train and
  // tiny.gen in a fresh temporary folder.
  void SetUp() override
  {
    home = MakeTempDirectory();
    RunCommand("mkdir -p '" + home + "/sets'");
    std::string set = "[MULTILABEL, DENSE]\n$ 6\n$ 2\n$ 2\n"
                      "0.1 0.2 [ 1 0 ]\n0.3 0.1 [ 1 0 ]\n0.9 0.8 [ 0 1 ]\n"
                      "0.8 0.9 [ 0 1 ]\n0.5 0.5 [ 1 1 ]\n0.2 0.3 [ 1 0 ]\n";
    WriteWholeFile(home + "/sets/tiny.train", set);
    WriteWholeFile(home + "/sets/tiny.gen", set);
  }
  void TearDown() override { RunCommand("rm -rf '" + home + "'"); }
  t_CommandResult Run(const std::string &lines)
  {
    WriteWholeFile(home + "/params",
                   "#########multi-label\nData directory: \"sets\"\nSeed: 1\n" + lines);
    // HOME points at the temporary folder and leak detection is switched off, so only the
    // program's own exit status decides the result.
    return RunCommand("cd '" + home + "' && HOME='" + home + "' ASAN_OPTIONS=detect_leaks=0 " +
                      MLSEL_BINARY " tiny params out 2>&1");
  }
};

TEST_F(SelectionDriverTest, NoneReportsNoReduction)
{
  t_CommandResult r = Run("Evaluate ML with ML-kNN: true\nML-kNN k: 2\n"
                          "Data partition method: RandomPartition\nSubset size: 4\n"
                          "Show progress: 1\n");
  ASSERT_EQ(r.status, 0) << r.output;
  std::string out = ReadWholeFile(home + "/out");
  // Six instances with a subset size of 4 are expected to give 2 strata.
  size_t partition = out.find("Data partition into 2 subsets of size 4\n");
  size_t reduction = out.find("@Reduction: 0.000000\n");
  size_t metrics = out.find("@ML-kNN Hamming Loss");
  ASSERT_NE(partition, std::string::npos) << out;
  ASSERT_NE(reduction, std::string::npos) << out;
  ASSERT_NE(metrics, std::string::npos) << out;
  // The partition line comes before the zero reduction, which comes before the test metrics. A
  // "None" run prints no selected-count line.
  EXPECT_LT(partition, reduction);
  EXPECT_LT(reduction, metrics);
  EXPECT_EQ(out.find("Selected instances"), std::string::npos);
}

TEST_F(SelectionDriverTest, CooperativeCoevolutionSelectsBeforeTheTestLoop)
{
  t_CommandResult r = Run("Evaluate ML with ML-kNN: true\nML-kNN k: 2\n"
                          "ML-kNN minimum k: 1\nML-kNN maximum k: 2\n"
                          "ML instance selection algorithm: CooperativeCoevolution\n"
                          "Population size: 4\nSubpopulations size: 4\nGenerations: 2\n"
                          "Np: 1\nNsp: 1\nSubpopulation fitness weight one label: 1\n"
                          "Population fitness weight reduction: 0.3\n"
                          "Population fitness weight EB Hamming loss: 1\n");
  ASSERT_EQ(r.status, 0) << r.output;
  std::string out = ReadWholeFile(home + "/out");
  size_t k = out.find("@CC best MLkNN k: ");
  size_t reduction = out.find("@Reduction: ");
  size_t metrics = out.find("@ML-kNN Hamming Loss");
  ASSERT_NE(k, std::string::npos) << out;
  ASSERT_NE(reduction, std::string::npos) << out;
  ASSERT_NE(metrics, std::string::npos) << out;
  // The line with the best k found by the coevolution comes before the reduction, and both come
  // before the test loop's metrics.
  EXPECT_LT(k, reduction);
  EXPECT_LT(reduction, metrics);
  EXPECT_NE(out.find("@Ok\n"), std::string::npos) << out;
}
