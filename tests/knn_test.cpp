/*
 * Tests k-NN classification, its margin and vote weighting, the neighbour-list search, and
 * cross-validated choice of k, on small hand-worked sets and against scikit-learn run through a
 * Python oracle script. Most hand cases use Line sets of one input with the query at 0, so each
 * distance is just the instance's value. The CrossValidationOfK fixture passes its parameters p to
 * CrossValidatedParameterskNN; tests change p between calls and reseed the generator where folds
 * or samples are drawn at random.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "core/catalogue.h"
#include "core/memory.h"
#include "core/random.h"
#include "data/kmeans.h"
#include "data/partition.h"
#include "learners/knn.h"
#include "single_label_sets.h"
#include "test_util.h"

namespace {

// Queries the point 0 against a one-input set and returns the predicted class. Slots are prefilled
// with -2 so any slot the search leaves untouched shows up.
int Classify(t_ClassSet &set, int k, std::vector<int> *slots, scalar *votes = nullptr,
             const int *selection = nullptr, cachecell **lists = nullptr, int classes = 2)
{
  scalar query = 0;
  // Filled with -2, unlike the -1 an empty neighbour gets, so untouched and empty slots can be
  // told apart.
  slots->assign(k, -2);
  return kNNCategory(&query, set.X(), nullptr, set.n(), k, 1, set.Labels(), classes,
                     slots->data(), selection, votes, lists, 0, nullptr, nullptr);
}

TEST(kNNCategory, MajorityOfTheNearestWithTiesToTheLowestClass)
{
  t_ClassSet set = Line({{0.1, 1}, {0.2, 0}, {-0.3, 0}, {5, 1}});
  std::vector<int> slots;
  scalar votes[2];
  // The distances are 0.1, 0.2, 0.3 and 5; the three nearest have labels 1, 0, 0, so class 0 wins
  // 2 votes to 1.
  EXPECT_EQ(Classify(set, 3, &slots, votes), 0);
  EXPECT_EQ(slots, (std::vector<int>{0, 1, 2}));
  EXPECT_EQ(votes[0], 2);
  EXPECT_EQ(votes[1], 1);
  // With k = 2 the nearest are labelled 1 and 0; the tie goes to the lower class, 0.
  EXPECT_EQ(Classify(set, 2, &slots), 0);  // one vote each
  EXPECT_EQ(Classify(set, 1, &slots), 1);
  // More slots than instances: the rest stay empty.
  EXPECT_EQ(Classify(set, 6, &slots, votes), 0);
  EXPECT_EQ(slots, (std::vector<int>{0, 1, 2, 3, -1, -1}));
  EXPECT_EQ(votes[1], 2);
}

TEST(kNNCategory, EqualDistancesPutTheLaterInstanceFirstAndNeverDisplaceTheLastSlot)
{
  t_ClassSet set = Line({{1, 0}, {-1, 1}, {2, 1}});
  std::vector<int> slots;
  // Instances 0 and 1 are both at distance 1; the later one, 1, takes the first slot.
  Classify(set, 2, &slots);
  EXPECT_EQ(slots, (std::vector<int>{1, 0}));
  // With one slot, instance 0 is found first and instance 1, at equal distance, does not displace
  // it.
  EXPECT_EQ(Classify(set, 1, &slots), 0);
  EXPECT_EQ(slots, (std::vector<int>{0}));
}

// Instance 1 sits at the query itself, distance 0.
TEST(kNNCategory, QueryInsideTheTrainingSetFindsItself)
{
  t_ClassSet set = Line({{3, 0}, {0, 1}, {0.5, 0}});
  std::vector<int> slots;
  EXPECT_EQ(Classify(set, 1, &slots), 1);
  EXPECT_EQ(slots[0], 1);
}

TEST(kNNCategory, NeighbourListsSkipUnselectedInstances)
{
  // The list is not the distance order: it is taken as given.
  t_ClassSet set = Line({{0, 0}, {9, 1}, {1, 0}, {2, 1}});
  cachecell row[4] = {2, 0, 1, 3};
  cachecell *lists[1] = {row};
  std::vector<int> slots;
  int selection[4] = {0, 1, 0, 1};
  // The list order is 2, 0, 1, 3, and only 1 and 3 are selected, so k = 1 takes instance 1 at 9
  // even though instance 3 at 2 is nearer.
  EXPECT_EQ(Classify(set, 1, &slots, nullptr, selection, lists), 1);
  EXPECT_EQ(slots[0], 1);
  // Without a selection the first two entries of the list, 2 and 0, fill the slots, and both are
  // class 0.
  EXPECT_EQ(Classify(set, 2, &slots, nullptr, nullptr, lists), 0);
  EXPECT_EQ(slots, (std::vector<int>{2, 0}));
  // An empty reference set: class 0, no neighbour.
  int none[4] = {0, 0, 0, 0};
  EXPECT_EQ(Classify(set, 1, &slots, nullptr, none), 0);
  EXPECT_EQ(slots[0], -1);
}

// Each case queries 0 with true label 0 over 3 classes. In these cases the margin is positive
// where the neighbours favour class 0, negative where another class is nearer, and 0 for an empty
// set.
TEST(kNNMargin, HandWorkedCases)
{
  struct {
    std::vector<std::pair<scalar, int>> points;  // true label is 0
    int k;
    scalar margin;
  } cases[] = {
    {{{1, 0}, {3, 1}}, 1, 2.0},
    {{{0.5, 1}, {0.7, 1}}, 1, -2.0},
    {{{0, 1}}, 1, -1.0},
    {{{0.25, 0}}, 1, 4.0},
    {{{1e-7, 0}}, 1, 1.0},
    {{}, 1, 0.0},
    {{{1, 0}, {2, 0}, {3, 1}, {4, 0}, {9, 1}}, 4, 0.5},
    {{{1, 1}, {2, 1}, {3, 0}, {4, 2}}, 4, -0.25},
  };
  // Line builds a fresh set for each case; k and the expected margin come from the case.
  for (auto &c : cases) {
    t_ClassSet set = Line(c.points);
    scalar query = 0;
    EXPECT_DOUBLE_EQ(kNearestNeighbourMargin(&query, 0, nullptr, set.X(), set.n(), 1, c.k,
                                             set.Labels(), 3, nullptr),
                     c.margin)
      << c.points.size() << " points, k " << c.k;
  }
}

// Votes fall linearly from 1 at the nearest slot to 0 at the furthest filled slot. For example,
// distances 1, 2, 3 give (3 − 2) / (3 − 1) = 0.5 for the middle slot.
TEST(WeightVotes, NearestCountsOneAndFurthestFilledSlotZero)
{
  int labels[3] = {0, 1, 2};
  scalar votes[3];
  struct {
    std::vector<scalar> distances;
    std::vector<int> slots;
    std::vector<scalar> votes;
  } cases[] = {
    {{1, 2, 3}, {0, 1, 2}, {1, 0.5, 0}},
    {{2, 2, 2}, {0, 1, 2}, {1, 1, 1}},
    // Fewer neighbours than slots: the spread ends at the last filled slot.
    {{1, 3, 1e21}, {0, 1, -1}, {1, 0, 0}},
    {{1e21, 1e21, 1e21}, {-1, -1, -1}, {0, 0, 0}},
  };
  // Each label is a different class, so votes[c] is the weight of slot c.
  for (auto &c : cases) {
    WeightVotes(votes, 3, c.distances.data(), c.slots.data(), labels, 3);
    EXPECT_EQ(std::vector<scalar>(votes, votes + 3), c.votes);
  }
}

// Instance r of the set against the set itself, through neighbour lists.
TEST(kNearestNeighbourCache, MultiplicitiesFillSlotsAndScalesWeighDistances)
{
  // Labels 1, 0, 1, 0 at 0, 1, 2 and 4. Each selection value is how many slots an instance may
  // fill: 0 drops instance 0, and 2 lets instance 2 fill two slots.
  t_ClassSet set = Line({{0, 1}, {1, 0}, {2, 1}, {4, 0}});
  cachecell row[4] = {0, 1, 2, 3};
  cachecell *lists[4] = {row, row, row, row};
  int slots[3];
  int selection[4] = {0, 1, 2, 1};
  auto classify = [&](bool weighted, const scalar *scales) {
    return kNearestNeighbourCache(0, selection, 4, slots, set.Labels(), 3, lists, set.X(), 1, 2,
                                  weighted, scales, nullptr, nullptr);
  };
  // Query instance 0 with k = 3: slots 1, 2, 2 give labels 0, 1, 1, so class 1.
  EXPECT_EQ(classify(false, nullptr), 1);
  EXPECT_EQ(std::vector<int>(slots, slots + 3), (std::vector<int>{1, 2, 2}));
  // Distances 1, 2, 2: weights 1, 0, 0.
  EXPECT_EQ(classify(true, nullptr), 0);
  // Scaled to 4, 2, 2 the furthest filled slot is nearer than the first: all count 1.
  scalar scales[4] = {1, 0.25, 1, 1};
  EXPECT_EQ(classify(true, scales), 1);
  scalar zero[4] = {1, 0, 1, 1};
  EXPECT_FATAL(classify(true, zero), 6, "distance scale of a neighbour is not positive");
  // Without lists it is the plain search, the instance itself included.
  EXPECT_EQ(kNearestNeighbourCache(0, nullptr, 4, slots, set.Labels(), 1, nullptr, set.X(), 1, 2,
                                   false, nullptr, nullptr, nullptr),
            1);
}

// Dense and sparse storage of the same rows find the same neighbours.
TEST(kNNCategory, SparseRowsWithInputWeights)
{
  // Sparse rows list 1-based feature numbers ending in -1, so a is (1, 0, 2), b is (0, 3, 0), c is
  // (1, 1, 0), and the query is (0, 1, 0).
  scalar a[] = {1, 2}, b[] = {3}, c[] = {1, 1};
  int ia[] = {1, 3, -1}, ib[] = {2, -1}, ic[] = {1, 2, -1};
  scalar *x[] = {a, b, c};
  int *index[] = {ia, ib, ic};
  int labels[] = {0, 1, 2};
  scalar q[] = {1};
  int iq[] = {2, -1};
  int slots[3];
  // Distances² to (1,0,2), (0,3,0), (1,1,0) from (0,1,0): 6, 4, 1.
  EXPECT_EQ(kNNCategory(q, x, nullptr, 3, 3, 3, labels, 3, slots, nullptr, nullptr, nullptr, -1,
                        index, iq),
            0);
  // Nearest first: c, then b, then a; one vote each, so the tie gives class 0.
  EXPECT_EQ(std::vector<int>(slots, slots + 3), (std::vector<int>{2, 1, 0}));
  // Weight 0 on input 2 and 3 on input 3: 1 + 12, 0, 1.
  int weights[] = {1, 0, 3};
  kNNCategory(q, x, weights, 3, 3, 3, labels, 3, slots, nullptr, nullptr, nullptr, -1, index, iq);
  EXPECT_EQ(std::vector<int>(slots, slots + 3), (std::vector<int>{1, 2, 0}));
}

// Predictions equal scikit-learn's brute-force k-NN on the standardised sets,
// for k where no two candidate neighbours tie.
TEST(kNNCategory, AgreesWithScikitLearnOnStandardisedSets)
{
  // Skipped when the oracle's Python environment lacks scikit-learn.
  if (!HaveScikitLearn())
    GTEST_SKIP() << "scikit-learn absent";
  std::string dir = MakeTempDirectory();
  const std::map<std::string, std::string> ks = {
    {"iris.csv", "1 7"}, {"wine_data.csv", "1 3 7"}, {"breast_cancer.csv", "1 3 7"}};
  for (const auto &entry : ks) {
    SCOPED_TRACE(entry.first);
    t_ClassSet train, test;
    SplitAndStandardise(LoadSklearnCsv(entry.first), &train, &test);
    WriteOracleSet(dir + "/train", train);
    WriteOracleSet(dir + "/test", test);
    // For each k requested, the oracle prints k, the gap between the k-th and (k+1)-th neighbour
    // distances, and then the expected class of every test instance.
    t_CommandResult r = RunCommand("/usr/bin/python3 '" + OracleScript() + "' knn '" + dir +
                                   "/train' '" + dir + "/test' " + entry.second);
    ASSERT_EQ(r.status, 0) << r.output;
    std::istringstream lines(r.output);
    int k, checked = 0;
    double gap;
    // A gap of 1e-9 or less means tied neighbours, where the two implementations may order them
    // differently.
    while (lines >> k >> gap) {
      ASSERT_GT(gap, 1e-9) << "tied neighbours at k " << k;
      std::vector<int> slots(k);
      for (int i = 0; i < test.n(); i++) {
        int expected;
        lines >> expected;
        EXPECT_EQ(kNNCategory(test.x[i], train.X(), nullptr, train.n(), k, train.d,
                              train.Labels(), train.classes, slots.data(), nullptr, nullptr,
                              nullptr, -1, nullptr, nullptr),
                  expected)
          << "k " << k << ", test instance " << i;
      }
      checked++;
    }
    // One block per k in the list, which is the number of spaces plus one.
    EXPECT_EQ(checked, (int)std::count(entry.second.begin(), entry.second.end(), ' ') + 1);
  }
  RunCommand("rm -rf '" + dir + "'");
}

class CrossValidationOfK : public DefaultParameters {
protected:
  // Runs the cross-validated search for k on the whole set with the fixture's parameters, an
  // optional selection and dense rows.
  int Choose(t_ClassSet &set, const int *selection = nullptr)
  {
    return CrossValidatedParameterskNN(&p, set.X(), set.n(), set.Labels(), nullptr, set.d,
                                       set.classes, -1, selection, nullptr);
  }
};

// Every k, over the folds the search draws from the seed, as scikit-learn's
// k-NN scores it; the chosen k is the first with the best kappa, and the
// printed accuracies are the oracle's.
TEST_F(CrossValidationOfK, AgreesWithScikitLearnFoldByFold)
{
  if (!HaveScikitLearn())
    GTEST_SKIP() << "scikit-learn absent";
  std::string dir = MakeTempDirectory();
  t_ClassSet train, test;
  SplitAndStandardise(LoadSklearnCsv("wine_data.csv"), &train, &test);
  WriteOracleSet(dir + "/train", train);
  p.cv_folds = 7;
  p.min_k = 1;
  p.max_k = 15;
  WriteSearchFolds(dir + "/folds", &p, train, 5);
  t_CommandResult r = RunCommand("/usr/bin/python3 '" + OracleScript() + "' cv '" + dir +
                                 "/train' '" + dir + "/folds' 1 15");
  ASSERT_EQ(r.status, 0) << r.output;
  std::istringstream lines(r.output);
  std::map<int, double> accuracy;
  int k, best_k = 0;
  // best starts below −1, the lowest kappa, and the strict > keeps the first k among equal kappas,
  // as the search is expected to.
  double a, kappa, best = -2;
  while (lines >> k >> a >> kappa) {
    accuracy[k] = a;
    if (kappa > best) {
      best = kappa;
      best_k = k;
    }
  }
  ASSERT_EQ(accuracy.size(), 15u);
  p.cv_performance_measure = pfKappa;
  EXPECT_EQ(Choose(train), best_k);

  // This second search, reseeded with 5, prints one accuracy line per k, and each is compared with
  // the oracle.
  p.cv_performance_measure = pfAccuracy;
  p.show_progress = 2;
  p.verbose = 1;
  SeedRandomGenerator(5);
  testing::internal::CaptureStdout();
  Choose(train);
  std::istringstream printed(testing::internal::GetCapturedStdout());
  std::string line;
  int seen = 0;
  while (std::getline(printed, line)) {
    double value;
    // The accuracy is printed with six decimals, so it can differ from the oracle by up to 5e-7
    // through rounding.
    ASSERT_EQ(sscanf(line.c_str(), "Accuracy: %lf\tk = %d", &value, &k), 2) << line;
    EXPECT_NEAR(value, accuracy[k], 5e-7) << "k " << k;
    seen++;
  }
  EXPECT_EQ(seen, 15);
  RunCommand("rm -rf '" + dir + "'");
}

// Two far apart clusters: every k up to 3 classifies every fold right.
t_ClassSet TwoClusters(int per_class)
{
  // Instance i is class i % 2, placed near 0 or 100 on the first input, with the second input
  // always 1.
  t_ClassSet set;
  for (int i = 0; i < 2 * per_class; i++)
    set.Add({(i % 2) * 100.0 + i * 0.01, 1.0}, i % 2);
  set.X();
  return set;
}

TEST_F(CrossValidationOfK, EqualMeasuresKeepTheSmallestK)
{
  t_ClassSet set = TwoClusters(10);
  p.min_k = 2;
  p.max_k = 4;
  p.cv_folds = 5;
  p.cv_performance_measure = pfAccuracy;
  p.verbose = 2;
  // k = 2, 3 and 4 all score accuracy 1, so the smallest wins; verbose 2 logs the choice to
  // out_file.
  EXPECT_EQ(Choose(set), 2);
  EXPECT_EQ(ReadStream(p.out_file), "Best k: 2 (from cross-validation)\n");
}

// Unselected instances still stand in the validation blocks but never train:
// here only mislabelled copies stay selected near each validation instance.
TEST_F(CrossValidationOfK, SelectionLimitsTheTrainingFolds)
{
  // With every instance selected, k = 1 classifies every fold perfectly.
  t_ClassSet set = TwoClusters(10);
  std::vector<int> selection(set.n(), 1);
  p.min_k = 1;
  p.max_k = 1;
  p.cv_folds = 2;
  p.cv_performance_measure = pfAccuracy;
  p.show_progress = 2;
  p.verbose = 1;
  testing::internal::CaptureStdout();
  Choose(set);
  std::string all = testing::internal::GetCapturedStdout();
  EXPECT_EQ(all, "Accuracy: 1.000000\tk = 1\n");
  for (int i = 0; i < set.n(); i++)
    selection[i] = set.labels[i] == 0;  // folds train on class 0 only
  testing::internal::CaptureStdout();
  // The training folds now hold only class 0, so every class-1 validation instance is wrong: 10 of
  // 20, giving 0.5.
  Choose(set, selection.data());
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "Accuracy: 0.500000\tk = 1\n");
}

// A sampled cross-validation is the plain one over the sample that the same
// seed draws.
TEST_F(CrossValidationOfK, SamplingCrossValidatesTheSampleOfTheSameDraw)
{
  if (!HaveScikitLearn())
    GTEST_SKIP() << "scikit-learn data absent";
  t_ClassSet train, test;
  SplitAndStandardise(LoadSklearnCsv("wine_data.csv"), &train, &test);
  p.cv_folds = 4;
  p.min_k = 1;
  p.max_k = 9;
  p.cv_sampling_size = 30;
  p.cv_performance_measure = pfAccuracy;
  // For each sampling method, with and without stratification, the search is run with sampling,
  // and then the same sample is rebuilt from the same seed.
  for (int method : {cvsKMeans, cvsStratified}) {
    for (bool stratified : {false, true}) {
      SCOPED_TRACE(std::to_string(method) + (stratified ? " stratified" : ""));
      p.cv_sampling = method;
      p.stratified_sampling = stratified;
      SeedRandomGenerator(5);
      int sampled_k = Choose(train);

      SeedRandomGenerator(5);
      t_ClassSet sample;
      // rows and labels are passed by address to the samplers; with the release flag false the
      // caller's set is expected to stay usable.
      scalar **rows = train.X();
      int *labels = train.labels.data();
      if (method == cvsKMeans) {
        scalar **s_rows = nullptr;
        int *s_labels = nullptr, count = 0;
        (stratified ? kMeansStratifiedSample : kMeansSample)(&p, &rows, train.n(), &labels,
                                                            &s_rows, &s_labels, &count,
                                                            train.classes, train.d, 30, nullptr,
                                                            false);
        for (int i = 0; i < count; i++)
          sample.Add(std::vector<scalar>(s_rows[i], s_rows[i] + train.d), s_labels[i]);
        FreeScalarMatrix(&s_rows, count);
        FreeIntegerVector(&s_labels);
      } else {
        // strata is n / 30 rounded up and room is n / strata rounded up, so each block holds at
        // most about 30; for example, n = 120 gives 4 strata of 30. The first block is the sample.
        int strata = (train.n() + 29) / 30, room = (train.n() + strata - 1) / strata;
        std::vector<std::vector<scalar *>> data(strata, std::vector<scalar *>(room));
        std::vector<std::vector<int>> s_labels(strata, std::vector<int>(room)),
          list(strata, std::vector<int>(room));
        std::vector<scalar **> data_rows;
        std::vector<int *> label_rows, list_rows;
        for (int s = 0; s < strata; s++) {
          data_rows.push_back(data[s].data());
          label_rows.push_back(s_labels[s].data());
          list_rows.push_back(list[s].data());
        }
        std::vector<int> sizes(strata);
        scalar ***d_ptr = data_rows.data();
        int **l_ptr = label_rows.data(), **list_ptr = list_rows.data(), *sizes_ptr = sizes.data();
        int ***no_index = nullptr;
        // The pointer arrays let DataPartition write into vectors owned here; list records which
        // training rows each block took.
        DataPartition(&p, rows, train.n(), labels, nullptr, &strata, &d_ptr, &sizes_ptr, &l_ptr,
                      train.classes, &list_ptr, nullptr, &no_index, train.d, room, pRANDOM,
                      stratified, nullptr);
        // list[0] holds training row numbers, so the sample is taken from train.rows rather than
        // from the block's own row pointers.
        for (int i = 0; i < sizes[0]; i++)
          sample.Add(train.rows[list[0][i]], s_labels[0][i]);
      }
      sample.classes = train.classes;
      EXPECT_LT(sample.n(), train.n());
      // Sampling is switched off so the second search cross-validates the sample itself.
      p.cv_sampling = cvsNone;
      EXPECT_EQ(Choose(sample), sampled_k);
    }
  }
}

// Each case is expected to stop with its exit code and message; the parentheses are escaped
// because the message is matched as a pattern.
TEST_F(CrossValidationOfK, SettingsThatCannotGiveAKStopTheRun)
{
  t_ClassSet set = TwoClusters(6);
  struct {
    void (*set_up)(t_Parameters *);
    int code;
    const char *message;
  } cases[] = {
    {[](t_Parameters *q) { q->min_k = 5, q->max_k = 3; }, 6, "Minimum k \\(5\\) above Maximum k \\(3\\)"},
    {[](t_Parameters *q) { q->min_k = 0; }, 6, "Minimum k must be at least 1"},
    {[](t_Parameters *q) { q->cv_folds = 0; }, 6, "CV folds must be at least 2 \\(0 given\\)"},
    {[](t_Parameters *q) { q->cv_folds = 1; }, 6, "CV with just one fold"},
    {[](t_Parameters *q) { q->cv_folds = 13; }, 6, "CV with more folds \\(13\\) than instances \\(12\\)"},
    {[](t_Parameters *q) { q->cv_performance_measure = pfauROC; }, 1,
     "Not yet implemented: Metric for cross-validation of parameters"},
    {[](t_Parameters *q) {
       q->random_undersampling_for_training = true;
       q->random_undersampling_ratio = 0.5;
     },
     6, "Random undersampling ratio 0.5 below 1 would remove every majority instance"},
  };
  // p is restored after each case so one case's setting cannot cause the next case's failure.
  for (auto &c : cases) {
    t_Parameters saved = p;
    c.set_up(&p);
    EXPECT_FATAL(Choose(set), c.code, c.message);
    p = saved;
  }
  // TwoClusters(6) has 12 instances, which is why 13 folds fail above; adding a third class makes
  // a two-class measure fail.
  t_ClassSet three = set;
  three.Add({50, 1}, 2);
  three.X();
  p.cv_performance_measure = pfGMean;
  EXPECT_FATAL(Choose(three), 6, "Two-class measure for multi-class problem");
}

// The measures of each k printed by a search, with the chosen k.
std::string SearchLines(t_Parameters *p, t_ClassSet &set, unsigned seed)
{
  // Reseeds first, so two calls with equal settings and seed must print the same lines and pick
  // the same k.
  SeedRandomGenerator(seed);
  testing::internal::CaptureStdout();
  int k = CrossValidatedParameterskNN(p, set.X(), set.n(), set.Labels(), nullptr, set.d,
                                      set.classes, -1, nullptr, nullptr);
  return testing::internal::GetCapturedStdout() + "k " + std::to_string(k);
}

// Undersampled training folds keep the minority class with "Random
// undersampling ratio" times as many of the other class, drawn anew for
// every k and fold; folds that need no undersampling leave the search and
// the random sequence as they were.
TEST_F(CrossValidationOfK, UndersampledTrainingFolds)
{
  if (!FileExists(sklearn_data + "breast_cancer.csv"))
    GTEST_SKIP() << "scikit-learn data absent";
  t_ClassSet train, test;
  SplitAndStandardise(LoadSklearnCsv("breast_cancer.csv"), &train, &test);
  p.cv_folds = 5;
  p.max_k = 15;
  p.cv_performance_measure = pfGMean;
  p.show_progress = 2;
  p.verbose = 1;
  std::string plain = SearchLines(&p, train, 4);
  // The next number from the generator records its state after the plain search, for comparison
  // after the undersampled ones.
  long after_plain = random();
  p.random_undersampling_for_training = true;
  // A ratio this large leaves every fold as it is, so the output and the generator state must
  // match the plain search.
  p.random_undersampling_ratio = 1000;
  EXPECT_EQ(SearchLines(&p, train, 4), plain);
  EXPECT_EQ(random(), after_plain);
  p.random_undersampling_ratio = 1.9;  // truncated to 1
  std::string undersampled = SearchLines(&p, train, 4);
  EXPECT_NE(undersampled, plain);
  EXPECT_NE(random(), after_plain);
  // Repeating with the same seed gives the same undersampled result.
  EXPECT_EQ(SearchLines(&p, train, 4), undersampled);
  // With weighted sampling set, the search is expected to match the plain one.
  p.weighted_sampling_for_training = true;
  EXPECT_EQ(SearchLines(&p, train, 4), plain);
  // Sparse rows cannot be undersampled.
  p.weighted_sampling_for_training = false;
  // Each sparse row stores only feature 1; undersampling with sparse rows is expected to stop with
  // code 1.
  std::vector<std::vector<int>> lists(train.n(), std::vector<int>{1, -1});
  std::vector<int *> index;
  for (auto &l : lists)
    index.push_back(l.data());
  EXPECT_FATAL(CrossValidatedParameterskNN(&p, train.X(), train.n(), train.Labels(), nullptr, 1, 2,
                                           -1, nullptr, index.data()),
               1, "Undersampling for training with sparse data");
}

TEST_F(CrossValidationOfK, ObtainedKLeavesTheSettingAlone)
{
  t_ClassSet set = TwoClusters(10);
  p.k = 7;
  p.min_k = 3;
  p.max_k = 5;
  p.cv_folds = 5;
  // All k from 3 to 5 classify the two clusters perfectly, so the smallest, 3, is returned while
  // p.k stays 7.
  EXPECT_EQ(ObtainkCrossValidation(&p, nullptr, set.X(), set.n(), set.Labels(), set.d, 2,
                                   nullptr, nullptr),
            3);
  EXPECT_EQ(p.k, 7);
  // Any non-null sparse index is expected to stop with code 1.
  int *index[1] = {nullptr};
  EXPECT_FATAL(ObtainkCrossValidation(&p, nullptr, set.X(), set.n(), set.Labels(), set.d, 2,
                                      index, nullptr),
               1, "Sparse format for cross-validated k");
}

}  // namespace
