// The rules that need the size of the training set: a bound they change is
// written to the output file with the value used and why, right after the
// echo of the value given.
#include <gtest/gtest.h>

#include <string>

#include "core/catalogue.h"
#include "core/parameters.h"
#include "mlsel_runs.h"
#include "test_util.h"

namespace {

TEST(TrainingSetRules, BoundsChangedAreWrittenWithTheValueUsed)
{
  struct Case {
    int knn_max, ksnn_max, knn_min;
    bool hash;
    int n;
    int knn_used, ksnn_used;
    bool hash_used;
    const char *lines;
  } cases[] = {
    {10, 30, 1, false, 50, 10, 30, false, ""},
    {36, 30, 1, false, 391, 36, 36, false,
     "ML-k'sNN maximum k => 36 (raised to ML-kNN maximum k)\n"},
    {100, 100, 1, false, 40, 40, 100, false, "ML-kNN maximum k => 40 (the training instances)\n"},
    {100, 20, 1, false, 40, 40, 40, false,
     "ML-kNN maximum k => 40 (the training instances)\n"
     "ML-k'sNN maximum k => 40 (raised to ML-kNN maximum k)\n"},
    {5, 5, 5, true, 40, 5, 5, true, ""},
    {6, 6, 5, true, 40, 6, 6, false, "ML Use hash table => FALSE (more than one k)\n"},
    {9, 9, 3, true, 3, 3, 9, true, "ML-kNN maximum k => 3 (the training instances)\n"},
  };
  for (const Case &c : cases) {
    t_Parameters p = {};
    SetDefaultsParameterValues(&p);
    p.out_file = tmpfile();
    p.ml_knn_max_k = c.knn_max;
    p.ml_ksnn_max_k = c.ksnn_max;
    p.ml_knn_min_k = c.knn_min;
    p.ml_use_hash_table = c.hash;
    ApplyTrainingSetRules(&p, c.n);
    std::string label = std::to_string(c.knn_max) + " " + std::to_string(c.ksnn_max) + " n " +
                        std::to_string(c.n);
    EXPECT_EQ(p.ml_knn_max_k, c.knn_used) << label;
    EXPECT_EQ(p.ml_ksnn_max_k, c.ksnn_used) << label;
    EXPECT_EQ(p.ml_use_hash_table, c.hash_used) << label;
    EXPECT_EQ(ReadStream(p.out_file), c.lines) << label;
    fclose(p.out_file);
  }
}

// In a run the echo shows the bound given and the line after the seed the
// bound searched; the per-label k's stay within it.
TEST(TrainingSetRules, MlselEchoesTheRaisedPerLabelBound)
{
  std::string dir = MakeTempDirectory();
  std::string out = RunMlsel(PROJECT_ROOT "/examples", dir + "/run", "example",
                             "Data directory: \"data\"\nSeed: 3\nTypify: true\n"
                             "Evaluate ML with ML-k'sNN: true\n"
                             "ML-kNN maximum k: 7\nML-k'sNN maximum k: 4\n");
  size_t echo = out.find("ML-k'sNN maximum k = 4\n");
  size_t raised = out.find("ML-k'sNN maximum k => 7 (raised to ML-kNN maximum k)\n");
  ASSERT_NE(echo, std::string::npos) << out;
  ASSERT_NE(raised, std::string::npos) << out;
  EXPECT_LT(echo, raised);
  size_t ks = out.find("ML-kNN k per label:");
  ASSERT_NE(ks, std::string::npos) << out;
  std::string line = out.substr(ks, out.find('\n', ks) - ks);
  int largest = 0;
  for (size_t at = line.find("k="); at != std::string::npos; at = line.find("k=", at + 1))
    largest = std::max(largest, std::stoi(line.substr(at + 2)));
  EXPECT_GE(largest, 1) << line;
  EXPECT_LE(largest, 7) << line;
  RunCommand("rm -rf '" + dir + "'");
}

}  // namespace
