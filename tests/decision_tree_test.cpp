#include <gtest/gtest.h>

#include <cmath>
#include <sstream>
#include <string>
#include <vector>

#include "core/errors.h"
#include "core/random.h"
#include "learners/decision_tree.h"
#include "learners/learner.h"
#include "single_label_sets.h"
#include "test_util.h"

namespace {

std::string TreeOracle()
{
  return std::string(PROJECT_ROOT) + "/tests/oracles/tree_oracle.py";
}

class DecisionTree : public DefaultParameters {
protected:
  t_DTree Grow(t_ClassSet &set, bool ibt, int **index = nullptr, const int *mask = nullptr)
  {
    return DecisionTreeTrain(&p, set.X(), set.n(), set.Labels(), set.d, nullptr, mask,
                             set.classes, ibt, index);
  }
  // The trees of the transcribed growing rules for the set, as printed, one
  // per case "measure,ibt,min_split,max_depth,full".
  std::vector<std::string> OracleTrees(const t_ClassSet &set, const std::vector<std::string> &cases)
  {
    std::string dir = MakeTempDirectory(), arguments;
    WriteOracleSet(dir + "/set", set);
    for (const std::string &c : cases)
      arguments += " " + c;
    t_CommandResult r = RunCommand("/usr/bin/python3 '" + TreeOracle() + "' grow '" + dir +
                                   "/set'" + arguments);
    RunCommand("rm -rf '" + dir + "'");
    EXPECT_EQ(r.status, 0) << r.output;
    // Each tree ends with its closing rule.
    std::vector<std::string> trees;
    std::string tree;
    for (const std::string &line : SplitLines(r.output)) {
      tree += line + "\n";
      if (line.rfind("────────", 0) == 0 && line.find("DECISION") == std::string::npos) {
        trees.push_back(tree);
        tree.clear();
      }
    }
    EXPECT_EQ(trees.size(), cases.size());
    trees.resize(cases.size());
    return trees;
  }
  // Grows the tree with these settings and returns it printed.
  // Grows the tree of a case "measure,ibt,min_split,max_depth,full" and
  // returns it printed.
  std::string GrownTree(t_ClassSet &set, const std::string &settings, int *nodes = nullptr)
  {
    int measure, ibt, full;
    sscanf(settings.c_str(), "%d,%d,%d,%d,%d", &measure, &ibt, &p.dt_min_samples_split,
           &p.dt_max_depth, &full);
    p.dt_attribute_split_measure = measure;
    p.dt_grow_full_tree = full;
    t_DTree root = Grow(set, ibt);
    std::string text = Printed(root, ibt);
    if (nodes != nullptr)
      *nodes = CountDTNodes(root);
    FreeDecisionTree(&root);
    return text;
  }
  std::string Printed(const dt_node *root, bool ibt)
  {
    FILE *f = tmpfile();
    PrintDecisionTree(f, root, p.dt_attribute_split_measure, ibt);
    std::string text = ReadStream(f);
    fclose(f);
    return text;
  }
};

// On continuous data without ties the root takes scikit-learn's root split:
// Gini against criterion "gini", information gain against "entropy".
TEST_F(DecisionTree, RootSplitAgreesWithScikitLearn)
{
  if (!HaveScikitLearn())
    GTEST_SKIP() << "scikit-learn absent";
  std::string dir = MakeTempDirectory();
  std::vector<t_ClassSet> sets;
  std::string files;
  for (unsigned seed : {3u, 17u}) {
    SeedRandomGenerator(seed);
    t_ClassSet set;
    for (int i = 0; i < 150; i++) {
      std::vector<scalar> row(5);
      for (scalar &v : row)
        v = UniformDraw();
      scalar s = row[1] + 0.6 * row[3] + 0.3 * UniformDraw();
      set.Add(row, s < 0.6 ? 0 : (s < 1.1 ? 1 : 2));
    }
    std::string file = dir + "/set" + std::to_string(seed);
    WriteOracleSet(file, set);
    files += " '" + file + "'";
    sets.push_back(set);
  }
  t_CommandResult r = RunCommand("/usr/bin/python3 '" + TreeOracle() + "' root" + files);
  ASSERT_EQ(r.status, 0) << r.output;
  std::istringstream in(r.output);
  for (t_ClassSet &set : sets) {
    set.X();
    for (int measure : {imGini, imInformationGain}) {
      std::string criterion;
      int feature;
      double threshold;
      in >> criterion >> feature >> threshold;
      p.dt_attribute_split_measure = measure;
      t_DTree root = Grow(set, false);
      EXPECT_EQ(root->feat, feature) << criterion;
      // scikit-learn keeps its values in single precision.
      EXPECT_NEAR(root->cut_point, threshold, 1e-6) << criterion;
      FreeDecisionTree(&root);
    }
  }
  RunCommand("rm -rf '" + dir + "'");
}

// Whole trees, printed, equal those of the growing rules transcribed in
// Python, on sets with many equal values (iris) and more inputs (wine).
TEST_F(DecisionTree, WholeTreesFollowTheGrowingRules)
{
  if (!HaveScikitLearn())
    GTEST_SKIP() << "scikit-learn data absent";
  // measure,ibt,min_split,max_depth,full
  const std::vector<std::string> iris_cases = {"0,0,10,100,0", "1,0,10,100,0", "2,0,4,100,0",
                                               "3,0,10,100,0", "0,0,10,3,1",   "1,1,10,100,0",
                                               "0,1,20,100,0"};
  const std::vector<std::string> wine_cases = {"0,0,10,100,0", "1,0,5,100,0", "2,1,10,0,0",
                                               "3,1,10,100,0"};
  for (auto set_cases : {std::make_pair("iris.csv", iris_cases),
                         std::make_pair("wine_data.csv", wine_cases)}) {
    t_ClassSet set = LoadSklearnCsv(set_cases.first);
    set.X();
    std::vector<std::string> expected = OracleTrees(set, set_cases.second);
    for (size_t c = 0; c < expected.size(); c++)
      EXPECT_EQ(GrownTree(set, set_cases.second[c]), expected[c])
        << set_cases.first << " " << set_cases.second[c];
  }
}

// Splits that are forced whatever their score end where a side would be
// empty: such a split would repeat its node, without end when the depth is
// unlimited, or in chains as long as the depth limit.
TEST_F(DecisionTree, ForcedSplitsThatRepeatTheNodeEndInLeaves)
{
  t_ClassSet constant;  // one value, both labels
  for (int i = 0; i < 30; i++)
    constant.Add({1.0, 2.0}, i % 2);
  t_ClassSet duplicates = Line({{0, 0}, {1, 1}, {2, 0}, {3, 1}});
  for (int i = 0; i < 40; i++)
    duplicates.Add({5.0}, i % 3 == 0);
  // measure,ibt,min_split,max_depth,full
  const std::vector<std::string> constant_cases = {"0,0,2,0,1", "1,1,2,0,0", "3,1,2,100,0"};
  const std::vector<std::string> duplicate_cases = {"0,1,2,0,0", "2,1,2,100,0", "2,0,2,0,1"};
  for (auto set_cases : {std::make_pair(&constant, constant_cases),
                         std::make_pair(&duplicates, duplicate_cases)}) {
    t_ClassSet &set = *set_cases.first;
    set.X();
    std::vector<std::string> expected = OracleTrees(set, set_cases.second);
    for (size_t c = 0; c < expected.size(); c++) {
      int nodes;
      EXPECT_EQ(GrownTree(set, set_cases.second[c], &nodes), expected[c]) << set_cases.second[c];
      EXPECT_LE(nodes, 9) << set_cases.second[c];
    }
  }
}

// Node weights are shares of 1; Gini sees them on the scale of the counts
// and so finds the cut between the classes.
TEST_F(DecisionTree, IbtWithGiniFindsTheCut)
{
  t_ClassSet set;
  for (int i = 0; i < 20; i++)
    set.Add({(scalar)i}, i < 12 ? 0 : 1);
  set.X();
  p.dt_attribute_split_measure = imGini;
  t_DTree root = Grow(set, true);
  EXPECT_FALSE(root->leaf);
  EXPECT_EQ(root->cut_point, 11.5);
  EXPECT_EQ(CountDTNodes(root), 3);
  FreeDecisionTree(&root);
}

// A cut lies halfway between distinct values and a value equal to it goes left.
TEST_F(DecisionTree, CutsHalfwayBetweenValues)
{
  t_ClassSet set = Line({{1, 0}, {2, 0}, {4, 1}, {5, 1}});
  p.dt_min_samples_split = 2;
  t_DTree root = Grow(set, false);
  EXPECT_EQ(root->cut_point, 3.0);
  scalar at = 3.0, above = std::nextafter(3.0, 4.0);
  EXPECT_EQ(DecisionTreeClassify(root, &at, nullptr, 2, nullptr), 0);
  EXPECT_EQ(DecisionTreeClassify(root, &above, nullptr, 2, nullptr), 1);
  FreeDecisionTree(&root);
}

// Sparse rows, whose absent inputs read as 0, grow and classify as the dense rows.
TEST_F(DecisionTree, SparseRowsGrowTheDenseTree)
{
  t_ClassSet set;
  for (int i = 0; i < 24; i++)
    set.Add({(scalar)(i % 3 == 0 ? 0 : i), (scalar)(i % 4), 0.0}, i < 9 ? 0 : (i < 17 ? 1 : 2));
  set.X();
  p.dt_attribute_split_measure = imInformationGain;
  p.dt_min_samples_split = 2;
  t_DTree dense = Grow(set, false);
  t_SparseCopy sparse(set);
  t_DTree from_sparse = DecisionTreeTrain(&p, sparse.x.data(), set.n(), set.Labels(), set.d,
                                          nullptr, nullptr, set.classes, false,
                                          sparse.index.data());
  EXPECT_EQ(Printed(dense, false), Printed(from_sparse, false));
  EXPECT_GT(CountDTNodes(dense), 3);
  for (int i = 0; i < set.n(); i++)
    EXPECT_EQ(DecisionTreeClassify(from_sparse, sparse.x[i], nullptr, 3, sparse.index[i]),
              DecisionTreeClassify(dense, set.x[i], nullptr, 3, nullptr));
  FreeDecisionTree(&dense);
  FreeDecisionTree(&from_sparse);
}

// A node of class k with the given weights: alpha by each rule.
TEST_F(DecisionTree, NodeAlphaHandWorked)
{
  int instances[] = {0, 1, 2, 3};
  int labels[] = {0, 0, 0, 1};
  int pure[] = {0, 0, 0, 0};
  scalar uniform[] = {0.25, 0.25, 0.25, 0.25};
  scalar half[] = {0.125, 0.125, 0.25, 0.5};
  p.ibt_alpha_method = emNoBoost;
  EXPECT_EQ(GetAlpha(&p, true, uniform, instances, 4, pure, 0), 1.0);
  EXPECT_EQ(GetAlpha(&p, true, uniform, instances, 4, labels, 0), 0.75);
  EXPECT_EQ(GetAlpha(&p, false, uniform, instances, 4, labels, 0), 1.0);
  p.ibt_alpha_method = emAdaBoost;
  EXPECT_EQ(GetAlpha(&p, true, half, instances, 4, labels, 0), 0.0);   // e = 0.5
  EXPECT_EQ(GetAlpha(&p, true, uniform, instances, 4, pure, 0), 10.0);  // e = 0
  EXPECT_DOUBLE_EQ(GetAlpha(&p, true, uniform, instances, 4, labels, 0), 0.05 * log(3.0));
  p.ibt_fixed_node_weight = true;
  EXPECT_EQ(GetAlpha(&p, true, uniform, instances, 4, labels, 0), 1.0);
}

// AdaBoost's update leaves the misclassified share at one half.
TEST_F(DecisionTree, AdaBoostUpdateHandWorked)
{
  int instances[] = {4, 5, 6, 7};
  int labels[] = {9, 9, 9, 9, 0, 0, 0, 1};
  scalar w[] = {0.1, 0.1, 0.1, 0.1};  // normalised to 1/4 each first: e = 1/4
  p.ibt_ensemble_method = emAdaBoost;
  scalar *updated = AllocateCopyAndUpdateInstanceWeights(&p, w, instances, 4, labels, 0);
  for (int j = 0; j < 3; j++)
    EXPECT_NEAR(updated[j], 1.0 / 6, 1e-15);
  EXPECT_NEAR(updated[3], 0.5, 1e-15);
  FreeScalarVector(&updated);
  p.ibt_ensemble_method = emNoBoost;
  updated = AllocateCopyAndUpdateInstanceWeights(&p, w, instances, 4, labels, 0);
  EXPECT_EQ(std::vector<scalar>(updated, updated + 4), std::vector<scalar>(4, 0.25));
  FreeScalarVector(&updated);
}

TEST_F(DecisionTree, UnsupportedEnsembleMethodsStopAtTheFirstSplit)
{
  t_ClassSet set = Line({{0, 0}, {1, 0}, {2, 1}, {3, 1}});
  p.dt_min_samples_split = 2;
  p.ibt_fixed_node_weight = true;
  p.ibt_ensemble_method = emBagging;
  EXPECT_FATAL(Grow(set, true), 1, "Not yet implemented: Ensemble method for IBTs");
  p.ibt_ensemble_method = emRotationForest;
  EXPECT_FATAL(Grow(set, true), 6, "Ensemble method not suitable for IBTs");
  // A DT tree has no weights to update.
  t_DTree root = Grow(set, false);
  EXPECT_EQ(CountDTNodes(root), 3);
  FreeDecisionTree(&root);
}

// A hand-built IBT tree: every node of the path votes with its alpha.
TEST_F(DecisionTree, IbtVotesAlongThePath)
{
  scalar root_shares[] = {0.6, 0.4}, left_shares[] = {0.25, 0.75}, right_shares[] = {1, 0};
  dt_node left = {true, 1, -1, 1, 0, 0, left_shares, 1.0, nullptr, nullptr, false, false};
  dt_node right = {true, 1, -1, 0, 0, 0, right_shares, 2.0, nullptr, nullptr, false, false};
  dt_node root = {false, 0, 0, 0, 5.0, 0, root_shares, 0.5, &left, &right, false, false};
  scalar q[] = {5.0}, votes[2];
  testing::internal::CaptureStdout();
  EXPECT_EQ(IBTClassify(&root, q, votes, 2, 0, false, false, true), 1);
  EXPECT_EQ(testing::internal::GetCapturedStdout(), " 1 -->  2  *  [0.5000 1.0000 ]\n");
  EXPECT_EQ(votes[0], 0.5);
  EXPECT_EQ(votes[1], 1.0);
  // With class shares: 0.5 (0.6, 0.4) + (0.25, 0.75).
  testing::internal::CaptureStdout();
  EXPECT_EQ(IBTClassify(&root, q, votes, 2, 1, false, true, false), 1);
  EXPECT_EQ(IBTClassify(&root, q, votes, 2, 1, true, false, true), 1);  // the leaf alone
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
  EXPECT_DOUBLE_EQ(DecisionTreeMargin(&root, q, 1, 2, true, false, true, nullptr), 0.95 - 0.55);
  EXPECT_DOUBLE_EQ(DecisionTreeMargin(&root, q, 0, 2, false, false, false, nullptr), -0.5);
  // The framework prints the line only at the progress level of single evaluations.
  t_Learner learner;
  learner.dt = &root;
  p.show_progress = 2;
  testing::internal::CaptureStdout();
  SingleClassifierOutput(&p, clIBT, q, 1, 2, nullptr, nullptr, nullptr, 0, nullptr, nullptr,
                         learner, 1, nullptr, -1, nullptr);
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
  p.show_progress = 3;
  testing::internal::CaptureStdout();
  SingleClassifierOutput(&p, clIBT, q, 1, 2, nullptr, nullptr, nullptr, 0, nullptr, nullptr,
                         learner, 1, nullptr, -1, nullptr);
  EXPECT_EQ(testing::internal::GetCapturedStdout(), " 2 -->  2     [0.5000 1.0000 ]\n");
  scalar score;
  EXPECT_EQ(SingleClassifier2ClassOutput(&p, clDT, q, 1, 2, nullptr, nullptr, nullptr, 0,
                                         nullptr, nullptr, learner, 1, &score),
            1);
  EXPECT_DOUBLE_EQ(score, 0.5);
}

}  // namespace
