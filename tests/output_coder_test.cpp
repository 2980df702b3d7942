/*
 * Tests the one-vs-one output coder built over decision trees. Its pairwise learners must match
 * trees grown alone on each class pair's selected instances, and its class votes must match a
 * Python oracle fed the pairwise scores. A pair score of 0 must go to the pair's second class. The
 * coding matrix is checked, along with the fatal refusal of k-NN and OVO as base learners. The
 * OneVsOne fixture sets a tree as base learner and trains through SingleClassifierTraining, and
 * each test frees what it creates.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <sstream>
#include <string>
#include <vector>

#include "core/random.h"
#include "learners/decision_tree.h"
#include "learners/learner.h"
#include "learners/output_coder.h"
#include "single_label_sets.h"
#include "test_util.h"

namespace {

class OneVsOne : public DefaultParameters {
protected:
  void SetUp() override
  {
    // The base SetUp runs first so p holds the defaults before the base learner is overridden.
    DefaultParameters::SetUp();
    p.ovo_base_learner = clDT;
  }
  // The selection is passed through unchanged; the learner returned is the caller's to free with
  // SingleClassifierFree.
  t_Learner Train(t_ClassSet &set, const int *selection = nullptr)
  {
    t_Learner learner = {};
    SingleClassifierTraining(&p, clOVO, set.X(), set.n(), set.Labels(), set.d, set.classes,
                             nullptr, nullptr, selection, true, &learner);
    return learner;
  }
};

// Five classes, two noisy inputs: pairs disagree, so votes tie now and then.
t_ClassSet FiveClasses(int n)
{
  t_ClassSet set;
  for (int i = 0; i < n; i++) {
    int c = RandomIndex(5);
    // Class c sits at c in the first input and at its parity in the second, and the added draws of
    // width 3 and 2 let neighbouring classes mix.
    set.Add({c + 3 * UniformDraw(), c % 2 + 2 * UniformDraw()}, c);
  }
  set.classes = 5;
  set.X();
  return set;
}

// The coder's classes are the votes that Python counts from the scores of
// its own pairwise learners; each pairwise learner is the tree grown on the
// selected instances of its two classes.
TEST_F(OneVsOne, VotesOfThePairwiseLearners)
{
  if (!HaveScikitLearn())
    GTEST_SKIP() << "scikit-learn data absent";
  SeedRandomGenerator(4);
  t_ClassSet wine = LoadSklearnCsv("wine_data.csv");
  t_ClassSet five = FiveClasses(300);
  std::string dir = MakeTempDirectory();
  for (t_ClassSet *set : {&wine, &five}) {
    // Minimum split sizes of 10 for wine and 30 for the synthetic set keep the trees from
    // splitting down to single instances.
    p.dt_min_samples_split = set == &wine ? 10 : 30;
    std::vector<int> selection(set->n());
    for (int i = 0; i < set->n(); i++)
      selection[i] = i % 3 != 0;
    t_Learner learner = Train(*set, selection.data());
    t_OutputCoder *coder = learner.ocoder;
    // One binary learner per class pair: 3 for wine's three classes, 10 for the five classes.
    ASSERT_EQ(coder->n_binary, set->classes * (set->classes - 1) / 2);
    // b follows the pairs in i < j order, which must be the coder's order: for five classes (0,1)
    // is 0, (0,4) is 3, (1,2) is 4 and (3,4) is 9.
    int b = 0;
    for (int i = 0; i < set->classes - 1; i++)
      for (int j = i + 1; j < set->classes; j++, b++) {
        std::vector<int> pair(set->n());
        std::vector<int> local(set->n(), -1);
        for (int r = 0; r < set->n(); r++) {
          // Only selected instances of classes i and j take part, relabelled 0 for i and 1 for j;
          // all others stay -1 and are masked out by pair.
          pair[r] = selection[r] && (set->labels[r] == i || set->labels[r] == j);
          if (pair[r])
            local[r] = set->labels[r] == i ? 0 : 1;
        }
        t_DTree alone = DecisionTreeTrain(&p, set->X(), set->n(), local.data(), set->d,
                                          pair.data(), nullptr, 2, false, nullptr);
        // Equal node counts and an equal root cut point are taken as the sign that the coder's
        // tree for the pair is the one grown alone.
        EXPECT_EQ(CountDTNodes(coder->binary[b]->dt), CountDTNodes(alone)) << i << "," << j;
        EXPECT_EQ(coder->binary[b]->dt->cut_point, alone->cut_point) << i << "," << j;
        FreeDecisionTree(&alone);
      }
    std::ostringstream scores;
    // The scores file holds the class count, then one line per instance with its pair scores in b
    // order; %.17g keeps each double exact for the oracle.
    scores << set->classes << "\n";
    for (int r = 0; r < set->n(); r++) {
      for (b = 0; b < coder->n_binary; b++) {
        scalar s;
        SingleClassifier2ClassOutput(&p, clDT, set->x[r], set->d, 2, nullptr, nullptr, set->X(),
                                     set->n(), set->Labels(), nullptr, *coder->binary[b], 0, &s);
        char cell[40];
        snprintf(cell, sizeof cell, "%.17g ", s);
        scores << cell;
      }
      scores << "\n";
    }
    WriteWholeFile(dir + "/scores", scores.str());
    t_CommandResult r = RunCommand("/usr/bin/python3 '" PROJECT_ROOT
                                   "/tests/oracles/tree_oracle.py' vote '" + dir + "/scores'");
    ASSERT_EQ(r.status, 0) << r.output;
    // The oracle prints one class per line, so there must be exactly one line per instance.
    std::vector<std::string> expected = SplitLines(r.output);
    ASSERT_EQ((int)expected.size(), set->n());
    int disagreements = 0;
    for (int i = 0; i < set->n(); i++) {
      int predicted = SingleClassifierOutput(&p, clOVO, set->x[i], set->d, set->classes, nullptr,
                                             nullptr, set->X(), set->n(), set->Labels(),
                                             selection.data(), learner, set->labels[i], nullptr,
                                             -1, nullptr);
      EXPECT_EQ(predicted, std::stoi(expected[i])) << "instance " << i;
      // Counted against the true labels, unlike the check above that compares against the oracle.
      disagreements += predicted != set->labels[i];
    }
    if (set == &five) {
      EXPECT_GT(disagreements, 0);  // the noisy set is not learned by heart
    }
    SingleClassifierFree(&p, &learner, clOVO, set->classes, set->d);
  }
  // The temporary directory is removed only after both sets, so a failed assertion above leaves it
  // behind.
  RunCommand("rm -rf '" + dir + "'");
}

// A pair score of exactly 0 (an even leaf) votes for the pair's second class.
TEST_F(OneVsOne, ScoreZeroVotesForTheSecondClass)
{
  t_ClassSet even = Line({{0, 0}, {0, 1}});
  t_Learner learner = Train(even);
  // The query 0 on this two-instance set gives the even score described above, and class 1 is the
  // second class of the only pair.
  scalar q = 0;
  EXPECT_EQ(SingleClassifierOutput(&p, clOVO, &q, 1, 2, nullptr, nullptr, even.X(), 2,
                                   even.Labels(), nullptr, learner, 0, nullptr, -1, nullptr),
            1);
  SingleClassifierFree(&p, &learner, clOVO, 2, 1);
}

TEST_F(OneVsOne, CodingMatrixAndRefusedBaseLearners)
{
  // Column b belongs to pair (i, j) in i < j order, +1 in row i, -1 in row j and 0 elsewhere;
  // column 3 is pair (1, 2), so row 1 holds 1 and row 2 holds -1 there.
  t_OutputCoder *coder = CreateOneVsOneClassifier(&p, 4);
  int expected[4][6] = {{1, 1, 1, 0, 0, 0},
                        {-1, 0, 0, 1, 1, 0},
                        {0, -1, 0, -1, 0, 1},
                        {0, 0, -1, 0, -1, -1}};
  ASSERT_EQ(coder->n_binary, 6);
  for (int c = 0; c < 4; c++)
    EXPECT_EQ(std::vector<int>(coder->M[c], coder->M[c] + 6),
              std::vector<int>(expected[c], expected[c] + 6));
  FreeOutputCoder(&p, &coder, 4, 1);
  p.ovo_base_learner = clkNN;
  // Each refused base learner stops with its own exit code: 1 for k-NN, 6 for OVO.
  EXPECT_FATAL(CreateOneVsOneClassifier(&p, 3), 1, "k-NN for OVO method");
  // A coder over coders would create coders without end.
  p.ovo_base_learner = clOVO;
  EXPECT_FATAL(CreateOneVsOneClassifier(&p, 3), 6, "OVO for OVO method");
}

}  // namespace
