#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "test_util.h"

// Runs of kcv_run under a private HOME. The set "line" holds five instances
// on a line, 0 and 1 of class 0, 5, 9 and 10 of class 1; "far" is the same
// set with every value multiplied by 1000.
class KcvRunTest : public ::testing::Test {
protected:
  std::string home;
  void SetUp() override
  {
    home = MakeTempDirectory();
    RunCommand("mkdir -p '" + home + "/sets/line' '" + home + "/sets/far'");
    WriteWholeFile(home + "/sets/line/line.train", Set({"0", "1", "5", "9", "10"}));
    WriteWholeFile(home + "/sets/far/far.train", Set({"0", "1000", "5000", "9000", "10000"}));
  }
  void TearDown() override { RunCommand("rm -rf '" + home + "'"); }
  static std::string Set(const std::vector<std::string> &x)
  {
    std::string text = "[MULTILABEL, DENSE]\n$ 5\n$ 1\n$ 2\n";
    for (size_t i = 0; i < x.size(); i++)
      text += x[i] + (i < 2 ? " [ 1 0 ]\n" : " [ 0 1 ]\n");
    return text;
  }
  void Params(const std::string &lines)
  {
    // The first line of a key wins: the case's lines come first.
    WriteWholeFile(home + "/params", "#########multi-label\n" + lines +
                                       "Data directory: \"sets\"\nTypify: false\n"
                                       "Minimum k: 1\nMaximum k: 3\n");
  }
  t_CommandResult Run(const std::string &arguments)
  {
    return RunCommand("cd '" + home + "' && HOME='" + home + "' " KCV_RUN_BINARY " " +
                      arguments + " 2>&1");
  }
  std::string Output() { return ReadWholeFile(home + "/out"); }
};

// Leave-one-out by hand: k = 1 and k = 2 misclassify instance 5, k = 3 also
// instances 0 and 1, which reach two of class 1. With weighted votes on the
// far set, the nearest neighbour outweighs those two by e^4000. One fold, by
// the G-mean of the minority class 0: k = 2 alone calls instance 5 class 0
// (TPR 1, TNR 2/3).
TEST_F(KcvRunTest, WritesEveryScoreAndTheChosenk)
{
  struct { const char *set, *lines, *scores; } cases[] = {
    {"line", "k-ensemble CV folds: 5\n",
     "@CV score of k 1: 0.800000\n@CV score of k 2: 0.800000\n@CV score of k 3: 0.400000\n"},
    {"far", "k-ensemble CV folds: 5\nk-NN with weighted votes: true\n",
     "@CV score of k 1: 0.800000\n@CV score of k 2: 0.800000\n@CV score of k 3: 0.800000\n"},
    {"line", "k-ensemble CV folds: 1\nk-ensemble CV G-mean: true\n",
     "@Positive class: 0\n@CV score of k 1: 1.000000\n@CV score of k 2: 0.816497\n"
     "@CV score of k 3: 1.000000\n"},
  };
  for (auto &c : cases) {
    Params(c.lines);
    t_CommandResult r = Run(std::string(c.set) + " params out");
    ASSERT_EQ(r.status, 0) << r.output;
    std::string out = Output();
    EXPECT_NE(out.find(std::string("@Instances: 5\n@Classes: 2\n") + c.scores +
                       "@Best CV k: 1\n@Total time: "),
              std::string::npos) << out;
    EXPECT_NE(out.find("k-ensemble CV folds = "), std::string::npos);
    EXPECT_EQ(out.substr(out.size() - 4), "@Ok\n");
  }
}

TEST_F(KcvRunTest, TwoRunsWriteTheSameApartFromTheTime)
{
  Params("k-ensemble CV folds: 2\nk-NN with weighted votes: true\n");
  auto Timeless = [](std::string text) {
    size_t at = text.find("@Total time: ");
    return text.erase(at, text.find('\n', at) - at);
  };
  ASSERT_EQ(Run("line params out").status, 0);
  std::string first = Output();
  ASSERT_EQ(Run("line params out").status, 0);
  EXPECT_EQ(Timeless(Output()), Timeless(first));
}

TEST_F(KcvRunTest, RefusesWhatItCannotRun)
{
  RunCommand("mkdir -p '" + home + "/sets/twice'");
  WriteWholeFile(home + "/sets/twice/twice.train",
                 "[MULTILABEL, DENSE]\n$ 2\n$ 1\n$ 2\n0 [ 1 0 ]\n1 [ 1 1 ]\n");
  RunCommand("mkdir -p '" + home + "/sets/one'");
  WriteWholeFile(home + "/sets/one/one.train", "[MULTILABEL, DENSE]\n$ 1\n$ 1\n$ 2\n0 [ 1 0 ]\n");
  RunCommand("mkdir -p '" + home + "/sets/bare'");
  WriteWholeFile(home + "/sets/bare/bare.train",
                 "[MULTILABEL, DENSE]\n$ 2\n$ 1\n$ 2\n0 [ 1 0 ]\n1 [ 0 0 ]\n");
  struct { const char *lines, *arguments; int status; const char *message; } cases[] = {
    {"", "line params", 2, "Usage: kcv_run <dataset> <parameter file> <output file>\n"},
    {"", "twice params out", 3, "twice.train, line 6: 2 class flags set, exactly one expected\n"},
    {"", "bare params out", 3, "bare.train, line 6: 0 class flags set, exactly one expected\n"},
    {"", "none params out", 3, "File error: Training file not found: no none.train for data set"},
    {"k-ensemble CV folds: 0\n", "line params out", 6, "fold count below 1\n"},
    {"k-ensemble CV folds: 5\nMinimum k: 0\n", "line params out", 6, "Minimum k below 1\n"},
    // One instance alone would score every k against itself; an empty block
    // scores nothing.
    {"", "one params out", 6, "fewer training instances (1) than blocks (10, "},
    {"k-ensemble CV folds: 6\n", "line params out", 6,
     "fewer training instances (5) than blocks (6, \"k-ensemble CV folds\")"},
  };
  for (auto &c : cases) {
    Params(c.lines);
    t_CommandResult r = Run(c.arguments);
    EXPECT_EQ(r.status, c.status) << c.arguments << c.lines;
    EXPECT_NE(r.output.find(c.message), std::string::npos) << r.output;
  }
}
