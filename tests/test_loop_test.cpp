/*
 * Checks the WIDTH digit count, then runs the mlsel binary end to end on a tiny multi-label set.
 * SetUp builds a temporary home holding sets/small.train and sets/small.gen, and TearDown removes
 * it. Each test calls Run, which writes a params file from a fixed prefix plus its own lines and
 * runs the binary there. The test then checks the merged console output, the "out" report and any
 * per-method outputs files.
 */
#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "multilabel/ml_classifier.h"
#include "test_util.h"

TEST(Width, DigitsOfACounter)
{
  // Zero counts as one digit, and each power of ten adds a digit, so 99999 has width 5 and 100000
  // has width 6.
  struct { long x; int width; } cases[] = {{0, 1}, {1, 1}, {9, 1}, {10, 2}, {645, 3},
                                           {99999, 5}, {100000, 6}, {99999999999L, 10}};
  for (auto &c : cases)
    EXPECT_EQ(WIDTH(c.x), c.width) << c.x;
}

// Runs of mlsel's test loop on a small set whose test file is larger than its
// training file.
class TestLoopTest : public ::testing::Test {
protected:
  std::string home;
  void SetUp() override
  {
    home = MakeTempDirectory();
    RunCommand("mkdir -p '" + home + "/sets'");
    // The three $ lines match the rows that follow: 4 rows, each with 2 feature values and 3 label
    // flags.
    WriteWholeFile(home + "/sets/small.train",
                   "[MULTILABEL, DENSE]\n$ 4\n$ 2\n$ 3\n0 0 [ 1 0 0 ]\n0 1 [ 1 1 0 ]\n"
                   "5 5 [ 0 0 1 ]\n5 6 [ 0 1 1 ]\n");
    // 6 rows in the same layout, with the same 2 features and 3 labels as the training set.
    WriteWholeFile(home + "/sets/small.gen",
                   "[MULTILABEL, DENSE]\n$ 6\n$ 2\n$ 3\n0 0.5 [ 1 0 0 ]\n5 5.5 [ 0 0 1 ]\n"
                   "1 1 [ 1 1 0 ]\n6 6 [ 0 1 1 ]\n0 0 [ 1 0 0 ]\n4 4 [ 0 0 1 ]\n");
  }
  void TearDown() override { RunCommand("rm -rf '" + home + "'"); }
  t_CommandResult Run(const std::string &lines)
  {
    // Every run shares seed 3, the "sets" data directory and ML-kNN k of 2, so only the appended
    // lines differ between tests.
    WriteWholeFile(home + "/params", "#########multi-label\nData directory: \"sets\"\nSeed: 3\n"
                                     "Typify: false\nML-kNN k: 2\n" + lines);
    // HOME points at the temporary directory and stderr is merged into stdout, so checks on
    // r.output see messages from both streams.
    return RunCommand("cd '" + home + "' && HOME='" + home + "' ASAN_OPTIONS=detect_leaks=0 " +
                      MLSEL_BINARY " small params out 2>&1");
  }
  std::vector<std::string> Lines(const std::string &file)
  {
    return SplitLines(ReadWholeFile(home + "/" + file));
  }
};

TEST_F(TestLoopTest, ReportsEnabledMethodAndSkipsTheOthers)
{
  t_CommandResult r = Run("Show progress: 1\nEvaluate ML with ML-kNN: true\n");
  ASSERT_EQ(r.status, 0) << r.output;
  // Each method that is not enabled must announce on its own line that it is skipped.
  for (const char *name : {"BR", "CC", "LAML-kNN", "ML-ksNN", "LAML-ksNN"})
    EXPECT_NE(r.output.find(std::string("NOT evaluating ") + name + "\n"), std::string::npos);
  EXPECT_NE(r.output.find("Training and evaluating ML-kNN\n"), std::string::npos);
  std::string out = ReadWholeFile(home + "/out");
  size_t time_line = out.find("\nML-kNN evaluation time: ");
  ASSERT_NE(time_line, std::string::npos);
  int metric_lines = 0;
  for (const std::string &line : Lines("out"))
    metric_lines += line.rfind("@ML-kNN ", 0) == 0;
  EXPECT_EQ(metric_lines, 2 + 7 + 8 + 9);  // averages, example, label and ranking blocks
  // The 6 test rows carry 1+1+2+2+1+1 = 8 relevant flags, and 8/6 prints as 1.33.
  EXPECT_NE(out.find("@ML-kNN average number of ACTUAL relevant labels: 1.33\n"), std::string::npos);
  // Training error is not enabled here, so no training block may appear.
  EXPECT_EQ(out.find("@Training ML-kNN"), std::string::npos);
}

TEST_F(TestLoopTest, TrainingErrorAndOutputsFilesCoverBothSets)
{
  t_CommandResult r = Run("Evaluate ML with ML-kNN: true\nEvaluate training error: true\n"
                          "Save outputs: true\n");
  ASSERT_EQ(r.status, 0) << r.output;
  std::string out = ReadWholeFile(home + "/out");
  // The 4 training rows carry 1+2+1+2 = 6 flags, and 6/4 = 1.50.
  EXPECT_NE(out.find("@Training ML-kNN average number of ACTUAL relevant labels: 1.50\n"),
            std::string::npos);
  EXPECT_NE(out.find("@Training ML-kNN Hamming Loss (-): "), std::string::npos);
  // The training-set block must be written before the evaluation time line.
  EXPECT_LT(out.find("@Training ML-kNN"), out.find("ML-kNN evaluation time"));

  std::vector<std::string> testing = Lines("small.testing.ML-kNN.outputs");
  std::vector<std::string> training = Lines("small.training.ML-kNN.outputs");
  // One header line plus one line per row: 6 test rows and 4 training rows.
  ASSERT_EQ(testing.size(), 7u);
  ASSERT_EQ(training.size(), 5u);
  EXPECT_EQ(testing[0], "Actual\tPredicted");
  EXPECT_EQ(training[0], "Actual\tPredicted");
  const char *actual_test[] = {"1 0 0 ", "0 0 1 ", "1 1 0 ", "0 1 1 ", "1 0 0 ", "0 0 1 "};
  for (int i = 0; i < 6; i++) {
    // The first 7 characters are the three actual flags, each followed by a blank, then the tab.
    EXPECT_EQ(testing[i + 1].substr(0, 7), std::string(actual_test[i]) + "\t");
    EXPECT_EQ(testing[i + 1].size(), 7u + 6u);  // 2·L flags, each followed by a blank
  }
}

TEST_F(TestLoopTest, BinaryRelevanceAndChainsReportTheirBlocks)
{
  t_CommandResult r = Run("Show progress: 2\nEvaluate ML with BR: true\nEvaluate ML with CC: true\n"
                          "BR classification model: DT\nCC classification model: C4.5\n"
                          "Multi-label undersample binary learners: true\n");
  ASSERT_EQ(r.status, 0) << r.output;
  int undersampled = 0;
  for (const std::string &line : SplitLines(r.output))
    undersampled += line.rfind("Undersampling from 4 -> ", 0) == 0;
  EXPECT_EQ(undersampled, 2 * 3);  // every label of both methods
  std::string out = ReadWholeFile(home + "/out");
  for (const char *name : {"BR", "CC"}) {
    int metric_lines = 0;
    for (const std::string &line : Lines("out"))
      metric_lines += line.rfind(std::string("@") + name + " ", 0) == 0;
    EXPECT_EQ(metric_lines, 2 + 7 + 8 + 9) << name;
    EXPECT_NE(out.find(std::string("\n") + name + " evaluation time: "), std::string::npos);
  }
  EXPECT_NE(out.find("@Ok\n"), std::string::npos);
}

TEST_F(TestLoopTest, RefusedBaseLearnerStopsTheRun)
{
  t_CommandResult r = Run("Evaluate ML with BR: true\nBR classification model: k-NN\n");
  // An unsupported base learner makes the binary exit with status 1 and report it.
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.output.find("Not yet implemented: BR classification method"), std::string::npos);
}
