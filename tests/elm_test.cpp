/*
 * Tests the extreme learning machine. It covers transfer-function values, output weights compared
 * with an external Python oracle that solves the same hidden layer by pseudo-inverse, the order of
 * random draws at creation, masked inputs and tied outputs, refused settings, and the same learner
 * reached through the generic classifier calls. The fixture keeps one t_ElM-free learner and its
 * class count so that TearDown can destroy weights a test left behind. Train records the class
 * count before creating and training because DestroyELM needs it.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <sstream>
#include <vector>

#include "core/memory.h"
#include "core/random.h"
#include "learners/elm.h"
#include "learners/learner.h"
#include "learners/transfer_function.h"
#include "single_label_sets.h"
#include "test_util.h"

namespace {

class ExtremeLearningMachine : public DefaultParameters {
protected:
  t_ELM elm = {};
  int classes = 0;
  void TearDown() override
  {
    // A set ih_w means creation ran. Tests that destroy the learner themselves reset it to {} so
    // this does not destroy it a second time.
    if (elm.ih_w != nullptr)
      DestroyELM(&elm, classes);
    DefaultParameters::TearDown();
  }
  void Train(t_ClassSet &set, const int *selection = nullptr, const int *mask = nullptr)
  {
    classes = set.classes;
    // Creation draws the weights from the shared generator, so the seed set before Train fixes
    // them.
    CreateAndInitializeELM(&p, &elm, set.d, classes);
    TrainELM(&elm, set.X(), set.Labels(), set.n(), set.d, classes, selection, mask);
  }
};

TEST(TransferFunction, SaturationAndParameters)
{
  // Each case gives the function, the net input, the two parameters and the expected value. The
  // cases show a scaling the output and b the net input, with the linear function ignoring both.
  // At ±50 the logistic and tanh must give their limits within EXPECT_DOUBLE_EQ's few units of
  // error.
  struct {
    int h;
    scalar net, a, b, expected;
  } cases[] = {
    {tfLog, -50, 2, 0.5, 0},         {tfLog, 50, 2, 0.5, 2},
    {tfLog, 0, 2, 0.5, 1},           {tfLog, 45, 1, 1, 1 / (1 + exp(-45.0))},
    {tfHypTan, -50, 2, 0.5, -2},     {tfHypTan, 46, 2, 0.5, 2},
    {tfHypTan, 1, 2, 0.5, 2 * tanh(0.5)},
    {tfSin, 100, 2, 0.5, 2 * sin(50.0)},  // no saturation
    {tfLinear, -50, 2, 0.5, -50},    {tfLinear, 3.25, 7, 9, 3.25},
  };
  for (auto &c : cases)
    EXPECT_DOUBLE_EQ(TransferFunction(c.h, c.net, c.a, c.b), c.expected) << c.h << " " << c.net;
}

// The output weights equal numpy's pinv(H) @ T for the hidden layer drawn,
// with more instances than nodes and, through a selection, fewer.
TEST_F(ExtremeLearningMachine, OutputWeightsAreThePseudoInverseSolution)
{
  if (!FileExists(sklearn_data + "wine_data.csv"))
    GTEST_SKIP() << "scikit-learn data absent";
  t_ClassSet train, test;
  SplitAndStandardise(LoadSklearnCsv("wine_data.csv"), &train, &test);
  std::string dir = MakeTempDirectory();
  struct {
    int nodes, h;
    scalar a, b;
    int every;  // instances kept by the selection: one in every
  } cases[] = {{20, tfHypTan, 1.0, 0.6666, 1}, {60, tfLog, 1.5, 0.8, 2}};
  for (auto &c : cases) {
    // Reseeding before each case makes its hidden layer independent of the previous case.
    SeedRandomGenerator(5);
    p.elm_hidden_nodes = c.nodes;
    p.elm_transfer_function = c.h;
    p.elm_a = c.a;
    p.elm_b = c.b;
    std::vector<int> selection(train.n());
    t_ClassSet kept;
    for (int i = 0; i < train.n(); i++) {
      // every 1 keeps every training row, more than the 20 nodes. every 2 keeps half, fewer than
      // the 60 nodes.
      selection[i] = i % c.every == 0;
      if (selection[i])
        kept.Add(train.rows[i], train.labels[i]);
    }
    Train(train, selection.data());
    WriteOracleSet(dir + "/set.txt", kept);
    // The oracle receives the drawn input weights, nodes rows of d + 1, so it builds the same
    // hidden layer instead of drawing its own.
    WriteMatrix(dir + "/weights.txt", elm.ih_w, c.nodes, train.d + 1);
    char arguments[256];
    snprintf(arguments, sizeof arguments, " elm %s/set.txt %s/weights.txt %d %.17g %.17g",
             dir.c_str(), dir.c_str(), c.h, c.a, c.b);
    // The oracle prints one row of nodes weights per class, as the size checks below require.
    t_CommandResult r = RunCommand("/usr/bin/python3 " + OracleScript() + arguments);
    ASSERT_EQ(r.status, 0) << r.output;
    std::vector<std::vector<scalar>> expected = ParseRows(r.output);
    ASSERT_EQ((int)expected.size(), classes);
    // The tolerance is relative for weights above 1 and 1e-9 absolute below.
    for (int k = 0; k < classes; k++) {
      ASSERT_EQ((int)expected[k].size(), c.nodes);
      for (int i = 0; i < c.nodes; i++)
        EXPECT_NEAR(elm.ho_w[k][i], expected[k][i], 1e-9 * std::max(1.0, fabs(expected[k][i])))
          << "nodes " << c.nodes << " class " << k << " node " << i;
    }
    // Trained on the training half, it classifies most of the test half.
    int right = 0;
    for (int i = 0; i < test.n(); i++)
      right += ELMPredictClass(&elm, test.X()[i], test.d, classes, nullptr, nullptr) ==
               test.labels[i];
    // At least 80% correct; the integer division rounds the bound down.
    EXPECT_GT(right, test.n() * 8 / 10);
    DestroyELM(&elm, classes);
    // Cleared so that TearDown does not destroy these weights again.
    elm = {};
  }
  RunCommand("rm -rf '" + dir + "'");
}

// Creating a learner takes nodes (d + 1) + classes nodes draws, the input
// weights first, each 2u - 1.
TEST_F(ExtremeLearningMachine, CreationDrawsEveryWeightOnce)
{
  SeedRandomGenerator(9);
  p.elm_hidden_nodes = 4;
  classes = 3;
  CreateAndInitializeELM(&p, &elm, 2, classes);
  // The generator's next value after creation; replaying the same number of draws from the same
  // seed must reach it.
  long after = random();
  SeedRandomGenerator(9);
  // 4 nodes by d + 1 = 3 input weights: 12 draws, taken first and in row order.
  for (int i = 0; i < 4; i++)
    for (int j = 0; j < 3; j++)
      EXPECT_EQ(elm.ih_w[i][j], 2 * UniformDraw() - 1);
  // Then 3 classes × 4 nodes output weights: 12 more, 24 in all, which is nodes (d + 1) + classes
  // nodes.
  for (int i = 0; i < 3 * 4; i++)
    UniformDraw();
  EXPECT_EQ(random(), after);
}

TEST_F(ExtremeLearningMachine, MaskedInputsAndTies)
{
  t_ClassSet set = Line({{-1, 0}, {-0.5, 0}, {0.5, 1}, {1, 1}});
  // Adds the square of the feature as a second input, then declares d = 2 to match.
  for (auto &row : set.rows)
    row.push_back(row[0] * row[0]);
  set.d = 2;
  // The 0 entry drops the second input: a and b differ only there, and their outputs must be
  // equal.
  int mask[] = {1, 0};
  p.elm_hidden_nodes = 5;
  Train(set, nullptr, mask);
  // The masked input changes no output.
  scalar a[] = {0.3, 5}, b[] = {0.3, -40}, oa[2], ob[2];
  ELMPredictClass(&elm, a, 2, 2, mask, oa);
  ELMPredictClass(&elm, b, 2, 2, mask, ob);
  EXPECT_EQ(oa[0], ob[0]);
  EXPECT_EQ(oa[1], ob[1]);
  // Without the mask the second input counts, so the output changes.
  ELMPredictClass(&elm, a, 2, 2, nullptr, ob);
  EXPECT_NE(oa[0], ob[0]);
  // Equal output weights give equal outputs: the lower class, margins 0.
  for (int i = 0; i < 5; i++)
    elm.ho_w[1][i] = elm.ho_w[0][i];
  EXPECT_EQ(ELMPredictClass(&elm, a, 2, 2, nullptr, nullptr), 0);
  EXPECT_EQ(ELMMargin(&elm, a, 2, 2, nullptr, 0), 0);
  EXPECT_EQ(ELMMargin(&elm, a, 2, 2, nullptr, 1), 0);
}

TEST_F(ExtremeLearningMachine, RefusedSettings)
{
  t_ClassSet set = Line({{0, 0}, {1, 1}});
  // Unnormalised inputs are refused with status 6 before any weight is drawn.
  p.typify = false;
  EXPECT_FATAL(CreateAndInitializeELM(&p, &elm, 1, 2), 6, "ELM must work with normalized inputs");
  p.typify = true;
  p.elm_hidden_nodes = 0;
  EXPECT_FATAL(CreateAndInitializeELM(&p, &elm, 1, 2), 6, "ELM Hidden nodes must be at least 1");
  p.elm_hidden_nodes = 3;
  // A selection of all zeros leaves nothing to train on.
  int none[] = {0, 0};
  EXPECT_FATAL(Train(set, none), 6, "TrainELM: no training instances");
}

// Through the framework: the two-class score is the difference of the
// outputs and the margin that of the true class over the other.
TEST_F(ExtremeLearningMachine, FrameworkScoresAndMargins)
{
  t_ClassSet set = Line({{-2, 0}, {-1, 0}, {-0.5, 0}, {0.5, 1}, {1, 1}, {2, 1}});
  p.elm_hidden_nodes = 4;
  // Zero-initialised, so the framework fills the elm pointer and SingleClassifierFree can clear
  // it.
  t_Learner learner = {};
  SingleClassifierTraining(&p, clELM, set.X(), 6, set.Labels(), 1, 2, nullptr, nullptr, nullptr,
                           true, &learner);
  for (int i = 0; i < 6; i++) {
    scalar output[2], score;
    int predicted = ELMPredictClass(learner.elm, set.X()[i], 1, 2, nullptr, output);
    EXPECT_EQ(SingleClassifierOutput(&p, clELM, set.X()[i], 1, 2, nullptr, nullptr, set.X(), 6,
                                     set.Labels(), nullptr, learner, -1, nullptr, -1, nullptr),
              predicted);
    EXPECT_EQ(SingleClassifier2ClassOutput(&p, clELM, set.X()[i], 1, 2, nullptr, nullptr,
                                           set.X(), 6, set.Labels(), nullptr, learner, 0, &score),
              predicted);
    // The two-class score is output 0 minus output 1, compared exactly.
    EXPECT_EQ(score, output[0] - output[1]);
    EXPECT_EQ(SingleClassifierMargin(&p, clELM, set.X()[i], 1, 2, nullptr, nullptr,
                                     set.labels[i], set.X(), 6, set.Labels(), nullptr, learner),
              output[set.labels[i]] - output[1 - set.labels[i]]);
  }
  SingleClassifierFree(&p, &learner, clELM, 2, 1);
  // Freeing through the framework sets the pointer back to null.
  EXPECT_EQ(learner.elm, nullptr);
}

}  // namespace
