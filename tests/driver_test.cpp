/*
 * Runs the built mlsel binary as a child process on a six-instance data set written into a fresh
 * temporary directory, which also serves as HOME. SetUp writes the same text as both the training
 * and the test file. Params writes a multi-label parameter file that begins with its header and
 * the quoted data directory. Mlsel runs the binary from that directory with standard error merged
 * into the captured output. Each test checks the exit status, the text printed and what the output
 * file holds; the statuses seen are 2 for a wrong argument count, 3 for file errors and 6 for
 * refused parameters.
 */
#include <gtest/gtest.h>

#include <string>

#include "test_util.h"

// Runs of the mlsel program on a small data set under a private HOME.
class DriverTest : public ::testing::Test {
protected:
  std::string home;
  void SetUp() override
  {
    // Each test gets its own directory, which TearDown removes.
    home = MakeTempDirectory();
    RunCommand("mkdir -p '" + home + "/sets/tiny'");
    // After the header come three counts, each behind "$", matching the six rows, two feature
    // values and two bracketed 0/1 labels per row; the 6 is the training size the oversampling
    // test reads back.
    std::string set = "[MULTILABEL, DENSE]\n$ 6\n$ 2\n$ 2\n"
                      "0.1 0.2 [ 1 0 ]\n0.3 0.1 [ 1 0 ]\n0.9 0.8 [ 0 1 ]\n"
                      "0.8 0.9 [ 0 1 ]\n0.5 0.5 [ 1 1 ]\n0.2 0.3 [ 1 0 ]\n";
    WriteWholeFile(home + "/sets/tiny/tiny.train", set);
    // The test file is a copy of the training file, so test figures come from the instances the
    // run trained on.
    WriteWholeFile(home + "/sets/tiny/tiny.gen", set);
  }
  // The single quotes keep a path with blanks as one argument to rm.
  void TearDown() override { RunCommand("rm -rf '" + home + "'"); }
  std::string Params(const std::string &lines)
  {
    std::string path = home + "/params";
    WriteWholeFile(path, "#########multi-label\nData directory: \"sets\"\n" + lines);
    return path;
  }
  // HOME points at the directory because the driver looks for the data directory below $HOME, as
  // the missing-directory message shows. 2>&1 puts error messages into the same string the tests
  // search.
  t_CommandResult Mlsel(const std::string &arguments)
  {
    // The driver keeps its arrays until the process ends: no leak report.
    return RunCommand("cd '" + home + "' && HOME='" + home + "' ASAN_OPTIONS=detect_leaks=0 " +
                      MLSEL_BINARY " " + arguments + " 2>&1");
  }
};

TEST_F(DriverTest, WrongArgumentCountPrintsUsage)
{
  // Zero, one, two and four arguments; only three are accepted.
  for (std::string arguments : {"", "tiny", "tiny params", "tiny params out more"}) {
    t_CommandResult r = Mlsel(arguments);
    EXPECT_EQ(r.status, 2) << arguments;
    EXPECT_NE(r.output.find("Usage: mlsel <dataset> <parameter file> <output file>\n"),
              std::string::npos) << r.output;
    // The count is refused before any output file is opened, so none is created.
    EXPECT_FALSE(FileExists(home + "/out")) << arguments;
  }
}

TEST_F(DriverTest, ParameterFileForAnotherProgramIsRefused)
{
  // Written directly rather than through Params, since the header itself must differ.
  WriteWholeFile(home + "/params", "#########single-label\nSeed: 1\n");
  t_CommandResult r = Mlsel("tiny params out");
  EXPECT_EQ(r.status, 6);
  EXPECT_NE(r.output.find("Invalid arguments: Parameters not for this program: params:1\n"),
            std::string::npos);
}

TEST_F(DriverTest, OutputFileThatCannotBeCreatedIsFatal)
{
  // The parameters are valid, so opening the output file is what fails. The whole output is
  // compared, so no other line may come before the message.
  Params("Seed: 1\n");
  t_CommandResult r = Mlsel("tiny params no/such/dir/out");
  EXPECT_EQ(r.status, 3);
  EXPECT_EQ(r.output, "File error: mlsel: Cannot open output file no/such/dir/out: No such file "
                      "or directory\n");
}

TEST_F(DriverTest, MissingDataSetLeavesEchoAndDrawnSeedInOutput)
{
  // No seed is given, so the default 0 applies and the run draws its own seed. That is why
  // "(fixed)" must be absent even though "Random seed:" is written.
  Params("Show progress: 0\n");
  t_CommandResult r = Mlsel("absent params out");
  EXPECT_EQ(r.status, 3);
  EXPECT_NE(r.output.find("File error: Training file not found: no absent.train for data set "
                          "\"absent\" below " + home + "/sets\n"), std::string::npos) << r.output;
  // The echo and the seed line are written before the data set is looked for, and no "@Ok" follows
  // a run that failed.
  std::string out = ReadWholeFile(home + "/out");
  EXPECT_EQ(out.rfind("Parameters (* = default)\n", 0), 0u);
  EXPECT_NE(out.find("Data directory = \"sets\"\n"), std::string::npos);
  EXPECT_NE(out.find("Seed = 0 (*)\n"), std::string::npos);
  size_t seed_at = out.find("Random seed: ");
  ASSERT_NE(seed_at, std::string::npos);
  EXPECT_EQ(out.find("(fixed)"), std::string::npos);
  EXPECT_EQ(out.find("@Ok"), std::string::npos);
}

TEST_F(DriverTest, MissingTestFileIsAFileError)
{
  // The training file stays, so the failure moves on to the test file.
  RunCommand("rm '" + home + "/sets/tiny/tiny.gen'");
  Params("Seed: 2\n");
  t_CommandResult r = Mlsel("tiny params out");
  EXPECT_EQ(r.status, 3);
  EXPECT_NE(r.output.find("File error: Test file not found: no tiny.gen for data set \"tiny\" "
                          "below " + home + "/sets\n"), std::string::npos) << r.output;
  // A data directory that does not exist is named with where it comes from.
  WriteWholeFile(home + "/params", "#########multi-label\nData directory: \"elsewhere\"\n");
  // The path named is $HOME joined with "elsewhere", the quoted value from the parameter file.
  r = Mlsel("tiny params out");
  EXPECT_EQ(r.status, 3);
  EXPECT_NE(r.output.find("File error: Cannot open datasets directory: " + home + "/elsewhere "
                          "($HOME and \"Data directory\"), looking for tiny.train\n"),
            std::string::npos) << r.output;
}

// Everything but the time lines must repeat byte for byte under one seed.
TEST_F(DriverTest, FixedSeedGivesIdenticalOutputs)
{
  Params("Seed: 5\n");
  t_CommandResult first = Mlsel("tiny params out1");
  t_CommandResult second = Mlsel("tiny params out2");
  ASSERT_EQ(first.status, 0) << first.output;
  ASSERT_EQ(second.status, 0) << second.output;
  // Deletes the first "@Total time: " line together with its newline, so two runs that differ only
  // in timing compare equal.
  auto strip = [](std::string text) {
    size_t at = text.find("@Total time: ");
    if (at != std::string::npos)
      text.erase(at, text.find('\n', at) - at + 1);
    return text;
  };
  std::string out1 = ReadWholeFile(home + "/out1"), out2 = ReadWholeFile(home + "/out2");
  EXPECT_NE(out1.find("Random seed: 5 (fixed)\n"), std::string::npos);
  EXPECT_NE(out1.find("@Total time: "), std::string::npos);
  // "@Ok" is the last line of a finished run.
  EXPECT_EQ(out1.substr(out1.size() - 4), "@Ok\n");
  EXPECT_EQ(strip(out1), strip(out2));
  // Elapsed time goes to the terminal rather than the file; the "0" after the minutes means the
  // run took under ten seconds.
  EXPECT_NE(first.output.find("Elapsed time: 00:00:0"), std::string::npos);
}

// Label rebalancing runs before selection and reports what it did; the
// instances it adds are trained on.
TEST_F(DriverTest, RandomOversamplingReportsTheGrownTrainingSet)
{
  Params("Seed: 4\nML Class-imbalance method: RandomOS\nML Random oversampling ratio: 0.5\n"
         "Evaluate ML with ML-kNN: true\nML-kNN k: 3\nEvaluate training error: true\n");
  t_CommandResult r = Mlsel("tiny params out");
  ASSERT_EQ(r.status, 0) << r.output;
  std::string out = ReadWholeFile(home + "/out");
  int before = 0, after = 0;
  size_t at = out.find("CI RandomOS method: ");
  ASSERT_NE(at, std::string::npos) << out;
  // Both counts must parse: the size before rebalancing and the grown size.
  ASSERT_EQ(sscanf(out.c_str() + at, "CI RandomOS method: %d -> %d instances", &before, &after), 2);
  EXPECT_EQ(before, 6);
  EXPECT_GT(after, before);
  char expected[64];
  // The reduction is 1 - after/before, which is negative when the set grows; 6 -> 9 would print
  // -0.500000.
  snprintf(expected, sizeof expected, "@CI Reduction: %lf\n", 1 - (double)after / before);
  EXPECT_NE(out.find(expected), std::string::npos);
  // The minority statistics are printed before the rebalancing line.
  EXPECT_LT(out.find("@Minority samples"), at);
  // The training block covers the grown set: its actual average counts the clones.
  EXPECT_NE(out.find("@Training ML-kNN average number of ACTUAL relevant labels: "),
            std::string::npos);
}

// A user's slips in the parameter file: the run says so on standard error
// (or refuses), and a line it cannot place names the key it may have meant.
TEST_F(DriverTest, SlipsInTheParameterFileAreNamed)
{
  struct { const char *lines; int status; const char *said; } cases[] = {
    {"Evaluate wiht k-NN: true\n", 0,
     "Warning: parameter file line 4: \"Evaluate wiht k-NN\" is not read (no such key), the line "
     "is ignored; did you mean \"Evaluate with k-NN\"?\n"},
    {"Seed : 4\n", 0,
     "Warning: parameter file line 4: \"Seed \" is not read (no blank may stand before the key or "
     "the colon), the line is ignored; did you mean \"Seed\"?\n"},
    {"Seed: abc\n", 0, "Warning: parameter \"Seed\": \"abc\" read as 0 (not a number)\n"},
    {"Random forest trees: 0\n", 6,
     "Invalid arguments: Random forest trees must be at least 1\n"},
  };
  for (auto &c : cases) {
    Params(std::string("Show progress: 0\n") + c.lines);
    t_CommandResult r = Mlsel("tiny params out");
    EXPECT_EQ(r.status, c.status) << c.lines << r.output;
    EXPECT_NE(r.output.find(c.said), std::string::npos) << r.output;
  }
  // An unquoted directory is not read: the warning says so, and the data set
  // is then looked for below the default directory.
  WriteWholeFile(home + "/params", "#########multi-label\nData directory: sets\n");
  t_CommandResult r = Mlsel("tiny params out");
  // The default directory does not exist below this HOME, so the run ends with a file error.
  EXPECT_EQ(r.status, 3);
  EXPECT_NE(r.output.find("Warning: parameter \"Data directory\": \"sets\" read as "
                          "\"Data/MachineLearning/Classification\", the default (the value must "
                          "stand between double quotes)\n"), std::string::npos) << r.output;
}
