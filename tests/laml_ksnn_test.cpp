/*
 * Tests the locally adaptive multi-label k'sNN classifier (kind mlLAMLksNN). The fixture seeds the
 * random generator, builds a generated set of 60 instances and sends reports to a temporary file.
 * Each test creates, trains and frees a classifier, then checks its model fields and the report
 * read back from that file. Classify and GenerationBests turn a trained model and a report into
 * comparable values. The last test runs the full program on the emotions data and compares the
 * LAML-ksNN report with the ML-ksNN one.
 */
#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "core/memory.h"
#include "core/param_loader.h"
#include "core/random.h"
#include "multilabel/laml_ksnn.h"
#include "multilabel/ml_classifier.h"
#include "ml_test_sets.h"
#include "mlsel_runs.h"
#include "test_util.h"

namespace {

const std::string shared_root = std::string(SHARED_ROOT);

struct LAMLksNNTest : ::testing::Test {
  t_Parameters p = {};
  t_OwnedSet set;

  void SetUp() override
  {
    // Defaults come first so that the assignments below override them; the small population and
    // generation counts keep evolutionary training short.
    SetDefaultsParameterValues(&p);
    p.show_progress = 0;
    p.cv_folds = 0;
    p.pop_fw_eb_hamming_loss = 1;
    // Every searched k must lie in 1..8, as the cluster test checks.
    p.ml_knn_max_k = p.ml_ksnn_max_k = 8;
    p.ml_ksnn_ties_closer_to_cv_k = false;
    p.population_size = 6;
    p.generations = 6;
    p.ml_chc_random_mutation = 0.3;
    p.laml_knn_min_clusters = 1;
    // The evolved number of clusters must fall within 1..3, as the first test checks.
    p.laml_knn_max_clusters = 3;
    // Reports go to this temporary file so tests can read them back with ReadStream.
    p.out_file = tmpfile();
    MakeGeneratedSet(&set, 60);
    // Seeding after the set is built makes training repeat across runs.
    SeedRandomGenerator(5);
  }
  void TearDown() override { fclose(p.out_file); }
};

// Predictions of every training instance (through the cache) and of 20
// points of the square that are not in it.
struct t_Predictions {
  std::vector<std::vector<int>> labels;
  std::vector<std::vector<scalar>> scores;
};

t_Predictions Classify(const t_Parameters &p, t_MLClassifier *c, const t_OwnedSet &set)
{
  t_Predictions result;
  int L = set.train.L;
  std::vector<int> predicted(L);
  std::vector<scalar> scores(L);
  int count;
  // Indices below n are training instances; the rest give x = 0.05 * (i % 20), from 0 to 0.95, at
  // y = 0.37.
  for (int i = 0; i < set.train.n + 20; i++) {
    std::vector<scalar> point = {0.05 * (i % 20), 0.37};
    bool training = i < set.train.n;
    // Only training instances pass the cache, and i is passed with it; outside points pass
    // nullptr.
    LocallyAdaptiveMultiLabelkNearestsNeighbors(
        &p, training ? set.x[i] : point.data(), &set.train, predicted.data(), &count, nullptr,
        scores.data(), nullptr, training ? set.cache : nullptr, i, nullptr, &c->lamlksnn);
    // Only the first count entries of predicted are kept, while all L scores are kept.
    result.labels.emplace_back(predicted.begin(), predicted.begin() + count);
    result.scores.push_back(scores);
  }
  return result;
}

std::vector<double> GenerationBests(const std::string &out)
{
  std::vector<double> bests;
  std::istringstream in(out);
  for (std::string line; std::getline(in, line);)
    if (line.find("generation best individual FITNESS (MEAN): ") != std::string::npos)
      bests.push_back(std::stod(line.substr(line.find(": ") + 2)));
  return bests;
}

TEST_F(LAMLksNNTest, EvolvedModelNeverLosesItsBestAndADeepCopyClassifiesAlike)
{
  p.ml_ksnn_method = kplLAMLksNNEvolutionary;
  // Level 3 writes one best-fitness line per generation to out_file; the stdout capture only keeps
  // console output out of the test log.
  p.show_progress = 3;
  t_MLClassifier c, copy;
  CreateMultiLabelClassifier(&p, &c, mlLAMLksNN, 3, 0, &set.train, 2);
  CreateMultiLabelClassifier(&p, &copy, mlLAMLksNN, 3, 0, &set.train, 1);
  testing::internal::CaptureStdout();
  TrainMultiLabelClassifier(&p, &c, &set.train, nullptr, set.cache, nullptr);
  testing::internal::GetCapturedStdout();
  p.show_progress = 0;
  std::string out = ReadStream(p.out_file);
  std::vector<double> bests = GenerationBests(out);
  // Six generations give exactly six lines.
  ASSERT_EQ(bests.size(), 6u) << out;
  // Each generation's best fitness must be no worse than the previous one.
  for (size_t g = 1; g < bests.size(); g++)
    EXPECT_GE(bests[g], bests[g - 1]) << "generation " << g + 1;
  int clusters = c.lamlksnn.lamlknn.n_clusters;
  EXPECT_GE(clusters, 1);
  EXPECT_LE(clusters, 3);
  EXPECT_NE(out.find("@LAML-ksNN best number of clusters: " + std::to_string(clusters) +
                     "\n@LAML-ksNN average k's: "),
            std::string::npos);
  EXPECT_NE(out.find("Optimal evolutionary LAML-ksNN\nCluster 1: ("), std::string::npos);

  ReallocateCopyLAMLksNNClassifier(&p, &copy.lamlksnn, &c.lamlksnn, 3);
  t_Predictions original = Classify(p, &c, set);
  // The original is freed before the copy classifies, so the copy is used with no original left to
  // share memory with.
  FreeMLClassifier(&c, 3);  // nothing of the copy may point into the original
  t_Predictions copied = Classify(p, &copy, set);
  EXPECT_EQ(copied.labels, original.labels);
  EXPECT_EQ(copied.scores, original.scores);
  FreeMLClassifier(&copy, 3);
}

TEST_F(LAMLksNNTest, EachClusterSearchesItsKsOnItsMembersAndAnEmptyOneKeepsThemUnset)
{
  // Far from the origin, where the centroid of an empty cluster goes.
  t_OwnedSet far;
  // Each coordinate is shifted by 10.
  for (int i = 0; i < set.train.n; i++)
    far.rows.push_back({set.rows[i][0] + 10, set.rows[i][1] + 10});
  far.label_lists = set.label_lists;
  far.Finish(2, 3, true);
  t_MLClassifier c;
  CreateMultiLabelClassifier(&p, &c, mlLAMLksNN, 3, 0, &far.train, 3);
  // Two identical seeds: the lower cluster takes every tie, the other stays empty.
  int seeds[3] = {4, 4, 30};
  c.lamlksnn.lamlknn.seeds = seeds;
  TrainMultiLabelClassifier(&p, &c, &far.train, nullptr, far.cache, nullptr);
  const t_LAMLksNN &m = c.lamlksnn;
  EXPECT_TRUE(m.lamlknn.modelled[0]);
  EXPECT_FALSE(m.lamlknn.modelled[1]);
  EXPECT_TRUE(m.lamlknn.modelled[2]);
  for (int l = 0; l < 3; l++) {
    // -1 marks the ks of a cluster that was never modelled.
    EXPECT_EQ(m.ks[1][l], -1);
    for (int cluster : {0, 2}) {
      EXPECT_GE(m.ks[cluster][l], 1);
      EXPECT_LE(m.ks[cluster][l], 8);
    }
  }
  std::string out = ReadStream(p.out_file);
  size_t searches = 0;
  // Each search is counted by restarting one character past the last match.
  for (size_t at = out.find("ML-kNN k per label:"); at != std::string::npos;
       at = out.find("ML-kNN k per label:", at + 1))
    searches++;
  // One k search for each of the two modelled clusters.
  EXPECT_EQ(searches, 2u);
  EXPECT_NE(out.find("Optimal LAML-k'sNN\nCluster 1: ("), std::string::npos);
  FreeMLClassifier(&c, 3);
}

TEST_F(LAMLksNNTest, GeneticSearchRefusesFolds)
{
  p.laml_ksnn_is = true;
  p.cv_folds = 5;
  t_MLClassifier c;
  CreateMultiLabelClassifier(&p, &c, mlLAMLksNN, 3, 0, &set.train, 2);
  // Training must stop as fatal with code 6 and this message, because the genetic search does not
  // allow folds.
  EXPECT_FATAL(TrainMultiLabelClassifier(&p, &c, &set.train, nullptr, set.cache, nullptr), 6,
               "Cannot evaluate LAML-k'sNN with n-fold cross-validation");
  FreeMLClassifier(&c, 3);
}

// With one cluster LAML-k'sNN is ML-k'sNN over the same instances.
TEST(LAMLksNNRuns, OneClusterReportsWhatMLksNNReports)
{
  // The test is skipped when the shared data directory lacks the emotions set.
  if (!FileExists(shared_root + "/data/emotions/emotions.train"))
    GTEST_SKIP() << "shared data absent";
  std::string dir = MakeTempDirectory();
  std::string out = RunMlsel(shared_root, dir, "emotions",
                             "Data directory: \"data\"\nSeed: 1\nCV folds: 0\n"
                             "ML-kNN maximum k: 30\nML-k'sNN maximum k: 30\n"
                             "LAML-kNN number of clusters: 1\n"
                             "Population fitness weight EB Hamming loss: 1\n"
                             "Population fitness weight EB average precision: 1\n"
                             "Evaluate ML with ML-k'sNN: true\n"
                             "Evaluate ML with LAML-k'sNN: true\n");
  std::vector<std::string> expected = ReportBlock(out, "ML-ksNN");
  EXPECT_EQ(expected.size(), 26u);
  std::vector<std::string> laml;
  // The LAML-ksNN block, except its "average k's" line, must match the 26 ML-ksNN lines.
  for (const std::string &line : ReportBlock(out, "LAML-ksNN", "best number"))
    if (line.rfind("average k's", 0) != 0)
      laml.push_back(line);
  EXPECT_EQ(laml, expected);
  // The first and last k-per-label lines sit at different offsets yet must read alike, so both
  // methods chose the same ks.
  size_t first = out.find("ML-kNN k per label:"), second = out.rfind("ML-kNN k per label:");
  ASSERT_NE(first, second);
  EXPECT_EQ(out.substr(first, out.find('\n', first) - first),
            out.substr(second, out.find('\n', second) - second));
  RunCommand("rm -rf '" + dir + "'");
}

}  // namespace
