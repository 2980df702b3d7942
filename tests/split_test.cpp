#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "dataset_util.h"
#include "test_util.h"

// mlsplit: training and test files or folds of a multi-label set.

namespace {

const std::string shared_data = SHARED_ROOT "/data";
const std::string mlsplit = BUILD_ROOT "/mlsplit";

// A sparse set with ties everywhere and instances without labels: label 1
// and label 2 have as many instances, and whole lines repeat.
const char *const small_set =
  "[MULTILABEL, SPARSE]\n$ 18\n$ 4\n$ 3\n"
  "1:1 [ 1 0 0 ]\n2:1 [ 0 1 0 ]\n[ 0 0 0 ]\n3:1 4:2 [ 1 1 0 ]\n1:0.5 [ 0 0 1 ]\n"
  "[ 0 0 0 ]\n2:3 [ 0 1 1 ]\n4:1 [ 1 0 0 ]\n1:1 [ 1 0 0 ]\n3:2 [ 0 0 0 ]\n"
  "2:2 [ 0 1 0 ]\n1:2 3:1 [ 1 0 1 ]\n[ 0 0 0 ]\n4:4 [ 0 0 1 ]\n2:1 [ 0 1 0 ]\n"
  "1:1 [ 1 1 1 ]\n3:3 [ 0 0 0 ]\n2:5 [ 0 0 1 ]\n";

class Mlsplit : public ::testing::Test {
protected:
  std::string dir;
  void SetUp() override { dir = MakeTempDirectory(); }
  void TearDown() override { RunCommand("rm -rf '" + dir + "'"); }
  t_CommandResult Split(const std::string &arguments)
  {
    return RunCommand("cd '" + dir + "' && " + mlsplit + " " + arguments + " 2>&1");
  }
  std::vector<std::string> Files()
  {
    std::vector<std::string> files = SplitLines(RunCommand("ls '" + dir + "'").output);
    std::sort(files.begin(), files.end());
    return files;
  }
};

// Every file of both methods, for folds and for a test share, equals the
// files of an independent implementation drawing from the same seeded
// generator: the same seed gives the same split.
TEST_F(Mlsplit, FilesMatchAnIndependentImplementation)
{
  WriteWholeFile(dir + "/small.ml", small_set);
  std::string emotions =
    shared_data + "/emotions/emotions.train " + shared_data + "/emotions/emotions.gen";
  struct t_Case {
    const char *method, *seed, *split;
    std::string data;
  } cases[] = {
    {"iterative", "1", "-folds 3", "small.ml"},
    {"iterative", "5", "-folds 4", "small.ml"},
    {"iterative", "2", "-test 0.25", "small.ml"},
    {"random", "3", "-folds 3", "small.ml"},
    {"random", "4", "-test 0.4", "small.ml"},
    {"iterative", "7", "-folds 5", emotions},
    {"random", "7", "-folds 5", emotions},
    {"iterative", "11", "-test 0.3", emotions},
  };
  for (const t_Case &c : cases) {
    std::string label = std::string(c.method) + " " + c.seed + " " + c.split + " " +
                        c.data.substr(0, 8);
    SCOPED_TRACE(label);
    if (c.data != "small.ml" && !FileExists(shared_data + "/emotions/emotions.train"))
      continue;
    RunCommand("mkdir -p '" + dir + "/got' '" + dir + "/want'");
    std::string method = std::string(c.method) == "random" ? "-random " : "";
    t_CommandResult r =
      Split(method + "-seed " + c.seed + " " + c.split + " " + c.data + " got/set");
    ASSERT_EQ(r.status, 0) << r.output;
    t_CommandResult oracle = RunCommand(
      "cd '" + dir + "' && /usr/bin/python3 " PROJECT_ROOT "/tests/oracles/split_oracle.py " +
      c.method + " " + c.seed + " " + c.split + " want/set " + c.data + " 2>&1");
    ASSERT_EQ(oracle.status, 0) << oracle.output;
    std::vector<std::string> files = SplitLines(RunCommand("ls '" + dir + "/want'").output);
    EXPECT_EQ(files, SplitLines(RunCommand("ls '" + dir + "/got'").output));
    for (const std::string &file : files)
      EXPECT_TRUE(ReadWholeFile(dir + "/got/" + file) == ReadWholeFile(dir + "/want/" + file))
        << file;
    RunCommand("rm -rf '" + dir + "/got' '" + dir + "/want'");
  }
}

// Instances without labels are kept and shared out evenly among the folds;
// the test files of the folds hold every line once, the training files the
// rest in the set's order.
TEST_F(Mlsplit, FoldsPartitionTheSetWithUnlabelledInstancesSpread)
{
  WriteWholeFile(dir + "/small.ml", small_set);
  ASSERT_EQ(Split("-seed 3 -folds 3 small.ml part").status, 0);
  std::vector<std::string> all = SplitLines(small_set);
  all.erase(all.begin(), all.begin() + 4);
  std::vector<std::string> tested;
  std::vector<int> unlabelled_per_fold;
  for (int f = 1; f <= 3; f++) {
    std::vector<std::string> gen = SplitLines(ReadWholeFile(dir + "/part-" + std::to_string(f) +
                                                            ".gen"));
    std::vector<std::string> train = SplitLines(
      ReadWholeFile(dir + "/part-" + std::to_string(f) + ".train"));
    ASSERT_GE(gen.size(), 4u);
    EXPECT_EQ(gen[1], "$ " + std::to_string(gen.size() - 4));
    int unlabelled = (int)std::count_if(gen.begin() + 4, gen.end(), [](const std::string &s) {
      return s.find("[ 0 0 0 ]") != std::string::npos;
    });
    unlabelled_per_fold.push_back(unlabelled);
    // Training lines are the other lines, in the set's order.
    std::vector<std::string> both(gen.begin() + 4, gen.end());
    both.insert(both.end(), train.begin() + 4, train.end());
    std::vector<std::string> sorted_all = all;
    std::sort(both.begin(), both.end());
    std::sort(sorted_all.begin(), sorted_all.end());
    EXPECT_EQ(both, sorted_all) << "fold " << f;
    size_t next = 4;
    for (const std::string &line : all)
      next += next < train.size() && train[next] == line;
    EXPECT_EQ(next, train.size()) << "fold " << f << ": training lines out of order";
    tested.insert(tested.end(), gen.begin() + 4, gen.end());
  }
  auto fewest = std::min_element(unlabelled_per_fold.begin(), unlabelled_per_fold.end());
  auto most = std::max_element(unlabelled_per_fold.begin(), unlabelled_per_fold.end());
  EXPECT_LE(*most - *fewest, 1);
  std::sort(all.begin(), all.end());
  std::sort(tested.begin(), tested.end());
  EXPECT_EQ(tested, all);
}

// Label proportions of the test folds against those of the whole set, read
// back through the toolkit's reader: for each label the largest deviation
// over the folds, averaged over the labels; and the labels with at least as
// many instances as folds that some fold lacks.
struct t_FoldBalance {
  double mean_deviation;
  int missing;
};

t_FoldBalance Balance(const std::string &base, int k)
{
  std::vector<std::vector<int>> counts;
  std::vector<int> sizes, total;
  int n = 0;
  for (int f = 1; f <= k; f++) {
    t_Loaded fold = Load(base + "-" + std::to_string(f) + ".gen", false);
    EXPECT_EQ(fold.output.find("Removed"), std::string::npos);
    std::vector<int> count(fold.L, 0);
    for (const auto &list : fold.labels)
      for (int l : list)
        count[l]++;
    total.resize(fold.L, 0);
    for (int l = 0; l < fold.L; l++)
      total[l] += count[l];
    counts.push_back(count);
    sizes.push_back(fold.n);
    n += fold.n;
  }
  t_FoldBalance balance = {0, 0};
  for (size_t l = 0; l < total.size(); l++) {
    double whole = (double)total[l] / n, largest = 0;
    for (int f = 0; f < k; f++) {
      largest = std::max(largest, std::fabs((double)counts[f][l] / sizes[f] - whole));
      balance.missing += total[l] >= k && counts[f][l] == 0;
    }
    balance.mean_deviation += largest / total.size();
  }
  return balance;
}

// On yeast and scene (training and test files taken together), five
// stratified folds hold every label and keep its proportion at least twice
// as closely as a random split with the same seed.
TEST_F(Mlsplit, StratifiedFoldsKeepLabelProportionsOnBenchmarkSets)
{
  for (std::string name : {"yeast", "scene"}) {
    std::string data = shared_data + "/" + name + "/" + name;
    if (!FileExists(data + ".train"))
      GTEST_SKIP() << "benchmark data absent";
    std::string inputs = data + ".train " + data + ".gen";
    ASSERT_EQ(Split("-seed 1 -folds 5 " + inputs + " strat").status, 0);
    ASSERT_EQ(Split("-random -seed 1 -folds 5 " + inputs + " random").status, 0);
    t_FoldBalance stratified = Balance(dir + "/strat", 5), random = Balance(dir + "/random", 5);
    printf("%s, 5 folds: mean largest deviation of a label's proportion %.5f stratified, "
           "%.5f random\n",
           name.c_str(), stratified.mean_deviation, random.mean_deviation);
    EXPECT_EQ(stratified.missing, 0) << name;
    EXPECT_LE(stratified.mean_deviation, 0.5 * random.mean_deviation) << name;
  }
}

TEST_F(Mlsplit, RefusalsLeaveNoFileBehind)
{
  WriteWholeFile(dir + "/small.ml", small_set);
  std::string other = small_set;
  WriteWholeFile(dir + "/four.ml", other.replace(other.find("$ 3\n"), 4, "$ 4\n"));
  std::string broken = small_set;
  WriteWholeFile(dir + "/broken.ml", broken.replace(broken.find("[ 1 1 0 ]"), 9, "[ 1 1 ]"));
  std::string cut = small_set;
  WriteWholeFile(dir + "/short.ml", cut.substr(0, cut.find("2:1 [ 0 1 0 ]\n1:1")));
  struct t_Case {
    const char *arguments;
    int status;
    const char *message;
  } cases[] = {
    {"small.ml out", 2, "Usage: mlsplit [-random]"},
    {"-folds 3 -test 0.2 small.ml out", 2, "mlsplit: one of -folds and -test expected"},
    {"-folds 1 small.ml out", 6, "-folds must be a whole number of at least 2: 1"},
    {"-folds 2.5 small.ml out", 6, "-folds must be a whole number of at least 2: 2.5"},
    {"-test 1 small.ml out", 6, "-test must lie between 0 and 1: 1"},
    {"-seed -3 -folds 2 small.ml out", 6, "the seed must be a non-negative integer"},
    {"-folds 19 small.ml out", 6, "18 instances cannot fill 19 folds"},
    {"-folds 2 small.ml four.ml out", 3,
     "four.ml: expected a sparse file of 4 features and 3 labels, as small.ml"},
    {"-folds 2 broken.ml out", 3,
     "broken.ml:8: expected label flag 3 of 3, found \"]\""},
    {"-folds 2 short.ml out", 3, "short.ml:19: the file ends after 14 of its 18 instances"},
    {"-folds 2 absent.ml out", 3, "absent.ml: cannot open the file"},
    {"-folds 2 small.ml nodir/out", 3, "nodir/out-1.train: cannot create the file"},
  };
  std::vector<std::string> inputs = Files();
  for (const t_Case &c : cases) {
    SCOPED_TRACE(c.arguments);
    t_CommandResult r = Split(c.arguments);
    EXPECT_EQ(r.status, c.status);
    EXPECT_NE(r.output.find(c.message), std::string::npos) << r.output;
    EXPECT_EQ(Files(), inputs);
  }
}

}  // namespace
