/*
 * Checks the real-coded GA used for relative multi-selection in two layers. First come its
 * operators: relative multiplicity, the simulated binary spread and crossover, and non-uniform
 * mutation, each compared with a formula replayed from the same seeded draws. Then comes the whole
 * search, run through RunSearch from a 10-individual default. The search tests cover the
 * exhaustive optimum of a tiny set, survival order across generations, equal results for one and
 * two threads, the hand-over from CHC, progress output, the time limit, and options that must end
 * the program with a given code and message.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "core/random.h"
#include "selection/chc.h"
#include "selection/rcga_multi_selection.h"
#include "search_runs.h"

namespace {

t_Parameters Defaults()
{
  // Every search test starts from these settings and overrides single fields, so relative
  // multi-selection is on unless a case turns it off.
  t_Parameters p = SearchTestDefaults();
  p.multi_selection = true;
  p.ml_relative_multi_selection = true;
  p.population_size = 10;
  return p;
}

typedef t_GeneratedSet t_Set;

// The search itself, or CHC handing over to it.
t_SearchRun RunRCGA(const t_Parameters &p, const t_Set &set, int threads = 1,
                    bool through_chc = false)
{
  // The lambda captures set and through_chc by reference and fills run's count, selection, ks and
  // generations. Only the direct RCGA call receives the generation observer.
  return RunSearch(p, set, threads, [&](t_Parameters *q, t_SearchRun *run,
                                        const t_GenerationObserver *observer) {
    if (through_chc)
      run->count = CHCInstanceSelectionForML(q, &set.train, 0, nullptr, run->selection.data(),
                                             nullptr, nullptr, run->ks.data(), mlMLkNN, nullptr,
                                             &run->generations);
    else
      run->count = RCGAMultiSelectionForML(q, &set.train, run->selection.data(), run->ks.data(),
                                           mlMLkNN, nullptr, &run->generations, observer);
  });
}

// Makes random() return 0 from now on, so that UniformDraw() is
// -1/2147483647: the generator's table (glibc's 256-byte state: a header word,
// then the table) is all zeros. SeedRandomGenerator restores it.
void ZeroRandomGenerator()
{
  // Static because initstate keeps using the buffer it is given as the generator's state after
  // this function returns.
  static char state[256];
  initstate(1, state, sizeof state);
  // initstate has already filled the table from seed 1; the first 32-bit word is left in place and
  // everything after it is zeroed, so later random() calls read only zeros.
  memset(state + sizeof(int32_t), 0, sizeof state - sizeof(int32_t));
}

// ---------------------------------------------------------------------------
// Operators.

TEST(RCGAOperators, RelativeMultiplicityIsTheCeilingOfkTimesTheGene)
{
  std::vector<scalar> genes = {0, 0.01, 0.5, 1, 0.26};
  // Ceiling of 10 times the gene: 0.26 gives 2.6, rounded up to 3; 0.01 gives 0.1, rounded up to
  // 1; only a gene of exactly 0 gives 0.
  std::vector<int> expected = {0, 1, 5, 10, 3};
  for (size_t i = 0; i < genes.size(); i++)
    EXPECT_EQ(RelativeMultiplicity(genes[i], 10), expected[i]) << genes[i];
  EXPECT_EQ(RelativeMultiplicity(1, 1), 1);
  // With k 1, even a gene of 0.001 rounds up to 1, so any positive gene still selects the instance
  // once.
  EXPECT_EQ(RelativeMultiplicity(0.001, 1), 1);
}

TEST(RCGAOperators, SimulatedBinarySpreadClosedForm)
{
  struct {
    scalar u;
    int eta;
    scalar beta;
  } cases[] = {
      {0.25, 2, pow(0.5, 1.0 / 3)},
      {0.5, 2, 1},
      {0.75, 2, pow(2.0, 1.0 / 3)},
      {0.9, 0, 5},
      {0.1, 1, sqrt(0.2)},
      {0, 2, 0},
  };
  // Each expected value follows (2u)^(1/(eta+1)) for u up to 0.5 and (1/(2(1-u)))^(1/(eta+1))
  // above it. For example, u 0.9 with eta 0 gives 1/0.2 = 5, and u 0 gives 0.
  for (auto &c : cases)
    EXPECT_NEAR(SimulatedBinarySpread(c.u, c.eta), c.beta, 1e-15) << c.u << " " << c.eta;
}

// Children by the formula with the spread of the one draw the pair takes; they
// keep the parents' mean wherever no clamp applies.
TEST(RCGAOperators, SimulatedBinaryCrossoverKeepsTheParentsMean)
{
  std::vector<scalar> a = {0.2, 0.4, 0.5, 0.0, 1.0, 0.45};
  std::vector<scalar> b = {0.6, 0.4, 0.3, 1.0, 0.0, 0.55};
  int n = (int)a.size();
  for (unsigned seed : {3u, 4u, 5u, 6u}) {
    // Seeding twice makes the crossover take the very draw that was just used to compute beta.
    SeedRandomGenerator(seed);
    scalar beta = SimulatedBinarySpread(UniformDraw(), 2);
    SeedRandomGenerator(seed);
    std::vector<scalar> c1(n), c2(n);
    SimulatedBinaryCrossover(a.data(), b.data(), c1.data(), c2.data(), n, 2);
    for (int i = 0; i < n; i++) {
      // x is the mean plus beta times half the parents' difference, and y is the mean minus it.
      // For genes 0.2 and 0.6 that gives x = 0.4 - 0.2·beta and y = 0.4 + 0.2·beta, and both are
      // clamped to [0, 1].
      scalar x = ((1 + beta) * a[i] + (1 - beta) * b[i]) / 2;
      scalar y = ((1 - beta) * a[i] + (1 + beta) * b[i]) / 2;
      EXPECT_DOUBLE_EQ(c1[i], std::min(std::max(x, 0.0), 1.0)) << seed << " " << i;
      EXPECT_DOUBLE_EQ(c2[i], std::min(std::max(y, 0.0), 1.0)) << seed << " " << i;
      // Clamping moves only one child, so the mean is compared only where neither child was
      // clamped.
      if (x >= 0 && x <= 1 && y >= 0 && y <= 1) {
        EXPECT_NEAR((c1[i] + c2[i]) / 2, (a[i] + b[i]) / 2, 1e-15);
      }
    }
    // Equal parents (gene 1) give children equal to them.
    EXPECT_DOUBLE_EQ(c1[1], 0.4);
    EXPECT_DOUBLE_EQ(c2[1], 0.4);
  }
}

// A draw a hair below 0 gives the spread 0, not the NaN of a negative base.
TEST(RCGAOperators, SimulatedBinaryCrossoverWithTheLowestDraw)
{
  ZeroRandomGenerator();
  ASSERT_LT(UniformDraw(), 0);
  std::vector<scalar> a = {0.2, 0.9}, b = {0.6, 0.1}, c1(2), c2(2);
  SimulatedBinaryCrossover(a.data(), b.data(), c1.data(), c2.data(), 2, 2);
  // Reseeding before the assertions restores a working generator even if an expectation below
  // fails.
  SeedRandomGenerator(1);
  for (int i = 0; i < 2; i++) {
    EXPECT_DOUBLE_EQ(c1[i], (a[i] + b[i]) / 2);
    EXPECT_DOUBLE_EQ(c2[i], (a[i] + b[i]) / 2);
  }
}

// Replayed draws: whether the gene mutates, its direction, then the step's.
TEST(RCGAOperators, NonUniformMutationMovesTowardsABound)
{
  const int n = 40, T = 10;
  std::vector<scalar> genes(n);
  // Genes 0, 0.1 .. 0.9 repeated four times, so a gene of 0 is present; a downward step on it
  // leaves it at 0.
  for (int i = 0; i < n; i++)
    genes[i] = (i % 10) / 10.0;
  for (int t : {0, 4, 10}) {
    SeedRandomGenerator(17);
    std::vector<scalar> expected = genes;
    int moved = 0;
    for (int i = 0; i < n; i++) {
      // A draw below 0.5 mutates the gene; a second draw picks the direction and a third sets the
      // step's size.
      if (UniformDraw() >= 0.5)
        continue;
      scalar g = genes[i];
      bool up = UniformDraw() < 0.5;
      // The exponent is (1 - t/T)^5. At t 4 and T 10 it is 0.6^5 = 0.07776; at t = T it is 0, so
      // r^0 = 1 and the step is 0. The max keeps a negative draw out of pow.
      scalar step = 1 - pow(std::max(UniformDraw(), 0.0), pow(1 - (scalar)t / T, 5));
      expected[i] = up ? g + (1 - g) * step : g - g * step;
      moved += expected[i] != g;
    }
    SeedRandomGenerator(17);
    std::vector<scalar> mutated = genes;
    // Called with the replay's bounds 0 and 1 and its mutation chance 0.5.
    RCGANonUniformMutation(mutated.data(), n, t, T, 0, 1, 0.5);
    for (int i = 0; i < n; i++) {
      EXPECT_NEAR(mutated[i], expected[i], 1e-15) << "t " << t << " gene " << i;
      EXPECT_GE(mutated[i], 0);
      EXPECT_LE(mutated[i], 1);
    }
    if (t == T) {
      EXPECT_EQ(mutated, genes) << "no step is left at the last generation";
    } else {
      EXPECT_GT(moved, 0);
    }
  }
}

// ---------------------------------------------------------------------------
// The search.

// With k 1 every multiplicity is 0 or 1: the search space is the 1,024 subsets.
TEST(RCGASearch, FindsTheExhaustiveOptimumOfTenInstances)
{
  const int n = 10;
  t_Set set(n);
  t_Parameters p = Defaults();
  // With k fixed at 1 each multiplicity is 0 or 1, so ExhaustiveOptimum can score all 2^10
  // subsets.
  p.ml_knn_min_k = p.ml_knn_max_k = 1;
  p.population_size = 10;
  p.generations = 150;
  p.ml_chc_random_mutation = 0.2;
  p.bit_mutation = 0.2;
  p.ml_chc_init_prob = 0.5;
  scalar best = ExhaustiveOptimum(p, set, 1);
  t_SearchRun run = RunRCGA(p, set);
  // One fitness row per generation; [0] of the last row is the best individual at the end.
  ASSERT_EQ((int)run.fitness.size(), p.generations);
  EXPECT_NEAR(run.fitness.back()[0], best, 1e-12);
  EXPECT_NEAR(ScoreSelection(p, set, run.selection, 1), best, 1e-12);
  EXPECT_EQ(run.k, 1);
}

// Without mutation the P best of parents and children survive: the
// population is in descending fitness and no rank loses fitness. The
// returned multiplicities, scored again, give the best fitness.
TEST(RCGASearch, SurvivalKeepsTheBestAndTheReturnedSelectionScoresIt)
{
  t_Set set(40);
  t_Parameters p = Defaults();
  p.population_size = 9;  // one individual stays unpaired every generation
  t_SearchRun run = RunRCGA(p, set);
  ASSERT_EQ((int)run.fitness.size(), p.generations);
  for (size_t g = 0; g < run.fitness.size(); g++)
    for (int i = 0; i < p.population_size; i++) {
      // Within a generation fitness must not rise from rank to rank.
      if (i > 0) {
        EXPECT_GE(run.fitness[g][i - 1], run.fitness[g][i]) << "generation " << g + 1;
      }
      // Across generations no rank may get worse, since survival keeps the best of parents and
      // children.
      if (g > 0) {
        EXPECT_GE(run.fitness[g][i], run.fitness[g - 1][i]) << "generation " << g + 1;
      }
    }
  // Scoring the returned multiplicities again with the returned k must give back the best fitness.
  EXPECT_NEAR(ScoreSelection(p, set, run.selection, run.k), run.fitness.back()[0], 1e-12);
  int selected = 0, copies = 0;
  // Multiplicities lie in 0 .. k. count counts instances kept at least once, and copies > 0 shows
  // the run used more than one copy of some instance.
  for (int m : run.selection) {
    EXPECT_GE(m, 0);
    EXPECT_LE(m, run.k);
    selected += m > 0;
    copies += m > 1;
  }
  EXPECT_EQ(run.count, selected);
  EXPECT_GT(copies, 0);
  EXPECT_EQ(run.ks[0], run.k);
  EXPECT_EQ(run.generations, p.generations);
  EXPECT_NE(run.out.find("@RCGA best ML-kNN k: " + std::to_string(run.k) + "\n"),
            std::string::npos)
      << run.out;
}

TEST(RCGASearch, SameOutcomeWithOneAndTwoThreads)
{
  t_Set set(40);
  t_Parameters p = Defaults();
  // Mutation and elitism are on, so those paths must also match between thread counts.
  p.ml_chc_random_mutation = 0.5;
  p.ml_elitism = 0.2;
  // Selection, k, each generation's fitness and the output text must all be equal for one and two
  // threads.
  t_SearchRun one = RunRCGA(p, set, 1), two = RunRCGA(p, set, 2);
  EXPECT_EQ(one.selection, two.selection);
  EXPECT_EQ(one.k, two.k);
  EXPECT_EQ(one.fitness, two.fitness);
  EXPECT_EQ(one.out, two.out);
}

// CHC hands relative multi-selection over, and the generations it reports
// are the RCGA's.
TEST(RCGASearch, CHCHandsRelativeMultiSelectionOver)
{
  t_Set set(40);
  t_Parameters p = Defaults();
  p.ml_chc_init_prob = 0.5;
  p.multi_selection_adjust_initial_percent = true;
  t_SearchRun direct = RunRCGA(p, set);
  t_SearchRun chc = RunRCGA(p, set, 1, true);
  EXPECT_EQ(chc.selection, direct.selection);
  EXPECT_EQ(chc.count, direct.count);
  EXPECT_EQ(chc.k, direct.k);
  EXPECT_EQ(chc.out, direct.out);
  // The generations CHC reports are the RCGA's, equal to the configured count.
  EXPECT_EQ(chc.generations, p.generations);
  // h = 5: 0.5 divided by the mean of 1 .. 6.
  EXPECT_NE(chc.out.find("Initial percentage adjusted: 0.500000 => 0.142857\n"),
            std::string::npos)
      << chc.out;
}

TEST(RCGASearch, ProgressLinesAndTimeLimit)
{
  t_Set set(40);
  t_Parameters p = Defaults();
  // At level 2 each generation prints its best values, and the end prints the final best.
  p.show_progress = 2;
  p.generations = 3;
  testing::internal::CaptureStdout();
  t_SearchRun run = RunRCGA(p, set);
  std::string shown = testing::internal::GetCapturedStdout();
  EXPECT_NE(shown.find("Generation: 3/3\n3 g's best PERF, FITNESS, k: "), std::string::npos)
      << shown;
  EXPECT_NE(shown.find("FINAL BEST Performance, Reduction, k: "), std::string::npos) << shown;
  EXPECT_NE(run.out.find("3 generation best individual PERFORMANCE, FITNESS(MEAN): "),
            std::string::npos)
      << run.out;
  EXPECT_NE(run.out.find("CURRENT best individual PERFORMANCE, FITNESS: -1.0000, -1.0000\n"),
            std::string::npos)
      << run.out;

  // 400 instances make each generation slow enough that a 1 s limit stops far short of 10^8
  // generations. The fitness rows must match the generations actually run.
  t_Set slow(400);
  p = Defaults();
  p.time_limit = 1;
  p.generations = 100000000;
  run = RunRCGA(p, slow);
  EXPECT_LT(run.generations, p.generations);
  EXPECT_EQ(run.generations, (int)run.fitness.size());
  EXPECT_NE(run.out.find("Time limit exceeded after " + std::to_string(run.generations) +
                         " generations\n"),
            std::string::npos)
      << run.out;
}

void RunToDeath(t_Parameters p, int method)
{
  // p is taken by value, so each case's change stays local. The search is expected to end the
  // process before it returns.
  t_Set set(12);
  p.out_file = tmpfile();
  std::vector<int> selection(12);
  int generations;
  RCGAMultiSelectionForML(&p, &set.train, selection.data(), nullptr, method, nullptr,
                          &generations);
}

TEST(RCGASearchDeathTest, RefusedOptions)
{
  struct t_Case {
    const char *name;
    void (*set)(t_Parameters *p);
    int method;
    int code;
    const char *message;
  } cases[] = {
      {"no multi-selection", [](t_Parameters *p) { p->multi_selection = false; }, mlMLkNN, 6,
       "Function only available for multi-selection"},
      {"BR", [](t_Parameters *) {}, mlBR, 1, "RCGA MS for BR/CC methods"},
      {"LAML-k'sNN", [](t_Parameters *) {}, mlLAMLksNN, 6,
       "LAML-k'sNN not suitable for instance selection"},
      {"per label", [](t_Parameters *p) { p->ml_is_per_label = true; }, mlMLkNN, 1,
       "Multi-selection for instance selection per label"},
      {"LAML-kNN", [](t_Parameters *) {}, mlLAMLkNN, 6,
       "Relative multi-selection only available for ML-kNN"},
      {"undersampling", [](t_Parameters *p) { p->init_ml_is_undersampling = true; }, mlMLkNN, 1,
       "Undersampling initialization wiht RCGA algorithm"},
      {"population 0", [](t_Parameters *p) { p->population_size = 0; }, mlMLkNN, 6,
       "Population size"},
      {"negative SBC Nc", [](t_Parameters *p) { p->sbc_nc = -1; }, mlMLkNN, 6, "SBC Nc"},
      {"LOO without cache", [](t_Parameters *p) { p->use_neighbors_cache = false; }, mlMLkNN, 1,
       "Evaluation with LOO without cache"},
  };
  for (const t_Case &c : cases) {
    t_Parameters p = Defaults();
    c.set(&p);
    // Each case changes one default and expects the fatal exit code and message listed for it.
    EXPECT_FATAL(RunToDeath(p, c.method), c.code, c.message) << c.name;
  }
}

}  // namespace
