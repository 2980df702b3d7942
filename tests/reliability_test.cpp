// What the programs do at the edges: failed writes, outputs they must not
// replace, memory they cannot have, data that cannot give a result, and
// stops from outside. Every failure ends with its code and one line, and no
// output file looks complete after it.
#include <gtest/gtest.h>

#include <csignal>
#include <cstdio>
#include <new>
#include <string>
#include <sys/resource.h>
#include <sys/stat.h>
#include <vector>

#include "core/errors.h"
#include "learners/svm.h"
#include "test_util.h"

// The programs under a private HOME whose "sets" folder holds "tiny", a
// multi-label set, and "two", a single-label set of two classes.
class EdgeRuns : public ::testing::Test {
protected:
  std::string home;
  void SetUp() override
  {
    home = MakeTempDirectory();
    RunCommand("mkdir -p '" + home + "/sets/tiny' '" + home + "/sets/two'");
    Set("tiny", "[MULTILABEL, DENSE]\n$ 6\n$ 2\n$ 2\n0.1 0.2 [ 1 0 ]\n0.3 0.1 [ 1 0 ]\n"
                "0.9 0.8 [ 0 1 ]\n0.8 0.9 [ 0 1 ]\n0.5 0.5 [ 1 1 ]\n0.2 0.3 [ 1 0 ]\n");
    Set("two", "[MULTILABEL, DENSE]\n$ 6\n$ 1\n$ 2\n0.1 [ 1 0 ]\n0.2 [ 1 0 ]\n0.3 [ 1 0 ]\n"
               "0.7 [ 0 1 ]\n0.8 [ 0 1 ]\n0.9 [ 0 1 ]\n");
    Params("");
  }
  void TearDown() override { RunCommand("rm -rf '" + home + "'"); }
  void Set(const std::string &name, const std::string &text,
           const std::string &test_text = "")
  {
    WriteWholeFile(home + "/sets/" + name + "/" + name + ".train", text);
    WriteWholeFile(home + "/sets/" + name + "/" + name + ".gen",
                   test_text.empty() ? text : test_text);
  }
  void Params(const std::string &lines)
  {
    // The case's lines come first: the first line of a key wins.
    WriteWholeFile(home + "/params",
                   "#########multi-label\n" + lines +
                     "Data directory: \"sets\"\nSeed: 1\nShow progress: 0\nTypify: false\n"
                     "Evaluate ML with ML-kNN: true\nML-kNN k: 1\nEvaluate with k-NN: true\n"
                     "k-NN k: 1\nk-ensemble CV folds: 3\nMinimum k: 1\nMaximum k: 2\n");
  }
  // program is one of the binaries; the run sees HOME and starts in it.
  t_CommandResult Run(const char *program, const std::string &arguments,
                      const std::string &environment = "")
  {
    // The programs keep their arrays until the process ends: no leak report.
    return RunCommand("cd '" + home + "' && HOME='" + home + "' ASAN_OPTIONS=detect_leaks=0 " +
                      environment + " " + program + " " + arguments + " 2>&1");
  }
  std::string Output(const std::string &name = "out") { return ReadWholeFile(home + "/" + name); }
};

// A stop prints one line, the last of the run's output, starting with the
// code's name.
static void ExpectOneStopLine(const t_CommandResult &r, const std::string &line_start,
                              const std::string &context)
{
  std::vector<std::string> lines = SplitLines(r.output);
  ASSERT_FALSE(lines.empty()) << context;
  EXPECT_EQ(lines.back().rfind(line_start, 0), 0u) << context << ": " << r.output;
  int stops = 0;
  for (const std::string &line : lines)
    for (int code = NOT_IMPLEMENTED; code <= MPI_ERROR; code++)
      stops += line.rfind(std::string(ErrorCodeName(code)) + ": ", 0) == 0;
  EXPECT_EQ(stops, 1) << context << ": " << r.output;
  EXPECT_EQ(r.output.find("terminate called"), std::string::npos) << context;
}

// A full device as the output file, or behind a file the run writes beside
// it: code 3 naming the file, and the main output file never ends "@Ok".
TEST_F(EdgeRuns, WriteFailuresStopWithCode3AndNoOk)
{
  struct {
    const char *program, *arguments, *settings, *link, *message;
  } cases[] = {
    {MLSEL_BINARY, "tiny params /dev/full", "", "", "File error: Cannot write /dev/full"},
    {SLTEST_BINARY, "two params /dev/full", "", "", "File error: Cannot write /dev/full"},
    {KCV_RUN_BINARY, "two params /dev/full", "", "", "File error: Cannot write /dev/full"},
    {MLSEL_BINARY, "tiny params out", "Save outputs: true\n", "tiny.testing.ML-kNN.outputs",
     "File error: Cannot write tiny.testing.ML-kNN.outputs: No space left on device"},
    {SLTEST_BINARY, "two params out", "Save outputs: true\n", "two.predictions",
     "File error: Cannot write two.predictions: No space left on device"},
  };
  for (auto &c : cases) {
    Params(c.settings);
    remove((home + "/out").c_str());
    if (c.link[0] != '\0')
      RunCommand("ln -sf /dev/full '" + home + "/" + c.link + "'");
    t_CommandResult r = Run(c.program, c.arguments);
    EXPECT_EQ(r.status, 3) << c.arguments << ": " << r.output;
    ExpectOneStopLine(r, c.message, c.arguments);
    if (c.link[0] != '\0') {
      EXPECT_EQ(Output().find("@Ok"), std::string::npos) << c.arguments;
      EXPECT_NE(Output().find("Parameters (* = default)"), std::string::npos);
    }
  }
}

// Opening the parameter file for writing would empty it: every program
// refuses, by the file's identity rather than its spelling.
TEST_F(EdgeRuns, TheParameterFileIsNeverTheOutput)
{
  std::string before = ReadWholeFile(home + "/params");
  struct { const char *program, *arguments, *name; } cases[] = {
    {MLSEL_BINARY, "tiny params params", "mlsel"},
    {SLTEST_BINARY, "two params ./params", "sltest"},
    {KCV_RUN_BINARY, "two ./params params", "kcv_run"},
  };
  for (auto &c : cases) {
    t_CommandResult r = Run(c.program, c.arguments);
    EXPECT_EQ(r.status, 6) << c.arguments;
    ExpectOneStopLine(r, std::string("Invalid arguments: ") + c.name + ": the output file ",
                      c.arguments);
    EXPECT_NE(r.output.find("is the parameter file"), std::string::npos);
    EXPECT_EQ(ReadWholeFile(home + "/params"), before) << c.arguments;
  }
  t_CommandResult r = Run(MLSEL_BINARY, "tiny params no/such/folder/out");
  EXPECT_EQ(r.status, 3);
  ExpectOneStopLine(r, "File error: mlsel: Cannot open output file no/such/folder/out: No such "
                       "file or directory", "missing folder");
}

// A setting written without the blank after the colon runs the method (it
// used to give a complete output without results).
TEST_F(EdgeRuns, BooleanWithoutBlankIsTrueAndMisreadingsAreReported)
{
  Params("Evaluate ML with ML-kNN:true\nSave outputs: yes\n");
  WriteWholeFile(home + "/params", ReadWholeFile(home + "/params") + "Seed: 10abc\n");
  t_CommandResult r = Run(MLSEL_BINARY, "tiny params out");
  EXPECT_EQ(r.status, 0) << r.output;
  EXPECT_NE(Output().find("@ML-kNN Hamming Loss (-): "), std::string::npos);
  EXPECT_NE(r.output.find("Warning: parameter \"Save outputs\": \"yes\" read as false"),
            std::string::npos) << r.output;
  // Only the first line of a key counts: the later "10abc" is not read.
  EXPECT_EQ(r.output.find("10abc"), std::string::npos);
}

// Instances left out or lost: lines beyond the header's count stop every
// reader; a set with no labelled instance stops mlsel before it trains or
// measures; kcv_run needs an instance in every block.
TEST_F(EdgeRuns, DataThatCannotGiveAResultStops)
{
  std::string extra = "[MULTILABEL, DENSE]\n$ 2\n$ 1\n$ 2\n0.1 [ 1 0 ]\n0.9 [ 0 1 ]\n\n"
                      "0.5 [ 1 0 ]\n";
  std::string unlabelled = "[MULTILABEL, DENSE]\n$ 2\n$ 2\n$ 2\n0.1 0.1 [ 0 0 ]\n0.2 0.2 [ 0 0 ]\n";
  std::string tiny = ReadWholeFile(home + "/sets/tiny/tiny.train");
  struct {
    const char *program, *set;
    std::string train, test;
    int status;
    std::string message;
  } cases[] = {
    {MLSEL_BINARY, "tiny", extra, "", 3,
     "File error: Input file wrong format: " + home +
       "/sets/tiny/tiny.train:8: a line beyond the 2 instances that the header announces"},
    {SLTEST_BINARY, "two", extra, "", 3, "two.train:8: a line beyond the 2 instances"},
    {KCV_RUN_BINARY, "two", extra, "", 3, "two.train:8: a line beyond the 2 instances"},
    {MLSEL_BINARY, "tiny", unlabelled, tiny, 3,
     "File error: main: " + home + "/sets/tiny/tiny.train: no instance with a label"},
    {MLSEL_BINARY, "tiny", tiny, unlabelled, 3,
     "File error: main: " + home + "/sets/tiny/tiny.gen: no instance with a label"},
    {KCV_RUN_BINARY, "two", "[MULTILABEL, DENSE]\n$ 1\n$ 1\n$ 2\n0.1 [ 1 0 ]\n", "", 6,
     "Invalid arguments: kcv_run: fewer training instances (1) than blocks (3, "},
  };
  for (auto &c : cases) {
    Set(c.set, c.train, c.test);
    t_CommandResult r = Run(c.program, std::string(c.set) + " params out");
    EXPECT_EQ(r.status, c.status) << c.message << ": " << r.output;
    EXPECT_NE(r.output.find(c.message), std::string::npos) << r.output;
    EXPECT_EQ(Output().find("@Ok"), std::string::npos) << c.message;
    EXPECT_EQ(Output().find("nan"), std::string::npos) << c.message;
  }
  // The converters' reader stops at such a line too.
  WriteWholeFile(home + "/extra.ml", extra);
  t_CommandResult r = RunCommand(std::string(BUILD_ROOT "/ml2libsvm '") + home + "/extra.ml' '" +
                                 home + "/extra.svm' 2>&1");
  EXPECT_EQ(r.status, 3);
  EXPECT_NE(r.output.find("extra.ml:8: a line beyond the 2 instances"), std::string::npos)
    << r.output;
  EXPECT_FALSE(FileExists(home + "/extra.svm"));
}

// A small file that announces a huge table is refused before the memory is
// asked for, with what it would need.
TEST_F(EdgeRuns, HugeAnnouncedSizesAreRefusedBeforeAllocating)
{
  // Three sparse rows of two billion features in dense storage: 48 GB.
  Set("tiny", "[MULTILABEL, SPARSE]\n$ 3\n$ 2000000000\n$ 2\n1:0.5 [ 1 0 ]\n2:0.5 [ 0 1 ]\n"
              "3:1 [ 1 1 ]\n");
  t_CommandResult r = Run(MLSEL_BINARY, "tiny params out");
  EXPECT_EQ(r.status, 4) << r.output;
  ExpectOneStopLine(r, "Memory error: ReadMultiLabelData: dense rows of 3 instances x 2000000000 "
                       "features: needs 45776 MB, more than the ", "wide rows");
  // 100,000 classes: a contingency table of 40 GB for four instances.
  std::string set = "[MULTILABEL, DENSE]\n$ 4\n$ 1\n$ 100000\n";
  for (int i = 0; i < 4; i++) {
    std::string flags;
    for (int c = 0; c < 100000; c++)
      flags += c == i % 2 ? " 1" : " 0";
    set += std::to_string(i) + " [" + flags + " ]\n";
  }
  Set("two", set);
  r = Run(SLTEST_BINARY, "two params out");
  EXPECT_EQ(r.status, 4) << r.output.substr(0, 500);
  ExpectOneStopLine(r, "Memory error: TestAllClassifiers: contingency table of 100000 x 100000 "
                       "classes: needs 38147 MB, more than the ", "many classes");
}

// A long token in faulty data is quoted cut, not repeated whole.
TEST_F(EdgeRuns, MessagesQuoteInputCut)
{
  Set("tiny", "[MULTILABEL, DENSE]\n$ 1\n$ 1\n$ 2\n" + std::string(1000000, '7') + "x [ 1 0 ]\n");
  t_CommandResult r = Run(MLSEL_BINARY, "tiny params out");
  EXPECT_EQ(r.status, 3);
  ExpectOneStopLine(r, "File error: Input file wrong format: ", "long token");
  EXPECT_LT(r.output.size(), 1000u);
  EXPECT_NE(r.output.find("\"7777777777777777777777777777777777777777\"...\n"), std::string::npos)
    << r.output.substr(0, 1000);
}

// SIGTERM to sltest while an outside learner runs: the learner is stopped,
// its files are gone, and sltest ends by the signal.
TEST_F(EdgeRuns, TerminatedSltestStopsItsLearnerAndRemovesItsFiles)
{
  RunCommand("mkdir '" + home + "/bin' && ln -s '" PROJECT_ROOT
             "/tests/programs/fake_learner.sh' '" + home + "/bin/belloway.py'");
  Params("Evaluate with k-NN: false\nEvaluate with Naive Bayes: true\n");
  std::string pid_file = home + "/learner.pid";
  // sltest in the background; the shell waits for the learner's pid file
  // (a bounded wait), stops sltest and reports how it ended.
  WriteWholeFile(home + "/stop.sh",
                 "cd '" + home + "' && export HOME='" + home + "' MLSEL_LEARNERS='" + home +
                   "/bin' FAKE_LEARNER_LOG='" + home +
                   "/log' FAKE_LEARNER_MODE=wait FAKE_LEARNER_PID='" + pid_file +
                   "' ASAN_OPTIONS=detect_leaks=0\n" SLTEST_BINARY
                   " two params out >sltest.log 2>&1 &\n"
                   "for i in $(seq 600); do [ -s '" + pid_file + "' ] && break; sleep 0.1; done\n"
                   "kill -TERM $!\nwait $!\necho status $?\n");
  t_CommandResult r = RunCommand("bash '" + home + "/stop.sh'");
  EXPECT_EQ(r.output, "status " + std::to_string(128 + SIGTERM) + "\n")
    << ReadWholeFile(home + "/sltest.log");
  std::string pid = ReadWholeFile(pid_file);
  pid = pid.substr(0, pid.find('\n'));
  ASSERT_FALSE(pid.empty());
  // kill -0 fails for a process that is gone.
  EXPECT_NE(RunCommand("kill -0 " + pid + " 2>/dev/null").status, 0) << "learner " << pid;
  EXPECT_EQ(RunCommand("ls '" + home + "' | grep -c '\\.nb\\.'").output, "0\n")
    << RunCommand("ls '" + home + "'").output;
}

// Failures inside the programs' own process: the standard library's
// allocations end like the toolkit's, and a stop never continues a progress
// line.
TEST(FailureHandlers, StopLineStartsOnItsOwnLineAfterAProgressLine)
{
  EXPECT_EXIT(
    {
      fflush(stdout);
      dup2(2, 1);
      InstallFailureHandlers();
      printf("Generation: 3/10\r");
      OnErrorExit(9, "f: broken");
    },
    ::testing::ExitedWithCode(9), "^Generation: 3/10\r\nUnexpected result: f: broken\n$");
  EXPECT_EXIT(
    {
      fflush(stdout);
      dup2(2, 1);
      InstallFailureHandlers();
      printf("done\n");
      OnErrorExit(9, "f: broken");
    },
    ::testing::ExitedWithCode(9), "^done\nUnexpected result: f: broken\n$");
}

// Under a limit of 256 MB more than the process maps now, a request of 2 GB.
// (AddressSanitizer's allocator answers such a request itself: unused there.)
[[maybe_unused]] static void AllocateBeyondTheLimit()
{
  fflush(stdout);
  dup2(2, 1);
  InstallFailureHandlers();
  long pages = 0;
  FILE *statm = fopen("/proc/self/statm", "r");
  if (statm == NULL || fscanf(statm, "%ld", &pages) != 1)
    _Exit(1);
  fclose(statm);
  struct rlimit limit;
  limit.rlim_cur = limit.rlim_max = (rlim_t)pages * sysconf(_SC_PAGESIZE) + ((rlim_t)1 << 28);
  setrlimit(RLIMIT_AS, &limit);
  std::vector<double> v((size_t)1 << 28);
  printf("%f\n", v[1]);
}

TEST(FailureHandlers, FailedOperatorNewEndsWithCode4)
{
#if defined(__SANITIZE_ADDRESS__)
  GTEST_SKIP() << "AddressSanitizer's allocator reports failed allocations itself";
#else
  EXPECT_EXIT(AllocateBeyondTheLimit(), ::testing::ExitedWithCode(4),
              "^Memory error: operator new: out of memory\n$");
#endif
}

TEST(FailureHandlers, SvmModelFileFaultsAreFileErrors)
{
  std::string dir = MakeTempDirectory();
  WriteWholeFile(dir + "/bad.model", "svm_type c_svc\nkernel_type nonsense\n");
  EXPECT_FATAL(LoadSupportVectorMachine((dir + "/absent.model").c_str()), 3,
               "^File error: Error loading SVM model .*absent.model: cannot open the file\n$");
  EXPECT_FATAL(LoadSupportVectorMachine((dir + "/bad.model").c_str()), 3,
               "^File error: Error loading SVM model .*bad.model: unknown kernel "
               "\"nonsense\"\n$");
  RunCommand("rm -rf '" + dir + "'");
}

// The converters write through a symbolic link (the link stays a link) and
// to a device directly; a failed write leaves the device in place and no
// file of theirs behind.
TEST(Converters, NeverReplaceWhatTheyDoNotOwn)
{
  std::string dir = MakeTempDirectory();
  std::string ml = "[MULTILABEL, DENSE]\n$ 2\n$ 1\n$ 2\n0.5 [ 1 0 ]\n0.25 [ 0 1 ]\n";
  WriteWholeFile(dir + "/in.ml", ml);
  WriteWholeFile(dir + "/in.svm", "0 1:0.5\n1 1:0.25\n");
  WriteWholeFile(dir + "/in.arff", "@relation 'r: -C 2'\n@attribute a {0,1}\n@attribute b {0,1}\n"
                                   "@attribute x numeric\n@data\n1,0,0.5\n0,1,0.25\n");
  // mknod needs root, as the CI runs; elsewhere the device cases are skipped.
  bool device = RunCommand("mknod '" + dir + "/full' c 1 7 2>&1").status == 0;
  struct { std::string command, output; } cases[] = {
    {"ml2libsvm in.ml", "out.svm"},
    {"libsvm2ml in.svm", "out.ml"},
    {"arff2ml in.arff", "out.ml"},
    {"mlsplit -test 0.5 in.ml", "part"},
  };
  for (auto &c : cases) {
    // mlsplit writes NAME.train and NAME.gen: the link is the first of them.
    std::string link = c.output == "part" ? "part.train" : c.output;
    RunCommand("cd '" + dir + "' && rm -f target " + link + " && touch target && ln -s target " +
               link);
    t_CommandResult r = RunCommand("cd '" + dir + "' && " BUILD_ROOT "/" + c.command + " " +
                                   c.output + " 2>&1");
    EXPECT_EQ(r.status, 0) << c.command << ": " << r.output;
    struct stat status;
    ASSERT_EQ(lstat((dir + "/" + link).c_str(), &status), 0);
    EXPECT_TRUE(S_ISLNK(status.st_mode)) << c.command;
    EXPECT_FALSE(ReadWholeFile(dir + "/target").empty()) << c.command;
    RunCommand("cd '" + dir + "' && rm -f " + link + " part.gen");
    if (!device)
      continue;
    std::string target = c.output == "part" ? "part" : "full";
    if (c.output == "part")
      RunCommand("cd '" + dir + "' && ln -s full part.train");
    r = RunCommand("cd '" + dir + "' && " BUILD_ROOT "/" + c.command + " " + target + " 2>&1");
    EXPECT_EQ(r.status, 3) << c.command << ": " << r.output;
    ExpectOneStopLine(r, "File error: ", c.command);
    EXPECT_NE(r.output.find("cannot write the file: No space left on device"), std::string::npos)
      << r.output;
    ASSERT_EQ(stat((dir + "/full").c_str(), &status), 0) << c.command;
    EXPECT_TRUE(S_ISCHR(status.st_mode)) << c.command;
    // Only the inputs, the device, the target and the link of mlsplit remain.
    std::string left = RunCommand("cd '" + dir + "' && ls -A | tr '\\n' ' '").output;
    EXPECT_EQ(left, c.output == "part" ? "full in.arff in.ml in.svm part.train target "
                                       : "full in.arff in.ml in.svm target ")
      << c.command;
    RunCommand("cd '" + dir + "' && rm -f part.train");
  }
  RunCommand("rm -rf '" + dir + "'");
}
