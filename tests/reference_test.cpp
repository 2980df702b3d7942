#include <gtest/gtest.h>

#include <cstdlib>
#include <map>
#include <sstream>
#include <string>

#include "test_util.h"

// ML-kNN (k 10, s 1) through the whole mlsel run on the shared benchmark
// sets, against the results of an independent implementation.

static const std::string shared_root = std::string(SHARED_ROOT);

// "@ML-kNN <metric>: <value>" lines of one section of the reference file.
static std::map<std::string, std::string> ReferenceLines(const std::string &section)
{
  std::istringstream in(ReadWholeFile(shared_root + "/data/REFERENCE.md"));
  std::map<std::string, std::string> lines;
  std::string line;
  bool inside = false;
  while (std::getline(in, line)) {
    if (line.rfind("## ", 0) == 0)
      inside = line == "## " + section;
    else if (inside && line.rfind("@ML-kNN ", 0) == 0) {
      size_t colon = line.rfind(": ");
      lines[line.substr(0, colon)] = line.substr(colon + 2);
    }
  }
  return lines;
}

static std::map<std::string, std::string> RunMLkNN(const std::string &set, bool typify,
                                                   bool sparse)
{
  std::string dir = MakeTempDirectory();
  WriteWholeFile(dir + "/params", std::string("#########multi-label\n") +
                                      "Data directory: \"data\"\nSeed: 1\n"
                                      "Evaluate ML with ML-kNN: true\nML-kNN k: 10\nML-kNN s: 1\n" +
                                      "Typify: " + (typify ? "true" : "false") + "\n" +
                                      "Sparse format: " + (sparse ? "true" : "false") + "\n");
  t_CommandResult r = RunCommand("cd '" + dir + "' && HOME='" + shared_root +
                                 "' ASAN_OPTIONS=detect_leaks=0 " MLSEL_BINARY " " + set +
                                 " params out 2>&1");
  std::map<std::string, std::string> lines;
  EXPECT_EQ(r.status, 0) << r.output;
  std::istringstream in(ReadWholeFile(dir + "/out"));
  std::string line;
  while (std::getline(in, line))
    if (line.rfind("@ML-kNN ", 0) == 0 && line.find("average number") == std::string::npos) {
      size_t colon = line.rfind(": ");
      lines[line.substr(0, colon)] = line.substr(colon + 2);
    }
  RunCommand("rm -rf '" + dir + "'");
  return lines;
}

class ReferenceTest : public ::testing::TestWithParam<const char *> {};

TEST_P(ReferenceTest, AgreesToThePrintedDigits)
{
  if (!FileExists(shared_root + "/data/REFERENCE.md"))
    GTEST_SKIP() << "shared data absent";
  std::string set = GetParam();
  bool sparse_set = set == "medical";
  for (bool typify : {true, false}) {
    std::string section = set + " k=10 s=1 " + (typify ? "--typify" : "no-typify");
    std::map<std::string, std::string> expected = ReferenceLines(section);
    ASSERT_EQ(expected.size(), 24u) << section;
    std::map<std::string, std::string> got = RunMLkNN(set, typify, sparse_set);
    for (auto &[metric, value] : expected) {
      ASSERT_TRUE(got.count(metric)) << section << ": " << metric;
      // Many equal distances on the binary sparse set: the reference takes
      // tied neighbours in another order. Orders of ties alone move these
      // figures by several hundredths (example-based accuracy from 0.42 to
      // 0.49 over random tie orders), so only gross faults show here; the
      // numpy check below pins every prediction under this toolkit's order.
      if (sparse_set)
        EXPECT_NEAR(atof(got[metric].c_str()), atof(value.c_str()), 0.08) << section << ": " << metric;
      else
        EXPECT_EQ(got[metric], value) << section << ": " << metric;
    }
  }
}

INSTANTIATE_TEST_SUITE_P(SharedSets, ReferenceTest,
                         ::testing::Values("emotions", "yeast", "scene", "medical"));

// mlsel's ML-kNN predictions on a shared set (k 10, s 1, no standardisation)
// against those of the independent numpy implementation, row by row; the
// settings and the oracle's last argument choose the variant.
static void ExpectOraclePredictions(const std::string &set, const std::string &settings,
                                    const std::string &variant)
{
  std::string oracle = std::string(PROJECT_ROOT) + "/tests/oracles/mlknn_oracle.py";
  if (!FileExists(shared_root + "/data/" + set + "/" + set + ".train"))
    GTEST_SKIP() << "shared data absent";
  if (RunCommand("/usr/bin/python3 -c 'import numpy' 2>&1").status != 0)
    GTEST_SKIP() << "numpy absent";
  std::string dir = MakeTempDirectory();
  WriteWholeFile(dir + "/params", "#########multi-label\nData directory: \"data\"\nSeed: 1\n"
                                  "Evaluate ML with ML-kNN: true\nTypify: false\n"
                                  "Save outputs: true\n" + settings);
  t_CommandResult r = RunCommand("cd '" + dir + "' && HOME='" + shared_root +
                                 "' ASAN_OPTIONS=detect_leaks=0 " MLSEL_BINARY " " + set +
                                 " params out 2>&1");
  ASSERT_EQ(r.status, 0) << r.output;
  std::istringstream outputs(ReadWholeFile(dir + "/" + set + ".testing.ML-kNN.outputs"));
  std::string files = "'" + shared_root + "/data/" + set + "/" + set;
  t_CommandResult expected = RunCommand("/usr/bin/python3 '" + oracle + "' " + files +
                                        ".train' " + files + ".gen' 10 1 " + variant);
  ASSERT_EQ(expected.status, 0) << expected.output;
  std::istringstream oracle_lines(expected.output);
  std::string line, want;
  std::getline(outputs, line);
  EXPECT_EQ(line, "Actual\tPredicted");
  int rows = 0;
  while (std::getline(outputs, line) && std::getline(oracle_lines, want)) {
    std::string predicted = line.substr(line.find('\t') + 1);
    while (!predicted.empty() && predicted.back() == ' ')
      predicted.pop_back();
    EXPECT_EQ(predicted, want) << set << " test instance " << rows;
    rows++;
  }
  EXPECT_EQ(rows, (int)SplitLines(expected.output).size());
  EXPECT_GT(rows, 0);
  RunCommand("rm -rf '" + dir + "'");
}

// On a set with many equal distances the figures depend on the order of
// tied neighbours; an independent numpy implementation with the same order
// (distance, then training index) must give every prediction exactly.
TEST(ReferenceOracle, MedicalPredictionsMatchNumpyImplementation)
{
  ExpectOraclePredictions("medical", "Sparse format: true\n", "");
}

// With "ML-kNN exclude self in training" the tables are those of the
// published algorithm, each training instance's neighbours found among the
// others: the numpy implementation that leaves the instance out agrees
// cell for cell.
class ExcludeSelfOracle : public ::testing::TestWithParam<const char *> {};

TEST_P(ExcludeSelfOracle, PredictionsMatchNumpyImplementationWithoutTheInstanceItself)
{
  ExpectOraclePredictions(GetParam(), "ML-kNN exclude self in training: true\n", "exclude-self");
}

INSTANTIATE_TEST_SUITE_P(SharedSets, ExcludeSelfOracle,
                         ::testing::Values("emotions", "yeast", "scene"));
