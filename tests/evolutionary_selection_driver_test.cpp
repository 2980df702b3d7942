/*
 * Runs mlsel on the shared yeast set for differential evolution and for RCGA multi-selection, each
 * twice. One run uses one thread without the hash table and the other two threads with it. The
 * outputs and the saved selections must be identical. The fixture skips when the shared data is
 * absent and gives each run its own name in a temporary directory. All settings are shared except
 * the algorithm lines, the thread count and the table switch.
 */
#include <gtest/gtest.h>

#include <string>

#include "mlsel_runs.h"
#include "test_util.h"

namespace {

// Whole mlsel runs of differential evolution and of RCGA multi-selection on
// yeast with the example CHC run's settings: population 50, 100 generations,
// ML-kNN with k 10, fitness 0.25 reduction + (1 - Hamming loss) + average
// precision.
class EvolutionarySelectionDriverTest : public ::testing::Test {
 protected:
  // The data sets lie under data/ below this root.
  std::string data_home = std::string(SHARED_ROOT);
  std::string directory;

  void SetUp() override
  {
    if (!FileExists(data_home + "/data/yeast/yeast.train"))
      GTEST_SKIP() << "shared data sets are absent";
    directory = MakeTempDirectory();
  }
  void TearDown() override
  {
    // The directory stays empty when SetUp skipped before creating it, so there is nothing to
    // remove.
    if (!directory.empty())
      RunCommand("rm -rf '" + directory + "'");
  }

  std::string Run(const std::string &name, const std::string &algorithm, int threads,
                  bool table, std::string *selected)
  {
    // Seed 1, and k pinned to 10 by equal minimum and maximum, leave the thread count and the
    // table as the only differences between paired runs. The algorithm lines come last and add to
    // the shared ones.
    return RunMlselOnSharedSet(directory + "/" + name, "yeast",
                               "#########multi-label\n"
                               "Data directory: \"data\"\n"
                               "Seed: 1\n"
                               "Typify: true\n"
                               "Evaluate ML with ML-kNN: true\n"
                               "ML-kNN k: 10\n"
                               "ML-kNN minimum k: 10\n"
                               "ML-kNN maximum k: 10\n"
                               "Save selection: true\n"
                               "Population size: 50\n"
                               "DE NP: 50\n"
                               "Generations: 100\n"
                               "Population fitness weight reduction: 0.25\n"
                               "Population fitness weight EB Hamming loss: 1\n"
                               "Population fitness weight EB average precision: 1\n"
                               "ML Use hash table: " +
                                   std::string(table ? "true" : "false") + "\n" + algorithm,
                               threads, selected);
  }

  // One thread without the hash table against two threads with it.
  std::string ExpectSameRuns(const std::string &name, const std::string &algorithm)
  {
    std::string selected_one, selected_two;
    std::string one = Run(name + "1", algorithm, 1, false, &selected_one);
    // The names differ so that the two runs write separate outputs.
    std::string two = Run(name + "2", algorithm, 2, true, &selected_two);
    EXPECT_EQ(one, two);
    EXPECT_EQ(selected_one, selected_two);
    EXPECT_FALSE(selected_one.empty());
    EXPECT_NE(one.find("@Reduction: "), std::string::npos) << one;
    EXPECT_NE(one.find("Selected instances: "), std::string::npos) << one;
    EXPECT_NE(one.find("@ML-kNN Average precision (+): "), std::string::npos) << one;
    return one;
  }
};

TEST_F(EvolutionarySelectionDriverTest, DifferentialEvolutionRepeatsWithAnyThreadsAndTable)
{
  std::string out = ExpectSameRuns("de", "ML instance selection algorithm: DEIS\n");
  // Differential evolution does not report an actual generation count.
  EXPECT_EQ(out.find("@Actual generations performed"), std::string::npos) << out;
}

TEST_F(EvolutionarySelectionDriverTest, RCGAMultiSelectionRepeatsWithAnyThreadsAndTable)
{
  std::string out = ExpectSameRuns("rcga", "ML instance selection algorithm: CHCIS\n"
                                           "Multi-selection of instances: true\n"
                                           "ML relative multi-selection: true\n");
  // With the minimum and maximum k both 10, the best k reported can only be 10, and all 100
  // generations run.
  EXPECT_NE(out.find("@RCGA best ML-kNN k: 10\n"), std::string::npos) << out;
  EXPECT_NE(out.find("@Actual generations performed: 100\n"), std::string::npos) << out;
  EXPECT_NE(out.find("Results for multi-selection of instances:\n"), std::string::npos) << out;
}

}  // namespace
