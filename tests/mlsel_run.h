#ifndef TESTS_MLSEL_RUN_H
#define TESTS_MLSEL_RUN_H

#include <sstream>
#include <string>

#include "test_util.h"

// Runs mlsel on data set `set` below home (with `Data directory: "data"` in
// params) in dir, made here, with the parameter lines after the program
// identifier line. Returns the output file; printed, when given, receives
// what the run printed.
inline std::string RunMlsel(const std::string &home, const std::string &dir,
                            const std::string &set, const std::string &params, int threads = 1,
                            std::string *printed = nullptr)
{
  RunCommand("mkdir -p '" + dir + "'");
  WriteWholeFile(dir + "/params", "#########multi-label\n" + params);
  t_CommandResult r = RunCommand("cd '" + dir + "' && HOME='" + home +
                                 "' ASAN_OPTIONS=detect_leaks=0 OMP_NUM_THREADS=" +
                                 std::to_string(threads) + " " MLSEL_BINARY " " + set +
                                 " params out 2>&1");
  EXPECT_EQ(r.status, 0) << r.output;
  if (printed != nullptr)
    *printed = r.output;
  return ReadWholeFile(dir + "/out");
}

// The lines of an output file that report no time.
inline std::string WithoutTimeLines(const std::string &out)
{
  std::istringstream in(out);
  std::string kept;
  for (std::string line; std::getline(in, line);)
    if (line.find("time") == std::string::npos && line.find("Time") == std::string::npos)
      kept += line + "\n";
  return kept;
}

#endif
