#ifndef TESTS_MLSEL_RUNS_H
#define TESTS_MLSEL_RUNS_H

#include <sstream>
#include <string>

#include "test_util.h"

// Runs mlsel on data set `set` below home in dir, made here, with the given
// parameter file text and number of threads. Returns the output file;
// printed, when given, receives what the run printed.
inline std::string RunMlselWithFile(const std::string &home, const std::string &dir,
                                    const std::string &set, const std::string &params,
                                    int threads, std::string *printed = nullptr)
{
  RunCommand("mkdir -p '" + dir + "'");
  WriteWholeFile(dir + "/params", params);
  // The driver keeps its data sets to the end of the run.
  t_CommandResult r = RunCommand("cd '" + dir + "' && HOME='" + home +
                                 "' ASAN_OPTIONS=detect_leaks=0 OMP_NUM_THREADS=" +
                                 std::to_string(threads) + " " MLSEL_BINARY " " + set +
                                 " params out 2>&1");
  EXPECT_EQ(r.status, 0) << r.output;
  if (printed != nullptr)
    *printed = r.output;
  return ReadWholeFile(dir + "/out");
}

// The same with the parameter lines that follow the program identifier line.
inline std::string RunMlsel(const std::string &home, const std::string &dir,
                            const std::string &set, const std::string &params, int threads = 1,
                            std::string *printed = nullptr)
{
  return RunMlselWithFile(home, dir, set, "#########multi-label\n" + params, threads, printed);
}

// The lines of an output file that report no time and do not start with skip.
inline std::string WithoutTimeLines(const std::string &out, const std::string &skip = "")
{
  std::istringstream text(out);
  std::string line, kept;
  while (std::getline(text, line))
    if (line.find("time") == std::string::npos && (skip.empty() || line.find(skip) != 0))
      kept += line + "\n";
  return kept;
}

// Runs mlsel on the shared benchmark set `set` with the given parameter file
// text and number of threads, in run_directory (made here). Returns the
// output file without the lines that report a time or echo "ML Use hash
// table"; selected receives the saved selection.
inline std::string RunMlselOnSharedSet(const std::string &run_directory, const std::string &set,
                                       const std::string &params, int threads,
                                       std::string *selected)
{
  std::string out = RunMlselWithFile(std::string(SHARED_ROOT), run_directory,
                                     set, params, threads);
  *selected = ReadWholeFile(run_directory + "/" + set + ".selected");
  return WithoutTimeLines(out, "ML Use hash table");
}

#endif
