#include <gtest/gtest.h>

#include <algorithm>
#include <sstream>
#include <string>
#include <vector>

#include "core/random.h"
#include "learners/learner.h"
#include "learners/precision_recall_area.h"
#include "single_label_sets.h"
#include "sl_selection_util.h"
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
  // The output of a seeded run of the set, which two more runs, one of them
  // with two threads, repeat apart from the times.
  std::string RepeatedRunOutput(const std::string &set)
  {
    std::string outputs[3];
    const char *threads[3] = {"OMP_NUM_THREADS=1", "OMP_NUM_THREADS=1", "OMP_NUM_THREADS=2"};
    for (int run = 0; run < 3; run++) {
      t_CommandResult r = Sltest(set + " params out", threads[run]);
      EXPECT_EQ(r.status, 0) << r.output;
      outputs[run] = WithoutTimes(ReadWholeFile(home + "/out"));
    }
    EXPECT_EQ(outputs[0], outputs[1]);
    EXPECT_EQ(outputs[0], outputs[2]);
    return outputs[0];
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

// DROP3 selects on the training half; the learner trains on what it kept,
// and its accuracy is that of 1-NN over the same selection made here.
TEST_F(SltestRun, InstanceSelectionReportsTheReductionAndTrainsOnTheSelection)
{
  if (!HaveScikitLearn())
    GTEST_SKIP() << "scikit-learn absent";
  t_ClassSet wine = LoadSklearnCsv("wine_data.csv");
  ConvertHalves("wine", wine);
  Params("Seed: 7\nEvaluate with k-NN: true\nk-NN k: 1\nInstance selection algorithm: DROP3\n"
         "Filter noise: true\n");
  t_CommandResult r = Sltest("wine params out");
  ASSERT_EQ(r.status, 0) << r.output;
  std::string out = ReadWholeFile(home + "/out");

  t_ClassSet train, test;
  SplitAndStandardise(wine, &train, &test);
  t_Parameters p = {};
  SetDefaultsParameterValues(&p);
  p.out_file = tmpfile();
  p.filter_noise = true;
  t_SLSet sl = SLSetOf(train);
  std::vector<int> S(train.n(), 1);
  int kept = Drop3(&p, &sl, S.data(), false);
  fclose(p.out_file);
  char line[128];
  snprintf(line, sizeof line, "@Selected instances: %d of %d\n@Reduction: %lf\n", kept,
           train.n(), 1.0 - (double)kept / train.n());
  EXPECT_NE(out.find("@Instance selection algorithm: DROP3\n"), std::string::npos) << out;
  EXPECT_NE(out.find(line), std::string::npos) << out;
  snprintf(line, sizeof line, "@k-NN Accuracy: %lf\n", OneNNAccuracy(train, S, test));
  EXPECT_NE(out.find(line), std::string::npos) << out;
}

// The "@" lines of an output file from the selection report on, without
// the times.
std::string SelectionReport(const std::string &out)
{
  std::string kept;
  std::istringstream lines(out.substr(std::min(out.find("@Instance selection"), out.size())));
  std::string line;
  while (std::getline(lines, line))
    if (line.rfind("@", 0) == 0 && line.find("time") == std::string::npos)
      kept += line + "\n";
  return kept;
}

// The selection that runs is the one the echo shows: a name the loader does
// not know falls back to the default, DROP3, and runs as DROP3 does; keys
// and names match in any case; BoostBased runs with its defaults; without
// the line nothing is selected.
TEST_F(SltestRun, SelectionRunsWhatTheEchoShows)
{
  if (!HaveScikitLearn())
    GTEST_SKIP() << "scikit-learn absent";
  ConvertHalves("wine", LoadSklearnCsv("wine_data.csv"));
  const std::string base = "Seed: 7\nEvaluate with k-NN: true\n";
  struct {
    const char *line;
    const char *echoed;     // the echo of the key
    const char *same_as;    // a line whose run reports the same, or none
  } cases[] = {
    {"Instance selection algorithm: NoSuchAlgorithm\n", "DROP3",
     "Instance selection algorithm: DROP3\n"},
    {"instance selection algorithm: cnn\n", "CNN", "Instance selection algorithm: CNN\n"},
    {"Instance selection algorithm: BoostBased\n", "BoostBased", NULL},
    {"", "DROP3 (*)", NULL},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.line);
    Params(base + c.line);
    t_CommandResult r = Sltest("wine params out");
    ASSERT_EQ(r.status, 0) << r.output;
    std::string out = ReadWholeFile(home + "/out");
    EXPECT_NE(out.find(std::string("Instance selection algorithm = ") + c.echoed + "\n"),
              std::string::npos);
    EXPECT_NE(out.find("@Ok\n"), std::string::npos);
    std::string report = SelectionReport(out);
    if (*c.line == '\0') {
      EXPECT_EQ(out.find("@Instance selection algorithm"), std::string::npos) << out;
      continue;
    }
    std::string ran = std::string("@Instance selection algorithm: ") + c.echoed + "\n";
    EXPECT_EQ(report.rfind(ran, 0), 0u) << report;
    if (c.same_as != NULL) {
      Params(base + c.same_as);
      ASSERT_EQ(Sltest("wine params out").status, 0);
      EXPECT_EQ(report, SelectionReport(ReadWholeFile(home + "/out")));
    }
  }
}

// MSS sets k to 1 for every k-NN of the run, the test learner's too: its
// block says so, and its accuracy is that of 1-NN over the MSS selection.
// Other selectors leave the learner's k as the file sets it.
TEST_F(SltestRun, SelectorsThatSetKReportTheKTheLearnerUsed)
{
  if (!HaveScikitLearn())
    GTEST_SKIP() << "scikit-learn absent";
  t_ClassSet wine = LoadSklearnCsv("wine_data.csv");
  ConvertHalves("wine", wine);
  Params("Seed: 7\nEvaluate with k-NN: true\nk-NN k: 5\nInstance selection algorithm: MSS\n");
  t_CommandResult r = Sltest("wine params out");
  ASSERT_EQ(r.status, 0) << r.output;
  std::string out = ReadWholeFile(home + "/out");
  EXPECT_NE(out.find("k-NN k = 5\n"), std::string::npos);
  EXPECT_NE(out.find("k set to 1\n"), std::string::npos);
  EXPECT_NE(out.find("@k-NN k used: 1\n"), std::string::npos) << out;

  t_ClassSet train, test;
  SplitAndStandardise(wine, &train, &test);
  t_Parameters p = {};
  SetDefaultsParameterValues(&p);
  p.out_file = tmpfile();
  t_SLSet sl = SLSetOf(train);
  std::vector<int> S(train.n(), 0);
  MSSAlgorithm(&p, &sl, S.data());
  fclose(p.out_file);
  char line[128];
  snprintf(line, sizeof line, "@k-NN Accuracy: %lf\n", OneNNAccuracy(train, S, test));
  EXPECT_NE(out.find(line), std::string::npos) << out;

  Params("Seed: 7\nEvaluate with k-NN: true\nk-NN k: 5\nInstance selection algorithm: DROP3\n");
  ASSERT_EQ(Sltest("wine params out").status, 0);
  EXPECT_EQ(ReadWholeFile(home + "/out").find("k used"), std::string::npos);
}

// "Evolutionary local k" has no classifier to serve here: a warning says so.
TEST_F(SltestRun, UnusedLocalKIsNamed)
{
  if (!HaveScikitLearn())
    GTEST_SKIP() << "scikit-learn absent";
  ConvertHalves("wine", LoadSklearnCsv("wine_data.csv"));
  for (bool local_k : {false, true}) {
    Params(std::string("Evaluate with k-NN: true\nEvolutionary local k: ") +
           (local_k ? "true" : "false") + "\n");
    t_CommandResult r = Sltest("wine params out");
    ASSERT_EQ(r.status, 0) << r.output;
    EXPECT_EQ(r.output.find("\"Evolutionary local k\" is not used") != std::string::npos,
              local_k)
      << r.output;
  }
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
  std::string out = RepeatedRunOutput("wine");
  EXPECT_NE(out.find("@CV k: "), std::string::npos);
  EXPECT_NE(out.find("@k-NN Training Accuracy: "), std::string::npos);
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

// k-NN, ELM and naive Bayes on breast_cancer: each block has its areas. The
// precision-recall areas are those of the learners' scores on the same
// halves (ELM drawing its weights from the run's seed), equal to a numpy
// transcription of the curve and near scikit-learn's average precision.
TEST_F(SltestRun, BreastCancerBlocksOfThreeLearners)
{
  if (!HaveScikitLearn())
    GTEST_SKIP() << "scikit-learn absent";
  t_ClassSet cancer = LoadSklearnCsv("breast_cancer.csv");
  ConvertHalves("cancer", cancer);
  Params("Seed: 3\nEvaluate with k-NN: true\nk-NN k: 5\nEvaluate with ELM: true\n"
         "Evaluate with NBC: true\n");
  t_CommandResult r = Sltest("cancer params out");
  ASSERT_EQ(r.status, 0) << r.output;
  std::string out = ReadWholeFile(home + "/out");

  t_Parameters p = {};
  SetDefaultsParameterValues(&p);
  p.k = 5;
  t_ClassSet train, test;
  SplitAndStandardise(cancer, &train, &test);
  SeedRandomGenerator(3);
  std::string scores;
  std::vector<scalar> areas;
  for (int kind : {clkNN, clELM, clNBC}) {
    t_Learner learner = {};
    SingleClassifierTraining(&p, kind, train.X(), train.n(), train.Labels(), train.d, 2, nullptr,
                             nullptr, nullptr, true, &learner);
    int P = (int)std::count(test.labels.begin(), test.labels.end(), p.positive_class);
    std::vector<scalar> pos(P), neg(test.n() - P);
    GetPositiveAndNegativeInstancesOutputs(&p, kind, train.X(), train.n(), train.Labels(),
                                           test.X(), test.n(), test.Labels(), pos.data(),
                                           neg.data(), p.positive_class, test.d, &learner, 2,
                                           nullptr, nullptr, nullptr, nullptr);
    for (auto *list : {&pos, &neg}) {
      for (scalar v : *list) {
        char value[32];
        snprintf(value, sizeof value, "%.17g ", v);
        scores += value;
      }
      scores += "\n";
    }
    areas.push_back(SingleClassifierAUPRC(&p, kind, test.X(), test.n(), test.Labels(), train.X(),
                                          train.n(), train.Labels(), test.d, p.positive_class,
                                          false, &learner, nullptr, 2, nullptr, nullptr, nullptr,
                                          nullptr, pos.data(), neg.data()));
    SingleClassifierFree(&p, &learner, kind, 2, train.d);
    std::string title = LearnerName(kind);
    for (const char *line : {" Accuracy: ", " auROC: 0.9", " auPRC: ", " Average margin: "})
      EXPECT_NE(out.find("@" + title + line), std::string::npos) << title << line;
    char printed[64];
    snprintf(printed, sizeof printed, "@%s auPRC: %lf\n", title.c_str(), areas.back());
    EXPECT_NE(out.find(printed), std::string::npos) << printed;
  }
  WriteWholeFile(home + "/scores", scores);
  t_CommandResult oracle = RunCommand("/usr/bin/python3 '" + OracleScript() + "' auprc '" + home +
                                      "/scores'");
  ASSERT_EQ(oracle.status, 0) << oracle.output;
  std::vector<std::vector<scalar>> expected = ParseRows(oracle.output);
  ASSERT_EQ(expected.size(), 3u);
  for (int c = 0; c < 3; c++) {
    EXPECT_NEAR(areas[c], expected[c][0], 1e-12) << c;
    EXPECT_NEAR(areas[c], expected[c][1], 0.05) << c;
  }
}

// Undersampled folds in the cross-validation of k, ELM's weights and SMOTE
// draw at random: a seeded run repeats itself with one thread or two.
TEST_F(SltestRun, SeededRunsWithResamplingRepeat)
{
  if (!FileExists(sklearn_data + "breast_cancer.csv"))
    GTEST_SKIP() << "scikit-learn data absent";
  t_ClassSet cancer = LoadSklearnCsv("breast_cancer.csv");
  ConvertHalves("cancer", cancer);
  Params("Seed: 5\nEvaluate with k-NN: true\nCross-validate hyper-parameters for testing: true\n"
         "Random undersampling for training: true\nMaximum k: 9\nEvaluate with ELM: true\n"
         "ELM Hidden nodes: 30\nClass-imbalance method: SMOTE\n");
  std::string out = RepeatedRunOutput("cancer");
  // SMOTE adds two instances per minority (malignant) training instance.
  int malignant = 0;
  for (int i = 0; i < cancer.n(); i += 2)
    malignant += cancer.labels[i] == 0;
  std::string line = "CI SMOTE method: 285 -> " + std::to_string(285 + 2 * malignant) +
                     " instances\n";
  EXPECT_NE(out.find(line), std::string::npos) << line;
  EXPECT_NE(out.find("@CV k: "), std::string::npos);
  EXPECT_NE(out.find("@ELM auPRC: "), std::string::npos);
}

// The tree, forest, coder and network blocks on breast_cancer: accuracies
// above 85%, tree sizes, the printed C4.5 tree, and the same output with one
// and two threads.
TEST_F(SltestRun, TreeForestCoderAndNetworkBlocks)
{
  if (!HaveScikitLearn())
    GTEST_SKIP() << "scikit-learn data absent";
  ConvertHalves("cancer", LoadSklearnCsv("breast_cancer.csv"));
  Params("Seed: 5\nEvaluate with k-NN: false\nEvaluate with DT: true\nEvaluate with IBT: true\n"
         "Evaluate with OVO: true\nOVO base learner: DT\nEvaluate with RF: true\n"
         "Evaluate with C4.5: true\nEvaluate with MLP: true\nDT print tree: true\n"
         "Random forest trees: 30\n");
  std::string outputs[2];
  for (int run = 0; run < 2; run++) {
    t_CommandResult r = Sltest("cancer params out", run == 0 ? "OMP_NUM_THREADS=1"
                                                             : "OMP_NUM_THREADS=2");
    ASSERT_EQ(r.status, 0) << r.output;
    EXPECT_EQ(r.output.find("-->"), std::string::npos);  // IBT votes only with progress
    outputs[run] = WithoutTimes(ReadWholeFile(home + "/out"));
  }
  EXPECT_EQ(outputs[0], outputs[1]);
  const std::string &out = outputs[0];
  for (const char *title : {"DT", "IBT", "OVO", "RF", "C4.5", "MLP"}) {
    std::vector<std::string> block = ReportBlock(out, title);
    ASSERT_FALSE(block.empty()) << title;
    EXPECT_GT(std::stod(block[0].substr(block[0].find(": ") + 2)), 0.85) << block[0];
    EXPECT_EQ(block[0].rfind("Accuracy: ", 0), 0u) << block[0];
  }
  for (const char *line : {"@DT Nodes: ", "@IBT Nodes: ", "@C4.5 Nodes: ", "@RF auROC: ",
                           "@MLP Average margin: ", " C4.5 DECISION TREE ", " DECISION TREE: "})
    EXPECT_NE(out.find(line), std::string::npos) << line;
  EXPECT_EQ(out.find("@OVO auROC"), std::string::npos);
  size_t blocks = 0;
  for (size_t at = out.find("@ok\n"); at != std::string::npos; at = out.find("@ok\n", at + 1))
    blocks++;
  EXPECT_EQ(blocks, 6u);
}

// The SVM block on wine with the grid search: the chosen setting and its
// cross-validated accuracy are those of LIBSVM replayed on the same folds
// (drawn from the run's seed), and the test accuracy that of svm-train +
// svm-predict with that setting.
TEST_F(SltestRun, WineSvmBlockMatchesLibsvm)
{
  if (!HaveScikitLearn() || RunCommand("command -v svm-train >/dev/null").status != 0)
    GTEST_SKIP() << "scikit-learn or LIBSVM's tools absent";
  t_ClassSet wine = LoadSklearnCsv("wine_data.csv");
  ConvertHalves("wine", wine);
  Params("Seed: 3\nEvaluate with k-NN: false\nEvaluate with SVM: true\n"
         "Cross-validate hyper-parameters for testing: true\nCV folds: 5\n"
         "Cross-validation performance measure: Accuracy\nShow progress: 1\n");
  t_CommandResult r = Sltest("wine params out");
  ASSERT_EQ(r.status, 0) << r.output;
  std::string out = ReadWholeFile(home + "/out");

  t_ClassSet train, test;
  SplitAndStandardise(wine, &train, &test);
  WriteLibsvmSet(home + "/train.svm", train);
  WriteLibsvmSet(home + "/test.svm", test);
  t_Parameters p = {};
  SetDefaultsParameterValues(&p);
  p.cv_folds = 5;
  WriteSearchFolds(home + "/folds", &p, train, 3);
  t_CommandResult oracle = RunCommand("cd '" + home + "' && /usr/bin/python3 " PROJECT_ROOT
                                      "/tests/oracles/svm_oracle.py grid train.svm folds accuracy");
  ASSERT_EQ(oracle.status, 0) << oracle.output;
  std::string best = SplitLines(oracle.output).back();
  std::istringstream fields(best.substr(5));
  int kernel;
  double gamma, C, value;
  fields >> kernel >> gamma >> C >> value;
  char line[160];
  snprintf(line, sizeof line, "Best parameters. Accuracy %lf\tKernel: %s\tC: %4.1lf\t", value,
           kernel == 2 ? "RBF" : "Linear", C);
  EXPECT_NE(out.find(line), std::string::npos) << line << "\n" << best;
  snprintf(line, sizeof line, "svm-train -q -t %d -g %.17g -c %.17g train.svm model", kernel,
           gamma, C);
  ASSERT_EQ(RunCommand("cd '" + home + "' && " + line + " && svm-predict -q test.svm model labels")
              .status,
            0);
  std::istringstream labels(ReadWholeFile(home + "/labels"));
  int right = 0, label;
  for (int i = 0; i < test.n() && labels >> label; i++)
    right += label == test.labels[i];
  snprintf(line, sizeof line, "@SVM Accuracy: %lf\n", (double)right / test.n());
  EXPECT_NE(out.find(line), std::string::npos) << line;
  for (const char *text : {"@SVM Average margin: ", "SVM contingency table", "@ok\n@Total time"})
    EXPECT_NE(out.find(text), std::string::npos) << text;
}

TEST_F(SltestRun, RefusedInputsAndLearners)
{
  RunCommand("mkdir -p '" + home + "/data/tiny'");
  std::string good = "[MULTILABEL, DENSE]\n$ 3\n$ 1\n$ 2\n0.1 [ 1 0 ]\n0.9 [ 0 1 ]\n0.2 [ 1 0 ]\n";
  WriteWholeFile(home + "/data/tiny/tiny.gen", good);
  Params("Evaluate with k-NN: true\n");
  t_CommandResult usage = Sltest("tiny params");
  EXPECT_EQ(usage.status, 2);
  EXPECT_NE(usage.output.find("Usage: sltest <dataset> <parameter file> <output file>\n"),
            std::string::npos) << usage.output;
  struct {
    std::string train;
    std::string message;
  } bad[] = {
    {"[MULTILABEL, DENSE]\n$ 2\n$ 1\n$ 2\n0.1 [ 1 0 ]\n0.9 [ 1 1 ]\n",
     "line 6: 2 class flags set, exactly one expected"},
    {"[MULTILABEL, DENSE]\n$ 2\n$ 1\n$ 2\n0.1 [ 0 0 ]\n0.9 [ 0 1 ]\n",
     "line 5: 0 class flags set, exactly one expected"},
    // Blank lines after the header count among the file's lines.
    {"[MULTILABEL, DENSE]\n$ 2\n$ 1\n$ 2\n\n \n0.1 [ 1 0 ]\n0.9 [ 1 1 ]\n",
     "tiny.train, line 8: 2 class flags set, exactly one expected"},
    {"[MULTILABEL, DENSE]\n$ 2\n$ 2\n$ 2\n0.1 0 [ 1 0 ]\n0.9 0 [ 0 1 ]\n",
     "training and test files differ in features or classes"},
    {"[MULTILABEL, DENSE]\n$ 2\n$ 1\n$ 2\n0.1 [ 1 0 ]\n0.9x [ 0 1 ]\n",
     "File error: Input file wrong format: " + home + "/data/tiny/tiny.train:6: Missing value \"0.9x\"\n"},
  };
  for (auto &c : bad) {
    WriteWholeFile(home + "/data/tiny/tiny.train", c.train);
    t_CommandResult r = Sltest("tiny params out");
    EXPECT_EQ(r.status, 3) << r.output;
    EXPECT_NE(r.output.find(c.message), std::string::npos) << r.output;
    EXPECT_EQ(ReadWholeFile(home + "/out").find("@Ok"), std::string::npos);
  }
  WriteWholeFile(home + "/data/tiny/tiny.train", good);
  Params("Evaluate with k-NN: true\nPositive class: 3\n");
  t_CommandResult r = Sltest("tiny params out");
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
  EXPECT_NE(out.find("@ELM Kappa: "), std::string::npos);
  EXPECT_NE(out.find("@NBC Kappa: "), std::string::npos);
  RunCommand("rm -rf '" + dir + "'");
}

// The six external learners on breast_cancer: every block is complete, with
// measures, areas, margins and the trees' sizes, and closed by "@ok"; the
// files written for the programs are gone. The programs are found from the
// build in the source tree, with a PATH that does not hold them.
TEST_F(SltestRun, ExternalLearnerBlocks)
{
  if (!HaveScikitLearn())
    GTEST_SKIP() << "scikit-learn absent";
  ConvertHalves("cancer", LoadSklearnCsv("breast_cancer.csv"));
  Params("Seed: 1\nEvaluate with Random Forest: true\nEvaluate with XGBoost: true\n"
         "Evaluate with Naive Bayes: true\nEvaluate with Deep Learning: true\n"
         "Evaluate with Decision Tree: true\nEvaluate with PLS-DA: true\n"
         "Random forest trees: 20\nDT print tree: true\n");
  t_CommandResult r = Sltest("cancer params out", "PATH=/usr/bin:/bin");
  ASSERT_EQ(r.status, 0) << r.output;
  std::string out = ReadWholeFile(home + "/out");
  const char *titles[] = {"Random Forest", "XGBoost", "Naïve Bayes", "Deep Learning",
                          "Decision Tree", "PLS-DA"};
  size_t at = 0;
  for (const char *title : titles) {
    std::string name = title;
    for (const char *line : {" Accuracy: ", " TP: ", " auROC: ", " auPRC: ", " Average margin: ",
                             " Minimum margin: "})
      EXPECT_NE(out.find("@" + name + line), std::string::npos) << title << line;
    std::vector<std::string> block = ReportBlock(out, title);
    ASSERT_FALSE(block.empty()) << title;
    EXPECT_GT(std::stod(block[0].substr(block[0].find(": ") + 2)), 0.85) << block[0];
    // Blocks in slot order, each ending with its time and "@ok".
    at = out.find(name + " evaluation time: ", at);
    ASSERT_NE(at, std::string::npos) << title;
    at = out.find('\n', at);
    EXPECT_EQ(out.compare(at, 5, "\n@ok\n"), 0) << title;
  }
  for (const char *line : {"@Random Forest Average Nodes: ", "@Decision Tree Nodes: ",
                           " CART DECISION TREE "})
    EXPECT_NE(out.find(line), std::string::npos) << line;
  EXPECT_EQ(RunCommand("ls '" + home + "'").output, "cancer.gen.arff\ncancer.train.arff\ndata\n"
                                                    "out\nparams\n");
}

// The scores a learner gives the test set, as two lines of positive and
// negative scores.
std::string ScoreLines(const std::vector<scalar> &scores, const std::vector<int> &labels,
                       int positive)
{
  std::string lines[2];
  char value[32];
  for (size_t i = 0; i < scores.size(); i++) {
    snprintf(value, sizeof value, "%.17g ", scores[i]);
    lines[labels[i] == positive ? 0 : 1] += value;
  }
  return lines[0] + "\n" + lines[1] + "\n";
}

// The exact area lines on two classes of wine equal scikit-learn's
// roc_auc_score and average_precision_score of each learner's scores: k-NN,
// SVM and NBC scored here on the same halves, the external naive Bayes from
// the probabilities file it leaves.
TEST_F(SltestRun, ExactAreasEqualScikitLearn)
{
  if (!HaveScikitLearn())
    GTEST_SKIP() << "scikit-learn absent";
  t_ClassSet wine = LoadSklearnCsv("wine_data.csv"), two;
  for (int i = 0; i < wine.n(); i++)
    if (wine.labels[i] < 2)
      two.Add(wine.rows[i], wine.labels[i]);
  ConvertHalves("wine2", two);
  Params("Seed: 2\nEvaluate with k-NN: true\nk-NN k: 5\nEvaluate with SVM: true\n"
         "Evaluate with NBC: true\nEvaluate with Naive Bayes: true\n"
         "External classifiers keep files: true\n");
  t_CommandResult r = Sltest("wine2 params out", "PATH=" PROJECT_ROOT "/learners/external:$PATH");
  ASSERT_EQ(r.status, 0) << r.output;
  std::string out = ReadWholeFile(home + "/out");

  t_ClassSet train, test;
  SplitAndStandardise(two, &train, &test);
  t_Parameters p = {};
  SetDefaultsParameterValues(&p);
  p.k = 5;
  std::string lines;
  for (int kind : {clkNN, clSVM, clNBC}) {
    t_Learner learner = {};
    SingleClassifierTraining(&p, kind, train.X(), train.n(), train.Labels(), train.d, 2, nullptr,
                             nullptr, nullptr, true, &learner);
    std::vector<scalar> scores(test.n());
    for (int i = 0; i < test.n(); i++)
      SingleClassifier2ClassOutput(&p, kind, test.X()[i], test.d, 2, nullptr, nullptr, train.X(),
                                   train.n(), train.Labels(), nullptr, learner, 1, &scores[i]);
    SingleClassifierFree(&p, &learner, kind, 2, train.d);
    lines += ScoreLines(scores, test.labels, 1);
  }
  std::vector<std::vector<scalar>> probabilities = ParseRows(ReadWholeFile(home +
                                                                           "/wine2.nb.test.probs"));
  ASSERT_EQ((int)probabilities.size(), test.n());
  std::vector<scalar> scores;
  for (const std::vector<scalar> &row : probabilities)
    scores.push_back(row[1] - row[0]);
  lines += ScoreLines(scores, test.labels, 1);
  WriteWholeFile(home + "/scores", lines);
  t_CommandResult oracle = RunCommand("/usr/bin/python3 '" + OracleScript() + "' areas '" + home +
                                      "/scores'");
  ASSERT_EQ(oracle.status, 0) << oracle.output;
  std::vector<std::vector<scalar>> expected = ParseRows(oracle.output);
  ASSERT_EQ(expected.size(), 4u);
  const char *titles[] = {"k-NN", "SVM", "NBC", "Naïve Bayes"};
  for (int c = 0; c < 4; c++) {
    std::string name = titles[c];
    for (int a = 0; a < 2; a++) {
      std::string key = "@" + name + (a == 0 ? " Exact auROC: " : " Average precision: ");
      size_t at = out.find(key);
      ASSERT_NE(at, std::string::npos) << key;
      EXPECT_NEAR(std::stod(out.substr(at + key.size())), expected[c][a], 1e-12) << key;
    }
    EXPECT_LT(expected[c][0], 1.0) << name;  // no perfect scorer: the areas have room to differ
  }
}

// The random forest of `ranger` has margins but no areas; an external
// learner evaluated on its training set too writes its training block.
TEST_F(SltestRun, RangerBlockAndTrainingEvaluation)
{
  if (!HaveScikitLearn() || RunCommand("Rscript -e 'library(ranger)' 2>&1").status != 0)
    GTEST_SKIP() << "scikit-learn data or the ranger library of R absent";
  ConvertHalves("cancer", LoadSklearnCsv("breast_cancer.csv"));
  Params("Seed: 1\nEvaluate with Random Forest: true\nUse 'ranger' for random forest: true\n"
         "Random forest trees: 20\nEvaluate with Naive Bayes: true\n"
         "Evaluate training error: true\n");
  t_CommandResult r = Sltest("cancer params out", "PATH=/usr/bin:/bin");
  ASSERT_EQ(r.status, 0) << r.output;
  std::string out = ReadWholeFile(home + "/out");
  for (const char *line : {"@Random Forest Accuracy: 0.9", "@Random Forest Average margin: ",
                           "@Random Forest Training Accuracy: ", "@Naïve Bayes auROC: ",
                           "@Naïve Bayes Training Accuracy: 0.9", "@Naïve Bayes Training TP: "})
    EXPECT_NE(out.find(line), std::string::npos) << line;
  EXPECT_EQ(out.find("@Random Forest auROC"), std::string::npos);
  size_t blocks = 0;
  for (size_t at = out.find("@ok\n"); at != std::string::npos; at = out.find("@ok\n", at + 1))
    blocks++;
  EXPECT_EQ(blocks, 2u);
}

}  // namespace

// Each learner searches and keeps its own settings: OVO over SVM reports the
// same block after the SVM's own grid search as alone. The grid's choice,
// given to OVO alone as its settings, changes OVO's block, so a choice that
// leaked into OVO would show.
TEST_F(SltestRun, OvoAfterTheSvmSearchEqualsOvoAlone)
{
  if (!HaveScikitLearn())
    GTEST_SKIP() << "scikit-learn data absent";
  ConvertHalves("wine", LoadSklearnCsv("wine_data.csv"));
  const std::string common = "Seed: 2\nEvaluate with k-NN: false\nEvaluate with OVO: true\n"
                             "OVO base learner: SVM\nShow progress: 1\n";
  auto ovo_block = [&](const std::string &lines, std::string *out) {
    Params(common + lines);
    t_CommandResult r = Sltest("wine params out");
    EXPECT_EQ(r.status, 0) << r.output;
    *out = ReadWholeFile(home + "/out");
    return ReportBlock(*out, "OVO");
  };
  std::string alone_out, both_out, chosen_out;
  const std::string cv = "Cross-validate hyper-parameters for testing: true\n";
  std::vector<std::string> alone = ovo_block(cv, &alone_out);
  std::vector<std::string> after_svm = ovo_block(cv + "Evaluate with SVM: true\n", &both_out);
  ASSERT_FALSE(alone.empty()) << alone_out;
  EXPECT_EQ(after_svm, alone);

  // The search's line names its measure, kappa by default.
  size_t at = both_out.find("Best parameters. Kappa ");
  ASSERT_NE(at, std::string::npos) << both_out;
  char kernel[16];
  double kappa, C, gamma;
  ASSERT_EQ(sscanf(both_out.c_str() + at, "Best parameters. Kappa %lf\tKernel: %15s\tC: %lf\t"
                   "Gamma: %lf", &kappa, kernel, &C, &gamma), 4);
  std::string chosen = std::string("Kernel: ") + (std::string(kernel) == "RBF" ? "2" : "0") +
                       "\nC: " + std::to_string(C) + "\nGamma: " + std::to_string(gamma) + "\n";
  std::vector<std::string> with_choice = ovo_block(chosen, &chosen_out);
  EXPECT_NE(with_choice, alone) << chosen;
}
