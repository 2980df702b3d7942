// One classification of a test instance gives its class, two-class score and
// margin, the same to the last bit as the three separate operations; the test
// report takes its margins, areas and predictions from that one pass.
#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "core/catalogue.h"
#include "core/random.h"
#include "learners/learner.h"
#include "learners/roc_area.h"
#include "learners/test_report.h"
#include "single_label_sets.h"
#include "test_util.h"

namespace {

bool SameBits(scalar a, scalar b)
{
  return memcmp(&a, &b, sizeof a) == 0;
}

// Integer points on a small grid, many of them repeated: equal distances,
// neighbours at distance 0 and ties of every kind.
t_ClassSet Grid(int n, int classes, unsigned seed)
{
  // Coordinates come from 4 × 4 × 3 = 48 possible points. So the 120 training draws must repeat
  // points, and distance-0 neighbours and tied distances are certain.
  std::mt19937 generator(seed);
  t_ClassSet set;
  for (int i = 0; i < n; i++)
    set.Add({(scalar)(generator() % 4), (scalar)(generator() % 4), (scalar)(generator() % 3)},
            (int)(generator() % classes));
  // Labels are drawn in 0..classes-1. The class count is still set by hand, so it stays right even
  // if some class is never drawn.
  set.classes = classes;
  set.X();
  return set;
}

class SinglePass : public DefaultParameters {
protected:
  // Compares, instance by instance, the one-pass outcome with the class, the
  // score and the margin of the separate operations.
  void Compare(int kind, t_ClassSet &train, t_ClassSet &test, const int *selection,
               const std::string &name)
  {
    SCOPED_TRACE(name);
    // The learner starts zeroed before training fills it. The same learner is later passed to
    // SingleClassifierFree with the same kind, class count and dimension.
    t_Learner learner = {};
    SingleClassifierTraining(&p, kind, train.X(), train.n(), train.Labels(), train.d,
                             train.classes, nullptr, nullptr, selection, true, &learner);
    // Class 1 is the positive class for both the one-pass score and SingleClassifier2ClassOutput's
    // score. Both must use the same class for the bit comparison to mean anything.
    int positive = 1, checked = 0;
    for (int i = 0; i < test.n(); i++) {
      const scalar *q = test.X()[i];
      int y = test.labels[i];
      t_Outcome o = SingleClassifierOutcome(&p, kind, q, test.d, train.classes, nullptr, nullptr,
                                            train.X(), train.n(), train.Labels(), selection,
                                            learner, y, nullptr, -1, nullptr, positive, true,
                                            true);
      // The score starts at a known value, because SameBits compares every byte of it.
      scalar score = 0;
      int by_score = SingleClassifier2ClassOutput(&p, kind, q, test.d, train.classes, nullptr,
                                                  nullptr, train.X(), train.n(), train.Labels(),
                                                  selection, learner, positive, &score);
      // The true label y is passed to both the outcome and the separate output with the same -1
      // and null arguments. Any difference therefore comes from the one-pass code path.
      int predicted = SingleClassifierOutput(&p, kind, q, test.d, train.classes, nullptr, nullptr,
                                             train.X(), train.n(), train.Labels(), selection,
                                             learner, y, nullptr, -1, nullptr);
      scalar margin = SingleClassifierMargin(&p, kind, q, test.d, train.classes, nullptr, nullptr,
                                             y, train.X(), train.n(), train.Labels(), selection,
                                             learner);
      EXPECT_EQ(o.predicted, predicted) << "instance " << i;
      // The class reported by the two-class scoring call must also match the plain prediction.
      EXPECT_EQ(by_score, predicted) << "instance " << i;
      EXPECT_TRUE(SameBits(o.score, score)) << "instance " << i << ": " << o.score << " " << score;
      EXPECT_TRUE(SameBits(o.margin, margin)) << "instance " << i << ": " << o.margin << " "
                                              << margin;
      checked++;
    }
    EXPECT_EQ(checked, test.n());
    // The learner is freed after each comparison, so every kind and every k trains fresh from the
    // same sets.
    SingleClassifierFree(&p, &learner, kind, train.classes, train.d);
  }
};

// Every kind that scores, on wine's standardised halves (three classes), and
// k-NN on the repeated grid points with k 1, 2, 5 and 8 and with a selection.
TEST_F(SinglePass, OutcomesEqualTheSeparateOperations)
{
  if (!HaveScikitLearn())
    GTEST_SKIP() << "scikit-learn data absent";
  t_ClassSet train, test;
  SplitAndStandardise(LoadSklearnCsv("wine_data.csv"), &train, &test);
  // These settings stay in the shared p and hold for every kind tried in the loop below.
  p.elm_hidden_nodes = 20;
  p.rf_trees = 15;
  p.ibt_do_not_stop_until_complete = true;
  // Seeding once makes the randomised kinds repeatable across runs. Each kind draws from the
  // stream left by the kinds before it.
  SeedRandomGenerator(3);
  for (int kind : {clSVM, clkNN, clC45, clELM, clMLP, clNBC, clDT, clIBT, clRF})
    Compare(kind, train, test, nullptr, LearnerName(kind));
  // Different seeds give test points that differ from the training points, while both sets share
  // the same 48-point lattice.
  t_ClassSet grid_train = Grid(120, 3, 1), grid_test = Grid(60, 3, 2);
  std::vector<int> selection(grid_train.n());
  // Instances at 0, 3, 6, … are left out, so 80 of the 120 training points remain for the
  // neighbour search.
  for (int i = 0; i < grid_train.n(); i++)
    selection[i] = i % 3 != 0;
  // With k = 8 and many repeated points, neighbour lists are full of ties. Equal bits then show
  // that both paths break ties the same way.
  for (int k : {1, 2, 5, 8}) {
    p.k = k;
    Compare(clkNN, grid_train, grid_test, nullptr, "grid k " + std::to_string(k));
    Compare(clkNN, grid_train, grid_test, selection.data(),
            "grid with selection k " + std::to_string(k));
  }
}

// The report's margin lines, areas and predictions file are those of the
// separate operations: the average and smallest margin of
// SingleClassifierDatasetMargin, the ROC area of the scores of
// GetPositiveAndNegativeInstancesOutputs, SingleClassifierOutput's classes.
TEST_F(SinglePass, ReportDerivesEverythingFromOnePass)
{
  if (!HaveScikitLearn())
    GTEST_SKIP() << "scikit-learn data absent";
  t_ClassSet train, test;
  SplitAndStandardise(LoadSklearnCsv("breast_cancer.csv"), &train, &test);
  // The predictions file sits in a fresh directory, which the shell removes after all cases have
  // run.
  std::string dir = MakeTempDirectory(), predictions = dir + "/predictions";
  struct t_Case {
    int kind, k;
  } cases[] = {{clkNN, 1}, {clkNN, 4}, {clNBC, 1}, {clSVM, 1}};
  for (const t_Case &c : cases) {
    SCOPED_TRACE(LearnerName(c.kind));
    // Each case works on a copy of p, so its k, output stream and evaluate flags do not carry over
    // to later cases.
    t_Parameters q = p;
    q.out_file = tmpfile();
    q.k = c.k;
    // Only one evaluate flag is set per case, so the report holds lines for that learner alone.
    q.evaluate_with_knn = c.kind == clkNN;
    q.evaluate_with_nbc = c.kind == clNBC;
    q.evaluate_with_svm = c.kind == clSVM;
    // Captured output is thrown away at the matching GetCapturedStdout; only the out_file stream
    // is checked.
    testing::internal::CaptureStdout();  // the SVM's warning
    TestAllClassifiers(&q, train.X(), train.n(), train.Labels(), 2, test.X(), test.n(),
                       test.Labels(), train.d, nullptr, nullptr, "files", 1, false, nullptr,
                       predictions.c_str(), nullptr, nullptr, nullptr, nullptr);
    testing::internal::GetCapturedStdout();
    std::string out = ReadStream(q.out_file);
    fclose(q.out_file);

    // p's stream is put back before the separate operations, since the temporary stream has just
    // been closed.
    q.out_file = p.out_file;
    t_Learner learner = {};
    SingleClassifierTraining(&q, c.kind, train.X(), train.n(), train.Labels(), train.d, 2,
                             nullptr, nullptr, nullptr, true, &learner);
    std::string expected;
    // Each expected prediction goes on its own line in test order, with the instance index i
    // passed as the report would pass it.
    for (int i = 0; i < test.n(); i++)
      expected += std::to_string(SingleClassifierOutput(&q, c.kind, test.X()[i], test.d, 2,
                                                        nullptr, nullptr, train.X(), train.n(),
                                                        train.Labels(), nullptr, learner,
                                                        test.labels[i], nullptr, i, nullptr)) +
                  "\n";
    EXPECT_EQ(ReadWholeFile(predictions), expected);
    scalar minimum;
    scalar average = SingleClassifierDatasetMargin(&q, c.kind, train.X(), train.n(),
                                                   train.Labels(), test.X(), test.n(),
                                                   test.Labels(), test.d, 2, nullptr, &minimum,
                                                   &learner, nullptr, nullptr);
    scalar area = SingleClassifierAUROC(&q, c.kind, train.X(), train.n(), train.Labels(),
                                        test.X(), test.n(), test.Labels(), 1, test.d, 2, false,
                                        &learner, true, nullptr, nullptr, nullptr, nullptr,
                                        nullptr, nullptr, nullptr);
    SingleClassifierFree(&q, &learner, c.kind, 2, train.d);
    std::string title = LearnerName(c.kind);
    char lines[3][96];
    // %lf prints six decimals, so the report must print the same rounded average margin, minimum
    // margin and auROC as the separate operations.
    snprintf(lines[0], sizeof lines[0], "@%s Average margin: %lf\n", title.c_str(), average);
    snprintf(lines[1], sizeof lines[1], "@%s Minimum margin: %lf\n", title.c_str(), minimum);
    snprintf(lines[2], sizeof lines[2], "@%s auROC: %lf\n", title.c_str(), area);
    // Each expected line is searched for anywhere in the report. The whole report is printed when
    // a line is not found.
    for (const char *line : lines)
      EXPECT_NE(out.find(line), std::string::npos) << line << out;
  }
  RunCommand("rm -rf '" + dir + "'");
}

}  // namespace
