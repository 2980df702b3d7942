/*
 * Tests the search for one k per label in multi-label k-nearest-neighbour classification. Small
 * generated sets are scored exhaustively through a leave-one-out cache, and each search is checked
 * against that: the evolutionary, differential evolution, perpendicular, greedy and local
 * searches, regularisation, and the samplers. The KSearchTest fixture prepares defaults, a
 * temporary output file and a fixed seed before every test, and its Written reads back what the
 * searches printed. The later tests run the whole program on the emotions set. They compare
 * printed scores and chosen k's with a Python oracle, and check that one and two threads print the
 * same run.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "core/param_loader.h"
#include "core/random.h"
#include "multilabel/k_per_label.h"
#include "multilabel/ml_classifier.h"
#include "ml_test_sets.h"
#include "mlsel_runs.h"
#include "test_util.h"

namespace {

// SHARED_ROOT comes from the build; the whole-run tests skip themselves when the emotions files
// are not under it.
const std::string shared_root = std::string(SHARED_ROOT);

// Searches scored by 1 - Hamming loss plus average precision over a
// leave-one-out cache; k's in 1 .. 6.
struct KSearchTest : ::testing::Test {
  // Zero-initialised first so that every field the defaults do not touch starts at zero.
  t_Parameters p = {};
  FILE *out = nullptr;

  void SetUp() override
  {
    // Defaults come first because they would overwrite the overrides below; min and max k of 1 and
    // 6 bound every search in this fixture.
    SetDefaultsParameterValues(&p);
    p.show_progress = 0;
    p.cv_folds = 0;
    p.pop_fw_eb_hamming_loss = 1;
    p.pop_fw_eb_average_precision = 1;
    p.ml_knn_k = 3;
    p.ml_knn_min_k = 1;
    p.ml_knn_max_k = 6;
    p.ml_ksnn_min_k = 1;
    p.ml_ksnn_max_k = 6;
    p.ml_ksnn_ties_closer_to_cv_k = false;
    // A temporary file stands in for the run's output so GenerationBests can parse the progress
    // lines; TearDown closes it.
    out = tmpfile();
    p.out_file = out;
    // A fixed seed makes the evolutionary searches and samplers repeat from run to run.
    SeedRandomGenerator(11);
  }
  void TearDown() override { fclose(out); }
  std::string Written() { return ReadStream(out); }
};

// Builds a fresh ML-ksNN classifier with one slot per training label, scores the k vector on the
// cached leave-one-out neighbours, and frees it. Each call is independent of the others, and ks
// must hold one k per label.
scalar Score(const t_Parameters &p, const t_OwnedSet &set, const std::vector<int> &ks)
{
  t_MLClassifier c;
  CreateMultiLabelClassifier(&p, &c, mlMLksNN, set.train.L, 0);
  scalar score = ScoreKVector(&p, &c, ks.data(), &set.train, nullptr, nullptr, set.cache);
  FreeMLClassifier(&c, set.train.L);
  return score;
}

// The "FITNESS (MEAN)" figures of the generation lines, in order.
std::vector<double> GenerationBests(const std::string &out)
{
  std::vector<double> bests;
  std::istringstream in(out);
  for (std::string line; std::getline(in, line);) {
    // Only the generation summary lines count; any other progress line is skipped.
    if (line.find("generation best individual FITNESS") == std::string::npos)
      continue;
    size_t at = line.find(": ");
    // stod reads the leading number after the first ": " and ignores whatever trails it.
    bests.push_back(std::stod(line.substr(at + 2)));
  }
  return bests;
}

TEST_F(KSearchTest, GeneticAndDifferentialEvolutionFindTheExhaustiveOptimum)
{
  t_OwnedSet set;
  MakeGeneratedSet(&set, 40, 777, 2);
  // Starts below any score so the first of the 36 pairs always replaces it; the pair loops are the
  // exhaustive optimum the searches must match.
  scalar best = -1;
  for (int a = 1; a <= 6; a++)
    for (int b = 1; b <= 6; b++)
      best = std::max(best, Score(p, set, {a, b}));

  p.population_size = 10;
  p.generations = 15;
  p.ml_chc_random_mutation = 0.2;
  // Progress level 3 writes one best-fitness line per generation to out_file; stdout is captured
  // only to keep the test quiet.
  p.show_progress = 3;
  std::vector<int> ks(2, -1);
  testing::internal::CaptureStdout();
  EvolveKPerLabel(&p, &set.train, ks.data(), set.cache);
  testing::internal::GetCapturedStdout();
  p.show_progress = 0;
  // Only the score must equal the optimum: a different pair with the same score also passes, and
  // the printed k's help when it fails.
  EXPECT_DOUBLE_EQ(Score(p, set, ks), best) << ks[0] << " " << ks[1];
  std::vector<double> bests = GenerationBests(Written());
  // 15 generations give 15 lines, and the best never falls from one generation to the next.
  ASSERT_EQ(bests.size(), 15u);
  for (size_t g = 1; g < bests.size(); g++)
    EXPECT_GE(bests[g], bests[g - 1]) << "generation " << g + 1;
  // The printed figure is rounded, so it only has to come within 5e-5 of the exhaustive best.
  EXPECT_NEAR(bests.back(), best, 5e-5);

  // Eight vectors per generation; the death test below shows that fewer than 4 are refused.
  p.de_np = 8;
  ks.assign(2, -1);
  DifferentialEvolutionMLksNN(&p, &set.train, ks.data());
  EXPECT_DOUBLE_EQ(Score(p, set, ks), best) << ks[0] << " " << ks[1];
}

TEST_F(KSearchTest, EqualScoresGoToTheKClosestToTheGlobalKOrToTheSmallest)
{
  t_OwnedSet set;
  MakeGeneratedSet(&set, 30);
  // With both fitness weights at zero every k scores alike, so the chosen k's come from the tie
  // rule alone.
  p.pop_fw_eb_hamming_loss = p.pop_fw_eb_average_precision = 0;  // every score is 0
  std::vector<int> ks(3);
  for (bool ties : {true, false}) {
    p.ml_ksnn_ties_closer_to_cv_k = ties;
    // The final 4 is the global k. Ties then go to 4 under the closer-to-global rule, and to the
    // smallest k, 1, otherwise.
    PerpendicularSearchKPerLabel(&p, &set.train, ks.data(), nullptr, set.cache, nullptr, 4);
    EXPECT_EQ(ks, std::vector<int>(3, ties ? 4 : 1)) << "tie rule " << ties;
  }
}

TEST(BestWindowedValue, MeansOfTheWindowsAroundEachK)
{
  // fitness by k for k = 1 .. 5 (index 0 unused)
  const scalar fitness[] = {0, 0.1, 0.5, 0.2, 0.9, 0.1};
  const scalar low[] = {0, -3, -2, -4, -5, -2};
  struct {
    int lo, hi, window;
    const scalar *fitness;
    int expected;
  } cases[] = {
      {1, 5, 3, fitness, 3},  // [2, 4] averages 1.6 / 3, above [4, 5]'s 0.5
      {1, 5, 1, fitness, 4},  // no neighbours: the plain best
      {1, 5, 5, fitness, 2},  // [1, 4] averages 1.7 / 4; centre 4's [2, 5] only equals it
      {2, 5, 3, fitness, 3},
      {1, 5, 3, low, 1},      // nothing above -1: the smallest k, never 0
  };
  // BestWindowedValue prints as it goes; its output is captured and dropped.
  testing::internal::CaptureStdout();
  for (const auto &c : cases)
    EXPECT_EQ(BestWindowedValue(c.lo, c.hi, c.window, c.fitness), c.expected)
        << c.lo << ".." << c.hi << " window " << c.window;
  testing::internal::GetCapturedStdout();
}

TEST(RegularizationTerm, DistinctValuesAndSpreadAroundTheMean)
{
  t_Parameters p = {};
  SetDefaultsParameterValues(&p);
  const int spread[] = {2, 2, 6}, same[] = {5, 5, 5, 5};
  // With the default penalties the term is zero whatever the k's.
  EXPECT_EQ(RegularizationTerm(&p, spread, 3), 0.0);
  p.ml_ksnn_different_ks_penalty = 0.3;
  p.ml_ksnn_rubber_band_penalty = 0.5;
  // 2 distinct values of 3; mean 10/3, distances 4/3 + 4/3 + 8/3
  EXPECT_NEAR(RegularizationTerm(&p, spread, 3), 0.3 * 2 / 3 + 0.5 * (16.0 / 3) / 3, 1e-12);
  // Four equal k's: one distinct value of four gives 0.3 / 4, and zero spread adds nothing.
  EXPECT_NEAR(RegularizationTerm(&p, same, 4), 0.3 / 4, 1e-12);
}

TEST(MaskLabels, KeepsTheMaskedLabelsRenumbered)
{
  // Worked example: the mask keeps labels 1 and 3, renumbered 0 and 1. So {0, 2, 3} becomes {1},
  // {1} becomes {0}, {} stays empty, and {1, 3} becomes {0, 1}.
  t_Lists lists({{0, 2, 3}, {1}, {}, {1, 3}});
  // Each output row gets room for 4 labels inside one flat buffer, and counts receives each row's
  // length.
  std::vector<int> cells(4 * 4), counts(4);
  std::vector<int *> rows;
  for (int i = 0; i < 4; i++)
    rows.push_back(&cells[i * 4]);
  const int mask[4] = {0, 1, 0, 1};
  MaskLabels(lists.c(), lists.r(), counts.data(), rows.data(), 4, mask, 4);
  std::vector<std::vector<int>> got;
  for (int i = 0; i < 4; i++)
    got.emplace_back(rows[i], rows[i] + counts[i]);
  EXPECT_EQ(got, (std::vector<std::vector<int>>{{1}, {0}, {}, {0, 1}}));
}

TEST_F(KSearchTest, SamplesDrawnWithAndWithoutReplacementAndByWeight)
{
  t_OwnedSet set;
  MakeGeneratedSet(&set, 40);
  std::vector<int> selection(40);
  for (int i = 0; i < 40; i++)
    selection[i] = i % 3;
  // Recovers a drawn row's original index by pointer identity, since a sample holds pointers into
  // set.x rather than copies.
  auto Row = [&set](scalar *x) { return std::find(set.x.begin(), set.x.end(), x) - set.x.begin(); };
  t_MLksNNSample with, without;
  // Defaults draw with replacement and keep a neighbour cache; the sample's selection and labels
  // must follow each drawn row.
  MLksNNSampling(&p, &set.train, selection.data(), nullptr, -1, &with);
  ASSERT_EQ(with.set.n, 40);
  ASSERT_NE(with.cache, nullptr);
  std::set<scalar *> distinct(with.x.begin(), with.x.end());
  EXPECT_LT(distinct.size(), 40u) << "40 draws from 40 with replacement repeat";
  for (int r = 0; r < 40; r++) {
    int i = (int)Row(with.x[r]);
    EXPECT_EQ(with.selection[r], selection[i]);
    EXPECT_EQ(with.labels[r], set.labels[i]);
  }

  p.sampling_with_replacement = false;
  // Without replacement and without the neighbour cache no cache is built, and each instance is
  // drawn at most once in ascending order.
  p.use_neighbors_cache = false;
  MLksNNSampling(&p, &set.train, nullptr, nullptr, -1, &without);
  EXPECT_EQ(without.cache, nullptr);
  EXPECT_LT(without.set.n, 40);
  for (int r = 1; r < without.set.n; r++)
    EXPECT_LT(Row(without.x[r - 1]), Row(without.x[r])) << "each drawn instance once, in index order";

  // Label 0 weighs instance 3 only, label 1 instance 7 only.
  std::vector<std::vector<scalar>> w(3, std::vector<scalar>(40, 0.0));
  w[0][3] = 1;
  w[1][7] = 2;
  std::vector<scalar *> weights = {w[0].data(), w[1].data(), w[2].data()};
  // Drawing by label 1's weights alone can only ever pick instance 7, so all 40 draws are 7.
  std::vector<int> drawn = DrawMLksNNSample(40, weights.data(), 3, 1);
  EXPECT_EQ(drawn, std::vector<int>(40, 7));
  // With -1 the weights of every label count; label 2 weighs nothing, so only instances 3 and 7
  // appear.
  drawn = DrawMLksNNSample(40, weights.data(), 3, -1);
  std::set<int> both(drawn.begin(), drawn.end());
  EXPECT_EQ(both, (std::set<int>{3, 7}));
}

TEST_F(KSearchTest, LocalSearchStopsAtOneAndAtTheMaximumNotAtTheMinimum)
{
  t_OwnedSet set;
  MakeGeneratedSet(&set, 20);
  // Zero weights make every move score equal, so each of the 60 steps is kept and the genome
  // wanders.
  p.pop_fw_eb_hamming_loss = p.pop_fw_eb_average_precision = 0;  // every move is kept
  p.ml_ksnn_min_k = p.ml_ksnn_max_k = 3;
  p.ml_ksnn_local_search_mutation_steps = 60;
  t_MLClassifier c;
  CreateMultiLabelClassifier(&p, &c, mlMLksNN, 3, 0);
  std::vector<int> genome(3, 3);
  MLksNNLocalSearchMutation(&p, genome.data(), &set.train, nullptr, set.cache, &c);
  FreeMLClassifier(&c, 3);
  for (int k : genome) {
    EXPECT_GE(k, 1);
    EXPECT_LE(k, 3);
  }
  // Minimum and maximum are both 3, yet the genome drops below 3: k is held within 1 and the
  // maximum, not the minimum.
  EXPECT_LT(*std::min_element(genome.begin(), genome.end()), 3) << "moves below the minimum";
}

TEST_F(KSearchTest, RegularisationKeepsOnlyStrictImprovements)
{
  t_OwnedSet set;
  MakeGeneratedSet(&set, 40);
  std::vector<int> ks = {1, 6, 4};
  scalar before = Score(p, set, ks);
  testing::internal::CaptureStdout();
  // 4 is the k the regularisation may substitute; the returned count must match how many of the
  // first two k's moved.
  int replaced = RegularizeMLksNN(&p, &set.train, ks.data(), nullptr, set.cache, 4);
  testing::internal::GetCapturedStdout();
  EXPECT_GT(replaced, 0);
  EXPECT_EQ(ks[2], 4);
  int changed = (ks[0] != 1) + (ks[1] != 6);
  EXPECT_EQ(changed, replaced);
  // Each k ends as its start or as 4, and the score strictly rises, since only strict improvements
  // are kept.
  for (int k : ks)
    EXPECT_TRUE(k == 4 || k == 1 || k == 6);
  EXPECT_GT(Score(p, set, ks), before);
}

TEST_F(KSearchTest, GreedyKeepsItsStartingKsWhenNoAttemptScoresAboveMinusOne)
{
  t_OwnedSet set;
  MakeGeneratedSet(&set, 30);
  // The global k of 9 is held to the maximum of 6, so every label starts at 6.
  p.ml_knn_k = 9;  // the starting k's: the global k within the interval
  // A penalty of 10 pushes every attempt's score below -1, so the starting k's stay.
  p.ml_ksnn_different_ks_penalty = 10;
  std::vector<int> ks(3, -1);
  GreedyKPerLabel(&p, &set.train, ks.data(), nullptr, set.cache, 0);
  EXPECT_EQ(ks, std::vector<int>(3, 6));

  p.ml_ksnn_different_ks_penalty = 0;
  p.ml_ksnn_stepwise_attempts = 3;
  GreedyKPerLabel(&p, &set.train, ks.data(), nullptr, set.cache, 0);
  scalar best = Score(p, set, ks);
  // No single-label change to any k in 1 .. 6 scores above the greedy result, beyond 1e-12 of
  // rounding.
  for (int k = 1; k <= 6; k++)
    for (int l = 0; l < 3; l++) {
      std::vector<int> other = ks;
      other[l] = k;
      EXPECT_LE(Score(p, set, other), best + 1e-12)
          << "the last label added is at its best given the others";
    }
}

TEST(KPerLabelDeathTest, RefusedCombinations)
{
  t_OwnedSet set;
  MakeGeneratedSet(&set, 12);
  struct t_Case {
    const char *name;
    void (*set)(t_Parameters *p);
    void (*run)(const t_Parameters *p, const t_OwnedSet &set, int *ks);
    int code;
    const char *message;
  } cases[] = {
      {"greedy without leave-one-out", [](t_Parameters *p) { p->ml_evaluate_with_loo = false; },
       [](const t_Parameters *p, const t_OwnedSet &s, int *ks) {
         GreedyKPerLabel(p, &s.train, ks, nullptr, s.cache, 0);
       },
       1, "Greedy approach without LOO"},
      {"greedy with window", [](t_Parameters *p) { p->ml_ksnn_use_window_for_best_k = true; },
       [](const t_Parameters *p, const t_OwnedSet &s, int *ks) {
         GreedyKPerLabel(p, &s.train, ks, nullptr, s.cache, 0);
       },
       1, "Window for greedy ML-ksNN"},
      {"DE with window", [](t_Parameters *p) { p->ml_ksnn_use_window_for_best_k = true; },
       [](const t_Parameters *p, const t_OwnedSet &s, int *ks) {
         DifferentialEvolutionMLksNN(p, &s.train, ks);
       },
       1, "Window for differential evolution ML-ksNN"},
      {"DE with 3 genomes", [](t_Parameters *p) { p->de_np = 3; },
       [](const t_Parameters *p, const t_OwnedSet &s, int *ks) {
         DifferentialEvolutionMLksNN(p, &s.train, ks);
       },
       6, "DE NP\" must be at least 4"},
      {"DE with LOO but no cache", [](t_Parameters *p) { p->use_neighbors_cache = false; },
       [](const t_Parameters *p, const t_OwnedSet &s, int *ks) {
         DifferentialEvolutionMLksNN(p, &s.train, ks);
       },
       1, "Evaluation with LOO without cache"},
      {"single label with folds", [](t_Parameters *p) { p->cv_folds = 10; },
       [](const t_Parameters *p, const t_OwnedSet &s, int *ks) {
         CrossValidateKPerLabel(p, &s.train, ks, nullptr, s.cache, nullptr, 0);
       },
       1, "MLksNN.SL using cross-validation and OpenMP"},
      {"LAML-k'sNN method", [](t_Parameters *p) { p->ml_ksnn_method = kplLAMLksNNEvolutionary; },
       [](const t_Parameters *p, const t_OwnedSet &s, int *ks) {
         GetKPerLabel(p, &s.train, nullptr, ks);
       },
       9, "With LAML-k'sNN Evolutionary method you should not be here"},
      {"empty interval", [](t_Parameters *p) { p->ml_ksnn_min_k = 7; },
       [](const t_Parameters *p, const t_OwnedSet &s, int *ks) {
         GetKPerLabel(p, &s.train, nullptr, ks);
       },
       6, "minimum k\\\" above"},
  };
  for (const t_Case &c : cases) {
    t_Parameters p = {};
    SetDefaultsParameterValues(&p);
    p.out_file = tmpfile();
    p.cv_folds = 0;
    // A maximum of 6 makes the empty-interval case's minimum of 7 lie above it.
    p.ml_knn_max_k = p.ml_ksnn_max_k = 6;
    p.ml_ksnn_ties_closer_to_cv_k = false;
    c.set(&p);
    std::vector<int> ks(3);
    // EXPECT_FATAL checks the exit code and the message for each refused setting.
    EXPECT_FATAL(c.run(&p, set, ks.data()), c.code, c.message) << c.name;
    fclose(p.out_file);
  }
}

// ---------------------------------------------------------------------------
// Whole runs on emotions against an independent implementation.

// The "label k score" lines of the oracle.
std::map<std::pair<int, int>, double> OracleScores(const std::string &mode, const std::string &train,
                                                   int lo, int hi, int global_k)
{
  std::string oracle = std::string(PROJECT_ROOT) + "/tests/oracles/ksnn_oracle.py";
  // The oracle prints one "label k score" line per pair; the last argument is fixed at 1.
  t_CommandResult r = RunCommand("/usr/bin/python3 '" + oracle + "' " + mode + " '" + train +
                                 "' " + std::to_string(lo) + " " + std::to_string(hi) + " " +
                                 std::to_string(global_k) + " 1");
  EXPECT_EQ(r.status, 0) << r.output;
  std::map<std::pair<int, int>, double> scores;
  std::istringstream in(r.output);
  int l, k;
  double value;
  // Parsing stops at the first line that does not fit the three-number form.
  while (in >> l >> k >> value)
    scores[{l, k}] = value;
  return scores;
}

// The printed score of each label and k: "<prefix>L... k = K: value".
std::map<std::pair<int, int>, double> PrintedScores(const std::string &printed,
                                                    const std::string &prefix)
{
  std::map<std::pair<int, int>, double> scores;
  std::istringstream in(printed);
  for (std::string line; std::getline(in, line);) {
    // Lines that do not start with the prefix, and the BEST summaries, are skipped; the score
    // lines come in two wordings.
    if (line.rfind(prefix, 0) != 0 || line.find("BEST") != std::string::npos)
      continue;
    int l, k;
    double value;
    const char *rest = line.c_str() + prefix.size();
    if (sscanf(rest, "%d label for k = %d: %lf", &l, &k, &value) == 3 ||
        sscanf(rest, "%d PERFORMANCE for k = %d: %lf", &l, &k, &value) == 3)
      scores[{l, k}] = value;
  }
  return scores;
}

std::vector<int> KsPerLabel(const std::string &out)
{
  std::vector<int> ks;
  size_t at = out.find("ML-kNN k per label:");
  std::istringstream in(out.substr(at, out.find('\n', at) - at));
  std::string token;
  // Every "k=" token on the per-label line gives one k, in label order.
  while (in >> token)
    if (token.rfind("k=", 0) == 0)
      ks.push_back(std::stoi(token.substr(2)));
  return ks;
}

class OracleSearchTest : public ::testing::TestWithParam<const char *> {};

TEST_P(OracleSearchTest, ScoresAndChosenKsAgreeWithNumpyAndScikitLearn)
{
  std::string method = GetParam();
  std::string train = shared_root + "/data/emotions/emotions.train";
  if (!FileExists(train))
    GTEST_SKIP() << "shared data absent";
  // Both a present data set and an importable scikit-learn are needed, otherwise the test is
  // skipped.
  if (RunCommand("/usr/bin/python3 -c 'import sklearn' 2>&1").status != 0)
    GTEST_SKIP() << "scikit-learn absent";
  const int lo = 1, hi = 25, global_k = 10;
  std::string dir = MakeTempDirectory(), printed;
  std::string out = RunMlsel(shared_root, dir, "emotions",
                             "Data directory: \"data\"\nSeed: 1\nTypify: false\nCV folds: 0\n"
                             "Evaluate ML with ML-k'sNN: true\nML-kNN k: 10\n"
                             "ML-kNN maximum k: 25\nML-k'sNN maximum k: 25\n"
                             "ML-k'sNN resolve ties with closer to cross-validated k: false\n"
                             "Population fitness weight EB Hamming loss: 1\nShow progress: 2\n"
                             "ML-k'sNN method: " + method + "\n",
                             2, &printed);
  bool single = method == "SingleLabel";
  std::map<std::pair<int, int>, double> expected =
      OracleScores(single ? "single" : "perpendicular", train, lo, hi, global_k);
  std::map<std::pair<int, int>, double> shown =
      PrintedScores(printed, single ? "Label " : "Performance for ");
  // Six labels times k's 1 .. 25 make 150 expected scores.
  ASSERT_EQ(expected.size(), 6u * hi);
  ASSERT_EQ(shown.size(), expected.size()) << printed.substr(0, 2000);
  std::vector<int> oracle_ks(6, -1);
  std::vector<double> oracle_best(6, -1e9);
  for (const auto &e : expected) {
    int l = e.first.first, k = e.first.second;
    // The tolerance of 5.1e-5 allows for the printed rounding.
    EXPECT_NEAR(shown[e.first], e.second, 5.1e-5) << "label " << l << " k " << k;
    // A strict comparison keeps the smallest k among equal bests, matching the run's tie rule set
    // to false.
    if (e.second > oracle_best[l - 1]) {
      oracle_best[l - 1] = e.second;
      oracle_ks[l - 1] = k;
    }
  }
  EXPECT_EQ(KsPerLabel(out), oracle_ks);
  RunCommand("rm -rf '" + dir + "'");
}

INSTANTIATE_TEST_SUITE_P(Methods, OracleSearchTest,
                         ::testing::Values("PerpendicularSearch", "SingleLabel"));

// Every method over bagged and boosted rounds reaches the end of a run, and
// draws nothing inside its parallel parts: two threads give what one gives.
TEST(KPerLabelRuns, EveryMethodAndEnsembleRepeatsWithTwoThreads)
{
  if (!FileExists(shared_root + "/data/emotions/emotions.train"))
    GTEST_SKIP() << "shared data absent";
  std::string dir = MakeTempDirectory();
  for (const char *method :
       {"PerpendicularSearch", "SingleLabel", "GreedyPerLabel", "Evolutionary",
        "DifferentialEvolution"})
    for (const char *ensemble : {"Bagging", "AdaBoostMH"}) {
      std::string name = std::string(method) + " " + ensemble;
      // SingleLabel runs without folds; the death test shows it refused with cross-validation.
      bool single = std::string(method) == "SingleLabel";
      std::string params =
          std::string("Data directory: \"data\"\nSeed: 3\nEvaluate ML with ML-k'sNN: true\n"
                      "ML-kNN maximum k: 8\nML-k'sNN maximum k: 8\nML-k'sNN rounds: 2\n"
                      "ML-k'sNN per label sampling: true\nRegularize ML-k'sNN: true\n"
                      "Population size: 6\nGenerations: 3\nDE NP: 6\nML CHC random mutation: 0.3\n"
                      "ML-k'sNN memetic mutation: 0.2\nML-k'sNN local search mutation: 0.2\n"
                      "ML-k'sNN local search mutation steps: 3\nML-k'sNN stepwise attempts: 2\n"
                      "Population fitness weight EB Hamming loss: 1\nShow progress: 1\n") +
          "CV folds: " + (single ? "0" : "3") + "\nML-k'sNN method: " + method +
          "\nML ensemble method: " + ensemble + "\n";
      std::string one = RunMlsel(shared_root, dir + "/one", "emotions", params, 1);
      std::string two = RunMlsel(shared_root, dir + "/two", "emotions", params, 2);
      EXPECT_NE(one.find("ML-kNN k per label: [1, k="), std::string::npos) << name;
      EXPECT_EQ(one.substr(one.size() - 4), "@Ok\n") << name;
      // Runs on one and two threads must print the same output once the time lines are removed.
      EXPECT_EQ(WithoutTimeLines(one), WithoutTimeLines(two)) << name;
    }
  RunCommand("rm -rf '" + dir + "'");
}

}  // namespace
