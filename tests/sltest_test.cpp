#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "single_label_sets.h"
#include "test_util.h"

namespace {

// Runs of the sltest program under a private HOME, on data sets converted
// from ARFF by the toolkit's converter.
class SltestRun : public ::testing::Test {
protected:
  std::string home;
  void SetUp() override
  {
    home = MakeTempDirectory();
    RunCommand("mkdir -p '" + home + "/data'");
  }
  void TearDown() override { RunCommand("rm -rf '" + home + "'"); }

  // One ARFF file per half, the class attribute last, converted into the set
  // <name>.train / <name>.gen.
  void ConvertHalves(const std::string &name, const t_ClassSet &all)
  {
    RunCommand("mkdir -p '" + home + "/data/" + name + "'");
    for (int half = 0; half < 2; half++) {
      std::string arff = "@relation " + name + "\n";
      for (int f = 0; f < all.d; f++)
        arff += "@attribute x" + std::to_string(f) + " numeric\n";
      arff += "@attribute class {";
      for (int c = 0; c < all.classes; c++)
        arff += (c > 0 ? "," : "") + std::string("c") + std::to_string(c);
      arff += "}\n@data\n";
      char value[32];
      for (int i = half; i < all.n(); i += 2) {
        for (scalar v : all.rows[i]) {
          snprintf(value, sizeof value, "%.17g,", v);
          arff += value;
        }
        arff += "c" + std::to_string(all.labels[i]) + "\n";
      }
      std::string path = home + "/" + name + (half == 0 ? ".train" : ".gen") + ".arff";
      WriteWholeFile(path, arff);
      std::string target = home + "/data/" + name + "/" + name + (half == 0 ? ".train" : ".gen");
      t_CommandResult r =
        RunCommand(std::string(BUILD_ROOT "/arff2ml '") + path + "' '" + target + "' 2>&1");
      ASSERT_EQ(r.status, 0) << r.output;
    }
  }
  std::string Params(const std::string &lines)
  {
    std::string path = home + "/params";
    WriteWholeFile(path, "#########multi-label\nData directory: \"data\"\n" + lines);
    return path;
  }
  t_CommandResult Sltest(const std::string &arguments, const std::string &environment = "")
  {
    return RunCommand("cd '" + home + "' && HOME='" + home + "' " + environment + " " +
                      SLTEST_BINARY " " + arguments + " 2>&1");
  }
  // The output file without the lines that carry times.
  std::string WithoutTimes(const std::string &out)
  {
    std::istringstream lines(out);
    std::string line, kept;
    while (std::getline(lines, line))
      if (line.find("time") == std::string::npos)
        kept += line + "\n";
    return kept;
  }
};

// k-NN with k = 3 on wine: the test accuracy is that of scikit-learn's
// predictions on the standardised halves.
TEST_F(SltestRun, WineKnnBlockMatchesScikitLearn)
{
  if (!HaveScikitLearn())
    GTEST_SKIP() << "scikit-learn absent";
  t_ClassSet wine = LoadSklearnCsv("wine_data.csv");
  ConvertHalves("wine", wine);
  Params("Seed: 7\nEvaluate with k-NN: true\nk-NN k: 3\n");
  t_CommandResult r = Sltest("wine params out");
  ASSERT_EQ(r.status, 0) << r.output;
  std::string out = ReadWholeFile(home + "/out");

  t_ClassSet train, test;
  SplitAndStandardise(wine, &train, &test);
  WriteOracleSet(home + "/train.txt", train);
  WriteOracleSet(home + "/test.txt", test);
  t_CommandResult oracle = RunCommand("/usr/bin/python3 '" + OracleScript() + "' knn '" + home +
                                      "/train.txt' '" + home + "/test.txt' 3");
  ASSERT_EQ(oracle.status, 0) << oracle.output;
  std::istringstream fields(oracle.output);
  int k, right = 0;
  double gap;
  fields >> k >> gap;
  for (int i = 0; i < test.n(); i++) {
    int predicted;
    fields >> predicted;
    right += predicted == test.labels[i];
  }
  char accuracy[64];
  snprintf(accuracy, sizeof accuracy, "@k-NN Accuracy: %lf\n", (double)right / test.n());
  EXPECT_NE(out.find(accuracy), std::string::npos) << out;
  for (const char *line : {"@Training instances: 89\n@Test instances: 89\n@Inputs: 13\n@Classes: 3\n",
                           "k-NN contingency table\n", "@k-NN Average margin: ",
                           "@k-NN Minimum margin: ", "k-NN evaluation time: ", "@ok\n@Total time: "})
    EXPECT_NE(out.find(line), std::string::npos) << line;
  // Three classes: no areas, no two-class lines.
  EXPECT_EQ(out.find("@k-NN auROC"), std::string::npos);
  EXPECT_EQ(out.find("@k-NN TP:"), std::string::npos);
  EXPECT_EQ(out.substr(out.size() - 4), "@Ok\n");
}

// A seeded run with random draws (k-means sampling for the cross-validation
// of k) repeats itself, whatever the number of threads.
TEST_F(SltestRun, SeededRunsRepeatApartFromTimes)
{
  if (!HaveScikitLearn())
    GTEST_SKIP() << "scikit-learn data absent";
  ConvertHalves("wine", LoadSklearnCsv("wine_data.csv"));
  Params("Seed: 11\nEvaluate with k-NN: true\nCross-validate hyper-parameters for testing: true\n"
         "Sampling for cross-validation of hyper-parameters: KMeans\n"
         "Sampling size for cross-validation of hyper-parameters: 40\n"
         "Maximum k: 9\nEvaluate training error: true\n");
  std::string outputs[3];
  const char *threads[3] = {"OMP_NUM_THREADS=1", "OMP_NUM_THREADS=1", "OMP_NUM_THREADS=2"};
  for (int run = 0; run < 3; run++) {
    t_CommandResult r = Sltest("wine params out", threads[run]);
    ASSERT_EQ(r.status, 0) << r.output;
    outputs[run] = WithoutTimes(ReadWholeFile(home + "/out"));
  }
  EXPECT_EQ(outputs[0], outputs[1]);
  EXPECT_EQ(outputs[0], outputs[2]);
  EXPECT_NE(outputs[0].find("@CV k: "), std::string::npos);
  EXPECT_NE(outputs[0].find("@k-NN Training Accuracy: "), std::string::npos);
}

// Two classes: the two-class lines, the ROC area and the predictions file.
TEST_F(SltestRun, TwoClassBlockAndPredictions)
{
  if (!HaveScikitLearn())
    GTEST_SKIP() << "scikit-learn data absent";
  ConvertHalves("cancer", LoadSklearnCsv("breast_cancer.csv"));
  Params("Seed: 1\nEvaluate with k-NN: true\nk-NN k: 5\nSave outputs: true\n");
  t_CommandResult r = Sltest("cancer params out");
  ASSERT_EQ(r.status, 0) << r.output;
  std::string out = ReadWholeFile(home + "/out");
  for (const char *line : {"@k-NN TP: ", "@k-NN AC: ", "@k-NN auROC: 0.9", "@k-NN Average margin: "})
    EXPECT_NE(out.find(line), std::string::npos) << line;
  std::string predictions = ReadWholeFile(home + "/cancer.predictions");
  EXPECT_EQ(std::count(predictions.begin(), predictions.end(), '\n'), 284);
  EXPECT_EQ(predictions.find_first_not_of("01\n"), std::string::npos);
  // "Minimum information" leaves out the areas and the margins.
  Params("Seed: 1\nEvaluate with k-NN: true\nk-NN k: 5\nMinimum information: true\n");
  ASSERT_EQ(Sltest("cancer params out").status, 0);
  out = ReadWholeFile(home + "/out");
  EXPECT_EQ(out.find("@k-NN auROC"), std::string::npos);
  EXPECT_EQ(out.find("@k-NN Average margin"), std::string::npos);
  EXPECT_NE(out.find("@k-NN TP: "), std::string::npos);
}

TEST_F(SltestRun, RefusedInputsAndLearners)
{
  RunCommand("mkdir -p '" + home + "/data/tiny'");
  std::string good = "[MULTILABEL, DENSE]\n$ 3\n$ 1\n$ 2\n0.1 [ 1 0 ]\n0.9 [ 0 1 ]\n0.2 [ 1 0 ]\n";
  WriteWholeFile(home + "/data/tiny/tiny.gen", good);
  Params("Evaluate with k-NN: true\n");
  EXPECT_EQ(Sltest("tiny params").output, "sltest dataset parameters output\n");
  struct {
    std::string train;
    const char *message;
  } bad[] = {
    {"[MULTILABEL, DENSE]\n$ 2\n$ 1\n$ 2\n0.1 [ 1 0 ]\n0.9 [ 1 1 ]\n",
     "line 6: 2 class flags set, exactly one expected"},
    {"[MULTILABEL, DENSE]\n$ 2\n$ 1\n$ 2\n0.1 [ 0 0 ]\n0.9 [ 0 1 ]\n",
     "line 5: 0 class flags set, exactly one expected"},
    {"[MULTILABEL, DENSE]\n$ 2\n$ 2\n$ 2\n0.1 0 [ 1 0 ]\n0.9 0 [ 0 1 ]\n",
     "training and test files differ in features or classes"},
  };
  for (auto &c : bad) {
    WriteWholeFile(home + "/data/tiny/tiny.train", c.train);
    t_CommandResult r = Sltest("tiny params out");
    EXPECT_EQ(r.status, 3) << r.output;
    EXPECT_NE(r.output.find(c.message), std::string::npos) << r.output;
  }
  WriteWholeFile(home + "/data/tiny/tiny.train", good);
  Params("Evaluate with k-NN: true\nEvaluate with SVM: true\n");
  t_CommandResult r = Sltest("tiny params out");
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.output.find("Not yet implemented: Learner SVM is not available yet"),
            std::string::npos);
  Params("Evaluate with XGBoost: true\n");
  r = Sltest("tiny params out");
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.output.find("External learner XGBoost is not available yet"), std::string::npos);
  Params("Evaluate with k-NN: true\nPositive class: 3\n");
  r = Sltest("tiny params out");
  EXPECT_EQ(r.status, 6);
  EXPECT_NE(r.output.find("Positive class 3 is not 0 or 1"), std::string::npos);
}

// The project's own single-label example runs as the README shows.
TEST(SltestExample, RunsOnTheExampleData)
{
  std::string dir = MakeTempDirectory();
  t_CommandResult r = RunCommand("cd '" + dir + "' && HOME='" PROJECT_ROOT "/examples' " +
                                 SLTEST_BINARY " single '" PROJECT_ROOT
                                 "/examples/single.params' out 2>&1");
  EXPECT_EQ(r.status, 0) << r.output;
  std::string out = ReadWholeFile(dir + "/out");
  EXPECT_NE(out.find("@Classes: 3\n"), std::string::npos);
  EXPECT_NE(out.find("@CV k: "), std::string::npos);
  EXPECT_NE(out.find("@k-NN Kappa: "), std::string::npos);
  RunCommand("rm -rf '" + dir + "'");
}

}  // namespace
