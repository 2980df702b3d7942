// The strata farm's parts that need no PVM daemon: the feature partition, the
// running means, the rows of a job, the job's own draws, the strata selected
// in one process, and the requests the farm refuses before any work.
#include <gtest/gtest.h>

#include <algorithm>

#include <omp.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "core/catalogue.h"
#include "core/memory.h"
#include "core/parameter_enums.h"
#include "core/random.h"
#include "modules/strata_farm/feature_partition.h"
#include "modules/strata_farm/selection_average.h"
#include "modules/strata_farm/strata_farm.h"
#include "modules/featmargin/featmargin.h"
#include "modules/strata_farm/strata_job.h"
#include "selection/single_label/sl_selection.h"
#include "selection/single_label/stratum_selection.h"
#include "tests/single_label_sets.h"
#include "tests/sl_selection_util.h"
#include "tests/test_util.h"

// Sizes worked by hand: the first inputs % n_sub subspaces take one more.
TEST(StrataFarmParts, FeaturePartitionIsBalancedContiguousAndComplete)
{
  // Each case gives the input count, the subspace count and the expected sizes; with 25 inputs in
  // 3 subspaces, 25 % 3 = 1, so only subspace 0 takes the extra input, giving 9, 8, 8, and with 3
  // inputs in 5 subspaces the last two stay empty.
  struct {
    int inputs, n_sub;
    std::vector<int> sizes;
  } cases[] = {
    {25, 3, {9, 8, 8}}, {10, 1, {10}},       {7, 7, {1, 1, 1, 1, 1, 1, 1}},
    {3, 5, {1, 1, 1, 0, 0}}, {64, 2, {32, 32}}, {11, 4, {3, 3, 3, 2}},
  };
  for (const auto &c : cases) {
    std::vector<int> sizes(c.n_sub, -1);
    // Every list is prefilled with -1 and has room for all inputs plus one slot, so even a single
    // subspace that takes every input fits; only the first sizes[u] entries are checked.
    std::vector<std::vector<int>> lists(c.n_sub, std::vector<int>(c.inputs + 1, -1));
    std::vector<int *> rows;
    for (auto &list : lists)
      rows.push_back(list.data());
    // FeaturePartition writes each subspace's size into sizes and that subspace's input numbers
    // into its row of lists.
    FeaturePartition(c.inputs, c.n_sub, sizes.data(), rows.data());
    EXPECT_EQ(sizes, c.sizes) << c.inputs << " inputs in " << c.n_sub;
    // Walking the subspaces in order and expecting 0, 1, 2, … proves each list is ascending and
    // follows the previous one without gaps; for 11 inputs in 4, the lists are {0,1,2}, {3,4,5},
    // {6,7,8}, {9,10}.
    int next = 0;
    for (int u = 0; u < c.n_sub; u++)
      for (int j = 0; j < sizes[u]; j++)
        EXPECT_EQ(lists[u][j], next++) << "subspace " << u;
    // A final count equal to the input count shows the lists together cover every input exactly
    // once.
    EXPECT_EQ(next, c.inputs);
  }
}

TEST_F(DefaultParameters, SubspacesFollowTheInternalSubspaceSize)
{
  // The limit is internal_subspace_size: 10 over 25 inputs gives three subspaces of 9, 8, 8, a
  // limit of 0 or one equal to the input count gives a single subspace of everything, and 0 inputs
  // still give one empty subspace.
  struct {
    int limit, inputs;
    std::vector<int> sizes;
  } cases[] = {{10, 25, {9, 8, 8}}, {0, 25, {25}}, {25, 25, {25}}, {32, 64, {32, 32}}, {4, 0, {0}}};
  for (const auto &c : cases) {
    p.internal_subspace_size = c.limit;
    t_Subspaces subspaces;
    BuildSubspaces(&p, c.inputs, &subspaces);
    EXPECT_EQ(std::vector<int>(subspaces.size, subspaces.size + subspaces.n_sub), c.sizes)
      << c.limit << " of " << c.inputs;
    // The first subspace is never smaller than the others, so max_size must equal its size.
    EXPECT_EQ(subspaces.max_size, c.sizes[0]);
    // Each built record is released before the next case builds into the same variable.
    FreeSubspaces(&subspaces);
  }
}

// Three selections averaged by hand; a count above 1 is a selection too.
TEST(StrataFarmParts, RunningMeansOfTheSelectionsReceived)
{
  // Rows are successive selections over 3 instances and 2 features; the 2 in the first row is a
  // count that must average as a plain 1.
  int is[3][3] = {{1, 0, 2}, {1, 1, 0}, {0, 0, 0}};
  int fs[3][2] = {{1, 0}, {0, 0}, {1, 1}};
  // Starting at 9 shows that a call with 0 selections so far overwrites the means instead of
  // adding to them.
  scalar average_is[3] = {9, 9, 9}, average_fs[2] = {9, 9};
  // The last argument is how many selections are already averaged; with 0 the means become this
  // selection, with 2 clipped to 1.
  AverageFeatureAndInstanceSelection(average_is, average_fs, is[0], fs[0], 3, 2, 0);
  EXPECT_EQ(std::vector<scalar>(average_is, average_is + 3), (std::vector<scalar>{1, 0, 1}));
  for (int r = 1; r < 3; r++)
    AverageFeatureAndInstanceSelection(average_is, average_fs, is[r], fs[r], 3, 2, r);
  // After three selections, instance 0 was chosen in 1, 1, 0 of them (2/3) and instance 2 only in
  // the first (1/3); feature 0 in 1, 0, 1 (2/3).
  EXPECT_DOUBLE_EQ(average_is[0], 2.0 / 3);
  EXPECT_DOUBLE_EQ(average_is[1], 1.0 / 3);
  EXPECT_DOUBLE_EQ(average_is[2], 1.0 / 3);
  EXPECT_DOUBLE_EQ(average_fs[0], 2.0 / 3);
  EXPECT_DOUBLE_EQ(average_fs[1], 1.0 / 3);
  // A null instance average leaves only the feature means updated; feature 1 goes from 1/3 over
  // three selections to (1 + 1) / 4 = 0.5 with the fourth.
  AverageFeatureAndInstanceSelection(NULL, average_fs, is[0], fs[2], 3, 2, 3);
  EXPECT_DOUBLE_EQ(average_fs[1], 0.5);
}

// Four rows of seven inputs in dense and sparse storage, cut into subspaces
// of 3, 2 and 2 features: the sparse rows of every job, expanded, are its
// dense rows; row 0 = (0 2 0 | 0 5 | 0 7) by hand.
TEST(StrataFarmParts, SparseJobRowsAreTheDenseJobRowsRenumbered)
{
  t_ClassSet set;
  set.Add({0, 2, 0, 0, 5, 0, 7}, 0);
  set.Add({1, 0, 0, 0, 0, 0, 0}, 1);
  set.Add({0, 0, 0, 0, 0, 0, 0}, 0);
  set.Add({3, 4, 6, 8, 9, 1, 2}, 1);
  // X() is called before set.x.data() is taken, and the sparse copy is made from the same set.
  set.X();
  t_SparseCopy sparse(set);
  scalar **dense_rows = set.x.data(), **sparse_rows = sparse.x.data();
  int *labels = set.labels.data();
  int **index_of_stratum = sparse.index.data();
  int instances = 4;
  // Both records describe one stratum of seven inputs and two classes; the dense one has a null
  // index table, the stored one points at the sparse index lists.
  t_Strata dense = {&dense_rows, &instances, &labels, NULL, 1, 7, 2, 0, 0.5};
  t_Strata stored = {&sparse_rows, &instances, &labels, &index_of_stratum, 1, 7, 2, 0, 0.5};
  t_Parameters p = {};
  p.internal_subspace_size = 3;
  t_Subspaces subspaces;
  // With a limit of 3, seven inputs split as 7 % 3 = 1, so subspace 0 takes 3 and the others 2.
  BuildSubspaces(&p, 7, &subspaces);
  ASSERT_EQ(subspaces.n_sub, 3);
  t_JobRows dense_job, sparse_job;
  // Both job buffers hold 4 rows as wide as the largest subspace; the boolean picks sparse
  // storage.
  AllocateJobRows(&dense_job, 4, subspaces.max_size, false, "test", "test");
  AllocateJobRows(&sparse_job, 4, subspaces.max_size, true, "test", "test");
  // Row 0 is (0 2 0 | 0 5 | 0 7), so in each subspace its only nonzero is local input 2, giving
  // the list {2, -1} and the values 2, 5 and 7.
  std::vector<std::vector<int>> row0_lists = {{2, -1}, {2, -1}, {2, -1}};
  std::vector<scalar> row0_values = {2, 5, 7};
  for (int u = 0; u < 3; u++) {
    // The same buffers are refilled for each subspace, so each check below sees only subspace u of
    // stratum 0.
    FillJobRows(&dense_job, &dense, &subspaces, 0, u);
    FillJobRows(&sparse_job, &stored, &subspaces, 0, u);
    // The job built from the sparse strata must take its width from the subspace and its index
    // lists from the sparse buffer.
    t_StratumJob job = StratumJob(&stored, &subspaces, &sparse_job, 0, u);
    EXPECT_EQ(job.d, subspaces.size[u]);
    EXPECT_EQ(job.index, sparse_job.index);
    for (int i = 0; i < 4; i++) {
      std::vector<scalar> expanded(subspaces.size[u], 0);
      // Sparse indices are 1-based within the subspace and end at -1, so index k fills dense slot
      // k - 1.
      for (int k = 0; sparse_job.index[i][k] != -1; k++)
        expanded[sparse_job.index[i][k] - 1] = sparse_job.x[i][k];
      EXPECT_EQ(expanded, std::vector<scalar>(dense_job.x[i], dense_job.x[i] + subspaces.size[u]))
        << "subspace " << u << " row " << i;
    }
    EXPECT_EQ(std::vector<int>(sparse_job.index[0], sparse_job.index[0] + 2), row0_lists[u]);
    EXPECT_EQ(sparse_job.x[0][0], row0_values[u]);
    // Row 2 is all zeros, so its list holds only the -1 terminator.
    EXPECT_EQ(sparse_job.index[2][0], -1);
  }
  FreeJobRows(&dense_job);
  FreeJobRows(&sparse_job);
  FreeSubspaces(&subspaces);
}

namespace {

// Iris, standardised, with the parameter record at its defaults.
class StrataJobTest : public DefaultParameters {
protected:
  t_ClassSet iris;
  void SetUp() override
  {
    DefaultParameters::SetUp();
    if (!HaveScikitLearn())
      GTEST_SKIP() << "scikit-learn's data files are not installed";
    iris = LoadSklearnCsv("iris.csv");
    iris.X();
    TypifyInputData(iris.x.data(), NULL, iris.n(), 0, iris.d);
    // Seed 17 is the process seed that every JobSeed call below starts from.
    p.seed = 17;
  }
  t_StratumJob Job(int stratum, int subspace)
  {
    // Each job covers all of iris; its stratum and subspace numbers differ only in the seed the
    // job derives from them through JobSeed.
    return t_StratumJob{stratum,     subspace, iris.x.data(), iris.n(), iris.d,
                        iris.Labels(), iris.classes, NULL, 2, 0.5};
  }
};

}  // namespace

// A job draws what the process generator seeded with JobSeed draws, leaves
// the process generator alone, and another job draws otherwise.
TEST_F(StrataJobTest, SelectionDrawsFromTheJobsOwnSeed)
{
  p.is_algorithm = iRANDOM;
  t_StratumJob job = Job(2, 1);
  std::vector<int> selected(iris.n());
  // The generator is seeded with 99 and its next draw recorded, then seeded with 99 again; if the
  // job drew from the process generator, the draw after it would differ.
  SeedRandomGenerator(99);
  long process_draw = random();
  SeedRandomGenerator(99);
  SelectStratumInstances(&p, &job, selected.data());
  EXPECT_EQ(random(), process_draw);

  // The call receives pointers to the rows, count and labels, so it works on a heap copy and not
  // on the fixture's set.
  t_HeapSet copy(iris);
  // Seeding the process generator with the job's seed and running the same selection directly must
  // reproduce the job's choices.
  SeedRandomGenerator(JobSeed(17, 2, 1));
  InstanceSelectionAlgorithm(&p, iRANDOM, &copy.selection, &copy.x, &copy.n, copy.d, 0.5,
                             &copy.labels, copy.classes, NULL, NULL, NULL, 2, 0, NULL);
  EXPECT_EQ(selected, std::vector<int>(copy.selection, copy.selection + copy.n));

  std::vector<int> other(iris.n());
  // Job(2, 0) differs from Job(2, 1) only in its subspace, so a different seed must give a
  // different selection.
  t_StratumJob neighbour = Job(2, 0);
  SelectStratumInstances(&p, &neighbour, other.data());
  EXPECT_NE(selected, other);
  // JobSeed does not just return the process seed for job (0, 0), and swapping stratum and
  // subspace changes the seed.
  EXPECT_NE(JobSeed(17, 0, 0), 17u);
  EXPECT_NE(JobSeed(17, 1, 0), JobSeed(17, 0, 1));
}

// Three strata of iris in two subspaces, by DROP3 and by RANDOM: one thread
// and three threads give the votes of the jobs done one by one.
TEST_F(StrataJobTest, StrataInProcessGiveTheVotesOfTheirJobsOnAnyNumberOfThreads)
{
  // A limit of 2 over iris's 4 features gives two subspaces of 2 features each.
  p.internal_subspace_size = 2;
  // Instance i goes to stratum i % 3, so each stratum holds 50 of iris's 150 rows.
  int n_strata = 3;
  std::vector<std::vector<scalar *>> rows(n_strata);
  std::vector<std::vector<int>> labels(n_strata);
  for (int i = 0; i < iris.n(); i++) {
    rows[i % n_strata].push_back(iris.x[i]);
    labels[i % n_strata].push_back(iris.labels[i]);
  }
  std::vector<scalar **> data;
  std::vector<int *> label_rows;
  std::vector<int> instances;
  for (int s = 0; s < n_strata; s++) {
    data.push_back(rows[s].data());
    label_rows.push_back(labels[s].data());
    instances.push_back((int)rows[s].size());
  }
  // A null index table makes these strata dense.
  t_Strata strata = {data.data(), instances.data(), label_rows.data(), NULL, n_strata,
                     iris.d,      iris.classes,     2,                 0.5};
  // omp_set_num_threads changes the setting for the whole process, so the old count is saved and
  // restored after the loop.
  int threads_before = omp_get_max_threads();
  for (int algorithm : {iDROP3, iRANDOM}) {
    p.is_algorithm = algorithm;
    // The jobs one by one.
    t_Subspaces subspaces;
    BuildSubspaces(&p, iris.d, &subspaces);
    ASSERT_EQ(subspaces.n_sub, 2);
    // Each entry adds the votes of both subspace jobs, so it ranges from 0 to 2.
    std::vector<std::vector<int>> expected(n_strata, std::vector<int>(50, 0));
    t_JobRows job_rows;
    // One buffer of 50 rows, 2 features wide, is refilled for every stratum and subspace.
    AllocateJobRows(&job_rows, 50, 2, false, "test", "test");
    for (int s = 0; s < n_strata; s++)
      for (int u = 0; u < 2; u++) {
        FillJobRows(&job_rows, &strata, &subspaces, s, u);
        t_StratumJob job = StratumJob(&strata, &subspaces, &job_rows, s, u);
        std::vector<int> is(50), fs(2);
        RunStrataJob(&p, &job, is.data(), fs.data());
        // Without feature selection, each job keeps both features of its subspace.
        EXPECT_EQ(fs, (std::vector<int>{1, 1}));
        for (int i = 0; i < 50; i++)
          expected[s][i] += is[i];
      }
    FreeJobRows(&job_rows);
    FreeSubspaces(&subspaces);
    for (int threads : {1, 3}) {
      omp_set_num_threads(threads);
      int **is_isel, **is_fsel;
      AllocateIntegerMatrix(&is_isel, n_strata, 50);
      AllocateIntegerMatrix(&is_fsel, n_strata, iris.d);
      SelectStrataInProcess(&p, &strata, is_isel, is_fsel);
      for (int s = 0; s < n_strata; s++) {
        EXPECT_EQ(std::vector<int>(is_isel[s], is_isel[s] + 50), expected[s])
          << instance_selection_algorithms_table.names[algorithm] << ", " << threads
          << " threads, stratum " << s;
        // Both subspaces keep all their features, so each stratum's feature votes over iris's 4
        // inputs are all 1.
        EXPECT_EQ(std::vector<int>(is_fsel[s], is_fsel[s] + iris.d), std::vector<int>(4, 1));
      }
      FreeIntegerMatrix(&is_isel, n_strata);
      FreeIntegerMatrix(&is_fsel, n_strata);
    }
  }
  omp_set_num_threads(threads_before);
}

// With "Feature selection" on, a job keeps the features that the margin-based
// selection keeps on its rows seeded with the job's feature seed, leaves the
// process generator alone, and strata in threads give the jobs' features.
TEST_F(StrataJobTest, FeatureSelectionOfAJobIsTheMarginSelectionOfItsRows)
{
  p.feature_selection = true;
  p.is_algorithm = iRANDOM;
  // The job covers all of iris as stratum 1, subspace 0.
  t_StratumJob job = Job(1, 0);
  std::vector<int> is(iris.n()), fs(iris.d), direct(iris.d);
  SeedRandomGenerator(99);
  long process_draw = random();
  SeedRandomGenerator(99);
  int kept = RunStrataJob(&p, &job, is.data(), fs.data());
  EXPECT_EQ(random(), process_draw);
  // Subspace -1 in JobSeed gives the stratum's feature seed, so the margin selection is seeded as
  // the job's own.
  int direct_kept = SelectFeaturesByMargin(&p, iris.x.data(), iris.n(), iris.Labels(), iris.d,
                                           iris.classes, NULL, 0, JobSeed(17, 1, -1),
                                           direct.data());
  (void)kept;
  EXPECT_EQ(fs, direct);
  // The count returned by the direct selection must match the features marked 1.
  EXPECT_EQ(std::count(fs.begin(), fs.end(), 1), direct_kept);
  EXPECT_GT(direct_kept, 0);
  // Keeping at least one feature but not all of them makes the equality above more than a
  // comparison of all-ones vectors.
  EXPECT_LT(direct_kept, iris.d) << "the selection keeps every feature of iris";

  // The strata of the in-process run: thread counts change nothing.
  int n_strata = 2;
  // Rows alternate between the two strata, 75 each out of 150.
  std::vector<std::vector<scalar *>> rows(n_strata);
  std::vector<std::vector<int>> labels(n_strata);
  for (int i = 0; i < iris.n(); i++) {
    rows[i % n_strata].push_back(iris.x[i]);
    labels[i % n_strata].push_back(iris.labels[i]);
  }
  std::vector<scalar **> data = {rows[0].data(), rows[1].data()};
  std::vector<int *> label_rows = {labels[0].data(), labels[1].data()};
  std::vector<int> instances = {75, 75};
  t_Strata strata = {data.data(), instances.data(), label_rows.data(), NULL, n_strata,
                     iris.d,      iris.classes,     2,                 0.5};
  int threads_before = omp_get_max_threads();
  std::vector<std::vector<int>> first;
  for (int threads : {1, 2}) {
    omp_set_num_threads(threads);
    int **is_isel, **is_fsel;
    AllocateIntegerMatrix(&is_isel, n_strata, 75);
    AllocateIntegerMatrix(&is_fsel, n_strata, iris.d);
    SelectStrataInProcess(&p, &strata, is_isel, is_fsel);
    std::vector<std::vector<int>> features;
    for (int s = 0; s < n_strata; s++) {
      features.emplace_back(is_fsel[s], is_fsel[s] + iris.d);
      std::vector<int> alone(iris.d);
      // Each stratum, selected alone on its own rows with JobSeed(17, s, -1), must give the
      // features the threaded run gave it.
      SelectFeaturesByMargin(&p, data[s], 75, label_rows[s], iris.d, iris.classes, NULL, 0,
                             JobSeed(17, s, -1), alone.data());
      EXPECT_EQ(features[s], alone) << threads << " threads, stratum " << s;
    }
    // The first thread count stores its features and the second must repeat them.
    if (first.empty())
      first = features;
    EXPECT_EQ(features, first);
    FreeIntegerMatrix(&is_isel, n_strata);
    FreeIntegerMatrix(&is_fsel, n_strata);
  }
  omp_set_num_threads(threads_before);
}

// Requests the farm refuses before it reaches PVM: PVM_TMP names a folder
// without a daemon, so a refusal that came later would say so instead.
TEST(StrataFarmRequest, RefusedBeforeAnyWork)
{
  std::string folder = MakeTempDirectory();
  // The empty folder contains no daemon, so any request that gets past the checks fails with the
  // last case's message.
  setenv("PVM_TMP", folder.c_str(), 1);
  setenv("PVM_ALLOW_ROOT", "yes", 1);
  std::vector<scalar> row = {1.0};
  // 1500 rows share one one-value row, enough for the oversized-subset case.
  std::vector<scalar *> rows(1500, row.data());
  std::vector<int> labels(1500, 0);
  scalar **data = rows.data();
  int *label_rows = labels.data();
  int **is_isel, **is_fsel;
  AllocateIntegerMatrix(&is_isel, 1, 1500);
  AllocateIntegerMatrix(&is_fsel, 1, 1);
  // Each case gives the worker count, the spawn and kill flags, the dead-worker wait, the thread
  // number, the instance count, the expected exit code and a pattern for the message.
  struct {
    int workers;
    bool spawn, kill;
    int wait, thread, instances, code;
    const char *message;
  } cases[] = {
    {0, true, true, 60, 0, 10, 6, "the number of workers must be at least 1, not 0"},
    {-3, true, true, 60, 0, 10, 6, "at least 1, not -3"},
    {2, false, true, 60, 0, 10, 7, "Slaves must be spawned every time"},
    {2, true, false, 60, 0, 10, 7, "Slaves must be killed every time"},
    {2, true, true, 0, 0, 10, 6, "Seconds before looking for dead workers\" must be at least 1"},
    {2, true, true, 60, -1, 10, 6, "thread -1 is outside"},
    {2, true, true, 60, FARM_MAX_THREAD + 1, 10, 6, "is outside 0..99998"},
    {2, true, true, 60, 0, 1500, 9, "Subset/subspace too big"},
    {2, true, true, 60, 0, 10, 7, "no PVM daemon answers .* start one with bash tools/pvm.sh start"},
  };
  for (const auto &c : cases) {
    t_Parameters p = {};
    SetDefaultsParameterValues(&p);
    p.out_file = stdout;
    // A subset limit of 1000 lets the 10-instance cases through and refuses the 1500-instance case
    // with code 9.
    p.internal_subset_size = 1000;
    p.dead_worker_wait = c.wait;
    int instances = c.instances;
    EXPECT_FATAL(ParallelInstanceFeatureSelectionForAllStrata(
                   &p, c.workers, c.spawn, c.kill, "params", &data, &instances, &label_rows,
                   is_isel, is_fsel, NULL, 1, 0, "", 1, 1, 0.5, NULL, NULL, c.thread),
                 c.code, c.message);
  }
  FreeIntegerMatrix(&is_isel, 1);
  FreeIntegerMatrix(&is_fsel, 1);
  unsetenv("PVM_TMP");
  // The temporary folder is removed once PVM_TMP no longer names it.
  RunCommand("rm -rf '" + folder + "'");
}
