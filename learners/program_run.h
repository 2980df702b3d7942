#ifndef LEARNERS_PROGRAM_RUN_H
#define LEARNERS_PROGRAM_RUN_H

#include <string>
#include <vector>

// Starts a program found on PATH with the argument vector given (the first
// entry is its name), without a shell, and waits for it. Returns true only
// when it exited normally with status 0; otherwise *failure (when given)
// tells how it ended ("tarnwick.py exited with status 1", "... was killed by
// signal 9", "... could not be started: No such file or directory").
bool RunProgram(const std::vector<std::string> &arguments, std::string *failure);

// The argument vector as one line, each argument that a shell would split or
// interpret shown in single quotes.
std::string CommandLineText(const std::vector<std::string> &arguments);

#endif
