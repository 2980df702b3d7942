// The folds of the learners' hyper-parameter searches: class-stratified,
// drawn from the seed, and blind to the order of the training file.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "core/random.h"
#include "learners/cross_validation_sets.h"
#include "learners/knn.h"
#include "learners/learner.h"
#include "single_label_sets.h"
#include "test_util.h"

namespace {

class SearchFolds : public DefaultParameters {};

// Class counts of each fold.
std::vector<std::vector<int>> CountsPerFold(const std::vector<int> &fold, const int *labels,
                                            int folds, int classes)
{
  std::vector<std::vector<int>> counts(folds, std::vector<int>(classes, 0));
  for (size_t i = 0; i < fold.size(); i++)
    counts[fold[i]][labels[i]]++;
  return counts;
}

// The set with its instances in an order drawn from seed; order[j] receives
// the instance of set that stands at j.
t_ClassSet Shuffled(const t_ClassSet &set, unsigned seed, std::vector<int> *order = nullptr)
{
  std::vector<int> own(set.n());
  std::vector<int> &o = order != nullptr ? *order : own;
  o.resize(set.n());
  for (int i = 0; i < set.n(); i++)
    o[i] = i;
  std::mt19937 generator(seed);
  for (int i = set.n() - 1; i > 0; i--)
    std::swap(o[i], o[generator() % (i + 1)]);
  t_ClassSet shuffled;
  for (int i : o)
    shuffled.Add(set.rows[i], set.labels[i]);
  shuffled.classes = set.classes;
  shuffled.X();
  return shuffled;
}

// Every class is spread over the folds as evenly as it can be (within one
// instance), the folds differ in size by one at most, and a seed gives the
// same folds again; the same instances in another order get the same folds
// and are gathered in the same order.
TEST_F(SearchFolds, EveryClassSpreadEvenlyWhateverTheOrder)
{
  struct t_Case {
    std::vector<int> class_sizes;
    int folds;
  } cases[] = {{{70, 76, 17, 13, 9, 29}, 10}, {{59, 71, 48}, 7}, {{3, 40}, 5}, {{5, 5}, 10}};
  for (const t_Case &c : cases) {
    t_ClassSet sorted;  // by class, as many files are
    for (int k = 0; k < (int)c.class_sizes.size(); k++)
      for (int i = 0; i < c.class_sizes[k]; i++)
        sorted.Add({(scalar)((i * 37) % 11), (scalar)i}, k);
    sorted.X();
    std::vector<int> order;
    t_ClassSet shuffled = Shuffled(sorted, 3, &order);
    int n = sorted.n(), classes = sorted.classes;
    SeedRandomGenerator(4);
    t_Folds folds = CrossValidationFolds(&p, sorted.X(), nullptr, sorted.Labels(), n, sorted.d,
                                         classes, c.folds);
    const std::vector<int> &fold = folds.fold;
    SeedRandomGenerator(4);
    EXPECT_EQ(CrossValidationFolds(&p, sorted.X(), nullptr, sorted.Labels(), n, sorted.d,
                                   classes, c.folds)
                .fold,
              fold);
    SeedRandomGenerator(4);
    t_Folds shuffled_folds = CrossValidationFolds(&p, shuffled.X(), nullptr, shuffled.Labels(), n,
                                                  shuffled.d, classes, c.folds);
    for (int j = 0; j < n; j++) {
      EXPECT_EQ(shuffled_folds.fold[j], fold[order[j]]) << "instance " << order[j];
      EXPECT_EQ(order[shuffled_folds.order[j]], folds.order[j]) << "place " << j;
    }
    auto counts = CountsPerFold(fold, sorted.Labels(), c.folds, classes);
    std::vector<int> sizes(c.folds, 0);
    for (int f = 0; f < c.folds; f++)
      for (int k = 0; k < classes; k++) {
        sizes[f] += counts[f][k];
        EXPECT_LE(std::abs(counts[f][k] * c.folds - c.class_sizes[k]), c.folds)
          << "fold " << f << " class " << k;
      }
    EXPECT_LE(*std::max_element(sizes.begin(), sizes.end()) -
                *std::min_element(sizes.begin(), sizes.end()),
              1);
    int members = 0;
    for (int f = 0; f < c.folds; f++)
      members += (int)FoldMembers(folds, f).size();
    EXPECT_EQ(members, n);
    SeedRandomGenerator(5);
    EXPECT_NE(CrossValidationFolds(&p, sorted.X(), nullptr, sorted.Labels(), n, sorted.d,
                                   classes, c.folds)
                .fold,
              fold);
  }
}

// A six-class set shaped like Glass (214 instances of 9 inputs, classes of
// 70, 76, 17, 13, 9 and 29 instances with overlapping centres), generated
// class after class: a file sorted by class.
t_ClassSet GlassLike()
{
  std::mt19937 generator(2024);
  auto uniform = [&generator]() { return (generator() + 0.5) / 4294967296.0; };
  auto normal = [&uniform]() { return sqrt(-2 * log(uniform())) * cos(2 * M_PI * uniform()); };
  const int sizes[] = {70, 76, 17, 13, 9, 29};
  t_ClassSet set;
  for (int c = 0; c < 6; c++) {
    std::vector<scalar> centre(9);
    for (scalar &v : centre)
      v = 2 * uniform() - 1;
    for (int i = 0; i < sizes[c]; i++) {
      std::vector<scalar> row(9);
      for (int j = 0; j < 9; j++)
        row[j] = centre[j] + 0.7 * normal();
      set.Add(row, c);
    }
  }
  return set;
}

// The settings the kind's search chooses on the training set (seeded with
// seed) and the test accuracy of the kind trained with them.
scalar SearchedAccuracy(const t_Parameters *p, int kind, t_ClassSet &train, t_ClassSet &test,
                        unsigned seed, t_TunedSettings *chosen)
{
  SeedRandomGenerator(seed);
  *chosen = CrossValidatedSettings(p, train.X(), train.n(), train.Labels(), nullptr, train.d,
                                   train.classes, kind, -1, nullptr, nullptr);
  t_Parameters tuned = WithTunedSettings(p, *chosen);
  t_Learner learner = {};
  SingleClassifierTraining(&tuned, kind, train.X(), train.n(), train.Labels(), train.d,
                           train.classes, nullptr, nullptr, nullptr, true, &learner);
  int right = 0;
  for (int i = 0; i < test.n(); i++)
    right += SingleClassifierOutput(&tuned, kind, test.X()[i], test.d, test.classes, nullptr,
                                    nullptr, train.X(), train.n(), train.Labels(), nullptr,
                                    learner, test.labels[i], nullptr, -1, nullptr) ==
             test.labels[i];
  SingleClassifierFree(&tuned, &learner, kind, train.classes, train.d);
  return (scalar)right / test.n();
}

// On a training file sorted by class and on the same instances shuffled, the
// SVM and k-NN searches (ten folds, kappa) choose the same settings, whose
// test accuracies lie within 2 points: the Glass-like set and scikit-learn's
// wine, whose file is sorted by class. Three seeds each.
TEST_F(SearchFolds, SortedAndShuffledFilesChooseAlike)
{
  if (!HaveScikitLearn())
    GTEST_SKIP() << "scikit-learn data absent";
  p.max_k = 15;
  struct t_Case {
    const char *name;
    t_ClassSet all;
  } cases[] = {{"Glass-like", GlassLike()}, {"wine", LoadSklearnCsv("wine_data.csv")}};
  for (t_Case &c : cases) {
    t_ClassSet sorted, test;
    SplitAndStandardise(c.all, &sorted, &test);
    t_ClassSet shuffled = Shuffled(sorted, 7);
    for (int kind : {clkNN, clSVM})
      for (unsigned seed : {1, 2, 3}) {
        t_TunedSettings a_chosen, b_chosen;
        scalar a = SearchedAccuracy(&p, kind, sorted, test, seed, &a_chosen);
        scalar b = SearchedAccuracy(&p, kind, shuffled, test, seed, &b_chosen);
        SCOPED_TRACE(std::string(c.name) + " " + LearnerName(kind) + " seed " +
                     std::to_string(seed));
        EXPECT_LE(fabs(a - b), 0.02 + 1e-12) << a << " sorted, " << b << " shuffled";
        EXPECT_EQ(a_chosen.k, b_chosen.k);
        EXPECT_EQ(a_chosen.kernel_type, b_chosen.kernel_type);
        EXPECT_EQ(a_chosen.svm_c, b_chosen.svm_c);
        EXPECT_EQ(a_chosen.gamma, b_chosen.gamma);
      }
  }
}

}  // namespace
