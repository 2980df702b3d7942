#include <gtest/gtest.h>

#include <algorithm>
#include <sstream>
#include <string>
#include <vector>

#include "core/random.h"
#include "learners/learner.h"
#include "learners/random_forest.h"
#include "single_label_sets.h"
#include "test_util.h"

namespace {

class RandomForest : public DefaultParameters {
protected:
  rf_node **Train(t_ClassSet &set, const int *mask = nullptr, int **index = nullptr)
  {
    return TrainRandomForest(&p, set.X(), mask, set.n(), set.Labels(), set.d, nullptr, index);
  }
  // Every row's votes.
  std::vector<std::vector<scalar>> Votes(rf_node **forest, scalar **x, int **index, int n, int d,
                                         int classes)
  {
    std::vector<std::vector<scalar>> votes;
    for (int i = 0; i < n; i++) {
      std::vector<scalar> v(classes);
      RandomForestClassify(forest, x[i], index != nullptr ? index[i] : nullptr, d, nullptr,
                           p.rf_trees, classes, v.data());
      votes.push_back(v);
    }
    return votes;
  }
};

// The split as the rules state it: every row's value of every drawn input as
// threshold, both groups rebuilt, the first smallest impurity kept.
void SplitByEveryRow(const std::vector<float> &table, int columns, const std::vector<int> &rows,
                     const std::vector<int> &inputs, int *index, float *value)
{
  std::vector<float> set;
  for (int r : rows) {
    float label = table[r * columns + columns - 1];
    if (std::find(set.begin(), set.end(), label) == set.end())
      set.push_back(label);
  }
  float best = 2147483648.0f;
  for (int f : inputs)
    for (int i : rows) {
      float v = table[i * columns + f];
      std::vector<int> groups[2];
      for (int r : rows)
        groups[table[r * columns + f] < v ? 0 : 1].push_back(r);
      float N = (float)rows.size(), gini = 0.0f;
      for (auto &group : groups) {
        if (group.empty())
          continue;
        float size = (float)group.size(), score = 0.0f;
        for (float c : set) {
          int members = 0;
          for (int r : group)
            members += table[r * columns + columns - 1] == c;
          float share = (float)members / size;
          score += share * share;
        }
        gini += (1.0f - score) * (size / N);
      }
      if (gini < best) {
        best = gini;
        *index = f;
        *value = v;
      }
    }
}

// Sorting each input once gives the split of the row-by-row search, ties
// (many equal values and impurities) included.
TEST_F(RandomForest, SplitSearchEqualsSplittingAtEveryRow)
{
  SeedRandomGenerator(5);
  for (int trial = 0; trial < 200; trial++) {
    int d = 1 + RandomIndex(5), columns = d + 1, n = 1 + RandomIndex(30);
    int levels = 1 + RandomIndex(6), classes = 1 + RandomIndex(3);
    std::vector<float> table(n * columns);
    for (int r = 0; r < n; r++) {
      for (int c = 0; c < d; c++)
        table[r * columns + c] = (float)RandomIndex(levels) / 3;
      table[r * columns + d] = (float)RandomIndex(classes);
    }
    std::vector<int> rows, inputs;
    for (int r = 0; r < n; r++)
      if (RandomIndex(4) > 0)
        rows.push_back(r);
    if (rows.empty())
      rows.push_back(0);
    for (int f = 0; f < d; f++)
      if (RandomIndex(2) > 0 || inputs.empty())
        inputs.insert(inputs.begin() + RandomIndex((int)inputs.size() + 1), f);
    int expected_index = -1, index = -1;
    float expected_value = -1, value = -1;
    SplitByEveryRow(table, columns, rows, inputs, &expected_index, &expected_value);
    RandomForestBestSplit(table.data(), columns, rows.data(), (int)rows.size(), inputs.data(),
                          (int)inputs.size(), &index, &value);
    ASSERT_EQ(index, expected_index) << "trial " << trial;
    ASSERT_EQ(value, expected_value) << "trial " << trial;
  }
}

// Mean test accuracy over seeds within 2 points of scikit-learn's forest
// without bootstrap under the same settings (inputs per split, minimum size
// to split, depth), on the standardised halves of three sets. On wine the
// forest trails by about 3 points: its thresholds are training values, so a
// test value between the two training values around a cut goes left, where
// scikit-learn cuts halfway; with halfway cuts the forest scores as
// scikit-learn does there too.
TEST_F(RandomForest, AccuracyNearScikitLearn)
{
  if (!HaveScikitLearn())
    GTEST_SKIP() << "scikit-learn absent";
  const int seeds = 5;
  std::string dir = MakeTempDirectory();
  const std::pair<const char *, double> sets[] = {
    {"iris.csv", 0.02}, {"wine_data.csv", 0.045}, {"breast_cancer.csv", 0.02}};
  for (auto [file, tolerance] : sets) {
    t_ClassSet train, test;
    SplitAndStandardise(LoadSklearnCsv(file), &train, &test);
    WriteOracleSet(dir + "/train", train);
    WriteOracleSet(dir + "/test", test);
    int F = (int)(train.d * p.rf_features_percent);
    std::string command = "/usr/bin/python3 '" PROJECT_ROOT "/tests/oracles/tree_oracle.py' forest '" +
                          dir + "/train' '" + dir + "/test' " + std::to_string(F) + " " +
                          std::to_string(p.dt_min_samples_split) + " " +
                          std::to_string(p.dt_max_depth) + " " + std::to_string(p.rf_trees);
    for (int s = 1; s <= seeds; s++)
      command += " " + std::to_string(s);
    t_CommandResult r = RunCommand(command);
    ASSERT_EQ(r.status, 0) << r.output;
    std::istringstream in(r.output);
    double theirs = 0, ours = 0;
    for (int s = 1; s <= seeds; s++) {
      double accuracy, seconds;
      in >> accuracy >> seconds;
      theirs += accuracy / seeds;
      SeedRandomGenerator(s);
      rf_node **forest = Train(train);
      int right = 0;
      for (int i = 0; i < test.n(); i++)
        right += RandomForestClassify(forest, test.X()[i], nullptr, test.d, nullptr, p.rf_trees,
                                      test.classes, nullptr) == test.labels[i];
      ours += (double)right / test.n() / seeds;
      FreeRandomForest(&forest);
    }
    EXPECT_NEAR(ours, theirs, tolerance) << file;
  }
  RunCommand("rm -rf '" + dir + "'");
}

// A hand-built forest of two stumps on input 0 with threshold 1: a value
// equal to the threshold goes right, and a tie of votes gives the first class.
TEST_F(RandomForest, VotesOfAHandBuiltForest)
{
  rf_node a = {0, 1.0f, nullptr, nullptr, 0, 1};
  rf_node b = {0, 1.0f, nullptr, nullptr, 1, 1};
  rf_node *forest[] = {&a, &b, nullptr};
  scalar below[] = {0.5}, at[] = {1.0}, votes[2];
  EXPECT_EQ(RandomForestClassify(forest, at, nullptr, 1, nullptr, 2, 2, votes), 1);
  EXPECT_EQ(votes[0], 0);
  EXPECT_EQ(votes[1], 2);
  EXPECT_EQ(RandomForestClassify(forest, below, nullptr, 1, nullptr, 2, 2, votes), 0);
  EXPECT_EQ(votes[0], 1);
  EXPECT_EQ(votes[1], 1);
  EXPECT_EQ(RandomForestMargin(forest, at, 1, 2, 1, nullptr, nullptr, 2), 2);
  EXPECT_EQ(RandomForestMargin(forest, below, 1, 2, 1, nullptr, nullptr, 2), 0);
  // A masked-out input reads as 0, below the threshold.
  int mask[] = {0};
  EXPECT_EQ(RandomForestMargin(forest, at, 0, 2, 1, mask, nullptr, 2), 0);
  EXPECT_EQ(RandomForestMargin(forest, at, 1, 2, 1, mask, nullptr, 1), -1);
}

// Groups not larger than the minimum size end their side with their
// majority; a split that empties a side ends the node with the majority of
// all its rows.
TEST_F(RandomForest, SmallGroupsAndEmptySidesEndInClasses)
{
  p.rf_trees = 1;
  t_ClassSet ten = Line({{0, 0}, {1, 0}, {2, 0}, {3, 0}, {4, 1}, {5, 1}, {6, 1}, {7, 1}, {8, 1},
                         {9, 1}});
  rf_node **forest = Train(ten);
  rf_node *root = forest[0];
  EXPECT_EQ(root->left, nullptr);
  EXPECT_EQ(root->right, nullptr);
  EXPECT_EQ(root->value, 4.0f);
  EXPECT_EQ(root->left_class, 0);
  EXPECT_EQ(root->right_class, 1);
  FreeRandomForest(&forest);
  // One value: every threshold leaves the left side empty.
  t_ClassSet same = Line({{2, 1}, {2, 0}, {2, 1}});
  forest = Train(same);
  EXPECT_EQ(forest[0]->left_class, 1);
  EXPECT_EQ(forest[0]->right_class, 1);
  FreeRandomForest(&forest);
}

// Shares of inputs outside (0, 1] still draw between 1 and all inputs; with
// no used input there is no forest, and classifying with none stops.
TEST_F(RandomForest, InputsPerSplitStayWithinTheInputs)
{
  p.rf_trees = 3;
  t_ClassSet set;
  for (int i = 0; i < 30; i++)
    set.Add({(scalar)(i % 7), (scalar)i, (scalar)(i % 2)}, i < 15);
  for (scalar share : {3.0, 1.0, 0.2, 0.0, -1.0}) {
    p.rf_features_percent = share;
    SeedRandomGenerator(1);
    rf_node **forest = Train(set);
    ASSERT_NE(forest, nullptr) << share;
    scalar votes[2];
    RandomForestClassify(forest, set.X()[0], nullptr, 3, nullptr, 3, 2, votes);
    EXPECT_EQ(votes[0] + votes[1], 3) << share;
    FreeRandomForest(&forest);
  }
  int none[] = {0, 0, 0};
  EXPECT_EQ(Train(set, none), nullptr);
  t_Learner learner = {};
  SingleClassifierTraining(&p, clRF, set.X(), set.n(), set.Labels(), 3, 2, nullptr, none, nullptr,
                           true, &learner);
  EXPECT_FATAL(SingleClassifierOutput(&p, clRF, set.x[0], 3, 2, nullptr, none, set.X(), set.n(),
                                      set.Labels(), nullptr, learner, 0, nullptr, -1, nullptr),
               6, "RandomForestClassify: no forest");
  SingleClassifierFree(&p, &learner, clRF, 2, 3);
}

// One seed grows one forest; sparse rows grow the forest of the dense rows.
TEST_F(RandomForest, SeededForestsRepeatAndSparseRowsGrowTheDenseForest)
{
  p.rf_trees = 20;
  p.dt_min_samples_split = 2;
  t_ClassSet set;
  SeedRandomGenerator(2);
  for (int i = 0; i < 60; i++)
    set.Add({(scalar)RandomIndex(3), UniformDraw(), 0.0, (scalar)RandomIndex(2)}, RandomIndex(3));
  t_SparseCopy sparse(set);
  std::vector<std::vector<scalar>> votes[3];
  for (int run = 0; run < 3; run++) {
    SeedRandomGenerator(9);
    rf_node **forest = run < 2 ? Train(set)
                               : TrainRandomForest(&p, sparse.x.data(), nullptr, set.n(),
                                                   set.Labels(), set.d, nullptr,
                                                   sparse.index.data());
    votes[run] = run < 2 ? Votes(forest, set.X(), nullptr, set.n(), set.d, set.classes)
                         : Votes(forest, sparse.x.data(), sparse.index.data(), set.n(), set.d,
                                 set.classes);
    FreeRandomForest(&forest);
  }
  EXPECT_EQ(votes[0], votes[1]);
  EXPECT_EQ(votes[0], votes[2]);
}

TEST_F(RandomForest, ProgressLinePerTree)
{
  p.show_progress = 1;
  t_ClassSet set = Line({{0, 0}, {1, 1}});
  testing::internal::CaptureStdout();
  rf_node **forest = Train(set);
  std::vector<std::string> lines = SplitLines(testing::internal::GetCapturedStdout());
  ASSERT_EQ(lines.size(), 100u);
  EXPECT_EQ(lines[0], "Fitting   1/100 tree");
  EXPECT_EQ(lines[41], "Fitting  42/100 tree");
  EXPECT_EQ(lines[99], "Fitting 100/100 tree");
  FreeRandomForest(&forest);
}

}  // namespace
