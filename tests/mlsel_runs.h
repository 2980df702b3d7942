#ifndef TESTS_MLSEL_RUNS_H
#define TESTS_MLSEL_RUNS_H

#include <sstream>
#include <string>

#include "test_util.h"

// Runs mlsel on the shared benchmark set `set` with the given parameter file
// text and number of threads, in run_directory (made here). Returns the
// output file without the lines that report a time or echo "ML Use hash
// table"; selected receives the saved selection.
inline std::string RunMlselOnSharedSet(const std::string &run_directory, const std::string &set,
                                       const std::string &params, int threads,
                                       std::string *selected)
{
  std::string data_home = std::string(PROJECT_ROOT) + "/../shared";
  RunCommand("mkdir -p '" + run_directory + "'");
  WriteWholeFile(run_directory + "/params", params);
  // The driver keeps its data sets to the end of the run.
  t_CommandResult r = RunCommand("cd '" + run_directory + "' && HOME='" + data_home +
                                 "' ASAN_OPTIONS=detect_leaks=0 OMP_NUM_THREADS=" +
                                 std::to_string(threads) + " " + MLSEL_BINARY + " " + set +
                                 " params out 2>&1");
  EXPECT_EQ(r.status, 0) << r.output;
  *selected = ReadWholeFile(run_directory + "/" + set + ".selected");
  std::istringstream text(ReadWholeFile(run_directory + "/out"));
  std::string line, kept;
  while (std::getline(text, line))
    if (line.find("time") == std::string::npos && line.find("ML Use hash table") != 0)
      kept += line + "\n";
  return kept;
}

#endif
