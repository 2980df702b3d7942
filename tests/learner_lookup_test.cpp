#include <gtest/gtest.h>

#include <string>

#include "test_util.h"

namespace {

// A copy of sltest in <root>/bin, run on a small set with the naive Bayes
// program enabled; the stand-in learner placed in folders laid out as an
// installation (<root>/libexec/mlsel) and a source tree (<root>/learners/
// external) around it, in a folder of MLSEL_LEARNERS and on PATH. The
// stand-in notes the folder it was started from.
class LearnerLookup : public ::testing::Test {
protected:
  std::string root;
  void SetUp() override
  {
    root = MakeTempDirectory();
    RunCommand("mkdir -p '" + root + "/bin' '" + root + "/home/data/tiny'");
    ASSERT_EQ(RunCommand("cp '" SLTEST_BINARY "' '" + root + "/bin/sltest'").status, 0);
    std::string set = "[MULTILABEL, DENSE]\n$ 4\n$ 1\n$ 2\n0.1 [ 1 0 ]\n0.9 [ 0 1 ]\n"
                      "0.2 [ 1 0 ]\n0.8 [ 0 1 ]\n";
    WriteWholeFile(root + "/home/data/tiny/tiny.train", set);
    WriteWholeFile(root + "/home/data/tiny/tiny.gen", set);
    WriteWholeFile(root + "/home/params", "#########multi-label\nData directory: \"data\"\n"
                                          "Seed: 1\nEvaluate with Naive Bayes: true\n");
  }
  void TearDown() override { RunCommand("rm -rf '" + root + "'"); }
  void Place(const std::string &folder)
  {
    RunCommand("mkdir -p '" + root + "/" + folder + "' && ln -s '" PROJECT_ROOT
               "/tests/programs/fake_learner.sh' '" + root + "/" + folder + "/belloway.py'");
  }
  t_CommandResult Sltest(const std::string &environment)
  {
    remove((root + "/where").c_str());
    return RunCommand("cd '" + root + "/home' && HOME='" + root + "/home' FAKE_LEARNER_LOG='" +
                      root + "/log' FAKE_PROBS='0.7 0.3' FAKE_LEARNER_WHERE='" + root +
                      "/where' PATH='" + root +
                      "/path:/usr/bin:/bin' " + environment + " '" + root +
                      "/bin/sltest' tiny params out 2>&1");
  }
};

// Searched in order: MLSEL_LEARNERS, the installed folder, the source tree,
// PATH; a program in none of them stops the run, naming every place looked in.
TEST_F(LearnerLookup, FoldersInOrderThenPath)
{
  for (const char *folder : {"listed", "libexec/mlsel", "learners/external", "path"})
    Place(folder);
  const std::string listed = "MLSEL_LEARNERS='" + root + "/listed'";
  struct {
    std::string environment, remove, started_from;
  } cases[] = {
    {listed, "listed/belloway.py", "listed"},
    {listed, "libexec/mlsel/belloway.py", "libexec/mlsel"},
    {"", "learners/external/belloway.py", "learners/external"},
    {"", "path/belloway.py", "path"},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.started_from);
    t_CommandResult r = Sltest(c.environment);
    EXPECT_EQ(r.status, 0) << r.output;
    EXPECT_EQ(ReadWholeFile(root + "/where"), root + "/" + c.started_from + "\n");
    EXPECT_NE(ReadWholeFile(root + "/home/out").find("@Naïve Bayes Accuracy: "),
              std::string::npos);
    remove((root + "/" + c.remove).c_str());
  }
  struct {
    std::string environment, message;
  } failures[] = {
    {listed, "not in " + root + "/listed, " + root + "/libexec/mlsel, " + root +
               "/learners/external, nor on PATH"},
    {"", "not in " + root + "/libexec/mlsel, " + root + "/learners/external, nor on PATH"},
  };
  for (const auto &c : failures) {
    t_CommandResult r = Sltest(c.environment);
    EXPECT_EQ(r.status, 3);
    EXPECT_NE(r.output.find("Failed command: belloway.py "), std::string::npos) << r.output;
    EXPECT_NE(r.output.find("Python learning method failed: belloway.py could not be started: " +
                            c.message + "\n"),
              std::string::npos) << r.output;
    EXPECT_FALSE(FileExists(root + "/where"));
  }
  // Without a source tree above the program, the message says so.
  RunCommand("rm -rf '" + root + "/learners'");
  t_CommandResult r = Sltest("");
  EXPECT_NE(r.output.find("could not be started: not in " + root + "/libexec/mlsel, a "
                          "learners/external above " + root + "/bin, nor on PATH\n"),
            std::string::npos) << r.output;
}

}  // namespace
