// Boosting-based instance selection: the step-by-step predictions against a
// brute-force k-NN after every step, the stop rule read from the progress
// trace, hand-worked weight updates and measures, and the refusals.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <numeric>
#include <string>
#include <vector>

#include "core/random.h"
#include "selection/single_label/boost_based_selection.h"
#include "selection/single_label/boost_based_state.h"
#include "sl_selection_util.h"

namespace {

// Plain k-NN over a distance matrix: the query itself (when selected and
// counted) first, the others by distance then index, each filling up to its
// multiplicity of the k slots; majority, ties to the lowest class; -1 when no
// slot is filled.
int BruteForceKnn(const std::vector<std::vector<scalar>> &dist, const std::vector<int> &labels,
                  int classes, const std::vector<int> &S, int q, int k, bool include_self)
{
  int n = (int)S.size();
  std::vector<int> order;
  for (int j = 0; j < n; j++)
    if (j != q && S[j] > 0)
      order.push_back(j);
  std::sort(order.begin(), order.end(), [&](int a, int b) {
    return dist[q][a] != dist[q][b] ? dist[q][a] < dist[q][b] : a < b;
  });
  if (include_self && S[q] > 0)
    order.insert(order.begin(), q);
  std::vector<int> votes(classes, 0);
  int filled = 0;
  for (int j : order)
    for (int m = 0; m < S[j] && filled < k; m++, filled++)
      votes[labels[j]]++;
  if (filled == 0)
    return -1;
  return (int)(std::max_element(votes.begin(), votes.end()) - votes.begin());
}

scalar BruteForceWeightedAccuracy(const std::vector<std::vector<scalar>> &dist,
                                  const t_BoostState *st, const std::vector<int> &S)
{
  std::vector<int> labels(st->labels, st->labels + st->n);
  scalar sum = 0;
  for (int q = 0; q < st->n; q++)
    if (BruteForceKnn(dist, labels, st->classes, S, q, st->k, st->include_self) == labels[q])
      sum += st->w[q];
  return sum;
}

// The iris training half with its distance matrix and lists by distance
// (ties by index).
struct t_Fixture {
  t_NamedSet set = LoadNamedSet("iris");
  std::vector<std::vector<scalar>> dist;
  std::vector<scalar *> dist_rows;
  std::vector<std::vector<cachecell>> lists;
  std::vector<cachecell *> list_rows;
  t_Fixture()
  {
    int n = set.train.n();
    dist.assign(n, std::vector<scalar>(n, 0));
    for (int i = 0; i < n; i++)
      for (int j = 0; j < n; j++)
        dist[i][j] = std::sqrt(SquaredDistance(set.train.rows[i], set.train.rows[j]));
    lists.assign(n, std::vector<cachecell>(n));
    for (int i = 0; i < n; i++) {
      std::iota(lists[i].begin(), lists[i].end(), 0);
      std::stable_sort(lists[i].begin(), lists[i].end(),
                       [&](int a, int b) { return dist[i][a] < dist[i][b]; });
      dist_rows.push_back(dist[i].data());
      list_rows.push_back(lists[i].data());
    }
  }
  t_BoostState State(int k, bool include_self)
  {
    int n = set.train.n();
    return t_BoostState{n,
                        k,
                        set.train.classes,
                        set.train.Labels(),
                        dist_rows.data(),
                        list_rows.data(),
                        include_self,
                        std::vector<int>(n, 0),
                        std::vector<int>(n, -1),
                        std::vector<scalar>(n, 1e21),
                        std::vector<scalar>(n, 1.0 / n)};
  }
};

class BoostBased : public DefaultParameters {
protected:
  void SetUp() override
  {
    DefaultParameters::SetUp();
    if (!FileExists(sklearn_data + "iris.csv"))
      GTEST_SKIP() << "scikit-learn's data files are not installed";
  }
};

void ExpectStoredPredictionsExact(const t_Fixture &f, const t_BoostState *st)
{
  std::vector<int> labels(st->labels, st->labels + st->n);
  for (int q = 0; q < st->n; q++)
    ASSERT_EQ(st->prediction[q],
              BruteForceKnn(f.dist, labels, st->classes, st->S, q, st->k, st->include_self))
      << "query " << q;
}

// Random additions, removals and multiplicity changes: every trial's weighted
// accuracy and every stored prediction after a step equal a recomputation
// from scratch, for k = 1, 3, 5, with and without the query itself, with
// uneven weights.
TEST_F(BoostBased, StepwisePredictionsEqualFullRecomputation)
{
  t_Fixture f;
  int n = f.set.train.n();
  for (int k : {1, 3, 5})
    for (bool self : {true, false}) {
      SCOPED_TRACE("k=" + std::to_string(k) + " self=" + std::to_string(self));
      SeedRandomGenerator(11 + k);
      t_BoostState st = f.State(k, self);
      scalar total = 0;
      for (int q = 0; q < n; q++)
        total += st.w[q] = 0.1 + UniformDraw();
      for (int q = 0; q < n; q++)
        st.w[q] /= total;
      BoostClassifyAll(&st);
      for (int step = 0; step < 120; step++) {
        // Mostly additions early, removals of selected instances later;
        // multiplicities up to 3.
        int m = UniformDraw() < (step < 60 ? 0.8 : 0.3) ? 1 + RandomIndex(3) : 0;
        int x = RandomIndex(n);
        for (int tries = 0; m == 0 && st.S[x] == 0 && tries < 4 * n; tries++)
          x = RandomIndex(n);
        std::vector<int> trial = st.S;
        trial[x] = m;
        ASSERT_NEAR(BoostTrial(&st, x, m), BruteForceWeightedAccuracy(f.dist, &st, trial), 1e-12)
          << "step " << step;
        BoostApply(&st, x, m);
        ExpectStoredPredictionsExact(f, &st);
        ASSERT_NEAR(BoostWeightedAccuracy(&st), BruteForceWeightedAccuracy(f.dist, &st, st.S),
                    1e-12);
      }
    }
}

// The whole search, forward and backward, checked after every step.
TEST_F(BoostBased, SearchPredictionsEqualFullRecomputationAfterEveryStep)
{
  t_Fixture f;
  int n = f.set.train.n();
  for (int scheme : {hsSFS, hsSBS, hsSFFS})
    for (int k : {1, 3, 5}) {
      SCOPED_TRACE("scheme=" + std::to_string(scheme) + " k=" + std::to_string(k));
      p.k = k;
      p.search_heuristic = scheme;
      SeedRandomGenerator(5);
      int steps = 0;
      t_BoostObserver observer = [&](const t_BoostState *st) {
        steps++;
        ExpectStoredPredictionsExact(f, st);
      };
      std::vector<int> S(n, 1);
      int selected = BoostBasedInstanceSelectionObserved(
        &p, S.data(), f.set.train.X(), n, f.set.train.Labels(), true, f.set.train.d,
        f.set.train.classes, false, NULL, 0, false, NULL, NULL, NULL, NULL, &observer);
      EXPECT_GT(steps, 2);
      EXPECT_EQ(selected, (int)std::count_if(S.begin(), S.end(), [](int v) { return v > 0; }));
      EXPECT_GT(selected, 0);
      EXPECT_LT(selected, n);
    }
}

// Every weight update and the remaining schemes (plus-l-minus-r both ways,
// backward floating, multiplicities): the weights stay a distribution and
// the predictions exact after every step.
TEST_F(BoostBased, EveryUpdateAndSchemeKeepsWeightsNormalisedAndPredictionsExact)
{
  t_Fixture f;
  int n = f.set.train.n();
  p.k = 3;
  struct {
    int scheme, plus, minus;
    bool multi;
  } schemes[] = {{hsLRS, 3, 1, false}, {hsLRS, 1, 2, false}, {hsSFBS, 3, 1, false},
                 {hsSFFS, 3, 1, true}};
  for (auto &sc : schemes)
    for (int method : {emAdaBoost, emMadaBoost, emWagging, emGentleBoost, emReweightBoost,
                       emNoBoost, emMultiBoost}) {
      SCOPED_TRACE("scheme " + std::to_string(sc.scheme) + " l " + std::to_string(sc.plus) +
                   " r " + std::to_string(sc.minus) + " method " + std::to_string(method));
      p.search_heuristic = sc.scheme;
      p.plus_l = sc.plus;
      p.minus_r = sc.minus;
      p.multi_selection = sc.multi;
      p.boost_is_ensemble_method = method;
      SeedRandomGenerator(9);
      int steps = 0, most = 0;
      t_BoostObserver observer = [&](const t_BoostState *st) {
        steps++;
        scalar sum = 0;
        for (scalar w : st->w) {
          ASSERT_GE(w, 0);
          sum += w;
        }
        ASSERT_NEAR(sum, 1, 1e-9);
        for (int m : st->S)
          most = std::max(most, m);
        ExpectStoredPredictionsExact(f, st);
      };
      std::vector<int> S(n, 1);
      BoostBasedInstanceSelectionObserved(&p, S.data(), f.set.train.X(), n, f.set.train.Labels(),
                                          true, f.set.train.d, f.set.train.classes, false, NULL, 0,
                                          false, NULL, NULL, NULL, NULL, &observer);
      EXPECT_GT(steps, 0);
      // Multi-selection allows up to k/2 + 1 copies.
      EXPECT_LE(most, sc.multi ? 2 : 1);
    }
}

struct t_TraceLine {
  scalar averaged;
  int chances, iteration, count;
};

std::vector<t_TraceLine> ParseTrace(const std::string &out)
{
  std::vector<t_TraceLine> lines;
  for (const std::string &line : SplitLines(out)) {
    size_t at = line.find("Averaged:");
    if (at == std::string::npos)
      continue;
    t_TraceLine t;
    if (sscanf(line.c_str() + at, "Averaged: %lf (%d, %d, %d)", &t.averaged, &t.chances,
               &t.iteration, &t.count) == 4)
      lines.push_back(t);
  }
  return lines;
}

// SFS with the defaults starts from one instance per class, adds one per
// iteration and ends with the third iteration whose running average did not
// rise by more than 1e-6 (read from the progress trace, not from the code).
TEST_F(BoostBased, ForwardSearchStopsAfterThreeFlatIterations)
{
  t_Fixture f;
  int n = f.set.train.n();
  for (int k : {1, 3}) {
    SCOPED_TRACE("k=" + std::to_string(k));
    p.k = k;
    p.show_progress = 2;
    SeedRandomGenerator(3);
    std::vector<int> S(n, 1);
    testing::internal::CaptureStdout();
    BoostBasedInstanceSelection(&p, S.data(), f.set.train.X(), n, f.set.train.Labels(), true, 0,
                                f.set.train.d, f.set.train.classes, false, NULL, 0, false, NULL,
                                NULL, NULL, NULL);
    std::vector<t_TraceLine> trace = ParseTrace(testing::internal::GetCapturedStdout());
    ASSERT_GE(trace.size(), 3u);
    EXPECT_EQ(p.second_chances, 2);
    int flat = 0;
    scalar previous = 0;
    for (size_t i = 0; i < trace.size(); i++) {
      EXPECT_EQ(trace[i].iteration, (int)i + 1);
      EXPECT_EQ(trace[i].count, f.set.train.classes + (int)i + 1);
      EXPECT_EQ(trace[i].chances, 3 - flat);
      flat += trace[i].averaged - previous <= 1e-6;
      previous = trace[i].averaged;
      if (i + 1 < trace.size()) {
        EXPECT_LT(flat, 3) << "the search went on after the third flat iteration";
      }
    }
    EXPECT_EQ(flat, 3);
  }
}

// Without weight updates the search is a greedy sequential selection by the
// number of instances classified rightly: a plain Python re-implementation
// (its own distances, lists and stop rule) gives the same selection.
TEST_F(BoostBased, UnweightedSearchMatchesAPlainGreedySelection)
{
  if (!HaveScikitLearn())
    GTEST_SKIP() << "numpy is not installed";
  std::string directory = MakeTempDirectory();
  for (const std::string name : {"iris", "wine"}) {
    t_NamedSet s = LoadNamedSet(name);
    std::string path = directory + "/" + name;
    WriteOracleSet(path, s.train);
    int n = s.train.n();
    for (int scheme : {hsSFS, hsSBS})
      for (int k : {1, 3}) {
        SCOPED_TRACE(name + " scheme " + std::to_string(scheme) + " k " + std::to_string(k));
        p.k = k;
        p.search_heuristic = scheme;
        p.boost_is_ensemble_method = emNoBoost;
        std::vector<int> S(n, 1);
        BoostBasedInstanceSelection(&p, S.data(), s.train.X(), n, s.train.Labels(), true, 0,
                                    s.train.d, s.train.classes, false, NULL, 0, false, NULL, NULL,
                                    NULL, NULL);
        std::string kept;
        for (int i = 0; i < n; i++)
          if (S[i] != 0)
            kept += (kept.empty() ? "" : " ") + std::to_string(i);
        t_CommandResult r = RunCommand("/usr/bin/python3 " + std::string(PROJECT_ROOT) +
                                       "/tests/oracles/sequential_selection_oracle.py " + path +
                                       (scheme == hsSFS ? " forward " : " backward ") +
                                       std::to_string(k));
        ASSERT_EQ(r.status, 0) << r.output;
        EXPECT_EQ(kept, SplitLines(r.output).at(0));
      }
  }
  RunCommand("rm -rf '" + directory + "'");
}

// 1-D hand-worked start: class 0 at 0, 1, 2 and class 1 at 10, 11 (k = 1).
// With all of class 1 kept, any class-0 instance classifies everything
// rightly: the first, 0, wins; likewise 10 for class 1. Every later addition
// keeps the weighted accuracy at 1, so with the classification weight alone
// the best selection is that of the first iteration (later ones are not
// strictly better): the start and the first candidate, 1.
TEST_F(BoostBased, ForwardStartTakesTheFirstBestInstanceOfEachClass)
{
  t_ClassSet set = Line({{0, 0}, {1, 0}, {2, 0}, {10, 1}, {11, 1}});
  p.k = 1;
  p.ok_w = 1;
  p.reduction_w = 0;
  std::vector<int> S(5, 1);
  SeedRandomGenerator(1);
  int selected = BoostBasedInstanceSelection(&p, S.data(), set.X(), 5, set.Labels(), true, 0,
                                             set.d, 2, false, NULL, 0, false, NULL, NULL, NULL,
                                             NULL);
  EXPECT_EQ(selected, 3);
  EXPECT_EQ(S, (std::vector<int>{1, 1, 0, 1, 0}));
}

// Fewer instances than k: the search goes on while fewer than k are
// selected, but ends once an iteration can change nothing. Worked by hand
// with k = 5 on 0, 1 (class 0) and 10 (class 1): every start candidate
// scores 2/3 (10 loses every tie to class 0), so 0 and 10 start; 1 is added;
// then nothing can be added and the search ends with all three.
TEST_F(BoostBased, EndsWhenFewerThanKAreSelectedAndNothingCanBeAdded)
{
  t_ClassSet set = Line({{0, 0}, {1, 0}, {10, 1}});
  p.k = 5;
  std::vector<int> S(3, 1);
  SeedRandomGenerator(1);
  EXPECT_EQ(BoostBasedInstanceSelection(&p, S.data(), set.X(), 3, set.Labels(), true, 0, set.d,
                                        2, false, NULL, 0, false, NULL, NULL, NULL, NULL),
            3);
  EXPECT_EQ(S, (std::vector<int>{1, 1, 1}));
}

// Measures of stored predictions, worked by hand: 6 instances of classes
// 0,0,0,1,1,2 predicted 0,0,1,1,0,2.
TEST_F(BoostBased, PerformanceWithCacheMatchesHandWorkedMeasures)
{
  std::vector<int> labels = {0, 0, 0, 1, 1, 2}, predicted = {0, 0, 1, 1, 0, 2};
  t_BoostState st{6, 1, 3, labels.data(), NULL, NULL, true, {}, {}, {}, {}};
  // trace 4 of 6; rows 3,2,1; columns 3,2,1: chance 9+4+1 = 14;
  // kappa (6*4 - 14)/(36 - 14) = 10/22; recalls 2/3, 1/2, 1.
  struct {
    int measure;
    scalar expected;
  } cases[] = {{pfAccuracy, 4.0 / 6}, {pfKappa, 10.0 / 22}, {pfRecallMacro, (2.0 / 3 + 0.5 + 1) / 3},
               {pfAverageAccuracy, (2.0 / 3 + 0.5 + 1) / 3}};
  for (auto &c : cases)
    EXPECT_NEAR(PerformanceWithCache(&st, predicted.data(), c.measure, 0), c.expected, 1e-12)
      << c.measure;
  // Two classes 0,0,1,1 predicted 0,1,1,1: recall 1/2 and 1, G-mean sqrt(1/2);
  // everything predicted as one class of one: kappa's denominator is 0.
  std::vector<int> two = {0, 0, 1, 1}, two_predicted = {0, 1, 1, 1}, all_one = {1, 1, 1, 1};
  std::vector<int> ones = {1, 1, 1, 1};
  t_BoostState st2{4, 1, 2, two.data(), NULL, NULL, true, {}, {}, {}, {}};
  EXPECT_NEAR(PerformanceWithCache(&st2, two_predicted.data(), pfGMean, 1), std::sqrt(0.5),
              1e-12);
  t_BoostState st3{4, 1, 2, ones.data(), NULL, NULL, true, {}, {}, {}, {}};
  EXPECT_EQ(PerformanceWithCache(&st3, all_one.data(), pfKappa, 1), 0);
  EXPECT_FATAL(PerformanceWithCache(&st, predicted.data(), pfF1Macro, 0),
              1, "Performance metric with cache");
}

// One wrong instance of four with equal weights (error 1/4, beta 1/3):
// AdaBoost gives the wrong one half of the weight; MadaBoost only shrinks the
// right ones (sqrt(1/3)/4 each, 1/4 for the wrong one, then normalised);
// ReweightBoost shrinks the wrong one.
TEST_F(BoostBased, WeightUpdatesMatchHandWorkedValues)
{
  std::vector<int> labels = {0, 0, 1, 1};
  std::vector<char> correct = {1, 1, 1, 0};
  scalar r3 = std::sqrt(1.0 / 3);
  struct {
    int method;
    scalar right, wrong;
  } cases[] = {{emAdaBoost, 1.0 / 6, 0.5},
               {emMultiBoost, 1.0 / 6, 0.5},
               {emMadaBoost, r3 / (3 * r3 + 1), 1 / (3 * r3 + 1)},
               {emReweightBoost, 1 / (3 + r3), r3 / (3 + r3)},
               {emNoBoost, 0.25, 0.25}};
  for (auto &c : cases) {
    t_BoostState st{4, 1, 2, labels.data(), NULL, NULL, true, {}, {}, {}, {0.25, 0.25, 0.25, 0.25}};
    t_BoostMarginSource source = {&st, NULL, 0, NULL};
    t_WeightingContext context = BoostWeightingContext(&source);
    UpdateWeights(&p, &context, c.method, false, 0.25, correct.data(), st.w.data(), 4);
    for (int q = 0; q < 3; q++)
      EXPECT_NEAR(st.w[q], c.right, 1e-12) << c.method;
    EXPECT_NEAR(st.w[3], c.wrong, 1e-12) << c.method;
  }
  t_BoostState st{4, 1, 2, labels.data(), NULL, NULL, true, {}, {}, {}, {0.25, 0.25, 0.25, 0.25}};
  t_BoostMarginSource source = {&st, NULL, 0, NULL};
  t_WeightingContext context = BoostWeightingContext(&source);
  EXPECT_FATAL(UpdateWeights(&p, &context, emBagging, false, 0.25, correct.data(), st.w.data(), 4),
              6, "Ensemble method not valid");
  EXPECT_FATAL(UpdateWeights(&p, &context, emFloatBoost, false, 0.25, correct.data(), st.w.data(),
                             4),
              1, "FloatBoost for Boosted-Based IS");
}

TEST_F(BoostBased, RefusesWeightedVotesAndMissingCache)
{
  t_ClassSet set = Line({{0, 0}, {1, 0}, {10, 1}});
  std::vector<int> S(3, 1);
  EXPECT_FATAL(BoostBasedInstanceSelection(&p, S.data(), set.X(), 3, set.Labels(), true, 0, 1, 2,
                                          true, NULL, 0, false, NULL, NULL, NULL, NULL),
              1, "Weighted votes with Boosted IS");
  EXPECT_FATAL(BoostBasedInstanceSelection(&p, S.data(), set.X(), 3, set.Labels(), false, 0, 1, 2,
                                          false, NULL, 0, false, NULL, NULL, NULL, NULL),
              1, "Boost based instance selection without cache");
  // The check that searches drawing members run first stops on the same
  // settings, and on a weight update the search does not have.
  struct {
    bool weighted, cache;
    int method, code;
    const char *message;
  } cases[] = {{true, true, emMultiBoost, 1, "Weighted votes with Boosted IS"},
               {false, false, emMultiBoost, 1, "Boost based instance selection without cache"},
               {false, true, emBagging, 6, "Ensemble method not valid"},
               {false, true, emFloatBoost, 1, "FloatBoost for Boosted-Based IS"},
               {false, true, emAdaCost, 6, "Boosting method not valid"}};
  for (auto &c : cases) {
    p.knn_weighted_votes = c.weighted;
    p.is_use_cache = c.cache;
    p.boost_is_ensemble_method = c.method;
    EXPECT_FATAL(CheckInstanceSelectionSettings(&p, iBoostBased, 2, false, false), c.code,
                 c.message);
  }
  p.knn_weighted_votes = false;
  p.is_use_cache = true;
  for (int method : {emAdaBoost, emMadaBoost, emMultiBoost, emWagging, emGentleBoost,
                     emReweightBoost, emNoBoost}) {
    p.boost_is_ensemble_method = method;
    CheckInstanceSelectionSettings(&p, iBoostBased, 2, false, false);
  }
}

}  // namespace
