// The margin-based feature selection: its 1-NN filter against scikit-learn's
// leave-one-out 1-NN, its cache, weighted error, measures, stop rule,
// information measures and conditional exclusion worked by hand, and the
// driver featmargin_run on generated sets.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <functional>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "core/catalogue.h"
#include "core/parameter_enums.h"
#include "learners/boosting_weights.h"
#include "modules/featmargin/featmargin.h"
#include "single_label_sets.h"
#include "test_util.h"

namespace {

// A portable generator (splitmix64), so that the generated sets are the same
// with every standard library.
struct t_TestRandom {
  uint64_t state;
  explicit t_TestRandom(uint64_t seed) : state(seed) {}
  uint64_t Next()
  {
    uint64_t z = (state += 0x9e3779b97f4a7c15ULL);
    z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9ULL;
    z = (z ^ (z >> 27)) * 0x94d049bb133111ebULL;
    return z ^ (z >> 31);
  }
  double Uniform() { return ((Next() >> 11) + 0.5) / 9007199254740992.0; }
  double Gaussian() { return sqrt(-2 * log(Uniform())) * cos(2 * M_PI * Uniform()); }
};

// Gaussian inputs; the class is the sign of the sum of the informative
// inputs plus noise of the given deviation (two classes), or for three
// classes the sum cut at -0.5 and 0.5.
t_ClassSet Generated(uint64_t seed, int n, int d, const std::vector<int> &informative,
                     double noise, int classes = 2)
{
  t_TestRandom random(seed);
  t_ClassSet set;
  for (int i = 0; i < n; i++) {
    std::vector<scalar> row(d);
    for (int f = 0; f < d; f++)
      row[f] = random.Gaussian();
    double sum = noise * random.Gaussian();
    for (int f : informative)
      sum += row[f];
    int label = classes == 2 ? sum > 0 : sum < -0.5 ? 0 : sum < 0.5 ? 1 : 2;
    set.Add(row, label);
  }
  set.classes = classes;
  set.X();
  return set;
}

// The set in the toolkit's text format, one class flag per instance.
std::string MlText(const t_ClassSet &set, int begin, int end)
{
  std::ostringstream text;
  text.precision(17);
  text << "[MULTILABEL, DENSE]\n$ " << end - begin << "\n$ " << set.d << "\n$ " << set.classes
       << "\n";
  for (int i = begin; i < end; i++) {
    for (scalar v : set.rows[i])
      text << v << " ";
    text << "[";
    for (int c = 0; c < set.classes; c++)
      text << " " << (set.labels[i] == c);
    text << " ]\n";
  }
  return text.str();
}

std::vector<int> Ones(int d)
{
  return std::vector<int>(d, 1);
}

class Featmargin : public DefaultParameters {
protected:
  void SetUp() override
  {
    DefaultParameters::SetUp();
    p.mabuse_classifier = clkNN;
    p.k = 1;
  }
};

}  // namespace

// ---------------------------------------------------------------------------
// The filter's classifier

// For every candidate of the first forward step (one feature) and of the
// first backward step (every feature but one), the semi-cache search with and
// without the cache predicts what scikit-learn's leave-one-out
// KNeighborsClassifier(1) predicts.
TEST_F(Featmargin, FirstStepPredictionsAreScikitLearnsLeaveOneOut1NN)
{
  if (!HaveScikitLearn())
    GTEST_SKIP() << "scikit-learn is not installed";
  int d = 8;
  t_ClassSet set = Generated(7, 90, d, {1, 4, 6}, 0.7, 3);
  int n = set.n();
  std::string dir = MakeTempDirectory();
  std::ostringstream table;
  table.precision(17);
  for (int i = 0; i < n; i++) {
    table << set.labels[i];
    for (scalar v : set.rows[i])
      table << " " << v;
    table << "\n";
  }
  WriteWholeFile(dir + "/set", table.str());
  t_CommandResult r = RunCommand("/usr/bin/python3 '" PROJECT_ROOT
                                 "/tests/oracles/featmargin_oracle.py' '" + dir + "/set'");
  ASSERT_EQ(r.status, 0) << r.output;
  std::map<std::pair<std::string, int>, std::vector<int>> expected;
  for (const std::string &line : SplitLines(r.output)) {
    std::istringstream in(line);
    std::string step;
    int f;
    in >> step >> f;
    std::vector<int> &predicted = expected[{step, f}];
    for (int c; in >> c;)
      predicted.push_back(c);
  }
  ASSERT_EQ(expected.size(), (size_t)(2 * d));

  t_SqDistanceCache empty, full;
  ReserveAndInitializeCache(&empty, n);
  ReserveAndInitializeCache(&full, n);
  std::vector<int> all = Ones(d);
  InitializaCacheToActualSqDistance(&full, set.X(), all.data(), d);
  std::vector<int> predicted(n);
  for (int f = 0; f < d; f++) {
    std::vector<int> S(d, 0);
    S[f] = 1;
    NearestNeighborWithSemiCache(set.X(), S.data(), n, d, set.Labels(), &empty, predicted.data(),
                                 f, -1, 1);
    EXPECT_EQ(predicted, (expected[{"forward", f}])) << "adding " << f << " to the cache";
    NearestNeighborWithSemiCache(set.X(), S.data(), n, d, set.Labels(), NULL, predicted.data(),
                                 -1, -1, 1);
    EXPECT_EQ(predicted, (expected[{"forward", f}])) << "feature " << f << " without a cache";
    S = all;
    S[f] = 0;
    NearestNeighborWithSemiCache(set.X(), S.data(), n, d, set.Labels(), &full, predicted.data(),
                                 -1, f, 1);
    EXPECT_EQ(predicted, (expected[{"backward", f}])) << "removing " << f << " from the cache";
    NearestNeighborWithSemiCache(set.X(), S.data(), n, d, set.Labels(), NULL, predicted.data(),
                                 -1, -1, 1);
    EXPECT_EQ(predicted, (expected[{"backward", f}])) << "all but " << f << " without a cache";
  }
  ReleaseCache(&empty);
  ReleaseCache(&full);
  RunCommand("rm -rf '" + dir + "'");
}

// Adding features to the cache in any order, and removing one, gives the
// squared distances summed directly.
TEST_F(Featmargin, CacheFollowsAddedAndRemovedFeatures)
{
  t_ClassSet set = Generated(3, 12, 5, {0}, 1);
  int n = set.n();
  t_SqDistanceCache cache;
  ReserveAndInitializeCache(&cache, n);
  for (int f : {3, 0, 4, 1})
    UpdateCache(&cache, set.X(), f, 1);
  UpdateCache(&cache, set.X(), 4, -1);
  for (int i = 0; i < n; i++)
    for (int j = 0; j < n; j++) {
      double direct = 0;
      for (int f : {0, 1, 3})
        direct += (set.rows[i][f] - set.rows[j][f]) * (set.rows[i][f] - set.rows[j][f]);
      EXPECT_NEAR(cache.d2[i][j], direct, 1e-12) << i << ", " << j;
    }
  ReleaseCache(&cache);
  // (n² + n) · 8 bytes: 46,341 instances overflow 32-bit arithmetic; 70,000
  // need 36.5 GB, above the 32 GB limit.
  EXPECT_EQ(SqDistanceCacheBytes(46341), (uint64_t)46341 * 46342 * 8);
  EXPECT_NEAR(SqDistanceCacheBytes(70000) / double(1ULL << 30), 36.51, 0.01);
  EXPECT_TRUE(SqDistanceCacheFits(46341));
  EXPECT_TRUE(SqDistanceCacheFits(65535));
  EXPECT_FALSE(SqDistanceCacheFits(70000));
}

// Weighted error worked by hand; an instance without any neighbour (a set of
// one) is predicted -1 and counts as wrong.
TEST_F(Featmargin, FilterWeightedErrorAndTheInstanceWithoutNeighbour)
{
  std::vector<int> labels = {0, 1, 1, 2}, right = {0, 1, 1, 2}, two_wrong = {0, 2, 1, 0};
  std::vector<scalar> w = {0.1, 0.2, 0.3, 0.4};
  std::vector<char> hits(4, 0);
  EXPECT_EQ(GetFilterWeightedError(4, labels.data(), hits.data(), w.data(), right.data()), 0);
  EXPECT_EQ(hits, (std::vector<char>{1, 1, 1, 1}));
  EXPECT_NEAR(GetFilterWeightedError(4, labels.data(), hits.data(), w.data(), two_wrong.data()),
              0.6, 1e-15);
  EXPECT_EQ(hits, (std::vector<char>{1, 0, 1, 0}));

  t_ClassSet one = Line({{0.5, 1}});
  std::vector<int> S = {1}, predicted = {7};
  NearestNeighborWithSemiCache(one.X(), S.data(), 1, 1, one.Labels(), NULL, predicted.data(), -1,
                               -1, 1);
  EXPECT_EQ(predicted[0], -1);
  std::vector<scalar> weight = {1};
  std::vector<char> hit = {1};
  EXPECT_EQ(GetFilterWeightedError(1, one.Labels(), hit.data(), weight.data(), predicted.data()),
            1);
  EXPECT_EQ(hit[0], 0);
}

// The mean 1-NN margin on a line: instances 0 (class 0), 1 (class 0), 3
// (class 1), 7 (class 1). Margins (miss - hit) / (miss + hit):
// 0: (3-1)/(3+1); 1: (2-1)/3; 3: (2-4)/6; 7: (6-4)/10.
TEST_F(Featmargin, MarginOfTheNearestHitAndMissWorkedByHand)
{
  t_ClassSet set = Line({{0, 0}, {1, 0}, {3, 1}, {7, 1}});
  std::vector<int> S = {1};
  double expected = (0.5 + 1.0 / 3 - 1.0 / 3 + 0.2) / 4;
  EXPECT_NEAR(NearestNeighborMarginWithSemiCache(set.X(), S.data(), 4, 1, set.Labels(), NULL, -1,
                                                 -1),
              expected, 1e-12);
  t_SqDistanceCache cache;
  ReserveAndInitializeCache(&cache, 4);
  EXPECT_NEAR(NearestNeighborMarginWithSemiCache(set.X(), S.data(), 4, 1, set.Labels(), &cache, 0,
                                                 -1),
              expected, 1e-12);
  ReleaseCache(&cache);
  // One class only: no miss, every margin 1.
  t_ClassSet same = Line({{0, 0}, {2, 0}});
  EXPECT_EQ(NearestNeighborMarginWithSemiCache(same.X(), S.data(), 2, 1, same.Labels(), NULL, -1,
                                               -1),
            1);
}

// ---------------------------------------------------------------------------
// Performance of a selection

// Predictions of 8 instances, classes 0,0,0,0,1,1,1,2 predicted
// 0,0,1,-1,1,1,0,2: trace 5 of 8; rows 4,3,1; columns 3,3,1 (the -1 in no
// column); kappa (5*8 - (12+9+1)) / (64 - 22) = 18/42.
TEST_F(Featmargin, PerformanceOfPredictionsMatchesHandWorkedMeasures)
{
  std::vector<int> labels = {0, 0, 0, 0, 1, 1, 1, 2}, predicted = {0, 0, 1, -1, 1, 1, 0, 2};
  auto measure = [&](int m, const std::vector<int> &l, const std::vector<int> &pr, int classes,
                     int minority) {
    return SubspaceUnweightedPerformance(&p, clkNN, NULL, l.data(), (int)l.size(), classes, NULL,
                                         0, m, minority, NULL, 0, NULL, true, pr.data(), NULL,
                                         (int)l.size());
  };
  EXPECT_NEAR(measure(pfAccuracy, labels, predicted, 3, 2), 5.0 / 8, 1e-15);
  EXPECT_NEAR(measure(pfKappa, labels, predicted, 3, 2), 18.0 / 42, 1e-15);
  EXPECT_EQ(measure(pfAverageAccuracy, labels, predicted, 3, 2), 0);
  // Two classes 0,0,0,1 predicted 0,1,0,1: rates 2/3 and 1, G-mean sqrt(2/3);
  // a sample of one class predicted as that class has no kappa denominator.
  std::vector<int> two = {0, 0, 0, 1}, two_predicted = {0, 1, 0, 1}, ones = {1, 1, 1};
  EXPECT_NEAR(measure(pfGMean, two, two_predicted, 2, 1), sqrt(2.0 / 3), 1e-15);
  EXPECT_EQ(measure(pfKappa, ones, ones, 2, 0), 0);
  EXPECT_EQ(measure(pfGMean, ones, ones, 2, 0), 0);
  // The weighted sample: the 2 heaviest of order (instances 3 and 6), one
  // wrong (-1) and one wrong (0 for 1).
  std::vector<t_InstanceWeight> order = {{0, .1}, {1, .1}, {2, .1}, {4, .1},
                                         {5, .1}, {7, .1}, {3, .2}, {6, .2}};
  EXPECT_EQ(SubspaceUnweightedPerformance(&p, clkNN, NULL, labels.data(), 8, 3, NULL, 0,
                                          pfAccuracy, 2, NULL, 0, NULL, true, predicted.data(),
                                          order.data(), 2),
            0);
  EXPECT_FATAL(measure(pfGMean, labels, predicted, 3, 2), 6, "G-mean measure for N-class problem");
  EXPECT_FATAL(measure(pfauROC, labels, predicted, 3, 2), 1,
               "auPRC/auROC/RecallMacro/RecallMacroGMean performance for Margin-Based FS");
}

// ---------------------------------------------------------------------------
// Stop rule

TEST_F(Featmargin, StopRuleTable)
{
  struct {
    int scheme, chances_limit, streak_limit;
    double min_selected;
    int selected, chances, streak, features, iteration;
    bool stop;
  } cases[] = {
    {hsSFS, 2, 10, 0, 3, 0, 0, 10, 100, true},    // 10 * features iterations
    {hsSFS, 2, 10, 0, 3, 0, 0, 10, 99, false},
    {hsSFS, 2, 10, 0, 10, 0, 0, 10, 1, true},     // every feature selected
    {hsSBS, 2, 10, 0, 1, 0, 0, 10, 1, true},      // one left
    {hsSBS, 2, 10, 0, 10, 0, 0, 10, 1, false},    // every feature, going backward
    {hsSFS, 2, 10, 0.5, 4, 9, 20, 10, 5, false},  // below the minimum share
    {hsSFS, 2, 10, 0.5, 5, 3, 0, 10, 5, true},    // chances exceed 2
    {hsSFS, 2, 10, 0, 5, 2, 10, 10, 5, false},
    {hsSFS, 2, 10, 0, 5, 0, 11, 10, 5, true},     // streak exceeds 10
    {hsSFS, 0, 10, 0, 5, 50, 3, 10, 5, false},    // chances do not count
    {hsSFS, 2, 0, 0, 5, 2, 50, 10, 5, false},     // streak does not count
    {hsSFS, 0, 0, 0, 5, 1, 1, 10, 5, true},       // first lost iteration
    {hsSFS, 0, 0, 0, 5, 0, 0, 10, 5, false},
  };
  for (auto &c : cases) {
    p.search_heuristic = c.scheme;
    p.second_chances = c.chances_limit;
    p.mabuse_max_losing_streak = c.streak_limit;
    p.mabuse_min_selected_percent = c.min_selected;
    EXPECT_EQ(MarginBasedFeatureSelectionStop(&p, c.selected, c.chances, c.streak, c.features,
                                              c.iteration),
              c.stop)
      << "scheme " << c.scheme << ", " << c.selected << " selected, chances " << c.chances
      << ", streak " << c.streak << ", iteration " << c.iteration;
  }
  // LRS runs forward with l >= r and backward otherwise.
  p.search_heuristic = hsLRS;
  p.plus_l = 1;
  p.minus_r = 2;
  EXPECT_TRUE(MarginBasedFeatureSelectionStop(&p, 1, 0, 0, 10, 1));
  EXPECT_FALSE(MarginBasedFeatureSelectionStop(&p, 10, 0, 0, 10, 1));
}

// ---------------------------------------------------------------------------
// Feature information

// Four instances, two intervals: a feature whose interval is the class tells
// 1 bit with equal weights; with all the weight on one interval it tells
// nothing. A feature with one interval tells nothing.
TEST_F(Featmargin, WeightedMutualInformationWorkedByHand)
{
  std::vector<int> labels = {0, 0, 1, 1};
  t_DiscretisedFeatures discretised;
  discretised.n = 4;
  discretised.feature = {0, 1, 2};
  discretised.intervals = {2, 2, 1};
  discretised.bin = {0, 0, 1, 1,  0, 1, 0, 1,  0, 0, 0, 0};
  std::vector<scalar> heavy = {0.5, 0.5, 0, 0}, skewed = {0.4, 0.1, 0.1, 0.4};
  EXPECT_NEAR(WeightedMutualInformation(&discretised, 0, labels.data(), 2, NULL), 1, 1e-15);
  EXPECT_NEAR(WeightedMutualInformation(&discretised, 1, labels.data(), 2, NULL), 0, 1e-15);
  EXPECT_EQ(WeightedMutualInformation(&discretised, 2, labels.data(), 2, NULL), 0);
  EXPECT_NEAR(WeightedMutualInformation(&discretised, 0, labels.data(), 2, heavy.data()), 0, 1e-15);
  // Feature 1 under skewed weights: joint 0.4, 0.1 / 0.1, 0.4, every margin
  // 0.5: 2 * 0.4 log2(1.6) + 2 * 0.1 log2(0.4).
  EXPECT_NEAR(WeightedMutualInformation(&discretised, 1, labels.data(), 2, skewed.data()),
              0.8 * log2(1.6) + 0.2 * log2(0.4), 1e-15);
}

// Features that copy the class with growing noise rank in that order, above
// pure noise, with both discretisers; NONE stops the run.
TEST_F(Featmargin, RankingPutsTheLessNoisyCopiesOfTheClassFirst)
{
  t_TestRandom random(5);
  t_ClassSet set;
  for (int i = 0; i < 200; i++) {
    int label = i % 2;
    std::vector<scalar> row(6);
    for (int f = 0; f < 6; f++)
      row[f] = random.Gaussian();
    row[4] += 4 * label;
    row[1] += 2 * label;
    row[2] += 1 * label;
    set.Add(row, label);
  }
  set.X();
  std::vector<int> features = {0, 1, 2, 3, 4, 5};
  for (int discretizer : {dFAYYAD, dWPKID}) {
    p.discretizer = discretizer;
    std::vector<t_FeatureScore> ranking(6);
    FeatureRankingAlgorithm(&p, set.X(), 200, set.Labels(), 2, features.data(), 6,
                            ranking.data());
    qsort(ranking.data(), 6, sizeof(t_FeatureScore), CompareRankingScore);
    EXPECT_EQ(ranking[0].feature, 4) << discretizer;
    EXPECT_EQ(ranking[1].feature, 1) << discretizer;
    EXPECT_EQ(ranking[2].feature, 2) << discretizer;
    EXPECT_GT(ranking[2].score, ranking[3].score) << discretizer;
  }
  p.discretizer = dNONE;
  t_DiscretisedFeatures discretised;
  EXPECT_FATAL(DiscretiseFeatures(&p, set.X(), 200, set.Labels(), 2, features.data(), 6,
                                  &discretised),
               6, "Information gain needs discretization method");
}

// ---------------------------------------------------------------------------
// Weight updates of the feature selection

// Margins 0, 1, -1, 0 of four equal weights: FloatBoost makes them
// proportional to 1, e^-1, e, 1. GentleBoost is no method of the feature
// selection, FloatBoost none of the instance selection.
TEST_F(Featmargin, FloatBoostWeighsByTheMarginAndTheTablesDiffer)
{
  static const scalar margins[] = {0, 1, -1, 0};
  t_WeightingContext context = {&feature_selection_weight_rules,
                                [](void *, scalar *m) { std::copy(margins, margins + 4, m); },
                                NULL};
  std::vector<scalar> w(4, 0.25);
  std::vector<char> correct = {1, 1, 0, 1};
  UpdateWeights(&p, &context, emFloatBoost, false, 0.25, correct.data(), w.data(), 4);
  double sum = 2 + exp(-1) + exp(1);
  EXPECT_NEAR(w[0], 1 / sum, 1e-15);
  EXPECT_NEAR(w[1], exp(-1) / sum, 1e-15);
  EXPECT_NEAR(w[2], exp(1) / sum, 1e-15);
  EXPECT_FATAL(UpdateWeights(&p, &context, emGentleBoost, false, 0.25, correct.data(), w.data(),
                             4),
               6, "Boosting method not valid");
  EXPECT_EQ(CheckWeightRule(&instance_selection_weight_rules, emGentleBoost), wrExpMargin);
  EXPECT_FATAL(CheckWeightRule(&instance_selection_weight_rules, emFloatBoost), 1,
               "FloatBoost for Boosted-Based IS");
  EXPECT_FATAL(CheckWeightRule(&feature_selection_weight_rules, emRandomSubsampling), 6,
               "Ensemble method not valid");
}

// ---------------------------------------------------------------------------
// Conditional exclusion

// Feature 0 holds the class (0 or 10), feature 1 large noise, feature 2 a
// copy of feature 0, just added. Without the noise every instance is right:
// feature 1 goes first; then dropping feature 0 keeps every instance right
// (feature 2 holds the same), so it goes too and one feature is left.
TEST_F(Featmargin, ConditionalExclusionDropsTheNoiseThenTheCopyWorkedByHand)
{
  t_TestRandom random(9);
  t_ClassSet set;
  for (int i = 0; i < 30; i++) {
    int label = i % 2;
    set.Add({10.0 * label + 0.1 * random.Gaussian(), 1000 * random.Gaussian(), 0}, label);
    set.rows.back()[2] = set.rows.back()[0];
  }
  set.X();
  int n = set.n(), d = 3;
  p.mabuse_performance_measure = pfAccuracy;
  p.show_progress = 0;
  std::vector<int> S = {1, 1, 1}, life = {1, 1, 1}, predicted(n);
  t_SqDistanceCache cache;
  ReserveAndInitializeCache(&cache, n);
  InitializaCacheToActualSqDistance(&cache, set.X(), S.data(), d);
  NearestNeighborWithSemiCache(set.X(), S.data(), n, d, set.Labels(), &cache, predicted.data(), -1,
                               -1, 1);
  int selected = 3;
  int removed = ConditionalExclusionMarginBasedFS(&p, S.data(), &selected, set.X(), n, d,
                                                  set.Labels(), 2, 1, set.X(), n, set.Labels(),
                                                  true, predicted.data(), &cache, life.data(), 2,
                                                  NULL, n);
  EXPECT_EQ(removed, 2);
  EXPECT_EQ(selected, 1);
  EXPECT_EQ(S, (std::vector<int>{0, 0, 1}));
  EXPECT_EQ(life, (std::vector<int>{0, 0, 1}));
  for (int i = 0; i < n; i++) {
    EXPECT_EQ(predicted[i], set.labels[i]) << i;
    for (int j = 0; j < n; j++)
      // Removing the noise of magnitude 1000 leaves rounding residue.
      EXPECT_NEAR(cache.d2[i][j],
                  (set.rows[i][2] - set.rows[j][2]) * (set.rows[i][2] - set.rows[j][2]), 1e-6);
  }
  // With a single feature there is nothing to exclude.
  EXPECT_EQ(ConditionalExclusionMarginBasedFS(&p, S.data(), &selected, set.X(), n, d,
                                              set.Labels(), 2, 1, set.X(), n, set.Labels(), true,
                                              predicted.data(), &cache, life.data(), -1, NULL, n),
            0);
  ReleaseCache(&cache);
}

// ---------------------------------------------------------------------------
// The search

// Selecting in a subspace of the rows is selecting on a copy of the
// subspace's columns: the same features, never one outside.
TEST_F(Featmargin, SubspaceSearchEqualsTheSearchOnACopyOfItsColumns)
{
  int d = 9;
  t_ClassSet set = Generated(21, 80, d, {2, 5}, 0.5);
  std::vector<int> subspace = {7, 2, 5, 0};
  t_ClassSet copy;
  for (int i = 0; i < set.n(); i++) {
    std::vector<scalar> row;
    for (int f : subspace)
      row.push_back(set.rows[i][f]);
    copy.Add(row, set.labels[i]);
  }
  copy.X();
  for (int scheme : {hsSFS, hsSBS}) {
    p.search_heuristic = scheme;
    std::vector<int> in_subspace(d, 7), in_copy(subspace.size(), 7);
    int count = SelectFeaturesByMargin(&p, set.X(), set.n(), set.Labels(), d, 2, subspace.data(),
                                       (int)subspace.size(), 4, in_subspace.data());
    int copy_count = SelectFeaturesByMargin(&p, copy.X(), copy.n(), copy.Labels(),
                                            (int)subspace.size(), 2, NULL, 0, 4, in_copy.data());
    EXPECT_EQ(count, copy_count) << scheme;
    std::vector<int> mapped(d, 0);
    for (size_t k = 0; k < subspace.size(); k++)
      mapped[subspace[k]] = in_copy[k];
    EXPECT_EQ(in_subspace, mapped) << scheme;
    EXPECT_GE(count, 1) << scheme;
  }
}

// Settings the search cannot run with stop it before any step.
TEST_F(Featmargin, RefusalsBeforeTheSearch)
{
  t_ClassSet set = Generated(2, 20, 3, {0}, 0.5);
  std::vector<int> S(3, 0), none(1, 0);
  struct {
    const char *what;
    std::function<void(t_Parameters *)> change;
    int code;
    const char *message;
    int classes = 2;
  } cases[] = {
    {"feature life 0", [](t_Parameters *q) { q->mabuse_feature_life = 0; }, 6,
     "MABUSE FS feature life must be at least 1"},
    {"GentleBoost", [](t_Parameters *q) { q->mabuse_ensemble_method = emGentleBoost; }, 6,
     "Boosting method not valid"},
    {"Bagging", [](t_Parameters *q) { q->mabuse_ensemble_method = emBagging; }, 6,
     "Ensemble method not valid"},
    {"G-mean of three classes", [](t_Parameters *q) { q->mabuse_performance_measure = pfGMean; },
     6, "G-mean measure for N-class problem", 3},
    {"wrapper with weighted sampling",
     [](t_Parameters *q) {
       q->mabuse_classifier = clNBC;
       q->mabuse_filter_weighted_sampling_ratio = 0.5;
     },
     1, "Weighted sampling without cache"},
    {"margin with weighted sampling",
     [](t_Parameters *q) {
       q->mabuse_performance_measure = pfMargin;
       q->mabuse_filter_weighted_sampling_ratio = 0.5;
     },
     1, "Weighted sampling for margin as performance measure"},
    {"weighted MI without discretiser",
     [](t_Parameters *q) {
       q->mabuse_sort_by_weighted_mi = true;
       q->mabuse_feat_per_iteration = 1;
       q->discretizer = dNONE;
     },
     6, "Information gain needs discretization method"},
  };
  for (auto &c : cases) {
    t_Parameters q = p;
    c.change(&q);
    EXPECT_FATAL(MarginBasedFeatureSelection(&q, S.data(), set.X(), set.n(), set.Labels(), 3,
                                             c.classes, 0, false, NULL),
                 c.code, c.message)
      << c.what;
  }
  // The reduction divides by the number of features: an empty subspace
  // stops the run.
  EXPECT_FATAL(MarginBasedFeatureSelectionInSubspace(&p, S.data(), set.X(), set.n(), set.Labels(),
                                                     3, 2, 0, false, NULL, none.data(), 0),
               6, "no features");
}

// ---------------------------------------------------------------------------
// The driver

namespace {

class FeatmarginRun : public ::testing::Test {
protected:
  std::string home;
  void SetUp() override { home = MakeTempDirectory(); }
  void TearDown() override { RunCommand("rm -rf '" + home + "'"); }

  // The first half of the instances trains, the second half tests.
  void WriteSet(const std::string &name, const t_ClassSet &set)
  {
    RunCommand("mkdir -p '" + home + "/data/" + name + "'");
    int half = set.n() / 2;
    WriteWholeFile(home + "/data/" + name + "/" + name + ".train", MlText(set, 0, half));
    WriteWholeFile(home + "/data/" + name + "/" + name + ".gen", MlText(set, half, set.n()));
  }
  // Runs the driver with the lines after the header; returns standard output.
  t_CommandResult Run(const std::string &name, const std::string &lines,
                      const std::string &environment = "OMP_NUM_THREADS=1")
  {
    WriteWholeFile(home + "/params", "#########multi-label\nData directory: \"data\"\n" + lines);
    return RunCommand("cd '" + home + "' && HOME='" + home + "' " + environment +
                      " " FEATMARGIN_RUN_BINARY " " + name + " params out 2>&1");
  }
  std::string Output() { return ReadWholeFile(home + "/out"); }
  std::string ResultLines() { return ::ResultLines(Output()); }
  std::vector<int> Selected()
  {
    std::vector<int> features;
    for (const std::string &line : SplitLines(Output()))
      if (line.rfind("@Selected feature numbers:", 0) == 0) {
        std::istringstream in(line.substr(26));
        for (int f; in >> f;)
          features.push_back(f);
      }
    return features;
  }
  double Accuracy()
  {
    std::vector<std::string> block = ReportBlock(Output(), "k-NN", "");
    for (const std::string &line : block)
      if (line.rfind("Accuracy: ", 0) == 0)
        return std::stod(line.substr(10));
    return -1;
  }
};

const char *const FILTER = "MABUSE FS classifier: k-NN\nk-NN k: 1\nTypify: false\nSeed: 5\n";

}  // namespace

// Five informative inputs among fifty: SFS with AdaBoost finds at least four
// of them with at most five noise inputs, and 1-NN on the selection is at
// least as accurate on the test half as on every input.
TEST_F(FeatmarginRun, FindsTheInformativeInputsAndHelpsOneNearestNeighbour)
{
  std::vector<int> informative = {3, 11, 24, 37, 45};
  WriteSet("gen", Generated(17, 800, 50, informative, 0.3));
  t_CommandResult r = Run("gen", std::string(FILTER) + "Evaluate with k-NN: true\n");
  ASSERT_EQ(r.status, 0) << r.output;
  std::vector<int> selected = Selected();
  int found = 0;
  for (int f : informative)
    found += std::count(selected.begin(), selected.end(), f + 1) > 0;
  EXPECT_GE(found, 4) << Output();
  EXPECT_LE((int)selected.size() - found, 5) << Output();
  EXPECT_NE(Output().find("@Selected features: " + std::to_string(selected.size()) + " of 50\n"),
            std::string::npos);
  double on_selection = Accuracy();
  EXPECT_GT(on_selection, 0);
  double on_all = -1;
  {
    // sltest trains the same 1-NN on every input.
    WriteWholeFile(home + "/all.params", "#########multi-label\nData directory: \"data\"\n"
                                         "Typify: false\nEvaluate with k-NN: true\nk-NN k: 1\n");
    t_CommandResult all = RunCommand("cd '" + home + "' && HOME='" + home + "' " SLTEST_BINARY
                                     " gen all.params all.out 2>&1");
    ASSERT_EQ(all.status, 0) << all.output;
    for (const std::string &line : ReportBlock(ReadWholeFile(home + "/all.out"), "k-NN", ""))
      if (line.rfind("Accuracy: ", 0) == 0)
        on_all = std::stod(line.substr(10));
  }
  EXPECT_GT(on_all, 0);
  EXPECT_GE(on_selection, on_all);
}

// With NoBoost the weighted error is the leave-one-out error: SFS adds first
// the feature whose 1-NN alone errs least, SBS removes first the feature
// without which the 1-NN errs least (scikit-learn's predictions decide).
TEST_F(FeatmarginRun, FirstStepsTakeTheFeatureOfLeastLeaveOneOutError)
{
  if (!HaveScikitLearn())
    GTEST_SKIP() << "scikit-learn is not installed";
  int d = 8;
  t_ClassSet set = Generated(8, 180, d, {1, 4, 6}, 0.7, 3);
  std::ostringstream table;
  table.precision(17);
  for (int i = 0; i < 90; i++) {
    table << set.labels[i];
    for (scalar v : set.rows[i])
      table << " " << v;
    table << "\n";
  }
  WriteWholeFile(home + "/oracle_set", table.str());
  t_CommandResult r = RunCommand("/usr/bin/python3 '" PROJECT_ROOT
                                 "/tests/oracles/featmargin_oracle.py' '" + home + "/oracle_set'");
  ASSERT_EQ(r.status, 0) << r.output;
  std::map<std::string, std::vector<int>> errors = {{"forward", std::vector<int>(d)},
                                                    {"backward", std::vector<int>(d)}};
  for (const std::string &line : SplitLines(r.output)) {
    std::istringstream in(line);
    std::string step;
    int f, c, i = 0;
    in >> step >> f;
    for (; in >> c; i++)
      errors[step][f] += c != set.labels[i];
  }
  WriteSet("loo", set);
  struct {
    const char *scheme, *step, *verb;
  } cases[] = {{"SFS", "forward", "Added"}, {"SBS", "backward", "Deleted"}};
  for (auto &c : cases) {
    const std::vector<int> &e = errors[c.step];
    int least = (int)(std::min_element(e.begin(), e.end()) - e.begin());
    ASSERT_EQ(std::count(e.begin(), e.end(), e[least]), 1) << c.step << ": a tie";
    r = Run("loo", std::string(FILTER) + "Show progress: 1\nMABUSE FS ensemble method: NoBoost\n"
                                         "Heuristic search: " + c.scheme + "\n");
    ASSERT_EQ(r.status, 0) << r.output;
    std::string expected = std::string("  1: ") + c.verb + " " + std::to_string(least + 1) + "\n";
    EXPECT_NE(r.output.find(expected), std::string::npos) << c.scheme << "\n" << r.output;
  }
}

// Every search, update and option: the cache and recomputed distances give
// the same run, two threads the run of one, and a second run the first,
// byte for byte apart from the time lines.
TEST_F(FeatmarginRun, CacheThreadsAndRepeatsGiveTheSameRun)
{
  WriteSet("mix", Generated(31, 240, 12, {0, 5, 9}, 0.6, 3));
  const char *cases[] = {
    "",
    "Heuristic search: SBS\nMABUSE FS ensemble method: MultiBoost\n"
    "MultiBoost reinitialization iterations: 2\n",
    "Heuristic search: SFFS\nMABUSE FS ensemble method: FloatBoost\n",
    "Heuristic search: SFBS\nMABUSE FS ensemble method: MadaBoost\nMABUSE FS feature life: 2\n",
    "Heuristic search: LRS\nPlus l: 2\nMinus r: 1\nMABUSE FS ensemble method: ReweightBoost\n",
    "Heuristic search: LRS\nPlus l: 1\nMinus r: 2\nMABUSE FS ensemble method: Wagging\n",
    "MABUSE FS folds: 3\nMABUSE FS Performance measure: Accuracy\n",
    "MABUSE FS filter weighted sampling ratio: 0.5\nMABUSE FS sort by weighted MI: true\n"
    "MABUSE FS/SIFS2 maximum features per iteration: 4\n",
    "MABUSE FS filter weighted sampling ratio: -0.2\nDiscretizer: WPKID\n"
    "MABUSE FS sort by weighted MI: true\nMABUSE FS/SIFS2 maximum features per iteration: 3\n",
    "MABUSE FS ranking initial selection percentage: 0.3\n"
    "MABUSE FS maximum instances per training: 60\n",
    "Heuristic search: SFFS\nMABUSE FS ensemble method: FloatBoost\n"
    "MABUSE FS conditional exclusion with margin: true\n",
    "MABUSE FS classifier: NBC\nMABUSE FS Performance measure: Accuracy\n",
    "Heuristic search: SFFS\nMABUSE FS textbook floating search: true\n"
    "MABUSE FS feature life: 3\n",
    "Heuristic search: SFBS\nMABUSE FS textbook floating search: true\n"
    "MABUSE FS feature life: 3\n",
  };
  for (const char *c : cases) {
    std::string lines = std::string(c) + FILTER + "Show progress: 1\nEvaluate with k-NN: true\n";
    std::string stdout_text[4], results[4];
    const char *runs[4][2] = {{"", "OMP_NUM_THREADS=1"},
                              {"", "OMP_NUM_THREADS=1"},
                              {"", "OMP_NUM_THREADS=2"},
                              {"FS use cache: false\n", "OMP_NUM_THREADS=2"}};
    for (int k = 0; k < 4; k++) {
      t_CommandResult r = Run("mix", runs[k][0] + lines, runs[k][1]);
      ASSERT_EQ(r.status, 0) << c << "\n" << r.output;
      stdout_text[k] = r.output;
      results[k] = ResultLines();
    }
    EXPECT_NE(results[0].find("@Selected features: "), std::string::npos);
    for (int k = 1; k < 4; k++) {
      EXPECT_EQ(stdout_text[k], stdout_text[0]) << c << "run " << k;
      EXPECT_EQ(results[k], results[0]) << c << "run " << k;
    }
  }
}

// Inputs 1 and 2 (±1) give the class only together (their product), input 3
// alone gives it roughly, 4 and 5 are noise. Every search takes input 3
// first. SFS keeps it; so does the one-step SFFS, whose backward step, with
// life left in the feature just added, takes that one back and loses its
// chances. The textbook SFFS adds 1 and 2, then drops 3 because the pair
// beats the best pair seen, and ends with 1 and 2.
TEST_F(FeatmarginRun, TextbookFloatingSearchDropsTheFeatureThatThePairMakesUseless)
{
  t_TestRandom random(13);
  t_ClassSet set;
  for (int i = 0; i < 240; i++) {
    double a = random.Uniform() < 0.5 ? -1 : 1, b = random.Uniform() < 0.5 ? -1 : 1;
    int label = a * b > 0;
    set.Add({a + 0.1 * random.Gaussian(), b + 0.1 * random.Gaussian(),
             2.0 * label + random.Gaussian(), random.Gaussian(), random.Gaussian()},
            label);
  }
  set.classes = 2;
  WriteSet("xor", set);
  struct {
    const char *lines;
    bool pair;
  } cases[] = {
    {"Heuristic search: SFFS\n", false},
    {"Heuristic search: SFFS\nMABUSE FS textbook floating search: true\n", true},
    {"Heuristic search: SFS\n", false},
  };
  for (auto &c : cases) {
    t_CommandResult r = Run("xor", std::string(c.lines) + FILTER + "Show progress: 1\n"
                                   "MABUSE FS ensemble method: NoBoost\nMABUSE FS feature life: 2\n"
                                   "MABUSE FS Performance measure: Accuracy\n");
    ASSERT_EQ(r.status, 0) << r.output;
    EXPECT_EQ(Selected() == (std::vector<int>{1, 2}), c.pair) << c.lines << r.output;
  }
}

// A single feature is added in the first iteration, where SFS stops; an
// initial ranking share of 0.25 of ten features selects three, the best
// ranked.
TEST_F(FeatmarginRun, InitialSelectionsAndTheSingleFeature)
{
  WriteSet("one", Generated(4, 60, 1, {0}, 0.5));
  t_CommandResult r = Run("one", std::string(FILTER) + "Show progress: 1\n");
  ASSERT_EQ(r.status, 0) << r.output;
  EXPECT_NE(r.output.find("  1: Added 1\n"), std::string::npos) << r.output;
  EXPECT_EQ(r.output.find("  2: "), std::string::npos) << r.output;
  EXPECT_NE(Output().find("@Selected features: 1 of 1\n"), std::string::npos);

  t_TestRandom random(6);
  t_ClassSet set;
  for (int i = 0; i < 200; i++) {
    int label = i % 2;
    std::vector<scalar> row(10);
    for (int f = 0; f < 10; f++)
      row[f] = random.Gaussian();
    row[6] += 6 * label;
    row[2] += 4 * label;
    row[8] += 3 * label;
    set.Add(row, label);
  }
  set.classes = 2;
  WriteSet("ranked", set);
  r = Run("ranked", std::string(FILTER) + "Show progress: 1\n"
                                          "MABUSE FS ranking initial selection percentage: 0.25\n");
  ASSERT_EQ(r.status, 0) << r.output;
  std::set<int> initial;
  std::string marker = "Initial selection based on ranking added feature: ";
  for (size_t at = r.output.find(marker); at != std::string::npos;
       at = r.output.find(marker, at + 1))
    initial.insert(std::stoi(r.output.substr(at + marker.size())));
  EXPECT_EQ(initial, (std::set<int>{3, 7, 9})) << r.output;
  EXPECT_NE(Output().find("@Feature ranking time: "), std::string::npos);
}

// The wrapper cannot sample by weight: the run stops before its first step.
TEST_F(FeatmarginRun, WrapperWithWeightedSamplingStopsBeforeAnyStep)
{
  WriteSet("w", Generated(12, 60, 4, {0}, 0.5));
  t_CommandResult r = Run("w", "Show progress: 1\nSeed: 1\n"
                               "MABUSE FS filter weighted sampling ratio: 0.5\n");
  EXPECT_EQ(r.status, 1) << r.output;
  EXPECT_NE(r.output.find("Weighted sampling without cache"), std::string::npos) << r.output;
  EXPECT_EQ(r.output.find("Added"), std::string::npos) << r.output;
}
