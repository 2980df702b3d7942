/*
 * Tests differential evolution for instance selection. The mutation, recombination and reduction
 * operators are checked against hand-worked numbers and replayed random draws. Whole searches then
 * run through RunSearch with ML-kNN as the method. They are compared with an exhaustive optimum,
 * checked for falling individual fitness, k range, agreement between one and two threads, and
 * progress and time-limit output. Refused options must end the process with a given exit code and
 * message.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "core/random.h"
#include "selection/differential_evolution.h"
#include "search_runs.h"

namespace {

// Starts from the shared search defaults and sets a population of ten individuals; each test then
// adjusts its copy.
t_Parameters Defaults()
{
  t_Parameters p = SearchTestDefaults();
  p.de_np = 10;
  return p;
}

typedef t_GeneratedSet t_Set;

// RunSearch supplies the parameters, a run record and an observer. The lambda writes the chosen
// selection into run->selection and keeps the returned reduction, so every search test goes
// through the same harness.
t_SearchRun RunDE(const t_Parameters &p, const t_OwnedSet &set, int threads = 1)
{
  return RunSearch(p, set, threads,
                   [&set](t_Parameters *q, t_SearchRun *run, const t_GenerationObserver *o) {
                     run->reduction = DifferentialEvolutionInstanceSelection(
                         q, &set.train, run->selection.data(), mlMLkNN, o);
                   });
}

// Fraction of instances left out, e.g. {1, 0, 3, 0} gives 2 / 4 = 0.5; the search's reported
// reduction is compared with it.
scalar ShareOfZeros(const std::vector<int> &selection)
{
  return (scalar)std::count(selection.begin(), selection.end(), 0) / selection.size();
}

// ---------------------------------------------------------------------------
// Operators.

TEST(DifferentialEvolutionOperators, MutationIsBasePlusWeightedDifferenceWithinBounds)
{
  std::vector<scalar> base = {0.5, 1.0, 0.0, 0.2}, a = {1.0, 1.0, 0.0, 0.9};
  std::vector<scalar> b = {0.0, 0.0, 1.0, 0.4}, mutant(4);
  DifferentialMutation(mutant.data(), base.data(), a.data(), b.data(), 4, 0.8, 0, 1);
  // 0.5 + 0.8, 1 + 0.8, 0 - 0.8 clamped; 0.2 + 0.8 * 0.5 = 0.6.
  std::vector<scalar> expected = {1.0, 1.0, 0.0, 0.6};
  for (int i = 0; i < 4; i++)
    EXPECT_DOUBLE_EQ(mutant[i], expected[i]) << i;
  // A single k gene between its bounds.
  scalar k_base = 7.5, k_a = 3, k_b = 9, k_mutant;
  // F 0.5 gives 7.5 + 0.5 * (3 - 9) = 4.5, inside [2, 10], so no clamping happens.
  DifferentialMutation(&k_mutant, &k_base, &k_a, &k_b, 1, 0.5, 2, 10);
  EXPECT_DOUBLE_EQ(k_mutant, 4.5);
  // F 2 gives 7.5 + 2 * (3 - 9) = -4.5, which is clamped up to the lower bound 2.
  DifferentialMutation(&k_mutant, &k_base, &k_a, &k_b, 1, 2, 2, 10);
  EXPECT_DOUBLE_EQ(k_mutant, 2);
}

TEST(DifferentialEvolutionOperators, RecombinationTakesTheMutantWhereItsDrawFallsBelowCR)
{
  const int n = 12;
  std::vector<scalar> target(n), mutant(n), trial(n);
  for (int i = 0; i < n; i++) {
    target[i] = 0.1 * i;
    mutant[i] = 2 - 0.1 * i;  // above the upper bound 1.5 for i < 5
  }
  for (scalar CR : {0.0, 0.3, 1.0}) {
    // The same draws, replayed: j_rand over n, then one per element.
    SeedRandomGenerator(31);
    int j_rand = RandomIndex(n);
    std::vector<scalar> draws(n);
    for (scalar &u : draws)
      u = UniformDraw();
    SeedRandomGenerator(31);
    Recombination(trial.data(), target.data(), mutant.data(), n, CR, 0, 1.5);
    int from_mutant = 0;
    for (int i = 0; i < n; i++) {
      // j_rand always takes the mutant, so even CR 0 crosses exactly one element. The trial is
      // capped at the upper bound 1.5, which the std::min below mirrors.
      bool crossed = draws[i] < CR || i == j_rand;
      from_mutant += crossed;
      EXPECT_DOUBLE_EQ(trial[i], std::min(crossed ? mutant[i] : target[i], 1.5))
          << "CR " << CR << " element " << i;
    }
    if (CR == 0) {
      EXPECT_EQ(from_mutant, 1) << "only j_rand";
    }
    if (CR == 1) {
      EXPECT_EQ(from_mutant, n);
    }
  }
}

TEST(DifferentialEvolutionOperators, ReductionCountsZeroSelectionsOrNearZeroGenes)
{
  std::vector<int> selection = {1, 0, 3, 0};
  std::vector<scalar> genes = {0, 1e-7, 0.5, 2e-6, 0.97};
  // Two zeros among four selections give 0.5.
  EXPECT_DOUBLE_EQ(Reduction(selection.data(), nullptr, 4), 0.5);
  // Genes 0 and 1e-7 count as near zero while 2e-6 does not: 2 / 5 = 0.4.
  EXPECT_DOUBLE_EQ(Reduction(nullptr, genes.data(), 5), 0.4);
  // A zero length gives 0 rather than a division by zero.
  EXPECT_DOUBLE_EQ(Reduction(nullptr, genes.data(), 0), 0);
}

// ---------------------------------------------------------------------------
// The search.

TEST(DifferentialEvolutionSearch, FindsTheExhaustiveOptimumOfTenInstances)
{
  const int n = 10, k = 3;
  t_Set set(n);
  t_Parameters p = Defaults();
  p.ml_knn_min_k = p.ml_knn_max_k = k;
  p.generations = 150;
  // Setting the minimum and maximum k equal fixes k at 3, so only the selection varies, and 150
  // generations give the ten individuals time to reach the optimum.
  scalar best = ExhaustiveOptimum(p, set, k);
  t_SearchRun run = RunDE(p, set);
  // One fitness vector per generation, each with one entry per individual.
  ASSERT_EQ((int)run.fitness.size(), p.generations);
  const std::vector<scalar> &last = run.fitness.back();
  EXPECT_NEAR(*std::max_element(last.begin(), last.end()), best, 1e-12);
  EXPECT_NEAR(ScoreSelection(p, set, run.selection, k), best, 1e-12);
  EXPECT_EQ(run.k, k);
}

// Greedy replacement: an individual is only ever replaced by a trial at least
// as fit. The returned selection is the best individual's truncated genes:
// 0/1 without multi-selection, and scored again it gives the best fitness.
TEST(DifferentialEvolutionSearch, NoIndividualLosesFitnessAndTheBestIsReturned)
{
  t_Set set(40);
  for (bool multi : {false, true}) {
    SCOPED_TRACE(multi ? "multi-selection" : "0/1 genes");
    t_Parameters p = Defaults();
    p.multi_selection = multi;
    p.ml_chc_init_prob = 0.5;
    p.ml_knn_max_k = 20;
    t_SearchRun run = RunDE(p, set);
    ASSERT_EQ((int)run.fitness.size(), p.generations);
    for (size_t g = 1; g < run.fitness.size(); g++)
      for (int i = 0; i < p.de_np; i++)
        EXPECT_GE(run.fitness[g][i], run.fitness[g - 1][i]) << "generation " << g + 1 << " " << i;
    const std::vector<scalar> &last = run.fitness.back();
    scalar best = *std::max_element(last.begin(), last.end());
    EXPECT_NEAR(ScoreSelection(p, set, run.selection, run.k), best, 1e-12);
    EXPECT_DOUBLE_EQ(run.reduction, ShareOfZeros(run.selection));
    // With a maximum k of 20, half is 10, so multiplicity genes may reach 9; without
    // multi-selection they stay 0 or 1.
    int half = p.ml_knn_max_k / 2, copies = 0;
    for (int g : run.selection) {
      EXPECT_GE(g, 0);
      // Multiplicity genes stay below the bound u (K/2 - 1) + 1 < K/2.
      EXPECT_LE(g, multi ? half - 1 : 1);
      copies += g > 1;
    }
    if (multi) {
      // At least one gene above 1 shows that multiplicities are actually used.
      EXPECT_GT(copies, 0);
    }
  }
}

// Labels drawn without regard to the inputs: the more neighbours ML-kNN
// counts, the nearer its predictions come to the label priors, so the best k
// is a large one.
struct t_NoiseSet : t_OwnedSet {
  explicit t_NoiseSet(int n)
  {
    // A private linear congruential generator keeps the set identical whatever the library
    // generator's state. Bits 8 to 23 are scaled by 65536 into [0, 1).
    unsigned state = 99;
    auto next = [&state]() {
      state = state * 1103515245u + 12345u;
      return (scalar)((state >> 8) & 0xFFFF) / 65536.0;
    };
    for (int i = 0; i < n; i++) {
      rows.push_back({next(), next()});
      std::vector<int> list;
      for (int l = 0; l < 3; l++)
        if (next() < 0.3 || (l == 2 && list.empty()))
          list.push_back(l);
      label_lists.push_back(list);
    }
    Finish(2, 3, true);
  }
};

// k moves within the whole k range, above half the maximum k too.
TEST(DifferentialEvolutionSearch, kMovesWithinTheWholekRange)
{
  t_NoiseSet set(60);
  t_Parameters p = Defaults();
  p.pop_fw_reduction = 0;
  p.ml_chc_init_prob = 0.9;
  p.ml_knn_min_k = 2;
  p.ml_knn_max_k = 12;
  t_SearchRun run = RunDE(p, set);
  for (int k : run.best_k) {
    EXPECT_GE(k, 2);
    EXPECT_LE(k, 12);
  }
  // The chosen k must lie above 6, half the maximum of 12, which shows k is not confined to the
  // lower half.
  EXPECT_GT(run.k, 6);
  EXPECT_LE(run.k, 12);
}

TEST(DifferentialEvolutionSearch, SameOutcomeWithOneAndTwoThreads)
{
  t_Set set(40);
  for (bool multi : {false, true}) {
    t_Parameters p = Defaults();
    p.multi_selection = multi;
    p.de_np = 4;  // r1, r2, r3 are the three other individuals
    // The selection, k and the whole fitness history must match, so evaluating with two threads
    // must not change the results or the order of random draws.
    t_SearchRun one = RunDE(p, set, 1), two = RunDE(p, set, 2);
    EXPECT_EQ(one.selection, two.selection) << multi;
    EXPECT_EQ(one.k, two.k) << multi;
    EXPECT_EQ(one.fitness, two.fitness) << multi;
  }
}

TEST(DifferentialEvolutionSearch, ProgressLinesAndTimeLimit)
{
  t_Set set(40);
  t_Parameters p = Defaults();
  p.show_progress = 2;
  p.generations = 3;
  // Progress lines go to standard output, while run.out holds the text written to the output file.
  testing::internal::CaptureStdout();
  t_SearchRun run = RunDE(p, set);
  std::string shown = testing::internal::GetCapturedStdout();
  EXPECT_NE(shown.find("3 g's best FITNESS, PERFOMANCE, REDUCTION, k: "), std::string::npos)
      << shown;
  EXPECT_NE(shown.find("FINAL BEST f, performance, reduction: "), std::string::npos) << shown;
  EXPECT_NE(run.out.find("3 generation best individual FITNESS (MEAN): "), std::string::npos)
      << run.out;

  t_Set slow(400);
  p = Defaults();
  p.time_limit = 1;
  // A generation count this large leaves the one-second time limit as the only way the run ends.
  p.generations = 100000000;
  run = RunDE(p, slow);
  int performed = (int)run.fitness.size();
  EXPECT_LT(performed, p.generations);
  // The message names the generation after the last completed one, hence performed + 1.
  EXPECT_NE(run.out.find("Reached time limit at generation: " + std::to_string(performed + 1) +
                         "\n"),
            std::string::npos)
      << run.out;
}

// p is taken by value, so each case changes its own copy. The search is called directly with the
// chosen method and without an observer, writing its output to a temporary file.
void RunToDeath(t_Parameters p, int method)
{
  t_Set set(12);
  p.out_file = tmpfile();
  std::vector<int> selection(12);
  DifferentialEvolutionInstanceSelection(&p, &set.train, selection.data(), method);
}

TEST(DifferentialEvolutionSearchDeathTest, RefusedOptions)
{
  struct t_Case {
    const char *name;
    void (*set)(t_Parameters *p);
    int method;
    int code;
    const char *message;
  } cases[] = {
      {"BR", [](t_Parameters *) {}, mlBR, 1, "CHC IS for BR/CC methods"},
      {"CC", [](t_Parameters *) {}, mlCC, 1, "CHC IS for BR/CC methods"},
      {"LAML-kNN", [](t_Parameters *) {}, mlLAMLkNN, 6,
       "LAML-kNN/LAML-k'sNN/ML-k'sNN not suitable for differential evolution"},
      {"ML-k'sNN", [](t_Parameters *) {}, mlMLksNN, 6, "not suitable for differential evolution"},
      {"per label", [](t_Parameters *p) { p->ml_is_per_label = true; }, mlMLkNN, 1,
       "Differential evolution for instance selection per label"},
      {"relative",
       [](t_Parameters *p) { p->multi_selection = p->ml_relative_multi_selection = true; },
       mlMLkNN, 6, "Relative multi-selection should not be here"},
      {"adjusted percentage",
       [](t_Parameters *p) {
         p->multi_selection = p->multi_selection_adjust_initial_percent = true;
       },
       mlMLkNN, 1, "Adjust of initial percentage for DE MS"},
      {"NP 3", [](t_Parameters *p) { p->de_np = 3; }, mlMLkNN, 6, "DE NP"},
      {"k range", [](t_Parameters *p) { p->ml_knn_min_k = 0; }, mlMLkNN, 6, "ML-kNN minimum k"},
      {"LOO without cache", [](t_Parameters *p) { p->use_neighbors_cache = false; }, mlMLkNN, 1,
       "Evaluation with LOO without cache"},
  };
  // Each case starts from the defaults, applies its single change, and expects the exit code and a
  // message containing the given text.
  for (const t_Case &c : cases) {
    t_Parameters p = Defaults();
    c.set(&p);
    EXPECT_FATAL(RunToDeath(p, c.method), c.code, c.message) << c.name;
  }
}

}  // namespace
