/*
 * Checks the LAML-kNN instance-selection search. EvaluateLAMLkNNFitness must fold the reduction
 * terms into a trained classifier's performance, either added or as a product of powers. A search
 * seeded the same way must give the same selection and output with one thread or two. Full elitism
 * must keep the best fitness from falling across generations. Whole runs of the mlsel binary on a
 * generated two-group set must report a final block equal to the test stage run on the chosen
 * selection. Search runs one search on a copy of the parameters and collects what it left.
 */
#include <gtest/gtest.h>

#include <omp.h>

#include <cmath>
#include <cstdio>
#include <sstream>
#include <string>
#include <vector>

#include "core/param_loader.h"
#include "core/random.h"
#include "multilabel/ml_classifier.h"
#include "multilabel/performance_evaluation.h"
#include "selection/laml_knn_selection.h"
#include "ml_test_sets.h"
#include "test_util.h"

namespace {

t_Parameters Defaults()
{
  t_Parameters p = {};
  SetDefaultsParameterValues(&p);
  p.show_progress = 0;
  p.population_size = 5;
  p.generations = 4;
  p.ml_knn_min_k = 1;
  p.ml_knn_max_k = 6;
  p.laml_knn_min_clusters = 2;
  p.laml_knn_max_clusters = 4;
  p.pop_fw_eb_hamming_loss = 1;
  p.cv_folds = 0;
  return p;
}

TEST(LAMLkNNFitness, ReductionTermsInBothForms)
{
  t_OwnedSet set;
  MakeGeneratedSet(&set, 8);
  // Four of eight instances kept, six copies: r = 1/2, m = 1/4.
  std::vector<int> selection = {1, 0, 3, 0, 1, 1, 0, 0};
  // Each case states fitness as performance times factor plus add. The additive form adds weight
  // times term: 0.5 * r = 0.25, or 2 * m = 0.5. The g-mean form multiplies by each term raised to
  // its weight: 0.5^0.5 = sqrt(0.5), and 0.5^1 * 0.25^2 = 0.5 * 0.0625. Zero weights leave factor
  // 1 in both forms.
  struct t_Case {
    scalar w_r, w_m;
    bool multi, g_mean;
    scalar add, factor;  // fitness = performance * factor + add
  } cases[] = {
      {0, 0, false, false, 0, 1},
      {0, 0, true, true, 0, 1},
      {0.5, 0, false, false, 0.25, 1},
      {0.5, 0, false, true, 0, std::sqrt(0.5)},
      {0, 2, true, false, 0.5, 1},
      {1, 2, true, true, 0, 0.5 * 0.0625},
  };
  for (const t_Case &c : cases) {
    t_Parameters p = Defaults();
    p.pop_fw_eb_accuracy = 1;
    p.pop_fw_reduction = c.w_r;
    p.pop_fw_multi_selection_reduction = c.w_m;
    p.multi_selection = c.multi;
    p.ml_combine_g_mean = c.g_mean;
    t_MLClassifier record;
    CreateMultiLabelClassifier(&p, &record, mlLAMLkNN, 3, 2, &set.train, 2);
    TrainMultiLabelClassifier(&p, &record, &set.train, selection.data(), set.cache, nullptr);
    scalar performance = EvaluateClassifierPerformance(&p, &record, selection.data(), nullptr,
                                                       set.cache, &set.train, nullptr, true);
    scalar fitness =
        EvaluateLAMLkNNFitness(&p, &record, selection.data(), nullptr, set.cache, &set.train);
    EXPECT_DOUBLE_EQ(fitness, performance * c.factor + c.add)
        << c.w_r << " " << c.w_m << " " << c.multi << " " << c.g_mean;
    // With a zero performance every factor case would hold whatever its factor, so the
    // multiplicative cases only test something when this passes.
    EXPECT_GT(performance, 0);
    FreeMLClassifier(&record, 3);
  }
}

// What one search left: its selection, the record's tuned values, the
// output file and standard output.
struct t_SearchRun {
  std::vector<int> selection;
  scalar reduction;
  int generations, k, clusters;
  std::string out, printed;
};

// p is taken by value, so the tuned k and cluster count the search writes into it are copied out
// here and do not reach the caller's parameters. Reseeding with 9 makes every call start from the
// same draws, and the thread count is restored before returning.
t_SearchRun Search(t_Parameters p, const t_OwnedSet &set, int threads)
{
  t_SearchRun run;
  int saved = omp_get_max_threads();
  omp_set_num_threads(threads);
  SeedRandomGenerator(9);
  FILE *out = tmpfile();
  p.out_file = out;
  // Filling with -7 makes any gene the search leaves unwritten fail the later range checks.
  run.selection.assign(set.train.n, -7);
  testing::internal::CaptureStdout();
  run.reduction = LAMLkNNInstanceSelection(&p, &set.train, run.selection.data(), nullptr,
                                           nullptr, nullptr, &run.generations);
  // Flushing first sends text still buffered in stdout into the capture.
  fflush(stdout);
  run.printed = testing::internal::GetCapturedStdout();
  run.out = ReadStream(out);
  fclose(out);
  omp_set_num_threads(saved);
  run.k = p.ml_knn_k;
  run.clusters = p.laml_knn_clusters;
  return run;
}

// With an odd population the last child slot stays empty, cluster counts
// above n are brought down to n, and every draw is made before the parallel
// steps: two threads repeat one.
TEST(LAMLkNNInstanceSelection, RepeatsWithTwoThreadsAndReportsItsBest)
{
  t_OwnedSet set;
  MakeGeneratedSet(&set, 30, 777);
  struct t_Config {
    const char *name;
    void (*set)(t_Parameters *p);
  } configs[] = {
      {"resubstitution", [](t_Parameters *) {}},
      {"folds, mutation, clusters above n",
       [](t_Parameters *p) {
         p->cv_folds = 3;
         p->ml_chc_random_mutation = 0.5;
         p->laml_knn_min_clusters = 20;
         p->laml_knn_max_clusters = 40;
         p->pop_fw_reduction = 0.2;
       }},
      {"multi-selection",
       [](t_Parameters *p) {
         p->multi_selection = true;
         p->multi_selection_adjust_initial_percent = true;
         p->pop_fw_multi_selection_reduction = 0.1;
         p->ml_combine_g_mean = true;
       }},
  };
  for (const t_Config &config : configs) {
    t_Parameters p = Defaults();
    config.set(&p);
    t_SearchRun one = Search(p, set, 1), two = Search(p, set, 2);
    EXPECT_EQ(one.selection, two.selection) << config.name;
    EXPECT_EQ(one.out, two.out) << config.name;
    EXPECT_EQ(one.generations, p.generations) << config.name;
    // The second config asks for 20..40 clusters on 30 instances, so both bounds are clamped to
    // 30.
    EXPECT_GE(one.clusters, std::min(p.laml_knn_min_clusters, 30)) << config.name;
    EXPECT_LE(one.clusters, std::min(p.laml_knn_max_clusters, 30)) << config.name;
    EXPECT_GE(one.k, p.ml_knn_min_k) << config.name;
    EXPECT_LE(one.k, p.ml_knn_max_k) << config.name;
    EXPECT_NE(one.out.find("@LAML-kNN best number of clusters: " + std::to_string(one.clusters) +
                           "\n@LAML-ksNN best k: " + std::to_string(one.k) + "\n"),
              std::string::npos)
        << config.name << "\n" << one.out;
    // With maximum k 6, multi-selection genes may run from 0 to h = 6 / 2 + 1 = 4; plain genes
    // stay 0 or 1.
    int left_out = 0, h = p.ml_knn_max_k / 2 + 1;
    for (int g : one.selection) {
      left_out += g == 0;
      EXPECT_GE(g, 0) << config.name;
      EXPECT_LE(g, p.multi_selection ? h : 1) << config.name;
    }
    // Reduction is the share of instances left out, whatever the copy counts of the kept ones: 12
    // zero genes of 30 give 0.4.
    EXPECT_DOUBLE_EQ(one.reduction, (scalar)left_out / 30) << config.name;
  }
}

// With "ML elitism" 1 only children can be mutated, so the best fitness of
// the population never falls, even when every child is mutated.
TEST(LAMLkNNInstanceSelection, FullElitismKeepsTheBestFitness)
{
  t_OwnedSet set;
  MakeGeneratedSet(&set, 30, 778);
  t_Parameters p = Defaults();
  p.generations = 8;
  p.ml_chc_random_mutation = 1;
  p.bit_mutation = 1;
  p.ml_elitism = 1;
  // Progress printing is on because each generation's best fitness is read back from standard
  // output.
  p.show_progress = 1;
  t_SearchRun run = Search(p, set, 1);
  std::istringstream lines(run.printed);
  std::vector<scalar> best;
  for (std::string line; std::getline(lines, line, '\n');) {
    // The marker is 30 characters long, so the fitness starts right after it; std::stod reads the
    // leading number and ignores what follows.
    size_t at = line.find(" g's best FITNESS, REDUCTION: ");
    if (at != std::string::npos)
      best.push_back(std::stod(line.substr(at + 30)));
  }
  ASSERT_EQ(best.size(), 8u) << run.printed;
  for (size_t g = 1; g < best.size(); g++)
    EXPECT_GE(best[g], best[g - 1]) << "generation " << g + 1;
}

// ---------------------------------------------------------------------------
// Whole runs of mlsel on two groups far apart: k-means finds the two groups
// from any seeds, so the test stage's fresh clustering equals the search's.

class LAMLkNNSelectionDriverTest : public ::testing::Test {
 protected:
  std::string home;

  // Writes 80 training rows and 40 test rows in the dense multi-label text format: a header with
  // the row count, 2 features and 3 labels, then each row's values and bracketed label flags. Even
  // rows form group 0 around the origin and odd rows group 1, shifted by 100 on the first feature.
  // The first two labels name the group and the third is set when a + b > 1.
  void SetUp() override
  {
    home = MakeTempDirectory();
    RunCommand("mkdir -p '" + home + "/sets'");
    unsigned state = 31;
    // A fixed linear congruential generator makes both sets the same on every run; it scales 16
    // bits of the state into [0, 1).
    auto next = [&state]() {
      state = state * 1103515245u + 12345u;
      return (double)((state >> 8) & 0xFFFF) / 65536.0;
    };
    for (const char *file : {"two.train", "two.gen"}) {
      int n = std::string(file) == "two.train" ? 80 : 40;
      std::ostringstream text;
      text << "[MULTILABEL, DENSE]\n$ " << n << "\n$ 2\n$ 3\n";
      for (int i = 0; i < n; i++) {
        int group = i % 2;
        double a = next(), b = next();
        text << 100 * group + a - 0.5 << " " << b - 0.5 << " [ " << (group == 0) << " "
             << (group == 1) << " " << (a + b > 1.0 ? 1 : 0) << " ]\n";
      }
      WriteWholeFile(home + "/sets/" + file, text.str());
    }
  }
  void TearDown() override { RunCommand("rm -rf '" + home + "'"); }

  // Runs mlsel in its own directory under home, with a parameter file fixing seed 5, a population
  // of 6 over 5 generations, k in 2..7 and exactly 2 clusters, plus the extra lines. It returns
  // the output file without lines containing "time", so that runs can be compared line for line.
  std::string Run(const std::string &name, const std::string &extra, int threads)
  {
    std::string dir = home + "/" + name;
    RunCommand("mkdir -p '" + dir + "'");
    WriteWholeFile(dir + "/params",
                   "#########multi-label\nData directory: \"sets\"\nSeed: 5\nTypify: false\n"
                   "ML instance selection algorithm: LAML-kNNIS\nPopulation size: 6\n"
                   "Generations: 5\nML-kNN minimum k: 2\nML-kNN maximum k: 7\n"
                   "LAML-kNN minimum number of clusters: 2\n"
                   "LAML-kNN maximum number of clusters: 2\n"
                   "Population fitness weight EB Hamming loss: 1\n"
                   "Population fitness weight reduction: 0.1\n"
                   "Evaluate ML with LAML-kNN: true\n" + extra);
    t_CommandResult r = RunCommand("cd '" + dir + "' && HOME='" + home +
                                   "' ASAN_OPTIONS=detect_leaks=0 OMP_NUM_THREADS=" +
                                   std::to_string(threads) + " " MLSEL_BINARY " two params out 2>&1");
    EXPECT_EQ(r.status, 0) << r.output;
    std::istringstream in(ReadWholeFile(dir + "/out"));
    std::string kept;
    for (std::string line; std::getline(in, line);)
      if (line.find("time") == std::string::npos)
        kept += line + "\n";
    return kept;
  }
};

// For both fold settings, the selection's 26-line block must equal the test-stage block once that
// block's leading cluster-count line is dropped. Five generations must be reported, and a
// two-thread run must write the same file.
TEST_F(LAMLkNNSelectionDriverTest, FinalBlockEqualsTheTestStageOnTheSelection)
{
  for (const char *folds : {"CV folds: 0\n", "CV folds: 10\n"}) {
    std::string one = Run("one", folds, 1);
    std::vector<std::string> selection_block = ReportBlock(one, "LAML-kNN IS");
    EXPECT_EQ(selection_block.size(), 26u) << one;
    std::vector<std::string> test_stage = ReportBlock(one, "LAML-kNN", "IS ");
    ASSERT_EQ(test_stage.front(), "best number of clusters: 2");
    test_stage.erase(test_stage.begin());
    EXPECT_EQ(test_stage, selection_block) << folds << one;
    EXPECT_NE(one.find("@Actual generations performed: 5\n"), std::string::npos) << one;
    EXPECT_EQ(Run("two", folds, 2), one) << folds;
  }
}

}  // namespace
