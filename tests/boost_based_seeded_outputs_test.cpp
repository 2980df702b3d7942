// Seeded runs of the boosting-based instance selection under every weight
// update it has must keep their results from one version of the toolkit to
// the next: sharing the weight update with the feature selection may not
// move a selected instance or a printed digit. Each run's standard output
// (every step, every weight restart) and its result lines (time lines aside)
// are reduced to a digest that was recorded from the toolkit before the
// update was shared.
#include <gtest/gtest.h>

#include <cinttypes>
#include <string>

#include "test_util.h"


TEST(BoostBasedSeededOutputs, EveryWeightUpdateOnTheSingleLabelExample)
{
  struct {
    const char *method, *scheme;
    int k;
    uint64_t digest;
  } runs[] = {
    {"NoBoost", "SFFS", 1, 0x465bbda33fa59957ULL},
    {"NoBoost", "SBS", 3, 0x9bfdbf947979ba90ULL},
    {"AdaBoost", "SFFS", 1, 0xdf094337955d619eULL},
    {"AdaBoost", "SBS", 3, 0xaa7281c38f8e1ed2ULL},
    {"MadaBoost", "SFFS", 1, 0xd0f4c332a5bcb6feULL},
    {"MadaBoost", "SBS", 3, 0x1e2a23e7b775748bULL},
    {"MultiBoost", "SFFS", 1, 0xd988b5b1f73386b3ULL},
    {"MultiBoost", "SBS", 3, 0x0fed6f70c3336b02ULL},
    {"Wagging", "SFFS", 1, 0x1e25944dd1d031b6ULL},
    {"Wagging", "SBS", 3, 0x29a67827de13bd41ULL},
    {"GentleBoost", "SFFS", 1, 0xe8789e5750bc6dd0ULL},
    {"GentleBoost", "SBS", 3, 0x142db41d7d45d827ULL},
    // ReweightBoost searches forwards whatever "Heuristic search" says, now
    // that the load check reads the weight update the search reads.
    {"ReweightBoost", "SFFS", 1, 0xd86deba953a37c6eULL},
    {"ReweightBoost", "SBS", 3, 0xdc522ccb9742b6b9ULL},
  };
  std::string directory = MakeTempDirectory();
  for (const auto &run : runs) {
    std::string k = std::to_string(run.k);
    std::string params = std::string("#########multi-label\nData directory: \"data\"\nSeed: 5\n") +
                         "Show progress: 2\nVerbose: 1\nTypify: true\nEvaluate with k-NN: true\n"
                         "k-NN k: " + k + "\nInstance selection algorithm: BoostBased\n" +
                         "Boosting-Based IS ensemble method: " + run.method + "\n" +
                         "Ensemble method: AdaBoost\nHeuristic search: " + run.scheme + "\n" +
                         "Plus l: 2\nMinus r: 1\nMultiBoost reinitialization iterations: 3\n" +
                         "Multi-selection of instances: " + (run.k == 3 ? "true" : "false") + "\n";
    WriteWholeFile(directory + "/params", params);
    t_CommandResult r = RunCommand("cd '" PROJECT_ROOT "/examples' && HOME='" PROJECT_ROOT
                                   "/examples' OMP_NUM_THREADS=1 " SLTEST_BINARY " single '" +
                                   directory + "/params' '" + directory + "/out' 2>&1");
    ASSERT_EQ(r.status, 0) << r.output;
    std::string results = ResultLines(ReadWholeFile(directory + "/out"));
    EXPECT_NE(results.find("@Selected instances: "), std::string::npos) << run.method;
    uint64_t digest = TextDigest(r.output + "--\n" + results);
    EXPECT_EQ(digest, run.digest) << run.method << " " << run.scheme << " k " << k
                                  << ": digest 0x" << std::hex << digest << "\n"
                                  << r.output << results;
  }
  RunCommand("rm -rf '" + directory + "'");
}
