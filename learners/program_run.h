#ifndef LEARNERS_PROGRAM_RUN_H
#define LEARNERS_PROGRAM_RUN_H

#include <string>
#include <vector>

// The learner programs (and `ranger`) are looked for, in this order, in the
// folders of the environment variable MLSEL_LEARNERS (separated by ':'), in
// the learner folder installed beside the executable (<bin>/../libexec/mlsel),
// in the source tree's learners/external, the nearest one above the
// executable's folder (a build folder inside the source tree), and last on
// PATH. No PATH edit is needed for the toolkit's own programs.

// The full path of the executable file called name in the folders before
// PATH, or "" when none holds it; *searched (when given) then lists the
// folders looked in.
std::string FindLearnerProgram(const std::string &name, std::string *searched);

// Starts a program with the argument vector given (the first entry is its
// name; a name without '/' is looked for as above), without a shell, and
// waits for it. Returns true only when it exited normally with status 0;
// otherwise *failure (when given) tells how it ended ("tarnwick.py exited with
// status 1", "... was killed by signal 9", "... could not be started: not in
// /opt/t/libexec/mlsel, a learners/external above /opt/t/bin, nor on PATH").
bool RunProgram(const std::vector<std::string> &arguments, std::string *failure);

// The argument vector as one line, each argument that a shell would split or
// interpret shown in single quotes.
std::string CommandLineText(const std::vector<std::string> &arguments);

#endif
