/*
 * Tests the code that hands data to external learner programs: the writers that turn a data set
 * into CSV, LIBSVM, sparse LIBSVM and ranger table files, and GetExternalClassifierConfusionMatrix
 * and TestAllClassifiers, which write those files, run a program found through MLSEL_LEARNERS and
 * read its predictions back into a confusion matrix, margins and two-class scores. The
 * FakeLearners fixture points MLSEL_LEARNERS at links to fake_learner.sh, which logs each argument
 * vector to FAKE_LEARNER_LOG. The tests set FAKE_LEARNER_MODE, FAKE_PROBS and FAKE_TREES to pick
 * what that program reports, and TakeLog and LeftFiles show what ran and which files remain. The
 * LearnerPrograms fixture runs the real programs under learners/external on scikit-learn sets and
 * checks each result against a Python oracle that reads the same result files.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "core/errors.h"
#include "learners/external_learners.h"
#include "learners/test_report.h"
#include "single_label_sets.h"
#include "test_util.h"

namespace {

// Indexed by learner type, like file_tags; the seventh entry, ranger, has no tag of its own and
// runs for type 0 when use_ranger is set, so its files carry the RandomForest tag.
const char *program_names[] = {"sylvaran.py", "tarnwick.py", "belloway.py", "corvath.py",
                               "pindlemark.py", "quessel.py", "ranger"};
// Middle part of each file name for learner types 0 to 5, as in prefix.tag.training and
// prefix.tag.test.
const char *file_tags[] = {"RandomForest", "xgb", "nb", "dl", "dt", "pls"};

// The files of the writers on one small set: every value with all its
// digits, so that it reads back as the very double; a masked-out input keeps
// its column as a plain 0 in the value table and has no LIBSVM entry; a zero
// of a used input is a LIBSVM entry like any value (a reader may take an
// absent entry for a missing value); a selection of 0 drops the instance.
TEST(ExternalFiles, WritersMaskAndSelect)
{
  std::string dir = MakeTempDirectory();
  // Values chosen so that 4e-7 and 1/3 need 17 significant digits to read back as the same double.
  t_Rows rows({{1.5, -2, 4e-7}, {0, 1.0 / 3, -1}, {7, 8, 9}});
  // Selection 0 drops instance 1, while 2, being non-zero, keeps instance 2 just as 1 does; mask 0
  // turns off input 2.
  int labels[] = {1, 0, 2}, mask[] = {1, 0, 1}, selection[] = {1, 0, 2};
  scalar **x = rows.rows.data();
  std::string path = dir + "/file";
  // With mask and selection, the second row is gone, column 2 is 0 in both kept rows and the label
  // ends each line.
  SaveCSVFormat(x, 3, 3, labels, mask, selection, path.c_str());
  EXPECT_EQ(ReadWholeFile(path), "1.5 0 3.9999999999999998e-07 1\n7 0 9 2\n");
  // NULL mask and selection mean every input and every instance.
  SaveCSVFormat(x, 3, 3, labels, NULL, NULL, path.c_str());
  EXPECT_EQ(ReadWholeFile(path), "1.5 -2 3.9999999999999998e-07 1\n0 0.33333333333333331 -1 0\n"
                                 "7 8 9 2\n");
  // Each LIBSVM line starts with the label and gives 1-based feature numbers, each entry followed
  // by a blank; masked input 2 has no entry.
  SaveLIBsvmFormat(x, 3, 3, labels, mask, selection, path.c_str());
  EXPECT_EQ(ReadWholeFile(path), "1 1:1.5 3:3.9999999999999998e-07 \n2 1:7 3:9 \n");
  SaveLIBsvmFormat(x, 3, 3, labels, NULL, NULL, path.c_str());
  EXPECT_EQ(ReadWholeFile(path), "1 1:1.5 2:-2 3:3.9999999999999998e-07 \n"
                                 "0 1:0 2:0.33333333333333331 3:-1 \n2 1:7 2:8 3:9 \n");
  // The header names only the used inputs, x1 and x3, and each label is written plus one, so
  // classes 1 and 2 appear as 2 and 3.
  SaveRangerTable(x, 3, 3, labels, mask, selection, path.c_str());
  EXPECT_EQ(ReadWholeFile(path), "x1 x3 Class\n1.5 3.9999999999999998e-07 2\n7 9 3\n");
  // Sparse rows: values beside their 1-based feature numbers; an empty row
  // has no values at all.
  scalar v0[] = {0.5, 2e-7}, v1[] = {4};
  // Each index list ends with -1; i2 holds only the end mark, so row 2 needs no values and its
  // pointer is NULL.
  int i0[] = {1, 3, -1}, i1[] = {2, -1}, i2[] = {-1};
  scalar *sx[] = {v0, v1, NULL};
  int *sindex[] = {i0, i1, i2};
  // These lines have no trailing blank, and the empty row is its label alone.
  SaveLibSVMData(sx, sindex, labels, 3, path.c_str());
  EXPECT_EQ(ReadWholeFile(path), "1 1:0.5 3:1.9999999999999999e-07\n0 2:4\n2\n");

  // A path inside a directory that does not exist, so every writer fails to create its file and
  // stops with code 3.
  std::string missing = dir + "/no/such/dir";
  EXPECT_FATAL(SaveCSVFormat(x, 3, 3, labels, NULL, NULL, missing.c_str()), 3,
               "Cannot create training file for XGBoost");
  EXPECT_FATAL(SaveLIBsvmFormat(x, 3, 3, labels, NULL, NULL, missing.c_str()), 3,
               "Cannot create training file in LIBsvm format");
  EXPECT_FATAL(SaveLibSVMData(sx, sindex, labels, 3, missing.c_str()), 3,
               "Cannot open file for sparse data inm libSVM format");
  EXPECT_FATAL(SaveRangerTable(x, 3, 3, labels, NULL, NULL, missing.c_str()), 3,
               "Cannot create training file for rotation forest");
  RunCommand("rm -rf '" + dir + "'");
}

// Runs in a fresh directory whose bin/ holds the stand-in program under
// every learner's name, the first folder searched for the learner programs.
class FakeLearners : public ::testing::Test {
protected:
  // dir is the test's own temporary directory; log is where the linked script writes the argument
  // vectors, one per line, each run ending with "--end--".
  std::string dir, log;
  // Parameters handed to every call, rebuilt from defaults in each SetUp.
  t_Parameters p;
  void SetUp() override
  {
    dir = MakeTempDirectory();
    log = dir + "/log";
    // One symbolic link per name in program_names, all to the same script, so whichever learner
    // the code starts is logged.
    RunCommand("mkdir '" + dir + "/bin'");
    for (const char *name : program_names)
      RunCommand("ln -s '" PROJECT_ROOT "/tests/programs/fake_learner.sh' '" + dir + "/bin/" +
                 name + "'");
    // The third argument 1 overwrites any value left by an earlier test.
    setenv("MLSEL_LEARNERS", (dir + "/bin").c_str(), 1);
    setenv("FAKE_LEARNER_LOG", log.c_str(), 1);
    setenv("FAKE_LEARNER_MODE", "ok", 1);
    // MarginsScoresAndKeptFiles sets FAKE_PROBS; clearing it here keeps that setting out of the
    // other tests.
    unsetenv("FAKE_PROBS");
    // Zeroes every field before SetDefaultsParameterValues fills in the defaults.
    p = {};
    SetDefaultsParameterValues(&p);
    // Opened "w+" so the tests can read back what the report wrote.
    p.out_file = fopen((dir + "/out").c_str(), "w+");
  }
  void TearDown() override
  {
    fclose(p.out_file);
    unsetenv("MLSEL_LEARNERS");
    RunCommand("rm -rf '" + dir + "'");
  }
  // The argument vectors logged since the last call, and a fresh log.
  std::vector<std::vector<std::string>> TakeLog()
  {
    // Starts with one empty run; each "--end--" closes the current run and opens a new one, so the
    // empty run after the last mark is dropped below. Example: lines a, --end--, b, --end-- give
    // [[a], [b]]; a log with no lines gives no runs.
    std::vector<std::vector<std::string>> runs(1);
    for (const std::string &line : SplitLines(ReadWholeFile(log)))
      if (line == "--end--")
        runs.emplace_back();
      else
        runs.back().push_back(line);
    runs.pop_back();
    // Removing the log makes the next call see only later runs.
    remove(log.c_str());
    return runs;
  }
  // What is left in the directory apart from bin/, the log and the output.
  std::set<std::string> LeftFiles()
  {
    std::set<std::string> left;
    // ls -A also lists hidden files, so a leftover dot file is caught too.
    for (const std::string &name : SplitLines(RunCommand("ls -A '" + dir + "'").output))
      if (name != "bin" && name != "log" && name != "out")
        left.insert(name);
    return left;
  }
};

// Ten inputs, two classes.
t_ClassSet TenInputs(int n)
{
  t_ClassSet set;
  for (int i = 0; i < n; i++) {
    std::vector<scalar> row;
    for (int j = 0; j < 10; j++)
      row.push_back(i + 0.1 * j + 0.01);
    // Labels alternate 0, 1, 0, 1, so an even n gives n/2 instances of each class.
    set.Add(row, i % 2);
  }
  set.X();
  return set;
}

// A prefix that a shell would split and run (blanks, quotes, ';') reaches
// every program as part of single file-name arguments, flags that are off
// are left out, and nothing but the program runs.
TEST_F(FakeLearners, ArgumentVectorsReachTheProgramsUnchanged)
{
  t_ClassSet set = TenInputs(4);
  // Sparse copy of the same four rows, for the cases that pass -s.
  t_SparseCopy sparse(set);
  // The quotes, ';', backticks and $() in this prefix would create the pwned files if the prefix
  // went through a shell.
  std::string P = dir + "/set 'a' \"b\"; touch pwned; `touch pwned2` $(touch pwned3)";
  int **confusion = NULL;
  AllocateIntegerMatrix(&confusion, 2, 2);
  // Per case: learner type, the cv and tree-printing switches, dense or sparse input, the flags
  // expected before the two file names and the arguments expected after them.
  struct {
    int type;
    bool cv, print, sparse;
    std::vector<std::string> flags, tail;
  } cases[] = {
    {0, false, false, false, {}, {"100", "10", "100"}},
    {0, true, false, false, {"-cv"}, {"100", "10", "100"}},
    {0, false, false, true, {"-s"}, {"100", "10", "100"}},
    {0, true, false, true, {"-cv", "-s"}, {"100", "10", "100"}},
    {1, false, false, false, {}, {"2"}},
    {2, false, false, false, {}, {}},
    {3, false, false, false, {}, {"-l", "20,10,20"}},
    {4, false, false, false, {}, {}},
    {4, false, true, false, {"-p"}, {}},
    {5, false, false, false, {}, {}},
  };
  for (auto &c : cases) {
    // cv_external_hyperparameters_for_testing shows as -cv, sparse input as -s and dt_print_tree
    // as -p; when they are off, none of these flags appears.
    p.cv_external_hyperparameters_for_testing = c.cv;
    p.dt_print_tree = c.print;
    scalar **x = c.sparse ? sparse.x.data() : set.X();
    int **index = c.sparse ? sparse.index.data() : NULL;
    // The same four rows serve as both data blocks, with 2 classes and 10 inputs; no scores are
    // asked for.
    GetExternalClassifierConfusionMatrix(&p, c.type, x, 4, set.Labels(), NULL, NULL, 2, 10, x, 4,
                                         set.Labels(), index, index, confusion, P.c_str(), NULL,
                                         NULL, NULL, 0, NULL, NULL);
    // For type 0 the files are P.RandomForest.training and P.RandomForest.test.
    std::string base = P + "." + file_tags[c.type];
    std::vector<std::string> expected = {program_names[c.type]};
    expected.insert(expected.end(), c.flags.begin(), c.flags.end());
    expected.insert(expected.end(), {base + ".training", base + ".test"});
    expected.insert(expected.end(), c.tail.begin(), c.tail.end());
    std::vector<std::vector<std::string>> runs = TakeLog();
    ASSERT_EQ(runs.size(), 1u) << c.type;
    EXPECT_EQ(runs[0], expected) << c.type;
    // The first index is the true class; all four instances land in column 0, so a prediction was
    // read back for each of them.
    EXPECT_EQ(confusion[0][0] + confusion[1][0], 4) << c.type;
    // external_classifiers_keep_files is not set here, and the written files are gone after each
    // run.
    EXPECT_EQ(LeftFiles(), std::set<std::string>()) << c.type;
  }
  // `ranger`: mtry is the used inputs' share, at least 1; margins ask for a
  // second prediction with every tree's vote.
  p.use_ranger = true;
  p.rf_trees = 3;
  // Three used inputs, 0, 3 and 8; all ten inputs give mtry 5 and these three give 1, as the
  // expected vectors show.
  int mask[10] = {1, 0, 0, 1, 0, 0, 0, 0, 1, 0};
  for (const int *m : {(const int *)NULL, (const int *)mask}) {
    scalar average, minimum;
    // The mask goes in the slot after the selection; because average and minimum are asked for,
    // ranger runs three times: training with --write, prediction, and prediction again with
    // --predall.
    GetExternalClassifierConfusionMatrix(&p, 0, set.X(), 4, set.Labels(), NULL, m, 2, 10, set.X(),
                                         4, set.Labels(), NULL, NULL, confusion, P.c_str(),
                                         &average, &minimum, NULL, 0, NULL, NULL);
    std::vector<std::string> predict = {"ranger", "--file", P + ".RandomForest.test",
                                        "--depvarname", "Class", "--predict", P + ".forest",
                                        "--outprefix", P};
    std::vector<std::string> predict_all = predict;
    predict_all.push_back("--predall");
    std::vector<std::vector<std::string>> expected = {
      {"ranger", "--file", P + ".RandomForest.training", "--depvarname", "Class", "--write",
       "--outprefix", P, "--ntree", "3", "--mtry", m == NULL ? "5" : "1", "--maxdepth", "100"},
      predict, predict_all};
    EXPECT_EQ(TakeLog(), expected);
    EXPECT_EQ(LeftFiles(), std::set<std::string>());
  }
  // Checks both the temporary directory and the working directory, where a command run by a shell
  // could have made these files.
  for (const char *name : {"pwned", "pwned2", "pwned3"}) {
    EXPECT_FALSE(FileExists(dir + "/" + name)) << name;
    EXPECT_FALSE(FileExists(name)) << name;
  }
  FreeIntegerMatrix(&confusion, 2);
}

// Margins and scores from a hand-worked probabilities row 0.7 0.2 0.1:
// class 0 gets 0.5, class 1 gets -0.5 and class 2 gets -0.6. The `ranger`
// votes all go to class 1: margin 1 for class 0, -1 for the others. With
// "External classifiers keep files" every file stays but the node and tree
// files, which are read and removed.
TEST_F(FakeLearners, MarginsScoresAndKeptFiles)
{
  // Three instances with one input, of classes 0, 2 and 1 in that order.
  t_ClassSet set = Line({{0.1, 0}, {0.2, 2}, {0.3, 1}});
  int **confusion = NULL;
  AllocateIntegerMatrix(&confusion, 3, 3);
  scalar average, minimum, margins[3];
  p.external_classifiers_keep_files = true;
  p.dt_print_tree = true;
  std::string P = dir + "/s";
  // Type 4 with tree printing, keep-files on and margins asked for, 3 classes and 1 input.
  GetExternalClassifierConfusionMatrix(&p, 4, set.X(), 3, set.Labels(), NULL, NULL, 3, 1, set.X(),
                                       3, set.Labels(), NULL, NULL, confusion, P.c_str(), &average,
                                       &minimum, margins, 0, NULL, NULL);
  // With 0.7 0.2 0.1 for each instance, instance 0 (class 0) gets 0.7 - 0.2 = 0.5, instance 1
  // (class 2) gets 0.1 - 0.7 = -0.6 and instance 2 (class 1) gets 0.2 - 0.7 = -0.5.
  EXPECT_DOUBLE_EQ(margins[0], 0.5);
  EXPECT_DOUBLE_EQ(margins[1], -0.6);
  EXPECT_DOUBLE_EQ(margins[2], -0.5);
  // (0.5 - 0.6 - 0.5) / 3 = -0.2; the minimum is the smallest of the three margins.
  EXPECT_DOUBLE_EQ(average, -0.2);
  EXPECT_DOUBLE_EQ(minimum, -0.6);
  EXPECT_EQ(confusion[0][0] + confusion[1][0] + confusion[2][0], 3);
  EXPECT_EQ(LeftFiles(), (std::set<std::string>{"s.dt.training", "s.dt.test", "s.dt.test.preds",
                                                 "s.dt.test.probs"}));
  // Builds a horizontal rule of length box-drawing characters, U+2500, for comparing with the
  // report's tree block.
  auto rule = [](int length) {
    std::string r;
    for (int i = 0; i < length; i++)
      r += "\u2500";
    return r;
  };
  // The report holds a titled rule, the tree read from the program's file, a closing rule and the
  // node count printed with six decimals.
  EXPECT_EQ(ReadStream(p.out_file), rule(21) + " CART DECISION TREE " + rule(23) +
                                      "\nx1 <= 0.5\n  class 0\n" + rule(64) +
                                      "\n@Decision Tree Nodes: 5.000000\n");

  // Two classes: the scores P[positive] - P[other] split by true class.
  setenv("FAKE_PROBS", "0.75 0.25", 1);
  t_ClassSet two = Line({{0.1, 0}, {0.2, 1}, {0.3, 1}, {0.4, 0}, {0.5, 1}});
  // Filled with 9 so any slot left unwritten shows; labels 0, 1, 1, 0, 1 give three instances of
  // positive class 1 and two others, the sizes of pos and neg.
  scalar pos[3] = {9, 9, 9}, neg[2] = {9, 9};
  GetExternalClassifierConfusionMatrix(&p, 2, two.X(), 5, two.Labels(), NULL, NULL, 2, 1, two.X(),
                                       5, two.Labels(), NULL, NULL, confusion, P.c_str(), &average,
                                       &minimum, NULL, 1, pos, neg);
  // Every instance scores P[1] - P[0] = 0.25 - 0.75 = -0.5, whichever list it lands in.
  for (scalar s : pos)
    EXPECT_DOUBLE_EQ(s, -0.5);
  for (scalar s : neg)
    EXPECT_DOUBLE_EQ(s, -0.5);
  // Class 0 instances have margin 0.75 - 0.25 = 0.5 and class 1 instances 0.25 - 0.75 = -0.5, so
  // the average is (1 - 1.5) / 5 = -0.1.
  EXPECT_DOUBLE_EQ(average, (2 * 0.5 - 3 * 0.5) / 5);
  EXPECT_DOUBLE_EQ(minimum, -0.5);

  p.use_ranger = true;
  p.rf_trees = 4;
  setenv("FAKE_TREES", "4", 1);
  pos[0] = neg[0] = 9;
  // Removes the files kept by the earlier runs, so LeftFiles shows only what ranger leaves.
  RunCommand("rm -f '" + dir + "'/s.*");
  GetExternalClassifierConfusionMatrix(&p, 0, set.X(), 3, set.Labels(), NULL, NULL, 3, 1, set.X(),
                                       3, set.Labels(), NULL, NULL, confusion, P.c_str(), &average,
                                       &minimum, margins, 0, pos, neg);
  unsetenv("FAKE_TREES");
  // ranger numbers classes from 1, so its class 1 is class 0 here: all votes for the true class
  // give instance 0 margin 1, and all votes against give -1 to the others; the average is (1 - 1 -
  // 1) / 3.
  EXPECT_DOUBLE_EQ(margins[0], 1);
  EXPECT_DOUBLE_EQ(margins[1], -1);
  EXPECT_DOUBLE_EQ(margins[2], -1);
  EXPECT_DOUBLE_EQ(average, -1.0 / 3);
  EXPECT_EQ(pos[0], 9);  // `ranger` gives no scores
  EXPECT_EQ(neg[0], 9);
  // Each instance is predicted class 0: instance 0 counts in confusion[0][0] and instance 1, of
  // class 2, in confusion[2][0].
  EXPECT_EQ(confusion[0][0], 1);
  EXPECT_EQ(confusion[2][0], 1);
  // With keep-files on, ranger's table, prediction, forest, log and confusion files all stay.
  EXPECT_EQ(LeftFiles(),
            (std::set<std::string>{"s.RandomForest.training", "s.RandomForest.test",
                                   "s.prediction", "s.forest", "s.log", "s.confusion"}));
  FreeIntegerMatrix(&confusion, 3);
}

// A program that fails, is killed or leaves short or impossible results
// stops the report with a message; the block is not closed by "@ok" and the
// files written for the program are gone.
TEST_F(FakeLearners, FailedProgramsStopTheReport)
{
  t_ClassSet set = Line({{0.1, 0}, {0.2, 1}, {0.3, 0}});
  // Per case: ranger or the Python naive-Bayes program, the FAKE_LEARNER_MODE value, the expected
  // exit code and part of the message.
  struct {
    bool ranger;
    const char *mode;
    int code;
    const char *message;
  } cases[] = {
    {false, "exit1", 3, "Python learning method failed: belloway.py exited with status 1"},
    {false, "killed", 3, "Python learning method failed: belloway.py was killed by signal 9"},
    {false, "short", 3, "holds 2 classes for 3 test instances"},
    {false, "range", 3, "class 7 of test instance 1 outside 0..1"},
    {false, "noprobs", 3, "Cannot open probabilities file"},
    {true, "exit1", 3, "Random forest training failed: ranger exited with status 1"},
    {true, "killed", 3, "Random forest training failed: ranger was killed by signal 9"},
    {true, "short", 3, "holds 2 classes for 3 test instances"},
    {true, "range", 3, "class 7 of test instance 1 outside 1..2"},
    {true, "badtag", 3, "Error in tag of prediction file"},
  };
  for (auto &c : cases) {
    // Only one learner is evaluated at a time: belloway.py through naive Bayes, or ranger through
    // random forest.
    p.evaluate_with_naive_bayes = !c.ranger;
    p.evaluate_with_random_forest = p.use_ranger = c.ranger;
    setenv("FAKE_LEARNER_MODE", c.mode, 1);
    std::string P = dir + "/s";
    // The class range in the message is 0..1 for the Python program and 1..2 for ranger, which
    // numbers classes from 1.
    EXPECT_FATAL(TestAllClassifiers(&p, set.X(), 3, set.Labels(), 2, set.X(), 3, set.Labels(), 1,
                                    NULL, NULL, P.c_str(), 1, false, NULL, NULL, NULL, NULL, NULL,
                                    NULL),
                 c.code, c.message);
    std::string out = ReadStream(p.out_file);
    EXPECT_EQ(out.find("@ok"), std::string::npos) << c.mode;
    // Leftover files are checked only for the exit and kill modes.
    if (std::string(c.mode) == "exit1" || std::string(c.mode) == "killed") {
      EXPECT_EQ(LeftFiles(), std::set<std::string>()) << c.mode;
    }
    // Removes whatever the case left, so the next case starts without it.
    RunCommand("rm -f '" + dir + "'/s.*");
  }
}

// "Maximum number of instances for training" draws a class-stratified
// sample of the selected instances and writes those instances themselves,
// sparse index lists included.
TEST_F(FakeLearners, SampledTrainingSetIsWrittenWhole)
{
  // Twenty instances with alternating classes, so the 12 selected below hold 6 of each class.
  t_ClassSet set = TenInputs(20);
  t_SparseCopy sparse(set);
  std::vector<int> selection(20, 0);
  std::fill(selection.begin(), selection.begin() + 12, 1);
  // A cap of 4 means a stratified draw of 2 per class; the kept training file is read after the
  // run.
  p.max_instances_for_training = 4;
  p.external_classifiers_keep_files = true;
  int **confusion = NULL;
  AllocateIntegerMatrix(&confusion, 2, 2);
  std::string P = dir + "/s", training = P + ".RandomForest.training";
  for (bool is_sparse : {false, true}) {
    scalar **x = is_sparse ? sparse.x.data() : set.X();
    int **index = is_sparse ? sparse.index.data() : NULL;
    // Each instance's own line, as the writers give it for that instance alone.
    std::map<std::string, int> lines;
    // Writes each instance alone to the training path and maps that text to its index; rows
    // differ, so each text names one instance. The run below overwrites the same file.
    for (int i = 0; i < 20; i++) {
      if (is_sparse)
        SaveLibSVMData(&x[i], &index[i], &set.labels[i], 1, training.c_str());
      else
        SaveCSVFormat(&x[i], 1, 10, &set.labels[i], NULL, NULL, training.c_str());
      lines[ReadWholeFile(training)] = i;
    }
    // Only the first 12 instances are selected, and the training file must hold exactly 4 of their
    // lines, in any order.
    GetExternalClassifierConfusionMatrix(&p, 0, x, 20, set.Labels(), selection.data(), NULL, 2,
                                         10, x, 20, set.Labels(), index, index, confusion,
                                         P.c_str(), NULL, NULL, NULL, 0, NULL, NULL);
    std::vector<std::string> written = SplitLines(ReadWholeFile(training));
    ASSERT_EQ(written.size(), 4u);
    std::set<int> drawn;
    int per_class[2] = {0, 0};
    for (const std::string &line : written) {
      // SplitLines drops the newline that each single-instance text in the map still ends with.
      ASSERT_EQ(lines.count(line + "\n"), 1u) << line;
      int i = lines[line + "\n"];
      EXPECT_LT(i, 12) << "an instance left out by the selection";
      drawn.insert(i);
      per_class[set.labels[i]]++;
    }
    // Four different instances, so none was drawn twice.
    EXPECT_EQ(drawn.size(), 4u);
    EXPECT_EQ(per_class[0], 2);
    EXPECT_EQ(per_class[1], 2);
  }
  FreeIntegerMatrix(&confusion, 2);
}

TEST_F(FakeLearners, RefusedSparseData)
{
  t_ClassSet set = Line({{0.1, 0}, {0.2, 1}});
  t_SparseCopy sparse(set);
  int **confusion = NULL;
  AllocateIntegerMatrix(&confusion, 2, 2);
  // Type 0 without use_ranger accepts sparse data, as the -s cases above show, so the loop starts
  // at type 1.
  const char *messages[] = {"", "XGBoost evaluation for sparse data",
                            "NaiveBayes evaluation for sparse data",
                            "DeepLearning evaluation for sparse data",
                            "DecisionTree evaluation for sparse data",
                            "PLSDA evaluation for sparse data"};
  // Each other type stops with code 1 and names its learner.
  for (int type = 1; type < EXTERNAL_LEARNERS; type++)
    EXPECT_FATAL(GetExternalClassifierConfusionMatrix(
                   &p, type, sparse.x.data(), 2, set.Labels(), NULL, NULL, 2, 1, sparse.x.data(),
                   2, set.Labels(), sparse.index.data(), sparse.index.data(), confusion, "s", NULL,
                   NULL, NULL, 0, NULL, NULL),
                 1, messages[type]);
  p.use_ranger = true;
  EXPECT_FATAL(GetExternalClassifierConfusionMatrix(
                 &p, 0, sparse.x.data(), 2, set.Labels(), NULL, NULL, 2, 1, sparse.x.data(), 2,
                 set.Labels(), sparse.index.data(), sparse.index.data(), confusion, "s", NULL, NULL,
                 NULL, 0, NULL, NULL),
               1, "Random forest evaluation for sparse data");
  // The refusal comes before any program starts, so the log stays empty and gives no runs.
  EXPECT_EQ(TakeLog().size(), 0u);
  FreeIntegerMatrix(&confusion, 2);
}

// The toolkit's own learner programs (and `ranger`), wherever the build is.
class LearnerPrograms : public ::testing::TestWithParam<std::tuple<int, const char *>> {
protected:
  std::string dir;
  t_Parameters p;
  void SetUp() override
  {
    dir = MakeTempDirectory();
    // The project's real learner programs.
    setenv("MLSEL_LEARNERS", PROJECT_ROOT "/learners/external", 1);
    p = {};
    SetDefaultsParameterValues(&p);
    p.out_file = tmpfile();
    // Keeps the .preds and .probs files for the oracle to read.
    p.external_classifiers_keep_files = true;
    // 20 trees, the count the votes oracle is given below.
    p.rf_trees = 20;
  }
  void TearDown() override
  {
    fclose(p.out_file);
    unsetenv("MLSEL_LEARNERS");
    RunCommand("rm -rf '" + dir + "'");
  }
  // Standardised halves of a set of scikit-learn; breast_cancer cut to a
  // third, to keep the programs quick.
  void Halves(const std::string &file, t_ClassSet *train, t_ClassSet *test)
  {
    t_ClassSet all = LoadSklearnCsv(file), kept;
    // Sets of over 300 rows keep every third row.
    int step = all.n() > 300 ? 3 : 1;
    for (int i = 0; i < all.n(); i += step)
      kept.Add(all.rows[i], all.labels[i]);
    kept.classes = all.classes;
    SplitAndStandardise(kept, train, test);
  }
  std::string WriteLabels(const t_ClassSet &test)
  {
    // One true class per line, for the test half, read by the oracle.
    std::string path = dir + "/labels", text;
    for (int label : test.labels)
      text += std::to_string(label) + "\n";
    WriteWholeFile(path, text);
    return path;
  }
  std::vector<std::vector<scalar>> Oracle(const std::string &arguments)
  {
    // The oracle must exit with status 0; its output is parsed as rows of numbers.
    t_CommandResult r = RunCommand("/usr/bin/python3 '" PROJECT_ROOT
                                   "/tests/oracles/external_results_oracle.py' " + arguments);
    EXPECT_EQ(r.status, 0) << r.output;
    return ParseRows(r.output);
  }
};

// Compares the classes by classes matrix with the first classes rows of the oracle's output, cell
// by cell.
void ExpectConfusion(int **confusion, const std::vector<std::vector<scalar>> &expected,
                     int classes)
{
  ASSERT_GE((int)expected.size(), classes);
  for (int a = 0; a < classes; a++)
    for (int b = 0; b < classes; b++)
      EXPECT_EQ(confusion[a][b], expected[a][b]) << a << " " << b;
}

// Checks each margin to 1e-12, then the average and minimum against the mean and smallest of the
// oracle's margins.
void ExpectMargins(const std::vector<scalar> &margins, scalar average, scalar minimum,
                   const std::vector<scalar> &expected)
{
  ASSERT_EQ(margins.size(), expected.size());
  for (size_t i = 0; i < margins.size(); i++)
    EXPECT_NEAR(margins[i], expected[i], 1e-12) << i;
  scalar sum = 0;
  for (scalar v : expected)
    sum += v;
  EXPECT_NEAR(average, sum / expected.size(), 1e-12);
  EXPECT_NEAR(minimum, *std::min_element(expected.begin(), expected.end()), 1e-12);
}

// Right predictions, the sum of the diagonal.
int Correct(int **confusion, int classes)
{
  int right = 0;
  for (int c = 0; c < classes; c++)
    right += confusion[c][c];
  return right;
}

// Each program's confusion matrix is the crosstabulation of the classes it
// wrote, and the margins and two-class scores are those that numpy computes
// from the probabilities it wrote. The programs are real learners: more than
// 85% of the test instances are right.
TEST_P(LearnerPrograms, ConfusionMarginsAndScoresMatchTheirOwnFiles)
{
  if (!HaveScikitLearn())
    GTEST_SKIP() << "scikit-learn absent";
  int type = std::get<0>(GetParam());
  t_ClassSet train, test;
  Halves(std::get<1>(GetParam()), &train, &test);
  // positive comes from the default parameters; P counts the test instances of that class, the
  // size of the pos list.
  int classes = train.classes, m = test.n(), positive = p.positive_class;
  int P = (int)std::count(test.labels.begin(), test.labels.end(), positive);
  std::vector<scalar> margins(m), pos(P), neg(m - P);
  // Scores exist only for two classes; otherwise NULL lists are passed.
  bool scores = classes == 2;
  int **confusion = NULL;
  AllocateIntegerMatrix(&confusion, classes, classes);
  std::string prefix = dir + "/set";
  scalar average, minimum;
  // The test half comes first and the training half, with its input count train.d, second;
  // margins, scores and the confusion matrix cover the test instances.
  GetExternalClassifierConfusionMatrix(&p, type, test.X(), m, test.Labels(), NULL, NULL, classes,
                                       train.d, train.X(), train.n(), train.Labels(), NULL, NULL,
                                       confusion, prefix.c_str(), &average, &minimum,
                                       margins.data(), positive, scores ? pos.data() : NULL,
                                       scores ? neg.data() : NULL);
  // Base name of the program's result files, to which .preds and .probs are appended.
  std::string results = prefix + "." + file_tags[type] + ".test";
  std::vector<std::vector<scalar>> expected =
    Oracle("scripts '" + results + ".preds' '" + results + ".probs' '" + WriteLabels(test) +
           "' " + std::to_string(classes) + " " + std::to_string(positive));
  ExpectConfusion(confusion, expected, classes);
  // The oracle gives one row per class for the confusion matrix, one row of margins and, for two
  // classes, the positive and negative score lists: 3 + 1 = 4 rows for iris, 2 + 1 + 2 = 5 for
  // breast_cancer.
  ASSERT_EQ((int)expected.size(), classes + 1 + (scores ? 2 : 0));
  ExpectMargins(margins, average, minimum, expected[classes]);
  if (scores)
    for (int list = 0; list < 2; list++) {
      const std::vector<scalar> &given = list == 0 ? pos : neg;
      ASSERT_EQ(given.size(), expected[classes + 1 + list].size());
      for (size_t i = 0; i < given.size(); i++)
        EXPECT_NEAR(given[i], expected[classes + 1 + list][i], 1e-12) << list << " " << i;
    }
  // For m = 25, more than 21.25 means at least 22 right.
  EXPECT_GT(Correct(confusion, classes), 0.85 * m);
  std::string out = ReadStream(p.out_file);
  // rfind with position 0 returns 0 only when the report starts with the node-count line.
  if (type == elRandomForest) {
    EXPECT_EQ(out.rfind("@Random Forest Average Nodes: ", 0), 0u) << out;
  }
  if (type == elDecisionTree) {
    EXPECT_EQ(out.rfind("@Decision Tree Nodes: ", 0), 0u) << out;
  }
  FreeIntegerMatrix(&confusion, classes);
}

// One test per learner type and set, named by the program name up to its first '.' and the set
// name, such as sylvaran_iris.
INSTANTIATE_TEST_SUITE_P(EverySet, LearnerPrograms,
                         ::testing::Combine(::testing::Range(0, EXTERNAL_LEARNERS),
                                            ::testing::Values("iris.csv", "breast_cancer.csv")),
                         [](const ::testing::TestParamInfo<std::tuple<int, const char *>> &info) {
                           std::string program = program_names[std::get<0>(info.param)];
                           std::string set = std::get<1>(info.param);
                           return program.substr(0, program.find('.')) + "_" +
                                  set.substr(0, set.find('.'));
                         });

// `ranger`'s confusion matrix is the crosstabulation of the classes that
// its forest predicts (asked again of the kept forest); its margins are
// those of the votes of its trees.
TEST_F(LearnerPrograms, RangerConfusionAndVoteMargins)
{
  // Needs both the scikit-learn data and R's ranger library.
  if (!HaveScikitLearn() || RunCommand("Rscript -e 'library(ranger)' 2>&1").status != 0)
    GTEST_SKIP() << "scikit-learn data or the ranger library of R absent";
  t_ClassSet train, test;
  Halves("iris.csv", &train, &test);
  p.use_ranger = true;
  int m = test.n();
  int **confusion = NULL;
  AllocateIntegerMatrix(&confusion, 3, 3);
  std::string prefix = dir + "/set", labels = WriteLabels(test);
  std::vector<scalar> margins(m);
  scalar average, minimum;
  // Type 0 with use_ranger runs ranger; the oracle reads the votes in prefix.prediction with 3
  // classes and 20 trees.
  GetExternalClassifierConfusionMatrix(&p, 0, test.X(), m, test.Labels(), NULL, NULL, 3, train.d,
                                       train.X(), train.n(), train.Labels(), NULL, NULL, confusion,
                                       prefix.c_str(), &average, &minimum, margins.data(), 0, NULL,
                                       NULL);
  std::vector<std::vector<scalar>> expected =
    Oracle("votes '" + prefix + ".prediction' '" + labels + "' 3 20");
  ASSERT_EQ(expected.size(), 1u);
  ExpectMargins(margins, average, minimum, expected[0]);
  // Asks the kept forest again, under a new prefix, for one class per test instance; the confusion
  // matrix must crosstabulate these.
  t_CommandResult again =
    RunCommand("'" PROJECT_ROOT "/learners/external/ranger' --file '" + prefix +
               ".RandomForest.test' --depvarname Class --predict '" + prefix +
               ".forest' --outprefix '" + prefix + ".again' 2>&1");
  ASSERT_EQ(again.status, 0) << again.output;
  ExpectConfusion(confusion, Oracle("ranger '" + prefix + ".again.prediction' '" + labels + "' 3"),
                  3);
  EXPECT_GT(Correct(confusion, 3), 0.85 * m);
  FreeIntegerMatrix(&confusion, 3);
}

}  // namespace
