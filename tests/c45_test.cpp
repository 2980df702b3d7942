#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "core/memory.h"
#include "core/random.h"
#include "learners/c45.h"
#include "learners/cross_validation_sets.h"
#include "learners/learner.h"
#include "single_label_sets.h"
#include "test_util.h"

namespace {

class C45 : public DefaultParameters {
protected:
  Tree Train(t_ClassSet &set, const int *mask = nullptr)
  {
    return TrainC45(&p, set.X(), mask, set.n(), set.Labels(), set.d, true, nullptr, set.classes);
  }
  int Errors(const Tree tree, t_ClassSet &set)
  {
    int errors = 0;
    for (int i = 0; i < set.n(); i++)
      errors += C45Output(tree, set.X()[i], nullptr, set.d) != set.labels[i];
    return errors;
  }
  std::string Printed(const Tree tree)
  {
    FILE *f = tmpfile();
    PrintTree(f, tree);
    std::string text = ReadStream(f);
    fclose(f);
    return text;
  }
};

// A leaf as training leaves it, with its class totals.
t_C45Node *Leaf(const scalar *dist, int classes, int best)
{
  t_C45Node *node = (t_C45Node *)AllocateMemory(1, sizeof(t_C45Node), "Leaf");
  *node = t_C45Node{true, -1, 0, 0, 0, best, 0, nullptr, nullptr, nullptr};
  node->class_dist = AllocateScalarVector(classes, "Leaf");
  for (int c = 0; c < classes; c++) {
    node->class_dist[c] = dist[c];
    node->items += dist[c];
  }
  return node;
}

t_ClassSet ReadOracleSet(const std::string &path)
{
  std::ifstream in(path);
  int n, d;
  in >> n >> d;
  t_ClassSet set;
  for (int i = 0; i < n; i++) {
    std::vector<scalar> row(d);
    for (scalar &v : row)
      in >> v;
    int label;
    in >> label;
    set.Add(row, label);
  }
  set.X();
  return set;
}

// Over seeded stratified splits, pruned and unpruned trees score within 3
// points of scikit-learn's entropy tree with leaves of at least 2 instances,
// and pruning never adds a node.
TEST_F(C45, AccuracyNearScikitLearnAndPruningShrinks)
{
  if (!HaveScikitLearn())
    GTEST_SKIP() << "scikit-learn absent";
  const int seeds = 5;
  std::string dir = MakeTempDirectory();
  for (const char *file : {"iris.csv", "wine_data.csv", "breast_cancer.csv"}) {
    WriteOracleSet(dir + "/all", LoadSklearnCsv(file));
    std::string command = "/usr/bin/python3 '" PROJECT_ROOT "/tests/oracles/tree_oracle.py' "
                          "splits '" + dir + "/all' 0.3 '" + dir + "'";
    for (int s = 1; s <= seeds; s++)
      command += " " + std::to_string(s);
    t_CommandResult r = RunCommand(command);
    ASSERT_EQ(r.status, 0) << r.output;
    std::istringstream in(r.output);
    double theirs = 0, pruned = 0, unpruned = 0;
    for (int s = 1; s <= seeds; s++) {
      double accuracy;
      in >> accuracy;
      theirs += accuracy / seeds;
      t_ClassSet train = ReadOracleSet(dir + "/train." + std::to_string(s));
      t_ClassSet test = ReadOracleSet(dir + "/test." + std::to_string(s));
      train.classes = test.classes = std::max(train.classes, test.classes);
      int size[2];
      for (int prune = 0; prune < 2; prune++) {
        p.prune_tree = prune;
        Tree tree = Train(train);
        (prune ? pruned : unpruned) += (1 - (double)Errors(tree, test) / test.n()) / seeds;
        size[prune] = TreeSize(tree);
        FreeC45Tree(&tree);
      }
      EXPECT_LE(size[1], size[0]) << file << " seed " << s;
    }
    EXPECT_NEAR(unpruned, theirs, 0.03) << file;
    EXPECT_NEAR(pruned, theirs, 0.03) << file;
  }
  RunCommand("rm -rf '" + dir + "'");
}

// Predicted errors of a leaf at confidence 0.25 against the upper limits of
// the binomial error rate that C4.5's author tabulates: U(0, 6) = 0.206,
// U(0, 9) = 0.143, U(0, 1) = 0.750, U(1, 16) = 0.157.
TEST_F(C45, LeafErrorEstimatesMatchPublishedLimits)
{
  struct {
    scalar N, e, upper;
  } limits[] = {{6, 0, 0.206}, {9, 0, 0.143}, {1, 0, 0.750}, {16, 1, 0.157}};
  for (auto &l : limits)
    EXPECT_NEAR(l.e + AddErrs(l.N, l.e, 0.25), l.N * l.upper, 0.05) << l.N << " " << l.e;
  // With no error the limit is exact: 1 - 0.25^(1/N).
  EXPECT_DOUBLE_EQ(AddErrs(6, 0, 0.25), 6 * (1 - pow(0.25, 1.0 / 6)));
  // A higher confidence predicts fewer errors.
  EXPECT_LT(AddErrs(20, 3, 0.5), AddErrs(20, 3, 0.25));
  EXPECT_LT(AddErrs(20, 3, 0.25), AddErrs(20, 3, 0.05));
}

// A test whose leaves predict more errors than one leaf in its place is
// pruned away: 15 instances of class 0 left and one right predict
// 15 (1 - 0.25^(1/15)) + 0.75 = 2.07 errors, a single leaf 16 (1 - 0.25^(1/16))
// = 1.33. Separated classes keep their test.
TEST_F(C45, PruningReplacesATestByALeafThatPredictsFewerErrors)
{
  t_ClassSet set;
  for (int i = 0; i < 16; i++)
    set.Add({i < 15 ? 0.0 : 1.0}, 0);
  set.Add({1.0}, 1);  // one more so that every class is present
  set.X();
  t_C45Data data = {set.X(), set.Labels(), 2, {0}};
  std::vector<int> items;
  for (int i = 0; i < 16; i++)
    items.push_back(i);
  scalar left[] = {15, 0}, right[] = {0, 1}, all[] = {15, 1};
  for (bool separated : {false, true}) {
    t_C45Node *root = Leaf(all, 2, 0);
    root->leaf = false;
    root->attribute = 0;
    root->cut = root->lower = root->upper = 0.5;
    root->left = Leaf(left, 2, 0);
    root->right = Leaf(right, 2, 1);
    if (separated)
      items.back() = 16;  // the right instance is of class 1
    PruneC45Tree(&data, &root, items, 0.25);
    EXPECT_EQ(root->leaf, !separated);
    FreeC45Node(&root);
  }
}

// With softened thresholds an instance between the two training values
// around a cut goes both ways: 1/2 each at the cut, 3/4 to the nearer side
// halfway to a training value. Outside the band the tree is the hard tree.
TEST_F(C45, SoftenedThresholdsShareInstancesNearTheCut)
{
  t_ClassSet set;
  for (int i = 0; i <= 10; i++)
    if (i != 5)
      set.Add({(scalar)i}, i > 5);
  p.soften_thresholds = true;
  Tree tree = Train(set);
  ASSERT_EQ(TreeSize(tree), 3);
  EXPECT_EQ(tree->root->cut, 5.0);
  EXPECT_EQ(tree->root->lower, 4.0);
  EXPECT_EQ(tree->root->upper, 6.0);
  struct {
    scalar value, class0;
  } cases[] = {{5.0, 0.5}, {4.5, 0.75}, {5.5, 0.25}, {3.0, 1.0}, {6.5, 0.0}};
  for (auto &c : cases) {
    scalar w[2];
    C45OutputValues(tree, &c.value, nullptr, 1, w);
    EXPECT_DOUBLE_EQ(w[0], c.class0) << c.value;
    EXPECT_DOUBLE_EQ(w[0] + w[1], 1.0) << c.value;
    EXPECT_DOUBLE_EQ(C45Margin(tree, &c.value, nullptr, 1, 0), 2 * c.class0 - 1);
  }
  FreeC45Tree(&tree);
  p.soften_thresholds = false;
  tree = Train(set);
  scalar at = 5.0, w[2];
  EXPECT_EQ(C45OutputValues(tree, &at, nullptr, 1, w), 0);
  EXPECT_EQ(w[0], 1.0);
  FreeC45Tree(&tree);
}

// Trials draw their windows one after another, so with one seed the first k
// trials of a run of k + 1 are those of a run of k: keeping the tree of
// fewest training errors, more trials never make more errors. One seed
// gives one tree.
TEST_F(C45, MoreTrialsNeverMakeMoreTrainingErrors)
{
  if (!HaveScikitLearn())
    GTEST_SKIP() << "scikit-learn data absent";
  t_ClassSet set = LoadSklearnCsv("breast_cancer.csv");
  set.X();
  int previous = set.n() + 1;
  std::string first;
  for (int trials = 1; trials <= 6; trials++) {
    p.c45_trials = trials;
    SeedRandomGenerator(3);
    Tree tree = Train(set);
    int errors = Errors(tree, set);
    if (trials > 1) {
      EXPECT_LE(errors, previous) << trials;
    }
    previous = errors;
    if (trials == 4) {
      SeedRandomGenerator(3);
      Tree again = Train(set);
      EXPECT_EQ(Printed(again), Printed(tree));
      FreeC45Tree(&again);
    }
    FreeC45Tree(&tree);
  }
}

// The confidence chosen is the first of the grid with the most right answers
// over the search's folds, drawn from the generator: each confidence trains
// here on all folds but one and is counted on that one.
TEST_F(C45, CrossValidationChoosesTheConfidenceOfTheBestFolds)
{
  if (!HaveScikitLearn())
    GTEST_SKIP() << "scikit-learn data absent";
  t_ClassSet set = LoadSklearnCsv("breast_cancer.csv");
  set.X();
  const scalar grid[] = {0.05, 0.10, 0.25, 0.50};
  SeedRandomGenerator(9);
  t_Folds folds =
    CrossValidationFolds(&p, set.X(), nullptr, set.Labels(), set.n(), set.d, 2, p.cv_folds);
  int best = -1;
  scalar chosen = 0;
  std::vector<int> rights;
  for (scalar confidence : grid) {
    p.c45_confidence = confidence;
    int right = 0;
    for (int f = 0; f < p.cv_folds; f++) {
      std::vector<scalar *> rows;
      std::vector<int> labels;
      for (int i : folds.order)
        if (folds.fold[i] != f) {
          rows.push_back(set.X()[i]);
          labels.push_back(set.labels[i]);
        }
      t_Learner tree = {};
      SingleClassifierTraining(&p, clC45, rows.data(), (int)rows.size(), labels.data(), set.d, 2,
                               nullptr, nullptr, nullptr, true, &tree);
      for (int i : FoldMembers(folds, f))
        right += C45Output(tree.tree, set.X()[i], nullptr, set.d) == set.labels[i];
      SingleClassifierFree(&p, &tree, clC45, 2, set.d);
    }
    rights.push_back(right);
    if (right > best) {
      best = right;
      chosen = confidence;
    }
  }
  p.c45_confidence = 0.25;
  SeedRandomGenerator(9);
  t_TunedSettings tuned = CrossValidatedSettings(&p, set.X(), set.n(), set.Labels(), nullptr,
                                                 set.d, 2, clC45, 1, nullptr, nullptr);
  EXPECT_EQ(tuned.c45_confidence, chosen) << ::testing::PrintToString(rights);
  EXPECT_EQ(p.c45_confidence, 0.25);
  int **index = nullptr;
  int list[] = {1, -1};
  int *lists[] = {list};
  index = lists;
  EXPECT_FATAL(CrossValidatedParametersC45(&p, set.X(), 1, set.Labels(), nullptr, 1, 2, 1,
                                           nullptr, index),
               1, "Sparse data for C4.5");
}

// One node a line: tests "Input j <= cut", leaves "Class c (instances/errors)",
// each indented by its depth; masked-out inputs are never tested.
TEST_F(C45, PrintedTreeHasOneLinePerNode)
{
  if (!HaveScikitLearn())
    GTEST_SKIP() << "scikit-learn data absent";
  t_ClassSet set = LoadSklearnCsv("iris.csv");
  int mask[] = {1, 1, 0, 1};  // petal length would give the first test
  Tree tree = Train(set, mask);
  std::vector<std::string> lines = SplitLines(Printed(tree));
  EXPECT_EQ((int)lines.size(), TreeSize(tree));
  EXPECT_GT(lines.size(), 3u);
  EXPECT_EQ(lines[0].rfind("Input ", 0), 0u) << lines[0];
  for (const std::string &line : lines) {
    std::string text = line.substr(line.find_first_not_of("|  "));
    EXPECT_TRUE(text.rfind("Input ", 0) == 0 || text.rfind("Class ", 0) == 0) << line;
    EXPECT_EQ(text.find("Input 3 "), std::string::npos) << line;
  }
  FreeC45Tree(&tree);
}

}  // namespace
