#ifndef CORE_RUN_SETUP_H
#define CORE_RUN_SETUP_H

#include <string>

#include "parameters.h"

// Steps the experiment programs share at their start.

// Seeds the random generator from "Seed", or from the random device when it
// is 0, writes the seed line to the output file and returns the seed used.
int SeedRun(const t_Parameters *p);
// $HOME/<"Data directory">.
std::string DataDirectory(const t_Parameters *p);
// Path of <base><extension> below the directory; absent, the run ends (code 3)
// with the message followed by the file name tried, the data set and the
// directory searched.
std::string FindDataFile(const char *base, const char *extension, const std::string &directory,
                         const char *message);

#endif
