// Cooperative coevolution: the merge of a combination, the subpopulations'
// generation and fitness, whole runs and their repeatability.
#include <gtest/gtest.h>
#include <omp.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <sstream>
#include <string>
#include <vector>

#include "core/random.h"
#include "selection/cc_population.h"
#include "selection/cooperative_coevolution.h"
#include "selection/fitness.h"
#include "mlsel_runs.h"
#include "search_runs.h"
#include "single_label_sets.h"

namespace {

// Subpopulations over n instances whose slot rows the test writes directly.
struct t_HandSubpopulations {
  std::vector<std::vector<int>> rows;
  std::vector<std::vector<int *>> slots;
  std::vector<int **> labels;
  std::vector<std::vector<scalar>> accuracy;
  std::vector<scalar *> accuracy_rows;
  // members[l][s]: the instances subindividual s of label l selects.
  t_HandSubpopulations(int n, const std::vector<std::vector<std::vector<int>>> &members,
                       const std::vector<std::vector<scalar>> &acc = {})
  {
    int L = (int)members.size();
    slots.resize(L);
    for (int l = 0; l < L; l++)
      for (const std::vector<int> &m : members[l]) {
        rows.emplace_back(n, 0);
        for (int i : m)
          rows.back()[i] = 1;
      }
    size_t r = 0;
    for (int l = 0; l < L; l++) {
      for (size_t s = 0; s < members[l].size(); s++)
        slots[l].push_back(rows[r++].data());
      labels.push_back(slots[l].data());
    }
    accuracy = acc;
    for (std::vector<scalar> &a : accuracy)
      accuracy_rows.push_back(a.data());
  }
};

std::vector<int> Selected(const std::vector<int> &selection)
{
  std::vector<int> members;
  for (int i = 0; i < (int)selection.size(); i++)
    if (selection[i] > 0)
      members.push_back(i);
  return members;
}

}  // namespace

// Two labels whose subindividuals select {1, 2} and {2, 3} of five
// instances, and the rules worked by hand.
TEST(CreateSelectionFromSubpopulations, MergeRuleTable)
{
  t_HandSubpopulations sub(5, {{{1, 2}, {0}}, {{2, 3}, {4}}}, {{0.9, 0.5}, {0.1, 0.5}});
  struct t_Case {
    const char *name;
    int method;
    std::vector<int> combination;
    scalar threshold;
    bool weighted;
    std::vector<int> selected;
  } cases[] = {
    {"or", mgOr, {0, 0}, 0.7, false, {1, 2, 3}},
    {"and", mgAnd, {0, 0}, 0.7, false, {2}},
    {"majority: one vote of two reaches 0.5 * 2", mgMajorityVoting, {0, 0}, 0.9, false,
     {1, 2, 3}},
    {"quorum 1: both votes needed", mgQuorumSensing, {0, 0}, 1, false, {2}},
    {"quorum 0: every instance", mgQuorumSensing, {0, 0}, 0, false, {0, 1, 2, 3, 4}},
    {"naming none, threshold above 0", mgQuorumSensing, {-1, -2}, 0.3, false, {}},
    {"and naming none selects every instance", mgAnd, {-1, -1}, 0.5, false, {0, 1, 2, 3, 4}},
    {"or naming none selects nothing", mgOr, {-1, -1}, 0.5, false, {}},
    {"a negative entry is absent", mgAnd, {0, -1}, 0.5, false, {1, 2}},
    // Unweighted, one named label of two can reach at most half the total.
    {"one named label, quorum 0.6", mgQuorumSensing, {0, -1}, 0.6, false, {}},
    // Weighted: total 0.9 + 0.1 = 1; 0.5 needs the first label's vote.
    {"weighted quorum 0.5", mgQuorumSensing, {0, 0}, 0.5, true, {1, 2}},
    // Weighted total of the named one alone: 0.9, all of it needed at 1.
    {"weighted, one named label", mgQuorumSensing, {0, -1}, 1, true, {1, 2}},
    {"weighted votes of equal accuracies", mgQuorumSensing, {1, 1}, 0.5, true, {0, 4}},
  };
  for (const t_Case &c : cases) {
    t_Parameters p = SearchTestDefaults();
    p.merge_method = c.method;
    std::vector<int> selection(5, -1);
    int count = CreateSelectionFromSubpopulations(
        &p, c.combination.data(), sub.labels.data(), 2, selection.data(), 5, c.threshold,
        c.weighted ? sub.accuracy_rows.data() : nullptr);
    EXPECT_EQ(Selected(selection), c.selected) << c.name;
    EXPECT_EQ(count, (int)c.selected.size()) << c.name;
  }
}

// A combination is scored as the flat selection it merges into.
TEST(CreateSelectionFromSubpopulations, CombinationScoresAsItsMerge)
{
  t_GeneratedSet set(30);
  std::vector<std::vector<int>> a(3), b(3);
  for (int i = 0; i < 30; i++) {
    if (i % 3 != 0)
      a[0].push_back(i);
    if (i % 2 == 0)
      a[1].push_back(i);
    if (i < 20)
      a[2].push_back(i);
  }
  t_HandSubpopulations sub(30, {{a[0]}, {a[1]}, {a[2]}});
  int indices[3] = {0, 0, 0};
  for (int method : {mgAnd, mgOr, mgMajorityVoting, mgQuorumSensing}) {
    t_Parameters p = SearchTestDefaults();
    p.merge_method = method;
    std::vector<int> merged(30);
    CreateSelectionFromSubpopulations(&p, indices, sub.labels.data(), 3, merged.data(), 30, 0.7,
                                      nullptr);
    t_MLCombination combination = {indices, sub.labels.data(), 3, 0.7, nullptr};
    t_MLClassifier c;
    CreateMultiLabelClassifier(&p, &c, mlMLkNN, 3, 5);
    scalar performance;
    scalar fitness = EvaluateIndividualFitness(&p, &combination, &set.train, nullptr, nullptr,
                                               set.cache, nullptr, &performance, &c, nullptr);
    FreeMLClassifier(&c, 3);
    EXPECT_DOUBLE_EQ(fitness, ScoreSelection(p, set, merged, 5)) << method;
  }
}

// With the hash table on, a combination that names no subindividual for a
// label gets its own share of absent labels in its fitness, even after a
// full combination merging into the same selection was stored.
TEST(CreateSelectionFromSubpopulations, AbsentLabelsCountWithTheHashTable)
{
  t_GeneratedSet set(30);
  std::vector<int> evens, low;
  for (int i = 0; i < 30; i++) {
    if (i % 2 == 0)
      evens.push_back(i);
    if (i < 20)
      low.push_back(i);
  }
  // Labels 0 and 1 hold the same subindividual: leaving out label 1 keeps the merge.
  t_HandSubpopulations sub(30, {{evens}, {evens}, {low}});
  t_Parameters p = SearchTestDefaults();
  p.merge_method = mgOr;
  p.pop_fw_negative_subpopulations = 0.5;
  int full[3] = {0, 0, 0}, partial[3] = {0, AbsentEntry(0), 0};
  auto score = [&](int *indices, t_HashTable *table) {
    t_MLCombination combination = {indices, sub.labels.data(), 3, 0.7, nullptr};
    t_MLClassifier c;
    CreateMultiLabelClassifier(&p, &c, mlMLkNN, 3, 5);
    scalar performance;
    scalar fitness = EvaluateIndividualFitness(&p, &combination, &set.train, nullptr, nullptr,
                                               set.cache, table, &performance, &c, nullptr);
    FreeMLClassifier(&c, 3);
    return fitness;
  };
  p.ml_use_hash_table = false;
  scalar without_full = score(full, nullptr), without_partial = score(partial, nullptr);
  EXPECT_DOUBLE_EQ(without_partial, without_full + 0.5 / 3);
  p.ml_use_hash_table = true;
  t_HashTable table;
  CreateHashTable(&table);
  EXPECT_EQ(score(full, &table), without_full);
  EXPECT_EQ(score(partial, &table), without_partial);
  EXPECT_EQ(score(partial, &table), without_partial);
  DestroyHashTable(&table);
}

// Kappa and the correlation coefficient of the one-label evaluation against
// scikit-learn's cohen_kappa_score and matthews_corrcoef.
TEST(OneLabelPerformance, KappaAndCorrelationAgainstScikitLearn)
{
  if (!HaveScikitLearn())
    GTEST_SKIP() << "scikit-learn is absent";
  const int tables[][4] = {{10, 20, 5, 3}, {1, 1, 1, 1}, {0, 7, 3, 2},
                           {40, 2, 9, 1}, {5, 5, 0, 1}, {3, 30, 12, 0}};
  std::string directory = MakeTempDirectory();
  std::ostringstream lines;
  for (const int *t : tables)
    lines << t[0] << " " << t[1] << " " << t[2] << " " << t[3] << "\n";
  WriteWholeFile(directory + "/tables", lines.str());
  t_CommandResult r = RunCommand("/usr/bin/python3 " + std::string(PROJECT_ROOT) +
                                 "/tests/oracles/binary_agreement_oracle.py < '" + directory +
                                 "/tables'");
  ASSERT_EQ(r.status, 0) << r.output;
  std::istringstream oracle(r.output);
  for (const int *t : tables) {
    scalar kappa, mcc;
    ASSERT_TRUE(oracle >> kappa >> mcc);
    t_OneLabelCounts counts = {(scalar)t[0], (scalar)t[1], (scalar)t[2], (scalar)t[3], 0,
                               t[0] + t[1] + t[2] + t[3]};
    EXPECT_NEAR(OneLabelPerformance(pfKappa, &counts), kappa, 1e-12) << t[0];
    EXPECT_NEAR(OneLabelPerformance(pfCC, &counts), mcc, 1e-12) << t[0];
  }
  RunCommand("rm -rf '" + directory + "'");
}

// ---------------------------------------------------------------------------
// Subpopulations.

namespace {

t_Parameters CCDefaults()
{
  t_Parameters p = SearchTestDefaults();
  p.ml_instance_selection = misCooperativeCoevolution;
  p.population_size = 10;
  p.subpopulations_size = 10;
  p.generations = 3;
  p.np = 2;
  p.nsp = 2;
  p.ml_knn_min_k = 3;
  p.ml_knn_max_k = 7;
  p.subpop_fw_one_label = 1;
  p.subpop_fw_difference = 0.5;
  return p;
}

// The run's context over a set, subpopulations and population made here.
struct t_CCFixture {
  t_Parameters p;
  t_Subpopulations sub;
  t_CCPopulation pop;
  t_CCContext x;
  t_CCFixture(const t_Parameters &parameters, const t_OwnedSet &set) : p(parameters)
  {
    SeedRandomGenerator(p.seed);
    InitialisePopulation(&p, &pop, p.population_size, 2 * p.population_size, set.train.L,
                         p.subpopulations_size);
    InitializeSubpopulations(&p, &sub, &set.train);
    x = {&p, &set.train, set.cache, mlMLkNN, nullptr, &sub, PopulationView(&pop), false,
         nullptr};
    EvaluatePopulationSlots(&x, &pop, SlotRange(0, p.population_size));
  }
  ~t_CCFixture() { FreeSubpopulations(&sub); }
};

}  // namespace

TEST(InitializeSubpopulations, ThresholdsAndUndersampling)
{
  t_GeneratedSet set(40);
  t_Parameters p = CCDefaults();
  t_Subpopulations sub;
  InitializeSubpopulations(&p, &sub, &set.train);
  // 40 / trunc(2 / 0.25).
  EXPECT_EQ(sub.threshold, std::vector<int>(3, 5));
  FreeSubpopulations(&sub);

  // Five positives and 35 negatives: every positive is kept, negatives at 5/35.
  t_OwnedSet skewed;
  for (int i = 0; i < 40; i++) {
    skewed.rows.push_back({(scalar)i});
    skewed.label_lists.push_back(i % 8 == 0 ? std::vector<int>{0} : std::vector<int>{1});
  }
  skewed.Finish(1, 2, true);
  p.init_ml_is_undersampling = true;
  p.subpopulations_size = 200;
  InitializeSubpopulations(&p, &sub, &skewed.train);
  long negatives = 0;
  for (int s = 0; s < 200; s++)
    for (int i = 0; i < 40; i++) {
      if (i % 8 == 0)
        EXPECT_EQ(sub.genes[0][s][i], 1) << s << " " << i;
      else
        negatives += sub.genes[0][s][i];
    }
  // 200 * 35 draws at 1/7: mean 1000, standard deviation about 29.
  EXPECT_NEAR(negatives, 1000, 150);
  FreeSubpopulations(&sub);
}

// With every parent an elite member no child enters, whatever its fitness.
TEST(PerformGeneration, EliteMembersAreNeverReplaced)
{
  t_GeneratedSet set(40);
  t_Parameters p = CCDefaults();
  p.subpop_fw_reduction = 1;
  t_CCFixture f(p, set);
  for (int l = 0; l < 3; l++) {
    f.sub.threshold[l] = 0;
    std::fill(f.sub.elite[l].begin(), f.sub.elite[l].end(), 1);
  }
  std::vector<std::vector<int>> before;
  for (int l = 0; l < 3; l++)
    for (int s = 0; s < p.subpopulations_size; s++)
      before.emplace_back(f.sub.genes[l][s], f.sub.genes[l][s] + 40);
  PerformGeneration(&f.x, {0, 1, 2});
  size_t r = 0;
  for (int l = 0; l < 3; l++)
    for (int s = 0; s < p.subpopulations_size; s++, r++)
      EXPECT_EQ(std::vector<int>(f.sub.genes[l][s], f.sub.genes[l][s] + 40), before[r]) << l;

  // Without elites fitter children come in; the population of combinations
  // stands still, so the subpopulation's best cannot fall.
  for (int l = 0; l < 3; l++)
    std::fill(f.sub.elite[l].begin(), f.sub.elite[l].end(), 0);
  scalar best = *std::max_element(f.sub.fitness[0].begin(), f.sub.fitness[0].begin() + 10);
  for (int g = 0; g < 5; g++)
    PerformGeneration(&f.x, {0});
  EXPECT_GE(*std::max_element(f.sub.fitness[0].begin(), f.sub.fitness[0].begin() + 10), best);
}

// The terms of a subindividual's fitness, worked from their definitions.
TEST(EvaluateSubindividualFitness, TermsByHand)
{
  t_GeneratedSet set(40);
  t_Parameters p = CCDefaults();
  t_CCFixture f(p, set);
  int l = 1;
  // Slot S + 1 is a child: no combination names it.
  int child = p.subpopulations_size + 1;
  std::copy(f.sub.genes[l][0], f.sub.genes[l][0] + 40, f.sub.genes[l][child]);
  int ones = 0;
  for (int i = 0; i < 40; i++)
    ones += f.sub.genes[l][child][i];
  scalar d = 0.25, accuracy = -1;
  t_SubpopulationWeights reduction = {0, 0, 0, 0, 1, 0};
  EXPECT_DOUBLE_EQ(EvaluateSubindividualFitness(&f.x, &reduction, l, child, nullptr, &d, nullptr),
                   1 - ones / 40.0);
  EXPECT_EQ(d, 1);  // neither difference nor substitution weighed
  t_SubpopulationWeights unused = {1, 0, 1, 1, 0, 0};
  std::vector<int> substitutes(p.population_size, 0);
  d = 0.25;
  EXPECT_EQ(EvaluateSubindividualFitness(&f.x, &unused, l, child, substitutes.data(), &d,
                                         nullptr),
            0.25);  // F = 0, B = 0, D kept
  EXPECT_EQ(d, 0.25);

  // A subindividual named by combinations: F is their mean fitness, D the
  // mean loss without it.
  int slot = -1;
  for (int j = 0; j < p.population_size && slot < 0; j++)
    if (f.pop.rows[j][l] >= 0)
      slot = f.pop.rows[j][l];
  ASSERT_GE(slot, 0);
  scalar mean = 0, loss = 0;
  int named = 0;
  for (int j = 0; j < p.population_size; j++) {
    if (f.pop.rows[j][l] != slot)
      continue;
    named++;
    mean += f.pop.fitness[j];
    std::vector<int> without(f.pop.rows[j], f.pop.rows[j] + 3);
    without[l] = -1;
    std::vector<int> merged(40);
    CreateSelectionFromSubpopulations(&p, without.data(), f.sub.genes, 3, merged.data(), 40,
                                      f.pop.qs[j], nullptr);
    loss += f.pop.fitness[j] - ScoreSelection(p, set, merged, f.pop.ks[j]);
  }
  t_SubpopulationWeights both = {1, 0, 1, 0, 0, 1};
  d = 0;
  scalar fitness =
      EvaluateSubindividualFitness(&f.x, &both, l, slot, nullptr, &d, &accuracy);
  EXPECT_NEAR(d, loss / named, 1e-12);
  scalar one_label = EvaluateSelectionOneLabel(&p, &set.train, clkNN, f.sub.genes[l][slot],
                                               set.cache, p.k, nullptr, l, nullptr, 0,
                                               p.subpopulation_performance_measure, nullptr, 0);
  EXPECT_DOUBLE_EQ(accuracy, one_label);
  EXPECT_NEAR(fitness, mean / named + loss / named + one_label, 1e-12);
}

// ---------------------------------------------------------------------------
// Whole runs.

namespace {

struct t_CCRun {
  std::vector<int> selection;
  std::vector<std::vector<int>> rows;
  scalar reduction = 0;
  int k = 0;
  std::string out;
};

t_CCRun RunCC(t_Parameters p, const t_OwnedSet &set, int threads)
{
  t_CCRun run;
  int n = set.train.n, L = set.train.L;
  run.selection.assign(n, -1);
  run.rows.assign(L, std::vector<int>(n, -1));
  std::vector<int *> rows;
  for (std::vector<int> &r : run.rows)
    rows.push_back(r.data());
  t_SearchRun search = RunSearch(p, set, threads, [&](t_Parameters *q, t_SearchRun *,
                                                      const t_GenerationObserver *) {
    if (q->ml_cc_combine_best_subindividuals)
      run.reduction = CooperativeCoevolutiveInstanceSelectionWithoutPopulation(
          q, &set.train, run.selection.data(), rows.data(), mlMLkNN);
    else
      run.reduction = CooperativeCoevolutiveInstanceSelection(q, &set.train, run.selection.data(),
                                                              rows.data(), mlMLkNN);
  });
  run.k = search.k;
  run.out = search.out;
  return run;
}

scalar ZeroShare(const std::vector<int> &v)
{
  return (scalar)std::count(v.begin(), v.end(), 0) / v.size();
}

// The best fitness of every generation, read from the lines of the output.
std::vector<scalar> BestPerGeneration(const std::string &out)
{
  std::vector<scalar> best;
  std::istringstream text(out);
  std::string line;
  const std::string mark = "generation best individual FITNESS(MEAN), QS, K: ";
  while (std::getline(text, line)) {
    size_t at = line.find(mark);
    if (at != std::string::npos)
      best.push_back(std::stod(line.substr(at + mark.size())));
  }
  return best;
}

}  // namespace

// Both schemes with every merge method: the result repeats with two
// threads, the selection holds what the reduction and the k line say.
TEST(CooperativeCoevolution, RepeatsWithAnyThreadsForEverySchemeAndMerge)
{
  t_GeneratedSet set(40);
  for (int scheme : {esCHCGA, esSSGA})
    for (int merge : {mgAnd, mgOr, mgMajorityVoting, mgQuorumSensing}) {
      t_Parameters p = CCDefaults();
      p.ml_cc_evolutionary_scheme = scheme;
      p.merge_method = merge;
      p.ml_cc_weighted_quorum = merge == mgQuorumSensing;
      p.subpop_fw_substitution = 0.3;
      p.subpop_fw_fitness = 0.2;
      p.ml_elitism = 0.2;
      p.ml_cc_memetic_mutation = 0.2;
      p.ml_cc_memetic_mutation_subpopulations = 0.2;
      p.subpop_memetic_drop3_mutation = 0.1;
      p.subpop_memetic_oss_mutation = 0.1;
      p.ssga_mutation = 0.3;
      p.ml_use_hash_table = merge == mgOr;
      p.show_progress = 1;
      t_CCRun a = RunCC(p, set, 1), b = RunCC(p, set, 2);
      std::string name = std::to_string(scheme) + "/" + std::to_string(merge);
      EXPECT_EQ(a.selection, b.selection) << name;
      EXPECT_EQ(a.out, b.out) << name;
      EXPECT_EQ(a.reduction, ZeroShare(a.selection)) << name;
      EXPECT_NE(a.out.find("@CC best MLkNN k: " + std::to_string(a.k) + "\n"),
                std::string::npos) << a.out;
      EXPECT_GE(a.k, 3);
      EXPECT_LE(a.k, 7);
      EXPECT_EQ(BestPerGeneration(a.out).size(), 3u) << a.out;
    }
}

// With elites, the best combination of a generation is kept whole: its
// fitness never falls from one generation to the next.
TEST(CooperativeCoevolution, BestFitnessNeverFallsWithElites)
{
  t_GeneratedSet set(40);
  for (int scheme : {esCHCGA, esSSGA}) {
    t_Parameters p = CCDefaults();
    p.ml_cc_evolutionary_scheme = scheme;
    p.generations = 6;
    p.ml_elitism = 0.2;
    p.ssga_mutation = 0.5;
    p.subpop_memetic_drop3_mutation = 0.3;
    p.show_progress = 1;
    std::vector<scalar> best = BestPerGeneration(RunCC(p, set, 2).out);
    ASSERT_EQ(best.size(), 6u);
    for (size_t g = 1; g < best.size(); g++)
      EXPECT_GE(best[g], best[g - 1]) << scheme << " generation " << g + 1;
  }
}

// Per label, every output row is a subindividual of its label; the
// reduction is the share of zero entries.
TEST(CooperativeCoevolution, PerLabelRows)
{
  t_GeneratedSet set(40);
  t_Parameters p = CCDefaults();
  p.ml_is_per_label = true;
  t_CCRun run = RunCC(p, set, 1);
  long zeros = 0;
  for (const std::vector<int> &row : run.rows)
    for (int gene : row) {
      EXPECT_TRUE(gene == 0 || gene == 1);
      zeros += gene == 0;
    }
  EXPECT_DOUBLE_EQ(run.reduction, zeros / 120.0);
  EXPECT_EQ(run.out.find("@Quorum sensing threshold"), std::string::npos);
}

// Two labels, eight instances, k fixed: the subpopulations alone find the
// one subset of best fitness among all 256.
TEST(CooperativeCoevolution, WithoutPopulationReachesTheExhaustiveOptimum)
{
  t_OwnedSet set;
  set.rows = {{0.0}, {0.1}, {0.25}, {0.4}, {0.55}, {0.7}, {0.8}, {1.0}};
  set.label_lists = {{0}, {0}, {0, 1}, {0}, {1}, {1}, {0, 1}, {1}};
  set.Finish(1, 2, true);
  t_Parameters p = CCDefaults();
  p.ml_cc_combine_best_subindividuals = true;
  p.ml_knn_k = p.ml_knn_min_k = p.ml_knn_max_k = 3;
  p.min_quorum_sensing_threshold = p.max_quorum_sensing_threshold = 0.5;
  p.merge_method = mgOr;
  p.subpop_fw_difference = 0;
  p.subpop_fw_one_label = 0;
  p.subpop_fw_isolated = 1;
  p.subpopulations_size = 16;
  p.generations = 100;
  p.pop_fw_reduction = 0.3;
  p.pop_fw_eb_hamming_loss = 1;
  scalar optimum = ExhaustiveOptimum(p, set, 3);
  int optima = 0;
  std::vector<int> genes(8);
  for (int mask = 0; mask < 256; mask++) {
    for (int i = 0; i < 8; i++)
      genes[i] = (mask >> i) & 1;
    optima += ScoreSelection(p, set, genes, 3) == optimum;
  }
  ASSERT_EQ(optima, 1) << "the fixture needs one best subset";
  for (unsigned seed : {1u, 2u, 3u}) {
    p.seed = seed;
    t_CCRun run = RunCC(p, set, 2);
    EXPECT_EQ(ScoreSelection(p, set, run.selection, 3), optimum) << seed;
    EXPECT_EQ(run.k, 3);
    EXPECT_NE(run.out.find("@CC best MLkNN k: 3\n"), std::string::npos) << run.out;
    EXPECT_EQ(run.out.find("Best QS x k"), std::string::npos);
  }
}

// The grid of k and thresholds keeps the first best pair: the same seed with
// every pair fixed evolves the same subpopulations, so the grid's choice is
// the first of the fixed runs' best.
TEST(CooperativeCoevolution, WithoutPopulationSearchesKAndThreshold)
{
  t_GeneratedSet set(40);
  t_Parameters p = CCDefaults();
  p.ml_cc_combine_best_subindividuals = true;
  p.subpop_fw_difference = 0;
  p.ml_knn_min_k = 2;
  p.ml_knn_max_k = 4;
  t_CCRun run = RunCC(p, set, 2);
  std::string line = "@Quorum sensing threshold: ";
  size_t at = run.out.find(line);
  ASSERT_NE(at, std::string::npos) << run.out;
  scalar q = std::stod(run.out.substr(at + line.size()));
  EXPECT_DOUBLE_EQ(run.reduction, ZeroShare(run.selection));

  scalar best = -1;
  int best_k = 0;
  scalar best_q = 0;
  for (int k = 2; k <= 4; k++)
    for (int j = 0; j <= 10; j++) {
      t_Parameters fixed = p;
      fixed.ml_knn_min_k = fixed.ml_knn_max_k = k;
      fixed.min_quorum_sensing_threshold = fixed.max_quorum_sensing_threshold = j / 10.0;
      t_CCRun one = RunCC(fixed, set, 1);
      scalar fitness = ScoreSelection(p, set, one.selection, k);
      if (fitness > best) {
        best = fitness;
        best_k = k;
        best_q = j / 10.0;
      }
    }
  EXPECT_EQ(ScoreSelection(p, set, run.selection, run.k), best);
  EXPECT_EQ(run.k, best_k);
  EXPECT_NEAR(q, best_q, 1e-6);
}

TEST(CooperativeCoevolutionDeathTest, Refusals)
{
  t_GeneratedSet set(20);
  struct t_Case {
    const char *name;
    void (*set)(t_Parameters *p);
    int method, code;
    const char *message;
  } cases[] = {
    {"GGA", [](t_Parameters *p) { p->ml_cc_evolutionary_scheme = esGGA; }, mlMLkNN, 1,
     "Evolutionary scheme for ML CC"},
    {"ML-k'sNN", [](t_Parameters *) {}, mlMLksNN, 1, "CC IS for other method than ML-kNN"},
    {"SSGA of two", [](t_Parameters *p) {
       p->ml_cc_evolutionary_scheme = esSSGA;
       p->population_size = 2; }, mlMLkNN, 6, "SSGA scheme needs"},
    {"distance factor 0", [](t_Parameters *p) { p->subpopulation_chc_min_distance_factor = 0; },
     mlMLkNN, 6, "minimum distance factor"},
    {"without a population, difference weighed", [](t_Parameters *p) {
       p->ml_cc_combine_best_subindividuals = true; }, mlMLkNN, 6,
     "Parameters incompatible with evolution without a population"},
  };
  for (const t_Case &c : cases) {
    t_Parameters p = CCDefaults();
    c.set(&p);
    std::vector<int> selection(20);
    auto run = [&]() {
      if (p.ml_cc_combine_best_subindividuals)
        CooperativeCoevolutiveInstanceSelectionWithoutPopulation(&p, &set.train,
                                                                 selection.data(), nullptr,
                                                                 c.method);
      else
        CooperativeCoevolutiveInstanceSelection(&p, &set.train, selection.data(), nullptr,
                                                c.method);
    };
    EXPECT_FATAL(run(), c.code, c.message) << c.name;
  }
}

// A negative entry names nothing and remembers the index it stands for.
TEST(AbsentEntry, NegationNeverNamesAChildSlot)
{
  int S = 5;
  for (int e = -S; e < S; e++) {
    EXPECT_EQ(AbsentEntry(AbsentEntry(e)), e);
    if (e >= 0) {
      EXPECT_LT(AbsentEntry(e), 0);
      EXPECT_GE(AbsentEntry(e), -S);
    } else {
      EXPECT_LT(AbsentEntry(e), S);
    }
  }
}

// Whole runs of mlsel on emotions: both schemes with every merge method end
// with "@Ok" and write with two threads what they write with one.
TEST(CooperativeCoevolutionDriver, EmotionsRunsRepeatWithTwoThreads)
{
  std::string data_home = std::string(SHARED_ROOT);
  if (!FileExists(data_home + "/data/emotions/emotions.train"))
    GTEST_SKIP() << "shared data sets are absent";
  std::string directory = MakeTempDirectory();
  for (const char *scheme : {"CHCGA", "SSGA"})
    for (const char *merge : {"And", "Or", "MajorityVoting", "QuorumSensing"}) {
      std::string params = std::string("#########multi-label\n"
                                       "Data directory: \"data\"\n"
                                       "Seed: 5\n"
                                       "Evaluate ML with ML-kNN: true\n"
                                       "ML-kNN k: 10\n"
                                       "ML-kNN minimum k: 5\n"
                                       "ML-kNN maximum k: 12\n"
                                       "Save selection: true\n"
                                       "ML instance selection algorithm: CooperativeCoevolution\n"
                                       "ML CC population evolutionary scheme: ") +
                           scheme + "\nMerge method: " + merge +
                           "\nPopulation size: 8\n"
                           "Subpopulations size: 8\n"
                           "Generations: 2\nNp: 2\nNsp: 2\n"
                           "ML elitism: 0.25\n"
                           "ML CC weighted subpopulations for quorum sensing: true\n"
                           "Subpopulation fitness weight one label: 1\n"
                           "Subpopulation fitness weight difference: 0.5\n"
                           "Population fitness weight reduction: 0.25\n"
                           "Population fitness weight EB Hamming loss: 1\n"
                           "Population fitness weight EB average precision: 1\n";
      std::string name = directory + "/" + scheme + merge, selected_1, selected_2;
      std::string one = RunMlselOnSharedSet(name + "1", "emotions", params, 1, &selected_1);
      std::string two = RunMlselOnSharedSet(name + "2", "emotions", params, 2, &selected_2);
      EXPECT_EQ(one, two) << scheme << " " << merge;
      EXPECT_EQ(selected_1, selected_2) << scheme << " " << merge;
      EXPECT_FALSE(selected_1.empty());
      EXPECT_NE(two.find("@Ok\n"), std::string::npos) << two;
      EXPECT_NE(two.find("@CC best MLkNN k: "), std::string::npos) << two;
    }
  RunCommand("rm -rf '" + directory + "'");
}

// The options of the population and the subpopulation phases, each run with
// one and with two threads.
TEST(CooperativeCoevolution, OptionsRepeatWithAnyThreads)
{
  t_GeneratedSet set(40);
  struct t_Case {
    const char *name;
    void (*set)(t_Parameters *p);
  } cases[] = {
    {"one subpopulation per cycle by relevance", [](t_Parameters *p) {
       p->evolve_one_subpopulation_per_cycle = true;
       p->select_subpopulation_by_relevance = true; }},
    {"one subpopulation per cycle, re-evaluated", [](t_Parameters *p) {
       p->evolve_one_subpopulation_per_cycle = true;
       p->reevaluate_individuals_each_nsp_generation = true; }},
    {"negative indices", [](t_Parameters *p) {
       p->ml_cc_allow_negative_index = true;
       p->pop_fw_negative_subpopulations = 0.1;
       p->ml_cc_memetic_mutation = 0.5; }},
    {"local optimisation of the best", [](t_Parameters *p) {
       p->ml_cc_local_optimization_best = true;
       p->ml_cc_memetic_mutation_subpopulations_bit_ratio = 0.2; }},
    {"random subpopulation fitness", [](t_Parameters *p) {
       p->subpopulation_random_fitness = true;
       p->subpop_fw_isolated = 0.5; }},
    {"undersampled subpopulations, SSGA", [](t_Parameters *p) {
       p->evolve_undersampled_subpopulations = true;
       p->ml_cc_evolutionary_scheme = esSSGA; }},
  };
  for (const t_Case &c : cases) {
    t_Parameters p = CCDefaults();
    p.ml_cc_return_overall_best = true;
    p.show_progress = 1;
    c.set(&p);
    t_CCRun a = RunCC(p, set, 1), b = RunCC(p, set, 2);
    EXPECT_EQ(a.selection, b.selection) << c.name;
    EXPECT_EQ(a.out, b.out) << c.name;
    EXPECT_EQ(a.reduction, ZeroShare(a.selection)) << c.name;
    // The overall best is the best of every generation's best.
    std::vector<scalar> best = BestPerGeneration(a.out);
    ASSERT_EQ(best.size(), 3u) << c.name;
    scalar fitness = *std::max_element(best.begin(), best.end());
    // The selection alone does not score the share of labels named by none.
    const std::string negative = "@Negative subpopulations percentage: ";
    size_t at = a.out.find(negative);
    EXPECT_EQ(at != std::string::npos, p.ml_cc_allow_negative_index) << c.name;
    if (at != std::string::npos)
      fitness -= p.pop_fw_negative_subpopulations * std::stod(a.out.substr(at + negative.size()));
    EXPECT_NEAR(ScoreSelection(p, set, a.selection, a.k), fitness, 5.1e-5) << c.name;
  }
}

// Parents drawn among the other slots: a population of three whose fitness
// is 0 everywhere still evolves.
TEST(CooperativeCoevolution, SteadyStateOfThreeWithoutFitness)
{
  t_GeneratedSet set(20);
  t_Parameters p = CCDefaults();
  p.ml_cc_evolutionary_scheme = esSSGA;
  p.population_size = 3;
  p.pop_fw_reduction = 0;
  p.pop_fw_eb_hamming_loss = 0;
  p.show_progress = 1;
  t_CCRun run = RunCC(p, set, 1);
  std::vector<scalar> best = BestPerGeneration(run.out);
  EXPECT_EQ(best, std::vector<scalar>(3, 0.0));
}

// The local searches keep a change only when the fitness rises: what they
// report is what the combination scores afterwards, and never less than
// before.
TEST(CCMemeticMutation, ScoresWhatItLeaves)
{
  t_GeneratedSet set(40);
  t_Parameters p = CCDefaults();
  p.merge_method = mgOr;
  p.ml_cc_memetic_mutation_subpopulations_bit_ratio = 1;
  t_CCFixture f(p, set);
  for (int s = 0; s < p.population_size; s++) {
    std::vector<int> combination(f.pop.rows[s], f.pop.rows[s] + 3);
    t_CombinationScore before = {f.pop.fitness[s], f.pop.performance[s]}, score = before;
    CCMemeticMutation(&f.x, combination.data(), f.pop.qs[s], f.pop.ks[s], &score);
    scalar performance;
    EXPECT_EQ(score.fitness, EvaluateCombination(&f.x, combination.data(), f.pop.qs[s],
                                                 f.pop.ks[s], &performance)) << s;
    EXPECT_GE(score.fitness, before.fitness);
  }
  // One named label under "Or": the merge is that subindividual, which
  // takes every kept flip.
  int only[3] = {2, -1, -1};
  scalar performance;
  t_CombinationScore score;
  score.fitness = EvaluateCombination(&f.x, only, 0.5, 5, &score.performance);
  scalar before = score.fitness;
  CCMemeticMutationForSubpopulations(&f.x, only, 0.5, 5, &score, false);
  EXPECT_EQ(score.fitness, EvaluateCombination(&f.x, only, 0.5, 5, &performance));
  EXPECT_GE(score.fitness, before);
}

// Outer and nested teams together stay within the threads asked for and
// twice the cores, and use them when there is work for them.
TEST(NestedThreads, StayWithinTheThreadsAskedForAndTwiceTheCores)
{
  int saved = omp_get_max_threads(), cores = omp_get_num_procs();
  for (int threads : {1, 2, 3, 8, 64})
    for (int items : {1, 2, 6, 100}) {
      omp_set_num_threads(threads);
      int outer, inner;
      NestedThreads(items, &outer, &inner);
      int allowed = std::min(threads, 2 * cores);
      EXPECT_GE(outer, 1);
      EXPECT_GE(inner, 1);
      EXPECT_LE(outer, std::max(items, 1));
      EXPECT_LE(outer * inner, allowed) << threads << " " << items;
      // A single item leaves every allowed thread to the nested loop.
      if (items == 1) {
        EXPECT_EQ(inner, allowed);
      }
      if (items >= allowed) {
        EXPECT_EQ(outer, allowed);
      }
    }
  omp_set_num_threads(saved);
}
