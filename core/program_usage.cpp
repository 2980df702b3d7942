// Command-line help shared by every program: --help, --version and the stop
// for a wrong call, so that all programs answer alike.
#include "core/program_usage.h"

#include "core/errors.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#ifndef TOOLKIT_VERSION
#define TOOLKIT_VERSION "unknown"
#endif

const char *ToolkitVersion()
{
  return TOOLKIT_VERSION;
}

// The synopsis lines, the first after "Usage: ", the others aligned below it.
static void PrintSynopsis(const char *synopsis)
{
  const char *line = synopsis;
  bool first = true;
  while (*line != '\0') {
    const char *end = strchr(line, '\n');
    size_t length = end != NULL ? (size_t)(end - line) : strlen(line);
    printf("%s%.*s\n", first ? "Usage: " : "       ", (int)length, line);
    first = false;
    line += length + (end != NULL ? 1 : 0);
  }
}

static void PrintHelp(const t_ProgramUsage *usage)
{
  PrintSynopsis(usage->synopsis);
  printf("\n%s\n", usage->summary);
  if (usage->arguments[0] != '\0')
    printf("\nArguments:\n%s", usage->arguments);
  printf("\nOptions:\n"
         "  -h, --help   this text\n"
         "  --version    the toolkit's version\n"
         "\nMore in the toolkit's README.md, section \"%s\".\n",
         usage->section);
}

// Status 2, as for most command-line programs (1 stays the code of start-up
// failures and unsupported combinations of settings), through the one fatal
// exit, so that a program run inside a process that observes fatal stops
// (the fuzz targets) is stopped like any other failure.
void ExitWithUsage(const t_ProgramUsage *usage, const std::string &reason)
{
  PrintSynopsis(usage->synopsis);
  printf("Try '%s --help' for more information.\n", usage->name);
  OnErrorExit(UNSPECIFIED_ERROR, (std::string(usage->name) + ": " + reason).c_str());
}

void CheckProgramArguments(int argc, char **argv, const t_ProgramUsage *usage)
{
  // Only in first place: later, "-h" may be the value of an option.
  const char *first = argc > 1 ? argv[1] : "";
  if (strcmp(first, "--help") == 0 || strcmp(first, "-h") == 0) {
    PrintHelp(usage);
    fflush(NULL);
    exit(0);
  }
  if (strcmp(first, "--version") == 0) {
    printf("%s (mlsel toolkit) %s\n", usage->name, ToolkitVersion());
    fflush(NULL);
    exit(0);
  }
  if (usage->min_arguments < 0)
    return;
  int given = argc - 1;
  if (given >= usage->min_arguments && given <= usage->max_arguments)
    return;
  std::string expected = std::to_string(usage->max_arguments);
  if (usage->min_arguments == 0 && usage->max_arguments > 0)
    expected = "at most " + expected;
  else if (usage->min_arguments != usage->max_arguments)
    expected = std::to_string(usage->min_arguments) + " to " + expected;
  expected += usage->max_arguments == 1 ? " argument" : " arguments";
  ExitWithUsage(usage, expected + " expected, " + std::to_string(given) + " given");
}
