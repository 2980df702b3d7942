// Single-label instance selection: invariants of every algorithm on three
// scikit-learn sets, the properties each algorithm promises, the fallback,
// the refusals, and independence from where neighbour lists come from.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "core/catalogue.h"
#include "core/random.h"
#include "core/neighbours_cache.h"
#include "selection/single_label/evolutionary_selection.h"
#include "selection/single_label/sl_selection.h"
#include "sl_selection_util.h"

namespace {

class SLSelection : public DefaultParameters {
protected:
  void SetUp() override
  {
    DefaultParameters::SetUp();
    if (!FileExists(sklearn_data + "iris.csv"))
      GTEST_SKIP() << "scikit-learn's data files are not installed";
  }
};

std::vector<int> CountPerClass(const t_ClassSet &set, const std::vector<int> &selection)
{
  std::vector<int> counts(set.classes, 0);
  for (int i = 0; i < set.n(); i++)
    counts[set.labels[i]] += selection[i] != 0;
  return counts;
}

struct t_Member {
  int algorithm;
  int k;
  bool filter_noise;
};

// 64-bit FNV-1a of a selection, stable across compilers and libraries.
uint64_t Digest(uint64_t h, const std::vector<int> &selection)
{
  for (int v : selection) {
    h ^= (uint64_t)(v + 1);
    h *= 1099511628211ULL;
  }
  return h;
}

struct t_PinnedMember {
  t_Member member;
  // The seeded selections on the three sets, recorded before the textbook
  // variants of Tomek links, CNN and IB3 were added: with their keys off the
  // members must keep every selected instance. Undersampling's was recorded
  // again when it came to keep its share of every class of iris and wine
  // (on two-class breast_cancer it keeps what it kept).
  uint64_t digest;
};

// Every member through the dispatcher: 0/1 output, one instance per class at
// least, the count returned is the count selected, and the seeded selections
// of the version they were recorded from.
TEST_F(SLSelection, EveryMemberKeepsAZeroOneSelectionWithEveryClassAndCountsIt)
{
  const std::vector<t_PinnedMember> members = {
    {{iNoIS, 1, false}, 0xe380da896d206c33ULL}, {{iDROP2, 1, false}, 0xfce3baa598b85b0eULL},
    {{iDROP3, 1, false}, 0x55eece82683161ffULL}, {{iDROP3, 3, true}, 0xfd01804ab85d61bbULL},
    {{iICF, 1, false}, 0x9ac43a753279c6b7ULL}, {{iICF, 3, true}, 0x76f594512a4249f2ULL},
    {{iMSS, 1, false}, 0xbb0a81650a647f58ULL}, {{iRNN, 1, false}, 0xae1c6202bf56614aULL},
    {{iIB3, 1, false}, 0x7dc75085ebc56fd1ULL}, {{iRANDOM, 1, false}, 0x126d46a5f7b537c2ULL},
    {{iPSRCG, 3, false}, 0x337ca9d2305f4c63ULL}, {{iRC45, 1, false}, 0x6ed0c14d7bf7f9ecULL},
    {{iCFilter, 1, false}, 0xc4276eab9ab552b6ULL}, {{iPSA, 5, false}, 0xedc10aafd27b7850ULL},
    {{iCNN, 1, false}, 0xa9550732673d4970ULL}, {{iCNNTL, 1, false}, 0x8ef936e89c4fe067ULL},
    {{iOSS, 1, false}, 0xe88fabc6420a7ae2ULL}, {{iEntropy, 1, false}, 0xaaf528a092e13622ULL},
    {{iUndersampling, 1, false}, 0x05f6310997f40915ULL}, {{iGCNN, 1, false}, 0xfa665a9be4a7fbd6ULL},
    {{iRNGE, 1, false}, 0x6af9e76ea30e7c0cULL}, {{iMCS, 1, false}, 0xf8b14ac56880aab2ULL},
    {{iSMOTE, 1, false}, 0x4371a1220914b933ULL}, {{iBoostBased, 1, false}, 0x3b702cc8cf2bd67fULL},
    {{iBoostBased, 3, true}, 0x814458f6276025a4ULL}, {{iCHC, 1, false}, 0x7de0481b00bd5fa0ULL},
    {{iCHC, 3, true}, 0xe14c83f945540d5ULL}, {{iRMHC, 1, false}, 0x7014b0e5ad3a9997ULL},
    {{iHMNEI, 1, false}, 0xa3d715a5e543f97aULL}};
  // The searches short enough for three sets.
  p.individuals = 10;
  p.generations = 20;
  p.rmhc_iterations = 50;
  std::vector<t_NamedSet> sets;
  for (const std::string name : {"iris", "wine", "breast_cancer"})
    sets.push_back(LoadNamedSet(name));
  for (const t_PinnedMember &pinned : members) {
    const t_Member &m = pinned.member;
    uint64_t digest = 1469598103934665603ULL;
    for (t_NamedSet &s : sets) {
      // Both rebalance two classes only.
      if ((m.algorithm == iOSS || m.algorithm == iSMOTE) && s.train.classes != 2)
        continue;
      SCOPED_TRACE(s.name + " " + instance_selection_algorithms_table.names[m.algorithm] +
                   " k=" + std::to_string(m.k));
      p.k = m.k;
      p.filter_noise = m.filter_noise;
      SeedRandomGenerator(7);
      t_HeapSet heap(s.train);
      int returned = heap.Run(&p, m.algorithm, 0.1, SmallestClass(s.train), 1);
      std::vector<int> selection = heap.Selection();
      digest = Digest(digest, selection);
      int selected = 0;
      for (int v : selection) {
        ASSERT_TRUE(v == 0 || v == 1);
        selected += v;
      }
      EXPECT_EQ(returned, selected);
      std::vector<int> per_class(heap.classes, 0);
      for (int i = 0; i < heap.n; i++)
        per_class[heap.labels[i]] += selection[i];
      for (int c = 0; c < heap.classes; c++)
        EXPECT_GE(per_class[c], 1) << "class " << c;
      if (m.algorithm == iNoIS) {
        EXPECT_EQ(selected, s.train.n());
      }
    }
    EXPECT_EQ(digest, pinned.digest)
      << instance_selection_algorithms_table.names[m.algorithm] << " k=" << m.k
      << (m.filter_noise ? " with noise filter" : "") << ": digest 0x" << std::hex << digest;
  }
}

// A lone instance of class 1 inside class 0: editing would remove it, but it
// is the last of its class.
TEST_F(SLSelection, EditingAndDropNeverRemoveTheLastInstanceOfAClass)
{
  std::vector<std::pair<scalar, int>> points;
  for (int i = 0; i < 10; i++)
    points.push_back({(scalar)i, 0});
  points.push_back({4.5, 1});
  for (bool noise : {false, true}) {
    p.filter_noise = noise;
    p.verbose = -1;
    for (int which = 0; which < 4; which++) {
      SCOPED_TRACE("member " + std::to_string(which) + " noise " + std::to_string(noise));
      t_ClassSet set = Line(points);
      t_SLSet sl = SLSetOf(set);
      std::vector<int> S(set.n(), 1);
      std::vector<int> counts = ClassCounts(&sl, NULL);
      int kept = which == 0   ? Drop3(&p, &sl, S.data(), false)
                 : which == 1 ? Drop3(&p, &sl, S.data(), true)
                 : which == 2 ? ICFAlgorithm(&p, &sl, S.data())
                              : WilsonEditing(&p, &sl, S.data(), counts.data(), 1);
      EXPECT_EQ(S[10], 1);
      EXPECT_GE(CountPerClass(set, S)[0], 1);
      EXPECT_EQ(kept, CountSelection(S.data(), set.n()));
    }
  }
}

// RNN and MCS keep a subset that classifies every training instance right by
// 1-NN (a selected instance is its own nearest).
TEST_F(SLSelection, ReducedAndMinimalConsistentSetsAreOneNNConsistent)
{
  for (const std::string name : {"iris", "wine", "breast_cancer"}) {
    t_NamedSet s = LoadNamedSet(name);
    t_SLSet sl = SLSetOf(s.train);
    for (int algorithm : {iRNN, iMCS}) {
      SCOPED_TRACE(name + " " + instance_selection_algorithms_table.names[algorithm]);
      std::vector<int> S(s.train.n(), 0);
      int kept = algorithm == iRNN ? ReducedNearestNeighbor(&p, &sl, S.data())
                                   : MinimalConsistentSet(&p, &sl, S.data());
      EXPECT_LT(kept, s.train.n() / 2);
      for (int i = 0; i < s.train.n(); i++)
        if (S[i] == 0) {
          EXPECT_EQ(NearestSelectedClass(s.train, S, s.train.rows[i]), s.train.labels[i])
            << "instance " << i;
        }
    }
  }
}

// MSS: every instance has a kept instance of its class nearer than its
// nearest enemy. GCNN: every instance left out is absorbed.
TEST_F(SLSelection, MSSCoversEveryInstanceAndGCNNAbsorbsEveryInstance)
{
  for (const std::string name : {"iris", "wine", "breast_cancer"}) {
    SCOPED_TRACE(name);
    t_NamedSet s = LoadNamedSet(name);
    const t_ClassSet &t = s.train;
    t_SLSet sl = SLSetOf(s.train);
    int n = t.n();
    std::vector<double> enemy(n, 1e300);
    double delta = 1e300;
    for (int i = 0; i < n; i++)
      for (int j = 0; j < n; j++)
        if (t.labels[i] != t.labels[j]) {
          enemy[i] = std::min(enemy[i], std::sqrt(SquaredDistance(t.rows[i], t.rows[j])));
          delta = std::min(delta, enemy[i]);
        }
    std::vector<int> mss(n, 0), gcnn(n, 0);
    MSSAlgorithm(&p, &sl, mss.data());
    SeedRandomGenerator(3);
    GeneralizedCondensedNearestNeighborRule(&p, &sl, gcnn.data());
    for (int i = 0; i < n; i++) {
      bool covered = false;
      double a = 1e300, b = 1e300;
      for (int j = 0; j < n; j++) {
        double dij = std::sqrt(SquaredDistance(t.rows[i], t.rows[j]));
        covered = covered || (mss[j] && t.labels[j] == t.labels[i] && dij < enemy[i]);
        if (gcnn[j] && j != i)
          (t.labels[j] == t.labels[i] ? a : b) = std::min(t.labels[j] == t.labels[i] ? a : b, dij);
      }
      EXPECT_TRUE(covered) << "MSS leaves instance " << i << " uncovered";
      if (!gcnn[i]) {
        EXPECT_GT(b - a, p.gcnn_rho * delta) << "GCNN leaves instance " << i << " unabsorbed";
      }
    }
  }
}

// Lists built with leave-one-out (the instance last, a large diagonal, as the
// multi-label search builds them), lists built without it (the instance
// first) and no lists at all give one selection.
TEST_F(SLSelection, SelectionDoesNotDependOnWhereTheNeighbourListsComeFrom)
{
  const std::vector<t_Member> members = {
    {iDROP3, 1, false}, {iDROP3, 3, true}, {iDROP2, 1, false}, {iICF, 1, true},
    {iMSS, 1, false},   {iRNN, 1, false},  {iMCS, 1, false},   {iGCNN, 1, false},
    {iIB3, 1, false},   {iPSRCG, 3, false}};
  for (const std::string name : {"iris", "wine"}) {
    t_NamedSet s = LoadNamedSet(name);
    t_ClassSet &t = s.train;
    int n = t.n();
    scalar **loo_distances = NULL;
    cachecell **loo_lists = NULL, **lists = NULL;
    ConstructAllNeighborsCache(t.X(), n, t.d, &loo_distances, &loo_lists, NULL, NULL, NULL, true);
    ConstructAllNeighborsCache(t.X(), n, t.d, NULL, &lists, NULL, NULL, NULL, false);
    for (const t_Member &m : members) {
      SCOPED_TRACE(name + " " + instance_selection_algorithms_table.names[m.algorithm]);
      p.k = m.k;
      p.filter_noise = m.filter_noise;
      std::vector<std::vector<int>> results;
      for (int source = 0; source < 3; source++) {
        t_SLSet sl = SLSetOf(t);
        if (source == 1) {
          sl.lists = loo_lists;
          sl.distances = loo_distances;
        } else if (source == 2) {
          sl.lists = lists;
        }
        std::vector<int> S(n, 1);
        SeedRandomGenerator(11);
        switch (m.algorithm) {
        case iDROP2:
        case iDROP3:
          Drop3(&p, &sl, S.data(), m.algorithm == iDROP2);
          break;
        case iICF:
          ICFAlgorithm(&p, &sl, S.data());
          break;
        case iMSS:
          MSSAlgorithm(&p, &sl, S.data());
          break;
        case iRNN:
          ReducedNearestNeighbor(&p, &sl, S.data());
          break;
        case iMCS:
          MinimalConsistentSet(&p, &sl, S.data());
          break;
        case iGCNN:
          GeneralizedCondensedNearestNeighborRule(&p, &sl, S.data());
          break;
        case iIB3:
          IB3Algorithm(&p, &sl, S.data());
          break;
        case iPSRCG:
          PSRCGAlgorithm(&p, &sl, S.data());
          break;
        }
        results.push_back(S);
      }
      EXPECT_EQ(results[0], results[1]) << "leave-one-out lists differ from none";
      EXPECT_EQ(results[0], results[2]) << "lists built here differ from none";
    }
    FreeScalarMatrix(&loo_distances, n);
    FreeCacheMatrix(&loo_lists, n);
    FreeCacheMatrix(&lists, n);
  }
}

// A member that keeps fewer instances than there are classes gives way to
// one random instance per class, and the count returned is the count kept.
TEST_F(SLSelection, FallbackAndRandomSelectionReturnTheNumberSelected)
{
  t_ClassSet set = Line({{0, 0}, {1, 0}, {2, 0}, {3, 1}, {4, 1}, {5, 2}, {6, 2}, {7, 2}});
  struct t_Case {
    int algorithm;
    scalar ratio;
    bool replacement;
    int expected;  // -1: the count selected, whatever it is
  } cases[] = {
    {iRANDOM, 0.0, false, 3},  // nothing drawn
    {28, 0.0, false, 3},       // no such algorithm
    {iRANDOM, 2.5, false, 8},  // more than n asked for
    {iRANDOM, 3.0, true, -1},  // draws repeat instances
    {iRANDOM, 0.5, false, 4},
  };
  for (const t_Case &c : cases) {
    SCOPED_TRACE("algorithm " + std::to_string(c.algorithm) + " ratio " +
                 std::to_string(c.ratio));
    p.random_selection_with_replacement = c.replacement;
    SeedRandomGenerator(5);
    t_HeapSet heap(set);
    int returned = heap.Run(&p, c.algorithm, c.ratio, 0, 0);
    std::vector<int> selection = heap.Selection();
    EXPECT_EQ(returned, CountSelection(selection.data(), heap.n));
    if (c.expected >= 0) {
      EXPECT_EQ(returned, c.expected);
    }
    for (int count : CountPerClass(set, selection))
      EXPECT_GE(count, 1);
  }
}

// Every other class keeps up to ratio x (minority count) of its instances:
// 3 minority instances of class 1 beside 9 of class 0 and 5 of class 2.
TEST_F(SLSelection, UndersamplingKeepsEveryMinorityInstanceAndAsManyOthers)
{
  std::vector<std::pair<scalar, int>> points;
  for (int i = 0; i < 17; i++)
    points.push_back({(scalar)i, i < 3 ? 1 : i < 12 ? 0 : 2});
  struct {
    int classes;  // 2: the instances of class 2 left out
    scalar ratio;
    std::vector<int> kept;  // per class
  } cases[] = {
    {2, 1.0, {3, 3}},       {2, 2.0, {6, 3}},       {2, 10.0, {9, 3}},
    {3, 1.0, {3, 3, 3}},    {3, 1.5, {5, 3, 5}},    {3, 2.0, {6, 3, 5}},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(std::to_string(c.classes) + " classes, ratio " + std::to_string(c.ratio));
    std::vector<std::pair<scalar, int>> used(points.begin(),
                                             points.begin() + (c.classes == 2 ? 12 : 17));
    t_ClassSet set = Line(used);
    p.random_undersampling_ratio = c.ratio;
    t_HeapSet heap(set);
    int returned = heap.Run(&p, iUndersampling, 0, 1, 1);
    std::vector<int> counts = CountPerClass(set, heap.Selection());
    EXPECT_EQ(counts, c.kept);
    EXPECT_EQ(returned, CountSelection(heap.selection, heap.n));
  }
}

// SMOTE replaces the set: undersampling to 3 majority instances per minority
// instance, then 2 synthetic instances per minority instance.
TEST_F(SLSelection, SmoteReplacesTheSetAndSelectsAllOfIt)
{
  std::vector<std::pair<scalar, int>> points;
  for (int i = 0; i < 10; i++)
    points.push_back({(scalar)i, 0});
  points.push_back({20, 1});
  points.push_back({21, 1});
  t_ClassSet set = Line(points);
  p.smote_k = 1;
  t_HeapSet heap(set);
  int returned = heap.Run(&p, iSMOTE, 0, 1, 1);
  ASSERT_EQ(heap.n, 12);
  EXPECT_EQ(returned, 12);
  int minority = 0;
  for (int i = 0; i < heap.n; i++) {
    EXPECT_EQ(heap.selection[i], 1);
    minority += heap.labels[i] == 1;
    if (heap.labels[i] == 1) {
      EXPECT_TRUE(heap.x[i][0] >= 20 && heap.x[i][0] <= 21);
    }
  }
  EXPECT_EQ(minority, 6);
}

// Every local set equals its coverage: no round removes anything, and one
// random instance per class is left.
TEST_F(SLSelection, ICFOnBalancedLocalSetsKeepsOneInstancePerClass)
{
  t_ClassSet set = Line({{0, 0}, {0.1, 0}, {10, 1}, {10.1, 1}});
  t_SLSet sl = SLSetOf(set);
  std::vector<int> S(4, 1), reachable(4), coverage(4);
  ComputeReachableAndCoverage(&p, &sl, S.data(), reachable.data(), coverage.data());
  EXPECT_EQ(reachable, std::vector<int>({2, 2, 2, 2}));
  EXPECT_EQ(coverage, std::vector<int>({2, 2, 2, 2}));
  EXPECT_EQ(ICFAlgorithm(&p, &sl, S.data()), 2);
  EXPECT_EQ(CountPerClass(set, S), std::vector<int>({1, 1}));
}

// On a line: 0 (class 0), 1 (class 1), 1.8 (class 0). Each instance's
// nearest is of the other class: one-sided pairs (0,1), (1,2), (2,1); only 1
// and 1.8 are each other's nearest, the one Tomek link proper. Removing the
// members not of minority class 1 leaves 0 and 1 after mutual links, 1
// alone after one-sided pairs.
TEST_F(SLSelection, TomekLinksOneSidedAndMutualByHand)
{
  t_ClassSet set = Line({{0, 0}, {1, 1}, {1.8, 0}});
  t_SLSet sl = SLSetOf(set);
  std::vector<int> all(3, 1);
  typedef std::vector<std::pair<int, int>> t_Pairs;
  EXPECT_EQ(GetTomekLinks(&sl, all.data(), false), t_Pairs({{0, 1}, {1, 2}, {2, 1}}));
  EXPECT_EQ(GetTomekLinks(&sl, all.data(), true), t_Pairs({{1, 2}}));
  for (bool mutual : {false, true}) {
    p.tomek_links_mutual = mutual;
    std::vector<int> S(3, 1);
    EXPECT_EQ(RemoveTomekLinkMembers(&p, &sl, S.data(), 1), mutual ? 2 : 1);
    EXPECT_EQ(S, mutual ? std::vector<int>({1, 1, 0}) : std::vector<int>({0, 1, 0}));
  }
}

// With "CNN repeat passes" condensing goes on until a pass adds nothing, so
// its subset classifies every training instance right by 1-NN (a selected
// instance is its own nearest), from either start.
TEST_F(SLSelection, RepeatedCondensingIsConsistent)
{
  p.cnn_repeat_passes = true;
  for (const std::string name : {"wine", "breast_cancer"}) {
    t_NamedSet s = LoadNamedSet(name);
    for (int minority_start : {0, 1}) {
      SCOPED_TRACE(name + " minority start " + std::to_string(minority_start));
      SeedRandomGenerator(3);
      t_HeapSet heap(s.train);
      int kept = heap.Run(&p, iCNN, 0, SmallestClass(s.train), minority_start);
      std::vector<int> S = heap.Selection();
      EXPECT_LT(kept, s.train.n() / 2);
      int wrong = 0;
      for (int i = 0; i < s.train.n(); i++)
        wrong += NearestSelectedClass(s.train, S, s.train.rows[i]) != s.train.labels[i];
      EXPECT_EQ(wrong, 0);
    }
  }
}

// The seeded orders of the textbook variants come from the run's seed: the
// same seed gives the same selection.
TEST_F(SLSelection, TextbookVariantsRepeatWithTheirSeed)
{
  p.tomek_links_mutual = p.cnn_repeat_passes = p.ib3_random_order = true;
  t_NamedSet s = LoadNamedSet("breast_cancer");
  for (int algorithm : {iCNN, iCNNTL, iOSS, iIB3}) {
    SCOPED_TRACE(instance_selection_algorithms_table.names[algorithm]);
    std::vector<int> runs[2];
    for (std::vector<int> &run : runs) {
      SeedRandomGenerator(17);
      t_HeapSet heap(s.train);
      heap.Run(&p, algorithm, 0, SmallestClass(s.train), 0);
      run = heap.Selection();
    }
    EXPECT_EQ(runs[0], runs[1]);
  }
}

// The set with its instances grouped by class, and shuffled by a fixed draw.
void SortedAndShuffled(const t_ClassSet &set, t_ClassSet *sorted, t_ClassSet *shuffled)
{
  for (int c = 0; c < set.classes; c++)
    for (int i = 0; i < set.n(); i++)
      if (set.labels[i] == c)
        sorted->Add(set.rows[i], c);
  std::vector<int> order(set.n());
  for (int i = 0; i < set.n(); i++)
    order[i] = i;
  SeedRandomGenerator(99);
  RandomizeVector(order.data(), set.n());
  for (int i : order)
    shuffled->Add(set.rows[i], set.labels[i]);
  sorted->classes = shuffled->classes = set.classes;
}

// With their seeded order ("CNN repeat passes", "IB3 random order") CNN and
// IB3 reduce a file sorted by class as much as a shuffled one: the mean
// reductions over 20 seeds differ by less than 0.05. (On wine's 89
// instances one run's reduction spreads over 0.74 to 0.92, so five seeds
// can differ by more by chance.)
TEST_F(SLSelection, CondensingAndIB3DoNotDependOnTheFileOrder)
{
  p.cnn_repeat_passes = true;
  p.ib3_random_order = true;
  for (const std::string name : {"wine", "breast_cancer"}) {
    t_NamedSet s = LoadNamedSet(name);
    t_ClassSet sorted, shuffled;
    SortedAndShuffled(s.train, &sorted, &shuffled);
    for (int algorithm : {iCNN, iIB3}) {
      SCOPED_TRACE(name + " " + instance_selection_algorithms_table.names[algorithm]);
      double reduction[2] = {0, 0};
      for (int seed = 1; seed <= 20; seed++)
        for (int copy = 0; copy < 2; copy++) {
          SeedRandomGenerator(seed);
          t_HeapSet heap(copy == 0 ? sorted : shuffled);
          int kept = heap.Run(&p, algorithm, 0, SmallestClass(s.train), 0);
          reduction[copy] += (1 - (double)kept / heap.n) / 20;
        }
      EXPECT_NEAR(reduction[0], reduction[1], 0.05);
      EXPECT_GT(reduction[1], 0.3);
    }
  }
}

// RMHC asked for fewer instances than classes searches with one instance of
// every class, and its choice classifies the test half at least as well as
// random selections of as many instances (means over five seeds).
TEST_F(SLSelection, HillClimbingBelowTheClassCountKeepsEveryClass)
{
  p.rmhc_m = 1;
  t_NamedSet s = LoadNamedSet("wine");
  t_SLSet sl = SLSetOf(s.train);
  int n = s.train.n();
  double climbed = 0, drawn = 0;
  for (int seed = 1; seed <= 5; seed++) {
    SeedRandomGenerator(seed);
    std::vector<int> S(n, 0);
    int kept = RandomMutationHillClimbingInstanceSelection(
      &p, sl.x, n, sl.d, sl.labels, sl.classes, NULL, NULL, NULL, S.data(), 0);
    EXPECT_EQ(kept, 3);
    EXPECT_EQ(CountPerClass(s.train, S), std::vector<int>({1, 1, 1}));
    climbed += OneNNAccuracy(s.train, S, s.test) / 5;
    t_HeapSet heap(s.train);
    heap.Run(&p, iRANDOM, (scalar)kept / n, 0, 0);
    drawn += OneNNAccuracy(s.train, heap.Selection(), s.test) / 5;
  }
  EXPECT_GE(climbed, drawn);
}

// The graphs by their definition: an edge unless a third instance is a
// witness, every instance tried, on the distances the toolkit measures.
std::vector<std::vector<int>> GraphByDefinition(const t_SLSet *sl, bool gabriel)
{
  int n = sl->n;
  std::vector<std::vector<scalar>> d(n, std::vector<scalar>(n));
  for (int i = 0; i < n; i++)
    for (int j = 0; j < n; j++)
      d[i][j] = SLDistance(sl, i, j);
  std::vector<std::vector<int>> graph(n);
  for (int i = 0; i < n; i++)
    for (int j = 0; j < n; j++) {
      if (j == i)
        continue;
      scalar dij = d[i][j];
      bool edge = true;
      for (int k = 0; k < n && edge; k++) {
        scalar dik = d[i][k], dkj = d[k][j];
        if (k != i && k != j)
          edge = gabriel ? !(dij * dij > dik * dik + dkj * dkj) : !(dij > std::max(dik, dkj));
      }
      if (edge)
        graph[i].push_back(j);
    }
  return graph;
}

// The graphs try only the instances nearer to one end than the other end
// is; they equal the graphs of the definition on scikit-learn's sets and on
// a grid full of equal distances, right angles and a repeated point.
TEST_F(SLSelection, ProximityGraphsEqualTheirDefinition)
{
  std::vector<t_ClassSet> sets;
  for (const std::string name : {"iris", "wine", "breast_cancer"})
    sets.push_back(LoadNamedSet(name).train);
  t_ClassSet grid;
  for (int a = 0; a < 6; a++)
    for (int b = 0; b < 6; b++)
      grid.Add({(scalar)a, (scalar)b}, (a * b) % 3);
  grid.Add({2, 3}, 1);
  sets.push_back(grid);
  for (t_ClassSet &set : sets) {
    SCOPED_TRACE(std::to_string(set.n()) + " instances");
    t_SLSet sl = SLSetOf(set);
    EXPECT_EQ(GabrielGraph(&sl), GraphByDefinition(&sl, true));
    EXPECT_EQ(RelativeNeighborhoodGraph(&sl), GraphByDefinition(&sl, false));
  }
}

// A = (0,0), B = (2,0), C = (1,1.2): C lies outside the circle over AB
// (AC² + CB² = 4.88 > AB² = 4), so the Gabriel graph keeps AB, but nearer
// to both ends than they are to each other (AC = CB ≈ 1.56 < AB = 2), so the
// relative neighbourhood graph drops it. AC and BC are edges of both.
TEST(ProximityGraphs, TriangleByHand)
{
  t_ClassSet set;
  set.Add({0, 0}, 0);
  set.Add({2, 0}, 1);
  set.Add({1, 1.2}, 1);
  t_SLSet sl = SLSetOf(set);
  auto gabriel = GabrielGraph(&sl), rng = RelativeNeighborhoodGraph(&sl);
  EXPECT_EQ(gabriel, std::vector<std::vector<int>>({{1, 2}, {0, 2}, {0, 1}}));
  EXPECT_EQ(rng, std::vector<std::vector<int>>({{2}, {2}, {0, 1}}));
}

TEST_F(DefaultParameters, UnsupportedSettingsStopTheRun)
{
  struct t_Case {
    int algorithm;
    int k;
    bool resampling;
    bool weights;
    int classes;
    int code;
    const char *message;
  } cases[] = {
    {iDROP3, 1, false, false, 2, 1, "Re-weighting not possible"},
    {iIB3, 1, false, false, 2, 1, "Re-weighting not possible"},
    {iCNNTL, 1, true, true, 2, 6, "does not accept subspaces"},
    {iEntropy, 1, true, true, 2, 6, "does not accept subspaces"},
    {iLVQPRU, 1, true, false, 2, 1, "LVQPRU convert results to instance selection"},
    {iSimulatedAnnealing, 1, true, false, 2, 6, "Unsuitable Instance Selection method"},
    {ikNNCHC, 1, true, false, 2, 6, "Unsuitable Instance Selection method"},
    {iMCS, 3, true, false, 2, 6, "MCS only valid for k = 1"},
    {iCNN, 3, true, false, 2, 6, "CNN is for k = 1"},
    {iOSS, 1, true, false, 3, 6, "OSS only available for 2-class problems"},
    {iSMOTE, 1, true, false, 3, 6, "SMOTE instance selection only available for 2-class problems"},
    {iGCNN, 3, true, false, 2, 1, "GCNN is for k=1"},
  };
  t_ClassSet set = Line({{0, 0}, {1, 1}, {2, 2}, {3, 0}});
  for (const t_Case &c : cases) {
    SCOPED_TRACE(instance_selection_algorithms_table.names[c.algorithm]);
    p.k = c.k;
    p.resampling = c.resampling;
    set.classes = c.classes;
    std::vector<int> weights(1, 1);
    t_HeapSet heap(set);
    EXPECT_FATAL(InstanceSelectionAlgorithm(&p, c.algorithm, &heap.selection, &heap.x, &heap.n,
                                            1, 0, &heap.labels, c.classes, NULL, NULL, NULL, 0,
                                            1, c.weights ? weights.data() : NULL),
                 c.code, c.message);
  }
  p.proximity_graph = 5;
  t_SLSet sl = SLSetOf(set);
  std::vector<int> S(set.n());
  EXPECT_FATAL(RelativeNeighborhoodGraphEditing(&p, &sl, S.data()), 2, "Bad PG option");
}

// CNN on three classes where only the minority class has instances: the
// start draws no other instance and the run ends.
TEST_F(DefaultParameters, CNNWithOnlyMinorityInstancesEnds)
{
  t_ClassSet set = Line({{0, 0}, {1, 0}, {2, 0}, {3, 0}});
  set.classes = 3;
  t_SLSet sl = SLSetOf(set);
  std::vector<int> S(4, 0);
  EXPECT_EQ(CondensedNearestNeighborRule(&p, &sl, S.data(), true, 0, NULL, 1), 4);
}

}  // namespace
