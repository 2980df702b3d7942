/*
 * Tests CHC instance selection for multi-label classifiers, end to end and by its parts. RunCHC is
 * the hub: it seeds the generator, sets the OpenMP thread count, sends output to a temporary file,
 * and collects each generation's report through an observer before copying out the selection.
 * ScoreSelection and ScoreRows then rescore what the search returned with a fresh classifier and
 * the shared leave-one-out cache, so the reported fitness can be checked against an independent
 * evaluation. Initialisers and local operators are called directly on a hand-built t_CHCContext.
 * Death tests cover refused option mixes, and a fixture runs the whole mlsel program on a shared
 * benchmark set.
 */
#include <gtest/gtest.h>

#include <omp.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>
#include <unistd.h>
#include <vector>

#include "core/catalogue.h"
#include "core/memory.h"
#include "core/random.h"
#include "multilabel/ml_classifier.h"
#include "selection/chc.h"
#include "selection/fitness.h"
#include "core/neighbours_cache.h"
#include "ml_test_sets.h"
#include "mlsel_runs.h"
#include "test_util.h"


namespace {

// The generated training set with a leave-one-out cache, for scoring
// candidates independently of the search.
struct t_ChcSet : t_OwnedSet {
  // Only n is ever passed, so every set keeps seed 12345. The tests assume three labels: the
  // imbalance vectors, per-label row counts and classifier sizes below all use 3.
  explicit t_ChcSet(int n, unsigned seed = 12345) { MakeGeneratedSet(this, n, seed); }
};

// Parameters shared by most tests: a small population and few generations keep runs short,
// progress output is off, and k may evolve in 1..10. Fitness weights live here too, so
// ScoreSelection, which reads the same parameters, scores exactly as the search does.
t_Parameters Defaults()
{
  // Zero-initialising first means any field the defaults routine leaves alone is 0 rather than
  // indeterminate.
  t_Parameters p = {};
  SetDefaultsParameterValues(&p);
  p.show_progress = 0;
  p.population_size = 10;
  p.generations = 20;
  p.ml_knn_min_k = 1;
  p.ml_knn_max_k = 10;
  p.pop_fw_reduction = 0.3;
  p.pop_fw_eb_hamming_loss = 1;
  // RunCHC passes this value to SeedRandomGenerator before each search, so two runs with equal
  // parameters draw the same numbers.
  p.seed = 7;
  return p;
}

// What one search returned.
struct t_ChcRun {
  std::vector<int> selection;
  std::vector<std::vector<int>> rows;
  // One entry per label, preset to -1 by RunCHC before the search fills it.
  std::vector<int> ks;
  // The search's return value; tests compare it with the number of non-zero genes returned.
  int count = 0;
  int generations = 0;
  int k = 0;
  int clusters = 0;
  std::vector<t_CHCGenerationReport> reports;
  // Everything the search wrote to its output file, for substring checks.
  std::string out;
};

// Observer callback: context is the vector of reports, and each report is copied by value, so the
// vector never keeps the pointer the search passes.
void Record(void *context, const t_CHCGenerationReport *report)
{
  ((std::vector<t_CHCGenerationReport> *)context)->push_back(*report);
}

// Per-run knobs that stay outside t_Parameters. When initial is set, it holds one gene array per
// population member, as the restart test shows.
struct t_RunOptions {
  int threads = 1;
  int **initial = nullptr;
  const scalar *ir = nullptr;
  scalar mean_ir = 0;
  int method = mlMLkNN;
};

// Takes p by value, so writes the search makes into it never reach the caller. Order matters: the
// thread count is set and the generator seeded before the call, and the saved thread count is
// restored at the end so later tests are unaffected. The output buffer is allocated as a
// label-by-instance matrix or as a flat vector, matching ml_is_per_label, and its contents are
// copied into the t_ChcRun before it is freed.
t_ChcRun RunCHC(t_Parameters p, const t_ChcSet &set, const t_RunOptions &options = {})
{
  int n = set.train.n, L = set.train.L;
  t_ChcRun run;
  int saved_threads = omp_get_max_threads();
  omp_set_num_threads(options.threads);
  SeedRandomGenerator(p.seed);
  // The search prints into this temporary file, which is read back whole after the run.
  FILE *out = tmpfile();
  p.out_file = out;
  int *selection = nullptr, **rows = nullptr;
  if (p.ml_is_per_label)
    AllocateIntegerMatrix(&rows, L, n);
  else
    selection = AllocateIntegerVector(n, "test");
  // Any label still showing -1 afterwards is one the search did not give a k.
  run.ks.assign(L, -1);
  t_CHCObserver observer = {Record, &run.reports};
  run.count = CHCInstanceSelectionForML(&p, &set.train, options.mean_ir, options.ir, selection,
                                        rows, options.initial, run.ks.data(), options.method,
                                        nullptr, &run.generations, &observer);
  // Read after the call: the search writes the k and cluster count it settled on back into the
  // parameters. The evolved-k test checks this value against the printed best k.
  run.k = p.ml_knn_k;
  run.clusters = p.laml_knn_clusters;
  if (selection != nullptr) {
    run.selection.assign(selection, selection + n);
    FreeIntegerVector(&selection);
  } else {
    for (int l = 0; l < L; l++)
      run.rows.emplace_back(rows[l], rows[l] + n);
    FreeIntegerMatrix(&rows, L);
  }
  // Read before fclose, since closing a tmpfile deletes it.
  run.out = ReadStream(out);
  fclose(out);
  omp_set_num_threads(saved_threads);
  return run;
}

// Fitness and performance of a flat selection with k neighbours, scored
// outside the search.
scalar ScoreSelection(const t_Parameters &p, const t_ChcSet &set, const int *selection, int k,
                      scalar *performance = nullptr)
{
  t_MLClassifier c;
  CreateMultiLabelClassifier(&p, &c, mlMLkNN, set.train.L, k);
  scalar unused;
  scalar fitness = EvaluateIndividualFitness(&p, nullptr, &set.train, selection, nullptr, set.cache,
                                             nullptr, performance ? performance : &unused, &c,
                                             nullptr);
  FreeMLClassifier(&c, set.train.L);
  return fitness;
}

// Per-label counterpart of ScoreSelection: each row is one label's genes. rows is taken by
// non-const reference because the evaluator needs plain int pointers into each row. Performance is
// computed but thrown away.
scalar ScoreRows(const t_Parameters &p, const t_ChcSet &set, std::vector<std::vector<int>> &rows,
                 int k)
{
  std::vector<int *> pointers;
  for (auto &row : rows)
    pointers.push_back(row.data());
  t_MLClassifier c;
  CreateMultiLabelClassifier(&p, &c, mlMLkNN, set.train.L, k);
  scalar performance;
  scalar fitness = EvaluateIndividualFitness(&p, nullptr, &set.train, nullptr, pointers.data(),
                                             set.cache, nullptr, &performance, &c, nullptr);
  FreeMLClassifier(&c, set.train.L);
  return fitness;
}

// Counts selected instances; a multiplicity above 1 still counts once, so this matches the
// search's returned count when genes hold copies.
int NonZero(const std::vector<int> &genes)
{
  return (int)std::count_if(genes.begin(), genes.end(), [](int g) { return g != 0; });
}

// Elitism check: each generation's best fitness must be at least the one before. Comparison starts
// at index 1, so zero or one report passes trivially.
void ExpectNeverFalls(const std::vector<t_CHCGenerationReport> &reports)
{
  for (size_t g = 1; g < reports.size(); g++)
    EXPECT_GE(reports[g].best_fitness, reports[g - 1].best_fitness)
        << "generation " << reports[g].generation;
}

// ---------------------------------------------------------------------------

TEST(CHCSearch, FindsTheExhaustiveOptimumAndNeverLosesItsBest)
{
  // With n = 10 there are only 2^10 = 1024 subsets, small enough to score every one. min and max k
  // are both 3, so the search can only vary the genes and its optimum is comparable with the
  // enumeration.
  const int n = 10, k = 3;
  t_ChcSet set(n);
  t_Parameters p = Defaults();
  p.ml_knn_min_k = p.ml_knn_max_k = k;
  p.population_size = 8;
  p.generations = 150;
  scalar best = -1;
  std::vector<int> genes(n);
  // Bit i of mask is gene i; for example mask 5 selects instances 0 and 2.
  for (int mask = 0; mask < (1 << n); mask++) {
    for (int i = 0; i < n; i++)
      genes[i] = (mask >> i) & 1;
    best = std::max(best, ScoreSelection(p, set, genes.data(), k));
  }
  t_ChcRun run = RunCHC(p, set);
  // One report per generation shows that the search ran all 150 generations without stopping
  // early.
  ASSERT_EQ((int)run.reports.size(), p.generations);
  EXPECT_NEAR(run.reports.back().best_fitness, best, 1e-12);
  EXPECT_NEAR(ScoreSelection(p, set, run.selection.data(), k), best, 1e-12);
  EXPECT_EQ(run.count, NonZero(run.selection));
  EXPECT_EQ(run.k, k);
  // With min and max k equal, label 0's entry of ks must be that same k.
  EXPECT_EQ(run.ks[0], k);
  ExpectNeverFalls(run.reports);
}

TEST(CHCSearch, EvolvedkIsReturnedAndScoresTheReportedFitness)
{
  t_ChcSet set(40);
  t_Parameters p = Defaults();
  t_ChcRun run = RunCHC(p, set);
  // The evolved k must lie in the configured range, be the one printed, and reproduce the final
  // best fitness when the selection is rescored with it.
  EXPECT_GE(run.k, p.ml_knn_min_k);
  EXPECT_LE(run.k, p.ml_knn_max_k);
  EXPECT_NE(run.out.find("@CHC best ML-kNN k: " + std::to_string(run.k) + "\n"),
            std::string::npos)
      << run.out;
  EXPECT_NEAR(ScoreSelection(p, set, run.selection.data(), run.k), run.reports.back().best_fitness,
              1e-12);
  ExpectNeverFalls(run.reports);
}

// Configurations that exercise every operator that evaluates.
struct t_Config {
  const char *name;
  void (*set)(t_Parameters *p);
};

// Each entry turns on a different group of operators, so the repeatability test drives every
// evaluating path at least once; "flat" leaves the defaults unchanged.
const t_Config configs[] = {
    {"flat", [](t_Parameters *) {}},
    {"multi-selection with local searches",
     [](t_Parameters *p) {
       p->multi_selection = true;
       p->multi_select_only_minority = true;
       p->ml_chc_random_mutation = 0.5;
       p->ml_multi_selection_mutation_ratio = 0.3;
       p->k_ml_memetic_mutation_ratio = 0.2;
       p->ml_elitism = 0.1;
     }},
    {"symmetric multi-selection with roulette and HUX",
     [](t_Parameters *p) {
       p->multi_selection = true;
       p->multi_selection_symmetric_evolution = true;
       p->ml_multi_selection_use_hux = true;
       p->init_ml_is_roulette = true;
     }},
    {"per label",
     [](t_Parameters *p) {
       p->ml_is_per_label = true;
       p->init_ml_is_undersampling = true;
       p->partial_selection_mutation = 0.2;
       p->pop_fw_per_label_reduction = 0.2;
     }},
    {"overall best",
     [](t_Parameters *p) {
       p->ml_is_return_overall_best_performing = true;
       p->ml_chc_random_mutation = 0.3;
     }},
};

// Float fields are compared with EXPECT_EQ on purpose: runs must match bit for bit, not merely
// come close. ASSERT_EQ on the report counts returns early, so the loop never indexes past the
// shorter vector.
void ExpectSameRun(const t_ChcRun &a, const t_ChcRun &b, const std::string &what)
{
  EXPECT_EQ(a.selection, b.selection) << what;
  EXPECT_EQ(a.rows, b.rows) << what;
  EXPECT_EQ(a.k, b.k) << what;
  EXPECT_EQ(a.count, b.count) << what;
  ASSERT_EQ(a.reports.size(), b.reports.size()) << what;
  for (size_t g = 0; g < a.reports.size(); g++) {
    EXPECT_EQ(a.reports[g].best_fitness, b.reports[g].best_fitness) << what << " generation " << g;
    EXPECT_EQ(a.reports[g].children, b.reports[g].children) << what << " generation " << g;
  }
}

// For each configuration, the one-thread run is the baseline. A two-thread run and a two-thread
// run with the hash table must both match it. The same imbalance vectors go to every run, so only
// the thread count and the table differ.
TEST(CHCSearch, SameOutcomeWithOneAndTwoThreadsAndWithAndWithoutHashTable)
{
  t_ChcSet set(40);
  std::vector<scalar> ir = {1.0, 1.5, 4.0};
  for (const t_Config &config : configs) {
    t_Parameters p = Defaults();
    p.generations = 15;
    config.set(&p);
    t_RunOptions one, two;
    one.ir = two.ir = ir.data();
    one.mean_ir = two.mean_ir = 2.0;
    two.threads = 2;
    t_ChcRun single = RunCHC(p, set, one);
    ExpectSameRun(single, RunCHC(p, set, two), std::string(config.name) + ", 2 threads");
    t_Parameters hashed = p;
    hashed.ml_use_hash_table = true;
    ExpectSameRun(single, RunCHC(hashed, set, two),
                  std::string(config.name) + ", hash table, 2 threads");
    // Equal to the configured count: none of these configurations stops the search early.
    EXPECT_EQ(single.generations, p.generations) << config.name;
  }
}

// The run of the method with one thread, after checking that two threads,
// and two threads with the hash table, give the same outcome.
t_ChcRun RunRepeatably(const t_Parameters &p, const t_ChcSet &set, int method,
                       const std::string &what)
{
  // one and two differ only in thread count; both use the requested method.
  t_RunOptions one, two;
  one.method = two.method = method;
  two.threads = 2;
  t_ChcRun single = RunCHC(p, set, one);
  t_Parameters hashed = p;
  hashed.ml_use_hash_table = true;
  // Loops over the plain and the hash-table parameters, both with two threads. ks and clusters are
  // compared as well, since ExpectSameRun does not cover them.
  for (const t_Parameters &q : {p, hashed}) {
    t_ChcRun threaded = RunCHC(q, set, two);
    std::string name = what + (q.ml_use_hash_table ? ", hash table" : "") + ", 2 threads";
    ExpectSameRun(single, threaded, name);
    EXPECT_EQ(single.ks, threaded.ks) << name;
    EXPECT_EQ(single.clusters, threaded.clusters) << name;
  }
  return single;
}

TEST(CHCSearch, LAMLkNNRunRepeatsWithTwoThreadsAndTheHashTable)
{
  t_ChcSet set(40);
  t_Parameters p = Defaults();
  p.generations = 10;
  // The evolved cluster count must stay within these bounds, as checked below.
  p.laml_knn_min_clusters = 2;
  p.laml_knn_max_clusters = 4;
  p.ml_chc_random_mutation = 0.3;
  p.k_ml_memetic_mutation_ratio = 0.1;
  t_ChcRun single = RunRepeatably(p, set, mlLAMLkNN, "LAML-kNN");
  EXPECT_GE(single.clusters, 2);
  EXPECT_LE(single.clusters, 4);
  EXPECT_NE(single.out.find("@CHC best LAML-kNN k: " + std::to_string(single.k) + "\n"),
            std::string::npos)
      << single.out;
}

// ML-k'sNN evolves one k per label; the tables follow the evolved counts
// beyond "ML-k'sNN maximum k", and the table of evaluated selections keys
// every label's k.
TEST(CHCSearch, MLksNNEvolvesAKPerLabelAndRepeatsWithTwoThreadsAndTheHashTable)
{
  t_ChcSet set(40);
  t_Parameters p = Defaults();
  p.generations = 10;
  p.ml_ksnn_max_k = 4;
  p.ml_chc_random_mutation = 0.3;
  t_ChcRun single = RunRepeatably(p, set, mlMLksNN, "ML-k'sNN");

  // Rebuilds an ML-k'sNN classifier with the evolved per-label ks and rescores the returned
  // selection. The result must equal the last reported best exactly.
  t_MLClassifier c;
  CreateMultiLabelClassifier(&p, &c, mlMLksNN, 3, 0, nullptr, 0, single.ks.data());
  scalar performance;
  EXPECT_EQ(EvaluateIndividualFitness(&p, nullptr, &set.train, single.selection.data(), nullptr,
                                      set.cache, nullptr, &performance, &c, nullptr),
            single.reports.back().best_fitness);
  std::string key = FitnessHashKey(&c, single.selection.data(), nullptr, 40, 3);
  std::vector<int> other = single.ks;
  // x % 10 + 1 always differs from a positive x, for example 4 becomes 5 and 10 becomes 1. Only
  // label 2's k changes, so a different key shows that every label's k enters the key.
  other[2] = other[2] % 10 + 1;
  SetNeighboursAndClusters(&c, 0, 0, other.data());
  EXPECT_NE(FitnessHashKey(&c, single.selection.data(), nullptr, 40, 3), key);
  FreeMLClassifier(&c, 3);
  char average[128];
  // The line must appear verbatim; for example ks 2, 3 and 4 print as an average of 3.000000
  // followed by the padded triple.
  snprintf(average, sizeof average, "@CHC average best ML-k'sNN k's: %lf\nk's = {%3d, %3d, %3d}\n",
           (single.ks[0] + single.ks[1] + single.ks[2]) / 3.0, single.ks[0], single.ks[1],
           single.ks[2]);
  EXPECT_NE(single.out.find(average), std::string::npos) << single.out;
}

// The optimisation hands over k's of the per-label interval, here beyond the
// evolved k range: ML-kNN then takes label 0's.
TEST(CHCSearch, KPerLabelOptimisationSearchesTheKsOfDrawnIndividuals)
{
  t_ChcSet set(30);
  t_Parameters p = Defaults();
  p.population_size = 6;
  p.generations = 3;
  p.cv_folds = 3;
  // 11..16 lies entirely above the ML-kNN range 1..10. The loop runs both methods, and either one
  // must print the per-label k line and the average increment line.
  p.ml_ksnn_min_k = 11;
  p.ml_ksnn_max_k = 16;
  p.ml_ksnn_local_optimization_ratio = 0.3;
  for (int method : {mlMLksNN, mlMLkNN}) {
    t_ChcRun single = RunRepeatably(p, set, method, "k per label optimisation");
    EXPECT_NE(single.out.find("ML-kNN k per label: [1, k=1"), std::string::npos);
    EXPECT_NE(single.out.find("Average increment for k per label local optimization: "),
              std::string::npos);
  }
}

// Minority-only multi-selection: only instances carrying label 2 may hold more than one copy, and
// every gene stays within the multiplicity bound.
TEST(CHCSearch, MultiSelectionKeepsItsBoundsAndOnlyMinorityCopies)
{
  t_ChcSet set(60);
  std::vector<scalar> ir = {1.0, 1.5, 4.0};  // label 2 is the minority label
  t_Parameters p = Defaults();
  p.multi_selection = true;
  p.multi_select_only_minority = true;
  p.ml_chc_random_mutation = 0.5;
  p.ml_chc_init_prob = 0.6;
  t_RunOptions options;
  options.ir = ir.data();
  options.mean_ir = 2.0;
  t_ChcRun run = RunCHC(p, set, options);
  int minority = 0, copies = 0;
  for (int i = 0; i < set.train.n; i++) {
    // An instance is minority if its label list contains label 2; the count is then compared with
    // the printed minority total.
    bool is_minority = std::count(set.label_lists[i].begin(), set.label_lists[i].end(), 2) > 0;
    minority += is_minority;
    EXPECT_GE(run.selection[i], 0);
    // With ml_knn_max_k = 10 the bound is 10 / 2 + 1 = 6.
    EXPECT_LE(run.selection[i], p.ml_knn_max_k / 2 + 1);
    if (!is_minority) {
      EXPECT_LE(run.selection[i], 1) << "instance " << i;
    }
    copies += run.selection[i] > 1;
  }
  // With a 0.5 random mutation and a 0.6 initial probability, at least one instance must still
  // carry multiple copies at the end.
  EXPECT_GT(copies, 0) << "multiplicities should survive on minority samples";
  EXPECT_NE(run.out.find("@Minority samples: " + std::to_string(minority) + "\n"),
            std::string::npos)
      << run.out;
}

TEST(CHCSearch, SymmetricMultiSelectionReturnsNoNegativeGenesAndCountsWhatItReturns)
{
  t_ChcSet set(40);
  t_Parameters p = Defaults();
  p.multi_selection = true;
  p.multi_selection_symmetric_evolution = true;
  p.ml_chc_init_prob = 0.9;
  t_ChcRun run = RunCHC(p, set);
  // Symmetric evolution must still return only non-negative genes, and the count must match the
  // non-zero genes.
  for (int g : run.selection)
    EXPECT_GE(g, 0);
  EXPECT_EQ(run.count, NonZero(run.selection));
}

TEST(CHCSearch, RandomMutationWithoutMultiSelectionKeepsGenesBinary)
{
  t_ChcSet set(40);
  t_Parameters p = Defaults();
  // Random mutation on every occasion, with no multi-selection: genes must never leave {0, 1}.
  p.ml_chc_random_mutation = 1;
  p.bit_mutation = 0.3;
  t_ChcRun run = RunCHC(p, set);
  for (int g : run.selection)
    EXPECT_TRUE(g == 0 || g == 1) << g;
}

TEST(CHCSearch, PerLabelChromosomesSpanEveryLabel)
{
  t_ChcSet set(10);
  t_Parameters p = Defaults();
  p.ml_is_per_label = true;
  p.ml_chc_init_prob = 0.5;
  // Factor 1 leaves the threshold at genes × probability, so the printed distance reflects the
  // full 30-gene chromosome.
  p.ml_chc_min_distance_factor = 1;
  p.pop_fw_per_label_reduction = 0.3;
  p.pop_fw_reduction = 0;
  t_ChcRun run = RunCHC(p, set);
  // 30 genes: the threshold is 30 * 0.5 / 1, not that of one row.
  EXPECT_NE(run.out.find("Effective minimum distance: 15\n"), std::string::npos) << run.out;
  ASSERT_EQ(run.rows.size(), 3u);
  int pairs = 0;
  for (const auto &row : run.rows)
    for (int g : row) {
      EXPECT_TRUE(g == 0 || g == 1);
      pairs += g;
    }
  // In per-label mode the count is the number of set genes, one per instance-label pair.
  EXPECT_EQ(run.count, pairs);
  EXPECT_NEAR(ScoreRows(p, set, run.rows, run.k), run.reports.back().best_fitness, 1e-12);
}

// The single-label operator replaces a drawn label's row with what the
// algorithm selects on that label; runs repeat with one and two threads and
// the reported fitness is that of the rows returned.
TEST(CHCSearch, SingleLabelSelectionOperatorRepeatsAndKeepsFitnessUpToDate)
{
  t_ChcSet set(30);
  t_Parameters p = Defaults();
  p.ml_is_per_label = true;
  p.pop_fw_per_label_reduction = 0.3;
  p.pop_fw_reduction = 0;
  p.generations = 5;
  p.partial_selection_is_mutation = 1;
  p.show_progress = 2;
  // The same p is reused across the loop; only is_algorithm changes. show_progress 2 sends
  // progress to stdout, which is captured so the operator's message can be found.
  for (int algorithm : {iCNN, iDROP3, iMCS}) {
    SCOPED_TRACE(instance_selection_algorithms_table.names[algorithm]);
    p.is_algorithm = algorithm;
    testing::internal::CaptureStdout();
    t_ChcRun one = RunCHC(p, set);
    std::string progress = testing::internal::GetCapturedStdout();
    EXPECT_NE(progress.find(std::string("Partial selection single-label instance selection ") +
                            instance_selection_algorithms_table.names[algorithm] + " mutation: "),
              std::string::npos);
    t_RunOptions two;
    two.threads = 2;
    // The two-thread run's stdout is captured only to keep it out of the test log.
    testing::internal::CaptureStdout();
    t_ChcRun other = RunCHC(p, set, two);
    testing::internal::GetCapturedStdout();
    EXPECT_EQ(one.rows, other.rows);
    ASSERT_EQ(one.rows.size(), (size_t)set.train.L);
    // The rows returned must score exactly the fitness last reported, so the operator keeps
    // fitness current after it replaces rows.
    EXPECT_NEAR(ScoreRows(p, set, one.rows, one.k), one.reports.back().best_fitness, 1e-12);
  }
}

TEST(CHCSearch, InitialThresholdAndAdjustedPercentage)
{
  t_ChcSet set(100);
  t_Parameters p = Defaults();
  p.generations = 1;
  t_ChcRun run = RunCHC(p, set);
  EXPECT_NE(run.out.find("Effective minimum distance: 6\n"), std::string::npos) << run.out;

  p.multi_selection = true;
  p.multi_selection_adjust_initial_percent = true;
  // max k 100 makes h = 50, the multiplicity range the adjusted percentage is divided over.
  p.ml_knn_max_k = 100;
  run = RunCHC(p, set);
  // h = 50: 0.25 divided by the mean of 1 .. 51, which is 26.
  EXPECT_NE(run.out.find("Initial percentage adjusted: 0.250000 => 0.009615\n"),
            std::string::npos)
      << run.out;
  EXPECT_NE(run.out.find("Effective minimum distance: 1\n"), std::string::npos) << run.out;
}

TEST(CHCSearch, IdenticalPopulationLowersTheThresholdThenRestarts)
{
  // Four identical members have Hamming distance 0, so no pair can mate until the threshold is
  // exhausted. With a threshold of 5, as in the existing note, the search restarts.
  const int n = 40;
  t_ChcSet set(n);
  t_Parameters p = Defaults();
  p.population_size = 4;
  p.ml_chc_init_prob = 0.5;  // threshold 40 * 0.5 / 4 = 5
  p.generations = 8;
  std::vector<int> genes(n);
  // Every third instance, so 14 of the 40 genes are 1.
  for (int i = 0; i < n; i++)
    genes[i] = i % 3 == 0;
  // The same array four times, one pointer per population member.
  std::vector<int *> initial(4, genes.data());
  t_RunOptions options;
  options.initial = initial.data();
  t_ChcRun run = RunCHC(p, set, options);
  ASSERT_GE(run.reports.size(), 5u);
  // Generations 0..3 produce no children and lower the threshold one step each, 4, 3, 2, 1.
  // Generation 4 restarts and resets the threshold to 5.
  for (int g = 0; g < 4; g++) {
    EXPECT_EQ(run.reports[g].children, 0);
    EXPECT_EQ(run.reports[g].threshold, 4 - g);
    EXPECT_FALSE(run.reports[g].restarted);
  }
  EXPECT_TRUE(run.reports[4].restarted);
  EXPECT_EQ(run.reports[4].threshold, 5);
  ExpectNeverFalls(run.reports);
  // The rebuilt population is diverse enough to mate.
  int children = 0;
  for (size_t g = 5; g < run.reports.size(); g++)
    children += run.reports[g].children;
  EXPECT_GT(children, 0);
}

TEST(CHCSearch, OverallBestIsTheBestPerformanceEverSeen)
{
  t_ChcSet set(40);
  t_Parameters p = Defaults();
  // Returns the best performance seen over the whole run, not the last population's best.
  p.ml_is_return_overall_best_performing = true;
  p.ml_chc_random_mutation = 1;  // mutations may lose good individuals
  p.generations = 25;
  t_ChcRun run = RunCHC(p, set);
  scalar overall = run.reports.back().overall_performance;
  // No generation's best may exceed the overall figure, and the returned selection, rescored, must
  // reproduce it.
  for (const t_CHCGenerationReport &r : run.reports)
    EXPECT_LE(r.best_performance, overall);
  scalar performance;
  ScoreSelection(p, set, run.selection.data(), run.k, &performance);
  EXPECT_NEAR(performance, overall, 1e-12);
  EXPECT_EQ(run.count, NonZero(run.selection));
}

TEST(CHCSearch, WithoutGenerationsTheBestInitialIndividualIsReturned)
{
  t_ChcSet set(40);
  t_Parameters p = Defaults();
  // Zero generations: only the initial population is scored, and both return modes must pick the
  // same individual and k.
  p.generations = 0;
  t_ChcRun plain = RunCHC(p, set);
  p.ml_is_return_overall_best_performing = true;
  t_ChcRun overall = RunCHC(p, set);
  EXPECT_EQ(plain.generations, 0);
  EXPECT_EQ(overall.selection, plain.selection);
  EXPECT_EQ(overall.k, plain.k);
  EXPECT_GT(plain.count, 0);
}

TEST(CHCSearch, EvaluationAndTimeLimitsStopTheSearch)
{
  t_ChcSet set(40);
  t_Parameters p = Defaults();
  p.generations = 100000;
  // The check below shows the search stops at the first generation whose evaluation count passes
  // the limit: the last report is over 100 and the one before is not.
  p.max_evaluations = 100;
  t_ChcRun run = RunCHC(p, set);
  ASSERT_FALSE(run.reports.empty());
  EXPECT_EQ(run.generations, (int)run.reports.size());
  EXPECT_GT(run.reports.back().evaluations, 100);
  if (run.reports.size() > 1) {
    EXPECT_LE(run.reports[run.reports.size() - 2].evaluations, 100);
  }
  EXPECT_NE(run.out.find("Reached evaluations limit at generation: " +
                         std::to_string(run.generations) + "\n"),
            std::string::npos)
      << run.out;

  p.max_evaluations = 0;
  // With no evaluation cap and an unreachable generation count, only the time limit can stop the
  // run. The larger 400-instance set makes generations slow enough for it to trigger.
  p.time_limit = 1;
  p.generations = 100000000;
  t_ChcSet slow(400);
  run = RunCHC(p, slow);
  EXPECT_LT(run.generations, p.generations);
  EXPECT_EQ(run.generations, (int)run.reports.size());
  EXPECT_NE(run.out.find("Time limit exceeded after " + std::to_string(run.generations) +
                         " generations\n"),
            std::string::npos)
      << run.out;
}

TEST(CHCSearch, ReferenceRecordIsPrintedForFitnessAsRatio)
{
  t_ChcSet set(40);
  t_Parameters p = Defaults();
  p.fitness_as_ratio = true;
  p.ml_is_k_fixed_for_cv = true;
  p.cv_folds = 0;  // leave-one-out scores for the k search
  p.generations = 5;
  t_ChcRun run = RunCHC(p, set);
  size_t cv = run.out.find("@CV best ML-kNN k: ");
  ASSERT_NE(cv, std::string::npos) << run.out;
  // atoi reads the k printed just after the prefix; the search must return that same k, since
  // cross-validation fixed it.
  int k = atoi(run.out.c_str() + cv + strlen("@CV best ML-kNN k: "));
  EXPECT_EQ(run.k, k) << "k fixed by cross-validation";
  EXPECT_NE(run.out.find("@ Hamming Loss (-): "), std::string::npos) << run.out;
  EXPECT_NE(run.out.find("@ Average precision (+): "), std::string::npos) << run.out;
}

// ---------------------------------------------------------------------------
// Initialisers.

TEST(CHCInitialisation, UndersamplingBalancesTheTwoGroups)
{
  t_ChcSet set(30);
  for (int l = 0; l < 3; l++) {
    std::vector<int> with, genes(30);
    for (int i = 0; i < 30; i++)
      if (std::count(set.label_lists[i].begin(), set.label_lists[i].end(), l) > 0)
        with.push_back(i);
    // On a 15/15 tie the instances without the label count as the minority group.
    bool with_is_minority = (int)with.size() < 30 - (int)with.size();
    int minority = std::min((int)with.size(), 30 - (int)with.size());
    // Reseeding per label makes each label's draw independent of the previous label's.
    SeedRandomGenerator(3);
    MultiSelectionIndividulaWithRandomUndersampling(genes.data(), l, 1.0, true, &set.train, 10);
    int kept_with = 0, kept_without = 0;
    for (int i = 0; i < 30; i++) {
      bool has = std::find(with.begin(), with.end(), i) != with.end();
      // True when the instance belongs to the smaller group: it has the label exactly when that
      // group is the with-label one.
      bool in_minority = has == with_is_minority;
      if (in_minority) {
        EXPECT_GE(genes[i], 1) << "label " << l << " instance " << i;
        EXPECT_LE(genes[i], 4) << "label " << l << " instance " << i;
      } else {
        EXPECT_LE(genes[i], 1);
      }
      (has ? kept_with : kept_without) += genes[i] > 0;
    }
    EXPECT_EQ(kept_with, minority) << "label " << l;
    EXPECT_EQ(kept_without, minority) << "label " << l;
  }
}

TEST(CHCInitialisation, RouletteDrawsMultiplicitiesInInverseProportion)
{
  // K = 10 gives multiplicities 1..5. 60000 genes keep sampling error well inside the 0.01
  // tolerances.
  const int n = 60000, K = 10, h = K / 2;
  std::vector<int> genes(n);
  SeedRandomGenerator(11);
  MultiSelectionWithRoulette(genes.data(), n, 0.5, K);
  std::vector<int> counts(h + 1, 0);
  for (int g : genes) {
    ASSERT_GE(g, 0);
    ASSERT_LE(g, h);
    counts[g]++;
  }
  scalar harmonic = 0;
  for (int m = 1; m <= h; m++)
    harmonic += 1.0 / m;
  int selected = n - counts[0];
  EXPECT_NEAR((scalar)selected / n, 0.5, 0.01);
  // Expected share of multiplicity m is (1/m)/H with H = 1 + 1/2 + ... + 1/5 ≈ 2.283, so m = 1
  // gets about 0.438 and m = 5 about 0.088.
  for (int m = 1; m <= h; m++)
    EXPECT_NEAR((scalar)counts[m] / selected, (1.0 / m) / harmonic, 0.01) << "m = " << m;
}

TEST(CHCInitialisation, CardinalityWeighsByLabelCount)
{
  t_ChcSet set(3000);
  std::vector<int> genes(3000);
  SeedRandomGenerator(5);
  MultiSelectionIndividulaWithCardinality(genes.data(), 0.9, &set.train, 10);
  std::vector<int> total(4, 0), kept(4, 0);
  for (int i = 0; i < 3000; i++) {
    // Counts are indexed by label count, 0..3, so no instance may carry more than three labels.
    int c = set.n_labels[i];
    total[c]++;
    kept[c] += genes[i] > 0;
    EXPECT_LE(genes[i], 4);
  }
  // The expected kept share is c/3 × 0.9, for example 0.6 for two labels. Groups of 200 or fewer
  // are skipped, since sampling noise there could exceed 0.05.
  for (int c = 1; c <= 3; c++)
    if (total[c] > 200) {
      EXPECT_NEAR((scalar)kept[c] / total[c], c / 3.0 * 0.9, 0.05) << c << " labels";
    }
}

// ---------------------------------------------------------------------------
// Local operators on one individual.

struct t_Individual {
  std::vector<int> genes;
  std::vector<int> k_row;
  std::vector<int *> ks;
  t_CHCIndividual ind;
  t_Individual(const std::vector<int> &g, int k, int L) : genes(g), k_row(L, k)
  {
    ks.push_back(k_row.data());
    ind = {genes.data(), ks.data(), 3, 0, 0};
  }
};

// Fills a t_CHCContext by hand so local operators can be called without running a search: no hash
// table, no reference record, and one classifier per OpenMP thread, freed in the destructor. Fixed
// k-means seeds make LAML-kNN clustering repeatable.
struct t_Context {
  t_CHCContext x;
  t_Context(const t_Parameters *p, const t_ChcSet &set, bool per_label, int method = mlMLkNN)
  {
    x.p = p;
    x.train = &set.train;
    x.cache = set.cache;
    x.table = nullptr;
    x.reference = nullptr;
    x.method = method;
    x.n = set.train.n;
    x.L = set.train.L;
    x.per_label = per_label;
    // A per-label chromosome holds n genes per label, laid out label after label.
    x.len = per_label ? x.n * x.L : x.n;
    x.K = p->ml_knn_max_k;
    x.rows = 1;
    x.evaluations = 0;
    x.records.resize(std::max(omp_get_max_threads(), 1));
    x.kmeans_seeds = {3, 17, 29, 5, 11};
    for (t_MLClassifier &c : x.records) {
      CreateMultiLabelClassifier(p, &c, method, x.L, x.K, &set.train, 5);
      c.lamlknn.seeds = x.kmeans_seeds.data();
    }
  }
  ~t_Context()
  {
    for (t_MLClassifier &c : x.records)
      FreeMLClassifier(&c, x.L);
  }
};

// Genes i % 4 give ten each of 0, 1, 2 and 3. Only the 20 genes of 2 or 3 are candidates, each
// evaluated once. The 0.5 multi-selection reduction makes copies costly, so lowering some to 1
// must raise fitness, and the result must rescore identically.
TEST(CHCLocalSearch, MultiSelectionMutationOnlyLowersToOneAndNeverLosesFitness)
{
  t_ChcSet set(40);
  t_Parameters p = Defaults();
  p.multi_selection = true;
  p.pop_fw_multi_selection_reduction = 0.5;  // copies cost fitness
  t_Context context(&p, set, false);
  std::vector<int> genes(40);
  for (int i = 0; i < 40; i++)
    genes[i] = i % 4;
  t_Individual one(genes, 5, 3);
  one.ind.fitness = EvaluateCHCIndividual(&context.x, &one.ind, &context.x.records[0], false,
                                          &one.ind.performance);
  scalar before = one.ind.fitness;
  int evaluations = MultiSelectionMutation(&context.x, &one.ind, &context.x.records[0]);
  EXPECT_EQ(evaluations, 20);  // the genes equal to 2 or 3
  EXPECT_GT(one.ind.fitness, before);
  int lowered = 0;
  for (int i = 0; i < 40; i++) {
    EXPECT_TRUE(one.genes[i] == genes[i] || one.genes[i] == 1);
    lowered += one.genes[i] != genes[i];
  }
  EXPECT_GT(lowered, 0);
  EXPECT_NEAR(ScoreSelection(p, set, one.genes.data(), 5), one.ind.fitness, 1e-12);
}

// The expected result is worked out by scanning k 1..15 from the starting k 8 and accepting only
// strictly better fitness, so ties keep the earlier k. The operator must agree and use exactly one
// evaluation per k.
TEST(CHCLocalSearch, kMemeticMutationTakesTheFirstStrictlyBestk)
{
  t_ChcSet set(40);
  t_Parameters p = Defaults();
  p.ml_knn_min_k = 1;
  p.ml_knn_max_k = 15;
  t_Context context(&p, set, false);
  std::vector<int> genes(40);
  for (int i = 0; i < 40; i++)
    genes[i] = i % 2;
  t_Individual one(genes, 8, 3);
  one.ind.fitness = ScoreSelection(p, set, genes.data(), 8);
  scalar best = one.ind.fitness;
  int best_k = 8;
  for (int k = 1; k <= 15; k++) {
    scalar f = ScoreSelection(p, set, genes.data(), k);
    if (f > best) {
      best = f;
      best_k = k;
    }
  }
  kMemeticMutation(&context.x, &one.ind);
  EXPECT_EQ(one.k_row[0], best_k);
  EXPECT_EQ(one.ind.fitness, best);
  EXPECT_EQ(context.x.evaluations, 15);
}

// LAML-kNN clusters each candidate with its own selection and number of
// clusters: what a record scored before must not carry over.
TEST(CHCLocalSearch, LAMLkNNClustersEveryCandidateAfresh)
{
  t_ChcSet set(40);
  t_Parameters p = Defaults();
  std::vector<int> a(40), b(40);
  for (int i = 0; i < 40; i++) {
    a[i] = i % 4 == 0;
    b[i] = i % 3 != 0;
  }
  // second and fewer share selection b and differ only in cluster count.
  t_Individual first(a, 4, 3), second(b, 4, 3), fewer(b, 4, 3);
  first.ind.clusters = 5;
  second.ind.clusters = 3;
  fewer.ind.clusters = 2;
  scalar performance, alone_performance, fewer_performance;
  t_Context used(&p, set, false, mlLAMLkNN), fresh(&p, set, false, mlLAMLkNN);
  // Scoring first (5 clusters) on the used record beforehand must not change second's score
  // compared with a fresh context. The record must end up with 3 clusters and a partition covering
  // exactly b's selected instances.
  EvaluateCHCIndividual(&used.x, &first.ind, &used.x.records[0], false, &performance);
  scalar after_first =
      EvaluateCHCIndividual(&used.x, &second.ind, &used.x.records[0], false, &performance);
  scalar alone =
      EvaluateCHCIndividual(&fresh.x, &second.ind, &fresh.x.records[0], false, &alone_performance);
  EXPECT_EQ(after_first, alone);
  EXPECT_EQ(performance, alone_performance);
  EXPECT_EQ(used.x.records[0].lamlknn.n_clusters, 3);
  for (int i = 0; i < 40; i++)
    EXPECT_EQ(used.x.records[0].lamlknn.partition[i] >= 0, b[i] == 1) << i;
  scalar with_fewer =
      EvaluateCHCIndividual(&used.x, &fewer.ind, &used.x.records[0], false, &fewer_performance);
  // Two clusters instead of three must change the score, so the cluster count really enters the
  // evaluation.
  EXPECT_NE(with_fewer, alone);
}

TEST(CHCLocalSearch, PartialSelectionMutationRemovesOnlyCandidatesAndKeepsFitness)
{
  t_ChcSet set(20);
  t_Parameters p = Defaults();
  p.ml_is_per_label = true;
  p.pop_fw_per_label_reduction = 0.5;
  t_Context context(&p, set, true);
  // 20 instances × 3 labels, all selected.
  std::vector<int> genes(60, 1);
  t_Individual one(genes, 3, 3);
  one.ind.fitness = EvaluateCHCIndividual(&context.x, &one.ind, &context.x.records[0], false,
                                          &one.ind.performance);
  scalar before = one.ind.fitness;
  std::vector<int> candidates = {1, 4, 7, 12, 19};
  // Removal works per instance: an instance is cleared on all three labels at once or left intact.
  // Only the listed candidates may be cleared, and fitness must not drop.
  PartialSelectionMutation(&context.x, &one.ind, &context.x.records[0], candidates);
  EXPECT_GE(one.ind.fitness, before);
  int removed = 0;
  for (int i = 0; i < 20; i++) {
    bool candidate = std::count(candidates.begin(), candidates.end(), i) > 0;
    bool cleared = one.genes[i] == 0 && one.genes[20 + i] == 0 && one.genes[40 + i] == 0;
    bool intact = one.genes[i] == 1 && one.genes[20 + i] == 1 && one.genes[40 + i] == 1;
    EXPECT_TRUE(cleared || intact) << i;
    if (!candidate) {
      EXPECT_TRUE(intact) << i;
    }
    removed += cleared;
  }
  EXPECT_GT(removed, 0);
  // Splits the chromosome at 20 and 40 into the three label rows, the layout ScoreRows expects.
  std::vector<std::vector<int>> rows = {{one.genes.begin(), one.genes.begin() + 20},
                                        {one.genes.begin() + 20, one.genes.begin() + 40},
                                        {one.genes.begin() + 40, one.genes.end()}};
  EXPECT_NEAR(ScoreRows(p, set, rows, 3), one.ind.fitness, 1e-12);
}

// ---------------------------------------------------------------------------
// Refusals.

void RunToDeath(t_Parameters p, int method)
{
  t_ChcSet set(12);
  p.out_file = tmpfile();
  std::vector<int> selection(12);
  int **rows = nullptr;
  AllocateIntegerMatrix(&rows, 3, 12);
  int generations;
  CHCInstanceSelectionForML(&p, &set.train, 0, nullptr, selection.data(), rows, nullptr, nullptr,
                            method, nullptr, &generations);
}

TEST(CHCSearchDeathTest, RefusedAndNotYetAvailableOptions)
{
  // Each case gives the option change, the method, the expected exit code and a message fragment
  // EXPECT_FATAL looks for.
  struct t_Case {
    const char *name;
    void (*set)(t_Parameters *p);
    int method;
    int code;
    const char *message;
  } cases[] = {
      {"BR", [](t_Parameters *) {}, mlBR, 1, "CHC IS for BR/CC methods"},
      {"CC", [](t_Parameters *) {}, mlCC, 1, "CHC IS for BR/CC methods"},
      {"LAML-k'sNN", [](t_Parameters *) {}, mlLAMLksNN, 6,
       "LAML-k'sNN not suitable for instance selection"},
      {"relative, not ML-kNN",
       [](t_Parameters *p) {
         p->multi_selection = true;
         p->ml_relative_multi_selection = true;
       },
       mlMLksNN, 6, "Relative multi-selection only available for ML-kNN"},
      {"per label, multi", [](t_Parameters *p) { p->ml_is_per_label = p->multi_selection = true; },
       mlMLkNN, 1, "Multi-selection for instance selection per label"},
      {"per label, minority",
       [](t_Parameters *p) { p->ml_is_per_label = p->initialize_all_minority_class = true; },
       mlMLkNN, 1, "Minority class implementation for per label selection"},
      {"factor 0", [](t_Parameters *p) { p->ml_chc_min_distance_factor = 0; }, mlMLkNN, 6,
       "ML CHC minimum distance factor"},
      {"population 0", [](t_Parameters *p) { p->population_size = 0; }, mlMLkNN, 6,
       "Population size"},
      {"k per label, per label",
       [](t_Parameters *p) {
         p->ml_is_per_label = true;
         p->ml_ksnn_local_optimization_ratio = 0.1;
       },
       mlMLkNN, 1, "ML-k'sNN local optimization ratio\" with instance selection per label"},
      {"single-label mutation with SMOTE",
       [](t_Parameters *p) {
         p->ml_is_per_label = true;
         p->partial_selection_is_mutation = 0.1;
         p->is_algorithm = iSMOTE;
       },
       mlMLkNN, 6, "SMOTE cannot select the instances of a label"},
      // Every algorithm that can be drawn is checked at the start: CNN needs k = 1.
      {"single-label mutation drawn at random, k 3",
       [](t_Parameters *p) {
         p->ml_is_per_label = p->random_is_algorithm = true;
         p->partial_selection_is_mutation = 0.1;
         p->is_algorithm = iICF;
         p->k = 3;
       },
       mlMLkNN, 6, "CNN is for k = 1"},
      {"single-label mutation drawn at random, no resampling",
       [](t_Parameters *p) {
         p->ml_is_per_label = p->random_is_algorithm = true;
         p->partial_selection_is_mutation = 0.1;
         p->is_algorithm = iICF;
         p->resampling = false;
       },
       mlMLkNN, 1, "Re-weighting not possible"},
      {"LOO without cache", [](t_Parameters *p) { p->use_neighbors_cache = false; }, mlMLkNN, 1,
       "Evaluation with LOO without cache"},
  };
  for (const t_Case &c : cases) {
    t_Parameters p = Defaults();
    c.set(&p);
    EXPECT_FATAL(RunToDeath(p, c.method), c.code, c.message) << c.name;
  }
}

// ---------------------------------------------------------------------------
// Whole runs of mlsel on a shared benchmark set.

class CHCDriverTest : public ::testing::Test {
 protected:
  std::string data_home = std::string(SHARED_ROOT);
  std::string directory;

  void SetUp() override
  {
    if (!FileExists(data_home + "/data/emotions/emotions.train"))
      GTEST_SKIP() << "shared data sets are absent";
    directory = MakeTempDirectory();
  }

  // Runs mlsel in its own directory; returns the output file's lines that
  // do not report a time, and the saved selection.
  std::string Run(const std::string &name, const std::string &extra, int threads,
                  std::string *selected)
  {
    // Seed 3 and k fixed at 10 (minimum equals maximum) make runs comparable; extra lines are
    // appended to the configuration.
    return RunMlselOnSharedSet(directory + "/" + name, "emotions",
                               "#########multi-label\n"
                               "Data directory: \"data\"\n"
                               "Seed: 3\n"
                               "Evaluate ML with ML-kNN: true\n"
                               "ML-kNN k: 10\n"
                               "ML-kNN minimum k: 10\n"
                               "ML-kNN maximum k: 10\n"
                               "Save selection: true\n"
                               "ML instance selection algorithm: CHCIS\n"
                               "Population size: 20\n"
                               "Generations: 20\n"
                               "Population fitness weight reduction: 0.3\n"
                               "Population fitness weight EB Hamming loss: 1\n" +
                                   extra,
                               threads, selected);
  }
};

// Two one-thread runs must match, then a two-thread run and a two-thread run with the hash table
// must match the first. Output, minus time lines, and the saved selection are both compared.
TEST_F(CHCDriverTest, RunsRepeatWithOneSeedWithAnyThreadsAndWithTheHashTable)
{
  std::string selected_a, selected_b, selected_c, selected_d;
  std::string a = Run("a", "", 1, &selected_a);
  std::string b = Run("b", "", 1, &selected_b);
  EXPECT_EQ(a, b);
  EXPECT_EQ(selected_a, selected_b);
  EXPECT_FALSE(selected_a.empty());
  // All 20 generations run, and k stays at the fixed 10.
  EXPECT_NE(a.find("@Actual generations performed: 20\n"), std::string::npos) << a;
  EXPECT_NE(a.find("@CHC best ML-kNN k: 10\n"), std::string::npos) << a;
  EXPECT_NE(a.find("@Reduction: "), std::string::npos) << a;

  std::string c = Run("c", "", 2, &selected_c);
  EXPECT_EQ(a, c);
  EXPECT_EQ(selected_a, selected_c);
  std::string d = Run("d", "ML Use hash table: true\n", 2, &selected_d);
  EXPECT_EQ(a, d);
  EXPECT_EQ(selected_a, selected_d);
}

}  // namespace
