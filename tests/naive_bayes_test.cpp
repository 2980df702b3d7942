#include <gtest/gtest.h>

#include <cmath>
#include <deque>
#include <set>
#include <string>
#include <vector>

#include "core/memory.h"
#include "learners/learner.h"
#include "learners/naive_bayes.h"
#include "single_label_sets.h"
#include "test_util.h"

namespace {

class NaiveBayes : public DefaultParameters {
protected:
  std::deque<t_NaiveBayes> models;  // stays in place as it grows
  std::vector<std::pair<int, int>> shapes;  // inputs, classes
  void TearDown() override
  {
    for (size_t i = 0; i < models.size(); i++)
      FreeNBC(&models[i], shapes[i].first, shapes[i].second);
    DefaultParameters::TearDown();
  }
  // A model trained on the set, released at the end of the test.
  const t_NaiveBayes *Train(t_ClassSet &set, int rule, int intervals = 100,
                            const int *selection = nullptr)
  {
    p.nbc_discretization = rule;
    p.nbc_intervals = intervals;
    models.push_back({});
    shapes.push_back({set.d, set.classes});
    TrainNBCClassifier(&p, &models.back(), set.n(), set.Labels(), set.d, set.X(), set.classes,
                       selection);
    return &models.back();
  }
};

// The set with every value replaced by its interval number.
t_ClassSet Intervals(const t_NaiveBayes *nb, const t_ClassSet &set)
{
  t_ClassSet coded;
  for (int i = 0; i < set.n(); i++) {
    std::vector<scalar> row;
    for (int j = 0; j < set.d; j++)
      row.push_back(NBCInterval(nb, j, set.rows[i][j]));
    coded.Add(row, set.labels[i]);
  }
  coded.classes = set.classes;
  return coded;
}

// Three classes over 1,000 inputs: input j of class c is c + noise, so that
// every log score lies far below the smallest exponent of a double.
t_ClassSet ManyInputs(int n, unsigned seed)
{
  t_ClassSet set;
  for (int i = 0; i < n; i++) {
    std::vector<scalar> row;
    for (int j = 0; j < 1000; j++) {
      seed = seed * 1103515245u + 12345u;
      row.push_back(i % 3 + 2.5 * ((seed >> 8) & 0xFFFF) / 65536.0);
    }
    set.Add(row, i % 3);
  }
  return set;
}

// On the scikit-learn sets, cut at the toolkit's own limits, every rule
// predicts what scikit-learn's categorical naive Bayes with Laplace smoothing
// predicts, with the same posteriors; so it does over 1,000 inputs, where
// exponentiated scores would all underflow.
TEST_F(NaiveBayes, AgreesWithCategoricalNaiveBayes)
{
  if (!HaveScikitLearn())
    GTEST_SKIP() << "scikit-learn absent";
  struct t_Case {
    std::string file;
    int rule, intervals;
    t_ClassSet train, test;
    const t_NaiveBayes *model;
  };
  std::vector<t_Case> cases;
  for (const char *file : {"iris.csv", "wine_data.csv", "breast_cancer.csv"})
    for (int rule : {nbEWD, nbEFD, nbPKID, nbWPKID, nbFANDI})
      cases.push_back({file, rule, 8, {}, {}, nullptr});
  cases.push_back({"many", nbEWD, 5, ManyInputs(150, 1), ManyInputs(60, 2), nullptr});
  cases.push_back({"many", nbFANDI, 0, ManyInputs(150, 1), ManyInputs(60, 2), nullptr});
  std::string dir = MakeTempDirectory(), list;
  for (size_t c = 0; c < cases.size(); c++) {
    t_Case &k = cases[c];
    if (k.file != "many")
      SplitAndStandardise(LoadSklearnCsv(k.file), &k.train, &k.test);
    k.model = Train(k.train, k.rule, k.intervals);
    std::string train = dir + "/train" + std::to_string(c), test = dir + "/test" + std::to_string(c);
    WriteOracleSet(train, Intervals(k.model, k.train));
    WriteOracleSet(test, Intervals(k.model, k.test));
    list += train + " " + test;
    for (int j = 0; j < k.train.d; j++)
      list += " " + std::to_string(k.model->n_intervals[j]);
    list += "\n";
  }
  WriteWholeFile(dir + "/cases", list);
  t_CommandResult r = RunCommand("/usr/bin/python3 " + OracleScript() + " nbc " + dir + "/cases");
  ASSERT_EQ(r.status, 0) << r.output;
  std::vector<std::vector<std::vector<scalar>>> blocks = ParseBlocks(r.output);
  ASSERT_EQ(blocks.size(), cases.size());
  for (size_t c = 0; c < cases.size(); c++) {
    t_Case &k = cases[c];
    int classes = k.train.classes;
    ASSERT_EQ((int)blocks[c].size(), k.test.n());
    std::set<int> predicted;
    for (int i = 0; i < k.test.n(); i++) {
      std::vector<scalar> posterior(classes);
      int mine = NBCOutput(k.model, k.test.X()[i], k.test.d, classes, posterior.data(), nullptr);
      EXPECT_EQ(mine, (int)blocks[c][i][0]) << k.file << " rule " << k.rule << " instance " << i;
      for (int q = 0; q < classes; q++)
        EXPECT_NEAR(posterior[q], blocks[c][i][q + 1], 1e-9) << k.file << " rule " << k.rule;
      predicted.insert(mine);
    }
    EXPECT_EQ((int)predicted.size(), classes) << k.file << " rule " << k.rule;
  }
  RunCommand("rm -rf '" + dir + "'");
}

TEST_F(NaiveBayes, IntervalCountsAndLimits)
{
  // "PKID" gives max(2, floor(sqrt n)) intervals, "WPKID" the weighted count.
  struct {
    int rule, n, intervals;
  } counts[] = {{nbPKID, 9, 3}, {nbPKID, 4, 2}, {nbWPKID, 400, 10}, {nbWPKID, 50, 2}};
  for (auto &c : counts) {
    t_ClassSet set;
    for (int i = 0; i < c.n; i++)
      set.Add({(scalar)i}, i % 2);
    EXPECT_EQ(Train(set, c.rule)->n_intervals[0], c.intervals) << c.rule << " " << c.n;
  }
  // "EFD" with 10 values and 3 intervals: limits at the sorted positions 3
  // and 6; a value equal to a limit belongs to the interval it closes.
  t_ClassSet ten = Line({{9, 0}, {1, 1}, {7, 0}, {3, 1}, {5, 0}, {0, 1}, {8, 0}, {2, 1}, {6, 0},
                         {4, 1}});
  const t_NaiveBayes *efd = Train(ten, nbEFD, 3);
  EXPECT_EQ(efd->limit[0][0], 3);
  EXPECT_EQ(efd->limit[0][1], 6);
  struct {
    scalar v;
    int interval;
  } values[] = {{-5, 0}, {3, 0}, {3.5, 1}, {6, 1}, {6.01, 2}, {100, 2}};
  for (auto &v : values)
    EXPECT_EQ(NBCInterval(efd, 0, v.v), v.interval) << v.v;
  // "EWD": o limits of equal width from the smallest value.
  const t_NaiveBayes *ewd = Train(ten, nbEWD, 3);
  EXPECT_DOUBLE_EQ(ewd->limit[0][0], 3);
  EXPECT_DOUBLE_EQ(ewd->limit[0][1], 6);
  EXPECT_DOUBLE_EQ(ewd->limit[0][2], 9);
  EXPECT_EQ(NBCInterval(ewd, 0, 9), 2);
  // Values 0 to 3 in 30 intervals of width 0.1: the integers lie on limits 9,
  // 19 and 29 and belong to the intervals they close (ten additions of 0.1
  // fall short of 1 and would push 1 into interval 10).
  t_ClassSet four = Line({{0, 0}, {1, 1}, {2, 0}, {3, 1}});
  const t_NaiveBayes *thirty = Train(four, nbEWD, 30);
  struct {
    scalar v;
    int interval;
  } on_limits[] = {{0, 0}, {1, 9}, {1.0000001, 10}, {2, 19}, {3, 29}};
  for (auto &v : on_limits)
    EXPECT_EQ(NBCInterval(thirty, 0, v.v), v.interval) << v.v;
}

TEST_F(NaiveBayes, SmoothedFrequenciesPriorsAndMasks)
{
  // Class 2 has no instance; input 1 only separates the classes at 10.
  t_ClassSet set;
  set.Add({0, 0}, 0);
  set.Add({1, 0}, 0);
  set.Add({2, 0}, 0);
  set.Add({10, 10}, 1);
  set.classes = 3;
  const t_NaiveBayes *nb = Train(set, nbEWD, 2);
  EXPECT_DOUBLE_EQ(nb->class_freq[0], 0.75);
  EXPECT_DOUBLE_EQ(nb->class_freq[2], 0);
  // Class 1 never reaches interval 0 of input 0: 1 / (1 + 2), never 0.
  EXPECT_DOUBLE_EQ(nb->freq[1][0][0], 1.0 / 3);
  EXPECT_DOUBLE_EQ(nb->freq[0][0][0], 4.0 / 5);
  EXPECT_DOUBLE_EQ(nb->freq[2][1][1], 0.5);
  scalar q[] = {10, 0}, posterior[3];
  EXPECT_EQ(NBCOutput(nb, q, 2, 3, posterior, nullptr), 0);
  EXPECT_EQ(posterior[2], 0);  // prior 0
  EXPECT_NEAR(posterior[0] + posterior[1] + posterior[2], 1, 1e-15);
  // With input 1 masked out, input 0 alone decides, and the margin follows.
  int mask[] = {1, 0};
  scalar masked[3];
  EXPECT_EQ(NBCOutput(nb, q, 2, 3, masked, mask), 1);
  // Scores from input 0 and the priors: 0.75 / 5 against 0.25 * 2 / 3.
  scalar s0 = 0.75 * 1 / 5, s1 = 0.25 * 2 / 3;
  EXPECT_NEAR(masked[1], s1 / (s0 + s1), 1e-12);
  EXPECT_NEAR(NBCMargin(nb, q, 2, 3, mask, 1), (s1 - s0) / (s0 + s1), 1e-12);
  scalar moved[] = {10, -50};
  scalar again[3];
  NBCOutput(nb, moved, 2, 3, again, mask);
  EXPECT_EQ(again[1], masked[1]);
  // Training on no instance is refused.
  std::vector<int> none(4, 0);
  EXPECT_FATAL(Train(set, nbFANDI, 2, none.data()), 6, "TrainNBCClassifier: no training instances");
}

}  // namespace
