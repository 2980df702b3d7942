// Seeded CHC, differential evolution and RCGA runs of mlsel must keep their
// results from one version of the toolkit to the next: speeding up the
// fitness evaluation may not move a single selected instance or printed
// digit. Each run's result lines (time lines aside) and saved selection are
// reduced to a digest that was recorded from the toolkit before its fitness
// evaluation was reworked.
#include <gtest/gtest.h>

#include <cinttypes>
#include <string>

#include "mlsel_runs.h"
#include "test_util.h"

namespace {


struct t_Run {
  const char *name;
  const char *set;      // below examples/data or the shared data
  const char *changes;  // lines that take precedence over examples/chc.params
  uint64_t digest;
};

const char *const DE = "ML instance selection algorithm: DEIS\nDE NP: 50\n";
const char *const RCGA = "Multi-selection of instances: true\nML relative multi-selection: true\n";

// Every metric weighted, as ratios to the all-instances classifier, and the
// same weights combined as a product.
const char *const ALL_METRICS =
    "Fitness as ratio: true\n"
    "Population fitness weight EB subset accuracy: 0.5\n"
    "Population fitness weight EB accuracy: 0.5\n"
    "Population fitness weight EB precision: 0.5\n"
    "Population fitness weight EB recall: 0.5\n"
    "Population fitness weight EB F1: 0.5\n"
    "Population fitness weight LB accuracy macro: 0.5\n"
    "Population fitness weight LB precision macro: 0.5\n"
    "Population fitness weight LB recall macro: 0.5\n"
    "Population fitness weight LB F1 macro: 0.5\n"
    "Population fitness weight LB accuracy micro: 0.5\n"
    "Population fitness weight LB precision micro: 0.5\n"
    "Population fitness weight LB recall micro: 0.5\n"
    "Population fitness weight LB F1 micro: 0.5\n"
    "Population fitness weight LB F1 instance: 0.5\n"
    "Population fitness weight EB one error: 0.5\n"
    "Population fitness weight EB coverage: 0.5\n"
    "Population fitness weight EB ranking loss: 0.5\n"
    "Population fitness weight LB AUC macro: 0.5\n"
    "Population fitness weight LB AUC micro: 0.5\n"
    "Population fitness weight LB AUC instance: 0.5\n"
    "Population fitness weight number of predicted labels: 0.5\n"
    "Generations: 30\n";

const std::string PRODUCT_FORM_TEXT = std::string("ML combine metrics using G-mean: true\n") + ALL_METRICS;
const char *const PRODUCT_FORM = PRODUCT_FORM_TEXT.c_str();

class SeededSearchOutputs : public ::testing::Test {
 protected:
  void Check(const t_Run &run)
  {
    std::string base = ReadWholeFile(std::string(PROJECT_ROOT) + "/examples/chc.params");
    ASSERT_FALSE(base.empty());
    // The header line first, then the changes, which win over the file's own lines.
    size_t header = base.find('\n') + 1;
    std::string params = base.substr(0, header) + "Show progress: 0\nSave selection: true\n" +
                         run.changes + base.substr(header);
    bool shared = std::string(run.set) != "example";
    std::string home = shared ? std::string(SHARED_ROOT)
                              : std::string(PROJECT_ROOT) + "/examples";
    std::string directory = MakeTempDirectory();
    std::string out = RunMlselWithFile(home, directory, run.set, params, 1);
    std::string results = ResultLines(out);
    std::string selected = ReadWholeFile(directory + "/" + run.set + ".selected");
    EXPECT_NE(results.find("@Reduction: "), std::string::npos) << run.name << "\n" << out;
    EXPECT_FALSE(selected.empty()) << run.name;
    uint64_t digest = TextDigest(results + "--\n" + selected);
    EXPECT_EQ(digest, run.digest) << run.name << ": digest 0x" << std::hex << digest << "\n"
                                  << results;
    RunCommand("rm -rf '" + directory + "'");
  }

  bool SharedDataPresent()
  {
    return FileExists(std::string(SHARED_ROOT) + "/data/yeast/yeast.train");
  }
};

TEST_F(SeededSearchOutputs, ExampleSetUnderEveryFitnessForm)
{
  const t_Run runs[] = {
      {"CHC", "example", "", 0x0f55439c36fed11bULL},
      {"DE", "example", DE, 0x1e5a5c410f6cd40bULL},
      {"RCGA", "example", RCGA, 0xf48d1a8202a87554ULL},
      {"CHC every metric as a ratio", "example", ALL_METRICS, 0x4fc961a7e17a3d7eULL},
      {"CHC every metric, product form", "example", PRODUCT_FORM, 0x8a6530a67b3ab25eULL},
  };
  for (const t_Run &run : runs)
    Check(run);
}

TEST_F(SeededSearchOutputs, Emotions)
{
  if (!SharedDataPresent())
    GTEST_SKIP() << "shared data sets are absent";
  const t_Run runs[] = {
      {"CHC", "emotions", "", 0x7d7b32f906d0fb99ULL},
      {"DE", "emotions", DE, 0x838925666c9d7c12ULL},
      {"RCGA", "emotions", RCGA, 0x6a84a7a0d36e06b4ULL},
  };
  for (const t_Run &run : runs)
    Check(run);
}

TEST_F(SeededSearchOutputs, Yeast)
{
  if (!SharedDataPresent())
    GTEST_SKIP() << "shared data sets are absent";
  const t_Run runs[] = {
      {"CHC", "yeast", "Generations: 10\n", 0xd2d7196e913820ffULL},
      {"DE", "yeast", "Generations: 10\nML instance selection algorithm: DEIS\nDE NP: 50\n",
       0xbc1b751cc5abb435ULL},
      {"RCGA", "yeast",
       "Generations: 10\nMulti-selection of instances: true\nML relative multi-selection: true\n",
       0xc8a447fb015bd4f0ULL},
  };
  for (const t_Run &run : runs)
    Check(run);
}

}  // namespace
