// democ_run on small generated sets: votes count the jobs that kept an
// instance or feature, the written selection follows the chosen thresholds,
// a fixed seed gives the same files, and the farm (1, 2 and 4 workers over a
// private PVM daemon, tools/pvm.sh) gives the votes and selections of one
// process byte for byte.
#include <gtest/gtest.h>

#include <cstdlib>
#include <sstream>
#include <string>
#include <vector>

#include "tests/modules/pvm_daemon.h"
#include "tests/test_util.h"

namespace {

std::string ReportLine(const std::string &out, const std::string &key)
{
  for (const std::string &line : SplitLines(out))
    if (line.rfind("@" + key + ": ", 0) == 0)
      return line.substr(key.size() + 3);
  return "(none)";
}

std::vector<double> Numbers(const std::string &text)
{
  std::vector<double> values;
  std::istringstream in(text);
  for (double v; in >> v;)
    values.push_back(v);
  return values;
}

// The output file without the lines that tell times.
std::string WithoutTimes(const std::string &out)
{
  std::string kept;
  for (const std::string &line : SplitLines(out))
    if (line.find("time") == std::string::npos && line.find("Time") == std::string::npos)
      kept += line + "\n";
  return kept;
}

class DemocRun : public ::testing::Test {
protected:
  std::string home;
  void SetUp() override
  {
    home = MakeTempDirectory();
    RunCommand("mkdir -p '" + home + "/data/gen'");
    t_CommandResult r = RunCommand(std::string(MLGEN_BINARY) + " -single 17 300 100 6 3 '" + home +
                                   "/data/gen/gen' 2>&1");
    ASSERT_EQ(r.status, 0) << r.output;
  }
  void TearDown() override { RunCommand("rm -rf '" + home + "'"); }

  std::string Params(const std::string &lines)
  {
    std::string path = home + "/params";
    WriteWholeFile(path, "#########multi-label\nData directory: \"data\"\nSeed: 5\n"
                         "Seconds before looking for dead workers: 1\n"
                         "Worker program: \"" DORVANT_BINARY "\"\n" +
                           lines);
    return path;
  }
  t_CommandResult Run(const std::string &mode, const std::string &lines,
                      const std::string &out = "out")
  {
    Params(lines);
    return RunCommand("cd '" + home + "' && HOME='" + home + "' timeout 300 " DEMOC_RUN_BINARY " " +
                      mode + " gen params " + out + " 2>&1");
  }
  std::string Out(const std::string &file) { return ReadWholeFile(home + "/" + file); }
};

class DemocFarmOverPvm : public DemocRun {
protected:
  void SetUp() override
  {
    DemocRun::SetUp();
    LeadToTheDaemon();
  }
};

}  // namespace

// One round of one stratum is the selector on the whole set: the votes are
// the whole-set selection that sltest reports, and, without edges, the kept
// instances are those whose votes reach the major threshold.
TEST_F(DemocRun, OneRoundOfOneStratumVotesTheWholeSetSelection)
{
  t_CommandResult r = Run("inst", "Democratic rounds: 1\nInternal subset size: 0\n"
                                  "Instance selection algorithm: DROP3\n"
                                  "Democratic co-selection edges: false\n");
  ASSERT_EQ(r.status, 0) << r.output;
  std::vector<double> votes = Numbers(Out("out.votes"));
  ASSERT_EQ(votes.size(), 300u);
  double sum = 0;
  for (double v : votes) {
    EXPECT_TRUE(v == 0 || v == 1) << v;
    sum += v;
  }
  r = RunCommand("cd '" + home + "' && HOME='" + home + "' " SLTEST_BINARY " gen params sl 2>&1");
  ASSERT_EQ(r.status, 0) << r.output;
  EXPECT_EQ(ReportLine(Out("sl"), "Selected instances"), std::to_string((int)sum) + " of 300");
  std::string out = Out("out");
  EXPECT_EQ(ReportLine(out, "Strata per round"), "1");
  EXPECT_EQ(SplitLines(out).back(), "@Ok");
}

// Several rounds of several strata: each vote counts the rounds that kept
// the instance; the kept instances are those at or above the major threshold
// (no edges, so no minor thinning); the report names the counts; a second
// run with the same seed writes the same files.
TEST_F(DemocRun, VotesCountRoundsAndTheSelectionFollowsTheThresholds)
{
  std::string settings = "Democratic rounds: 3\nInternal subset size: 100\n"
                         "Instance selection algorithm: CNN\nEvaluate with k-NN: true\n"
                         "Democratic co-selection edges: false\nEvaluation folds: 3\n";
  std::string first[3];
  for (int run = 0; run < 2; run++) {
    t_CommandResult r = Run("inst", settings);
    ASSERT_EQ(r.status, 0) << r.output;
    std::string out = Out("out");
    std::vector<double> votes = Numbers(Out("out.votes"));
    std::vector<double> kept = Numbers(Out("out.instances"));
    ASSERT_EQ(votes.size(), 300u);
    ASSERT_EQ(kept.size(), 300u);
    double major = std::stod(ReportLine(out, "Major threshold"));
    int count = 0;
    bool some_not_all = false;
    for (size_t i = 0; i < votes.size(); i++) {
      EXPECT_GE(votes[i], 0);
      EXPECT_LE(votes[i], 3);
      some_not_all |= votes[i] > 0 && votes[i] < 3;
      EXPECT_EQ(kept[i], votes[i] >= major ? 1 : 0) << i;
      count += kept[i] != 0;
    }
    EXPECT_TRUE(some_not_all) << "the rounds never disagreed";
    EXPECT_EQ(ReportLine(out, "Selected instances"), std::to_string(count) + " of 300");
    EXPECT_EQ(ReportLine(out, "Strata per round"), "3");
    EXPECT_EQ(ReportLine(out, "Jobs"), "9");
    EXPECT_EQ(ReportLine(out, "Selected features"), "6 of 6");
    std::vector<std::string> knn = ReportBlock(out, "k-NN");
    ASSERT_FALSE(knn.empty()) << out;
    EXPECT_EQ(knn[0].rfind("Accuracy: ", 0), 0u) << knn[0];
    std::string files[3] = {WithoutTimes(out), Out("out.votes"), Out("out.instances")};
    for (int f = 0; f < 3; f++) {
      if (run == 0)
        first[f] = files[f];
      else
        EXPECT_EQ(files[f], first[f]) << f;
    }
  }
}

// Features: the margin-based selection of each stratum votes per feature;
// joint: instance and feature votes, the kept ones at or above the chosen
// pair of thresholds.
TEST_F(DemocRun, FeatureAndJointRunsKeepWhatTheirThresholdsPass)
{
  std::string settings = "Democratic rounds: 2\nInternal subset size: 150\n"
                         "Feature selection: true\nEvaluation folds: 3\n"
                         "Instance selection algorithm: ENN\n";
  for (const char *mode : {"feat", "joint"}) {
    SCOPED_TRACE(mode);
    t_CommandResult r = Run(mode, settings);
    ASSERT_EQ(r.status, 0) << r.output;
    std::string out = Out("out");
    std::vector<double> fvotes = Numbers(Out("out.feature_votes"));
    std::vector<double> features = Numbers(Out("out.features"));
    ASSERT_EQ(fvotes.size(), 6u);
    ASSERT_EQ(features.size(), 6u);
    int kept = 0;
    for (size_t f = 0; f < 6; f++) {
      EXPECT_GE(fvotes[f], 0);
      EXPECT_LE(fvotes[f], 4);  // 2 rounds of 2 strata
      kept += features[f] != 0;
    }
    EXPECT_GE(kept, 1);
    EXPECT_EQ(ReportLine(out, "Selected features"), std::to_string(kept) + " of 6");
    if (std::string(mode) == "joint") {
      double is_th = std::stod(ReportLine(out, "Major threshold"));
      double fs_th = std::stod(ReportLine(out, "Minor threshold"));
      std::vector<double> votes = Numbers(Out("out.votes"));
      std::vector<double> instances = Numbers(Out("out.instances"));
      ASSERT_EQ(votes.size(), 300u);
      for (size_t i = 0; i < votes.size(); i++)
        EXPECT_EQ(instances[i], votes[i] >= is_th ? 1 : 0) << i;
      for (size_t f = 0; f < 6; f++)
        EXPECT_EQ(features[f], fvotes[f] >= fs_th ? 1 : 0) << f;
    }
    EXPECT_EQ(SplitLines(out).back(), "@Ok");
  }
}

TEST_F(DemocRun, RequestsItCannotServeStopBeforeAnyWork)
{
  struct {
    const char *mode, *settings, *message;
    int code;
  } cases[] = {
    {"both", "", "unknown selection \"both\": inst, feat or joint", 6},
    {"inst", "Democratic rounds: 0\n", "\"Democratic rounds\" must be 1 or more", 6},
    {"inst", "Number of workers: -1\n", "\"Number of workers\" must be 0", 6},
    {"feat", "", "set \"Feature selection\" to true", 6},
    {"joint", "", "set \"Feature selection\" to true", 6},
    {"inst", "Instance selection algorithm: SMOTE\n", "SMOTE replaces the set", 1},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(std::string(c.mode) + " " + c.settings);
    t_CommandResult r = Run(c.mode, c.settings);
    EXPECT_EQ(r.status, c.code) << r.output;
    EXPECT_NE(r.output.find(c.message), std::string::npos) << r.output;
    EXPECT_FALSE(FileExists(home + "/out.votes"));
  }
}

// One process and the farm on 1, 2 and 4 workers: the same votes, feature
// votes and selections for a fixed seed, over several rounds.
TEST_F(DemocFarmOverPvm, FarmAndOneProcessGiveTheSameVotesAndSelections)
{
  struct {
    const char *mode, *settings;
  } cases[] = {
    {"inst", "Democratic rounds: 3\nInternal subset size: 80\nInstance selection algorithm: CNN\n"
             "Evaluation folds: 3\n"},
    {"joint", "Democratic rounds: 2\nInternal subset size: 100\nFeature selection: true\n"
              "Internal subspace size: 3\nInstance selection algorithm: DROP3\n"
              "Evaluation folds: 3\n"},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.mode);
    std::string reference;
    for (int workers : {0, 1, 2, 4}) {
      t_CommandResult r = Run(c.mode, std::string(c.settings) + "Number of workers: " +
                                        std::to_string(workers) + "\n");
      ASSERT_EQ(r.status, 0) << workers << " workers\n" << r.output;
      std::string files = Out("out.votes") + "--\n" + Out("out.instances") + "--\n" +
                          Out("out.features");
      if (std::string(c.mode) == "joint")
        files += "--\n" + Out("out.feature_votes");
      if (workers == 0)
        reference = files;
      else
        EXPECT_TRUE(files == reference) << workers << " workers";
      EXPECT_EQ(ReportLine(Out("out"), "Workers"), std::to_string(workers));
    }
  }
}
