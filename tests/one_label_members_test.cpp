// The per-label operator of the multi-label CHC search with every member of
// the single-label family it can draw: whole mlsel runs on emotions end with
// "@Ok" after the member ran, and in-process runs return 0/1 label rows
// whose count is the number of selected pairs.
#include <gtest/gtest.h>
#include <omp.h>

#include <string>
#include <vector>

#include "core/catalogue.h"
#include "core/memory.h"
#include "core/random.h"
#include "ml_test_sets.h"
#include "mlsel_runs.h"
#include "selection/chc.h"

namespace {

// Members the per-label operator can draw; each entry indexes
// instance_selection_algorithms_table.names to name the member in the whole-program run, and is
// set directly as is_algorithm in the in-process run.
const int drawable[] = {iDROP2, iDROP3, iICF,   iMSS,  iRNN,  iIB3,  iCNN, iCNNTL,
                        iOSS,   iUndersampling,  iGCNN, iRMHC, iHMNEI, iRNGE, iMCS};

const std::string shared_root = std::string(SHARED_ROOT);

// Builds an mlsel configuration with a fixed seed, ML-kNN fixed at k = 10 by equal minimum and
// maximum, and a population of 4 over 2 generations so each run stays short; the caller's line is
// appended last and either names one member or asks for a random draw.
std::string Parameters(const std::string &member)
{
  return "Data directory: \"data\"\n"
         "Seed: 5\n"
         "Show progress: 2\n"
         "Evaluate ML with ML-kNN: true\n"
         "ML-kNN k: 10\n"
         "ML-kNN minimum k: 10\n"
         "ML-kNN maximum k: 10\n"
         "ML instance selection algorithm: CHCIS\n"
         "ML instance selection per label: true\n"
         "Population size: 4\n"
         "Generations: 2\n"
         "Population fitness weight per label reduction: 0.3\n"
         "Population fitness weight EB Hamming loss: 1\n"
         "RMHC iterations: 200\n"
         "Partial selection single-label instance selection mutation: 1\n" +
         member;
}

TEST(OneLabelMembers, EveryDrawableMemberRunsOnEmotionsToTheEnd)
{
  // The whole-program test needs the shared emotions data and is skipped rather than failed
  // without it.
  if (!FileExists(shared_root + "/data/emotions/emotions.train"))
    GTEST_SKIP() << "shared data sets are absent";
  std::string base = MakeTempDirectory();
  // Each member writes into its own directory under base, named by the member's index, so no run
  // reads another's files.
  for (int member : drawable) {
    std::string name = instance_selection_algorithms_table.names[member];
    SCOPED_TRACE(name);
    std::string printed;
    std::string out =
      RunMlsel(shared_root, base + "/" + std::to_string(member), "emotions",
               Parameters("Instance selection algorithm: " + name + "\n"), 1, &printed);
    // On failure only the last 2000 characters of the output are shown; shorter outputs are shown
    // from their start.
    EXPECT_NE(out.find("@Ok\n"), std::string::npos) << out.substr(out.size() > 2000 ? out.size() - 2000 : 0);
    EXPECT_NE(printed.find("Partial selection single-label instance selection " + name +
                           " mutation: "),
              std::string::npos);
    size_t at = out.find("@Per label reduction: ");
    ASSERT_NE(at, std::string::npos);
    // 22 is the length of "@Per label reduction: ", so the number right after the label is parsed;
    // it must lie in [0, 1).
    scalar reduction = std::stod(out.substr(at + 22));
    EXPECT_GE(reduction, 0);
    EXPECT_LT(reduction, 1);
  }
  // With a random draw no single name is known, so only the common prefix of the printed mutation
  // line is checked.
  std::string printed;
  std::string out = RunMlsel(shared_root, base + "/random", "emotions",
                             Parameters("Random IS algorithm: true\n"), 1, &printed);
  EXPECT_NE(out.find("@Ok\n"), std::string::npos);
  EXPECT_NE(printed.find("Partial selection single-label instance selection "),
            std::string::npos);
}

TEST(OneLabelMembers, EveryDrawableMemberLeavesZeroOneLabelRows)
{
  t_OwnedSet set;
  MakeGeneratedSet(&set, 40, 99, 3);
  int n = set.train.n, L = set.train.L;
  for (int member : drawable) {
    SCOPED_TRACE(instance_selection_algorithms_table.names[member]);
    // Parameters start from the defaults for every member, so one member's settings cannot leak
    // into the next.
    t_Parameters p = {};
    SetDefaultsParameterValues(&p);
    // Output goes to an anonymous temporary file that is closed at the end of each member's
    // iteration.
    p.out_file = tmpfile();
    p.show_progress = 0;
    p.population_size = 4;
    p.generations = 3;
    p.ml_knn_min_k = p.ml_knn_max_k = p.ml_knn_k = 3;
    p.ml_is_per_label = true;
    p.pop_fw_per_label_reduction = 0.3;
    p.pop_fw_eb_hamming_loss = 1;
    p.partial_selection_is_mutation = 1;
    p.rmhc_iterations = 100;
    p.is_algorithm = member;
    int **rows = nullptr;
    // One 0/1 row per label over the n instances; the search fills it and the matrix is freed with
    // the same label count L.
    AllocateIntegerMatrix(&rows, L, n);
    std::vector<int> ks(L);
    int generations = 0;
    // The generator is reseeded before each member so a member's run does not depend on which
    // members ran before it.
    SeedRandomGenerator(3);
    int count = CHCInstanceSelectionForML(&p, &set.train, 0, nullptr, nullptr, rows, nullptr,
                                          ks.data(), mlMLkNN, nullptr, &generations);
    int pairs = 0;
    for (int l = 0; l < L; l++)
      for (int i = 0; i < n; i++) {
        EXPECT_TRUE(rows[l][i] == 0 || rows[l][i] == 1) << rows[l][i];
        pairs += rows[l][i];
      }
    // The returned count must equal the number of 1 entries, and the generation counter must
    // report all 3 configured generations.
    EXPECT_EQ(count, pairs);
    EXPECT_EQ(generations, 3);
    FreeIntegerMatrix(&rows, L);
    fclose(p.out_file);
  }
}

}  // namespace
