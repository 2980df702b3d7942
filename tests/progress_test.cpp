#include <gtest/gtest.h>

#include <fcntl.h>
#include <pty.h>
#include <string>
#include <vector>

#include "core/progress.h"
#include "test_util.h"

// The progress line of long searches: its figures, and that it reaches a
// terminal on standard error only, leaving the output file and standard
// output as they are without one.

TEST(ProgressLine, FiguresAndTimeLeft)
{
  struct t_Case {
    int total, step;
    double time_limit, evaluation_limit;
    long evaluations;
    double elapsed;
    const char *line;
  } cases[] = {
      // A quarter of the steps in 10 s: 30 s left; 500 evaluations in 10 s.
      {100, 25, 0, 0, 500, 10, "CHC generation  25/100  best 0.750000  50 evaluations/s  0:00:30 left"},
      // Half of a 20 s limit gone: the limit ends the search first.
      {1000, 5, 20, 0, 80, 10, "CHC generation    5/1000  best 0.750000  8 evaluations/s  0:00:10 left"},
      // Three quarters of the evaluation limit used in 30 s.
      {100, 1, 0, 1000, 750, 30, "CHC generation   1/100  best 0.750000  25 evaluations/s  0:00:10 left"},
      {10, 1, 0, 0, 1, 400, "CHC generation  1/10  best 0.750000  0 evaluations/s  1:00:00 left"},
      // Nothing measured yet.
      {10, 0, 0, 0, 0, 0, "CHC generation  0/10  best 0.750000  0 evaluations/s  --:--:-- left"},
  };
  for (const t_Case &c : cases) {
    t_Progress progress;
    StartProgress(&progress, "CHC generation", c.total);
    progress.time_limit = c.time_limit;
    progress.evaluation_limit = c.evaluation_limit;
    EXPECT_EQ(ProgressLine(&progress, c.step, 0.75, c.evaluations, c.elapsed), c.line);
  }
}

// mlsel with standard error on a pseudo-terminal and standard output in a
// file; returns what the terminal received.
static std::string RunOnTerminal(const std::string &dir, const std::string &params,
                                 const std::string &output, const std::string &stdout_path)
{
  std::string home = "HOME=" + std::string(SHARED_ROOT);
  std::vector<const char *> argv = {MLSEL_BINARY, "emotions", params.c_str(), output.c_str(),
                                    nullptr};
  std::vector<const char *> envp = {home.c_str(), "ASAN_OPTIONS=detect_leaks=0",
                                    "OMP_NUM_THREADS=1", nullptr};
  int master, slave;
  if (openpty(&master, &slave, NULL, NULL, NULL) != 0)
    return "no pseudo-terminal";
  int out = open(stdout_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  // Between fork and exec only calls that allocate nothing.
  pid_t child = fork();
  if (child == 0) {
    if (chdir(dir.c_str()) != 0)
      _exit(127);
    dup2(out, 1);
    dup2(slave, 2);
    close(master);
    execve(argv[0], (char **)argv.data(), (char **)envp.data());
    _exit(127);
  }
  close(slave);
  close(out);
  std::string terminal;
  char buffer[4096];
  ssize_t got;
  // Ends with an error (EIO) once the child has closed the terminal.
  while ((got = read(master, buffer, sizeof buffer)) > 0)
    terminal.append(buffer, got);
  close(master);
  int status;
  waitpid(child, &status, 0);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << terminal;
  return terminal;
}

static std::string WithoutTimeLines(const std::string &text)
{
  std::istringstream in(text);
  std::string line, kept;
  while (std::getline(in, line))
    if (line.find("time") == std::string::npos && line.find("Time") == std::string::npos)
      kept += line + "\n";
  return kept;
}

class ProgressTerminalTest : public ::testing::Test {
protected:
  std::string dir;
  void SetUp() override
  {
    if (!FileExists(std::string(SHARED_ROOT) + "/data/emotions/emotions.train"))
      GTEST_SKIP() << "shared data absent";
    dir = MakeTempDirectory();
  }
  void TearDown() override
  {
    if (!dir.empty())
      RunCommand("rm -rf '" + dir + "'");
  }
  std::string Params(const std::string &lines)
  {
    std::string text = ReadWholeFile(std::string(PROJECT_ROOT) + "/examples/chc.params");
    // Right after the first line: the first line of a key wins.
    size_t first = text.find('\n') + 1;
    WriteWholeFile(dir + "/params", text.substr(0, first) + lines + text.substr(first));
    return "params";
  }
};

// A search stopped by a time limit of 1 s runs longer than a second, so the
// line must appear; it is blanked at the end and goes nowhere else.
TEST_F(ProgressTerminalTest, LongSearchShowsOneUpdatingLineOnTheTerminal)
{
  std::string terminal = RunOnTerminal(dir, Params("Generations: 1000000\nTime limit: 1\n"),
                                       "out", dir + "/stdout");
  size_t at = terminal.find("\rCHC generation ");
  ASSERT_NE(at, std::string::npos) << terminal;
  EXPECT_NE(terminal.find("/1000000  best ", at), std::string::npos) << terminal;
  EXPECT_NE(terminal.find(" evaluations/s  ", at), std::string::npos) << terminal;
  EXPECT_NE(terminal.find(" left", at), std::string::npos) << terminal;
  // Blanked: the last thing written is a carriage return after blanks.
  ASSERT_GE(terminal.size(), 2u);
  EXPECT_EQ(terminal.substr(terminal.size() - 2), " \r");
  for (std::string file : {"/out", "/stdout"})
    EXPECT_EQ(ReadWholeFile(dir + file).find("evaluations/s"), std::string::npos) << file;
}

// The same run with standard error on a terminal and on a pipe writes the
// same output file and the same standard output, apart from times.
TEST_F(ProgressTerminalTest, OutputsDoNotDependOnTheTerminal)
{
  std::string params = Params("Generations: 400\n");
  std::string terminal = RunOnTerminal(dir, params, "tty.out", dir + "/tty.stdout");
  t_CommandResult piped = RunCommand("cd '" + dir + "' && HOME='" SHARED_ROOT
                                     "' ASAN_OPTIONS=detect_leaks=0 OMP_NUM_THREADS=1 " +
                                     MLSEL_BINARY " emotions params pipe.out 2>/dev/null");
  ASSERT_EQ(piped.status, 0);
  std::string tty_out = ReadWholeFile(dir + "/tty.out");
  ASSERT_NE(tty_out.find("@Ok"), std::string::npos);
  EXPECT_EQ(WithoutTimeLines(tty_out), WithoutTimeLines(ReadWholeFile(dir + "/pipe.out")));
  EXPECT_EQ(WithoutTimeLines(ReadWholeFile(dir + "/tty.stdout")), WithoutTimeLines(piped.output));
}

// Off a terminal the per-generation lines of "Show progress: 1" end with a
// newline: a log holds whole lines and no carriage return.
TEST_F(ProgressTerminalTest, LoopLinesOffATerminalEndWithNewlines)
{
  t_CommandResult piped = RunCommand("cd '" + dir + "' && HOME='" SHARED_ROOT
                                     "' ASAN_OPTIONS=detect_leaks=0 OMP_NUM_THREADS=1 " +
                                     MLSEL_BINARY " emotions " +
                                     Params("Show progress: 1\nGenerations: 3\n") +
                                     " out 2>/dev/null");
  ASSERT_EQ(piped.status, 0) << piped.output;
  EXPECT_NE(piped.output.find("Generation: 1/3\n"), std::string::npos) << piped.output;
  EXPECT_NE(piped.output.find("Generation: 3/3\n"), std::string::npos) << piped.output;
  EXPECT_EQ(piped.output.find('\r'), std::string::npos) << piped.output;
}
