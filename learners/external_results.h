#ifndef LEARNERS_EXTERNAL_RESULTS_H
#define LEARNERS_EXTERNAL_RESULTS_H

#include <cstdio>
#include <string>
#include <vector>

#include "core/types.h"

// Reading back what the external learner programs leave, shared by the
// script route and the `ranger` route. Every fault ends the run (code 3).

// Opens a result file for reading; a missing one stops with message.
FILE *OpenResultFile(const std::string &path, const char *message);

// One line of the file without its newline; false at the end of the file.
bool ReadResultLine(FILE *f, std::string *line);

// Reads the classes predicted for the m test instances (first_class ..
// first_class + classes - 1, whitespace apart) and counts them into
// confusion[true][predicted - first_class], which it zeroes first. A short
// file or a class out of range stops the run.
void CountPredictedClasses(FILE *f, const std::string &path, int m, const int *tlabels,
                           int classes, int first_class, int **confusion);

// Margin of an instance of class y from per-class values (probabilities or
// vote shares): its own value less the largest value of another class, that
// largest value starting at 0.
scalar ClassMargin(const scalar *values, int classes, int y);

// Average (0 for no instances) and minimum (1e21 for none) of the instance
// margins, and each of them when margins is given.
void StoreMargins(const std::vector<scalar> &instance_margins, scalar *average_margin,
                  scalar *minimum_margin, scalar *margins);

// The stop of a failed program run: the command on standard output, then the
// run ends with code 3 and the message followed by how the program ended.
[[noreturn]] void StopAfterFailedRun(const std::vector<std::string> &arguments,
                                     const std::string &failure, const char *message);

// Removes the files that exist among paths.
void RemoveFiles(const std::vector<std::string> &paths);

#endif
