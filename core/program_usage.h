#ifndef CORE_PROGRAM_USAGE_H
#define CORE_PROGRAM_USAGE_H

#include <string>

// What a program of the toolkit says about how it is called. Every text is
// plain; lines of synopsis and arguments end with '\n'.
struct t_ProgramUsage {
  const char *name;       // "mlsel"
  const char *synopsis;   // one line per form of call, each starting with the name
  const char *summary;    // what the program does, in a line or two
  const char *arguments;  // one indented line per argument or option
  const char *section;    // the README section that tells more
  int min_arguments;      // accepted counts of arguments after the program name;
  int max_arguments;      // min_arguments < 0: the program checks them itself
};

// The one call at the top of a program's main. "--help" or "-h" as the first
// argument prints the usage, the arguments and the README section on
// standard output and exits with status 0; "--version" there prints the
// toolkit's version and exits with status 0. Otherwise, when the counts are
// given and the number of arguments lies outside them, the program stops as
// ExitWithUsage does.
void CheckProgramArguments(int argc, char **argv, const t_ProgramUsage *usage);

// For a program that finds a wrong call after reading its options: prints the
// usage lines and a pointer to --help on standard output, then stops through
// OnErrorExit with code 2 and "<name>: <reason>".
[[noreturn]] void ExitWithUsage(const t_ProgramUsage *usage, const std::string &reason);

// The toolkit's version ("0.1.0"), the same as the Python package's.
const char *ToolkitVersion();

#endif
