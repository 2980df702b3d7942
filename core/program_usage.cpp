// Command-line help shared by every program: --help, --version and the stop
// for a wrong call, so that all programs answer alike.
#include "core/program_usage.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#ifndef TOOLKIT_VERSION
#define TOOLKIT_VERSION "unknown"
#endif

// Exit status of a wrong call, as for most command-line programs; 1 stays the
// code of start-up failures and unsupported combinations of settings.
static const int USAGE_STATUS = 2;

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

void ExitWithUsage(const t_ProgramUsage *usage, const std::string &reason)
{
  printf("%s: %s\n", usage->name, reason.c_str());
  PrintSynopsis(usage->synopsis);
  printf("Try '%s --help' for more information.\n", usage->name);
  fflush(NULL);
  exit(USAGE_STATUS);
}

static std::string CountText(int count)
{
  return std::to_string(count) + (count == 1 ? " argument" : " arguments");
}

void CheckProgramArguments(int argc, char **argv, const t_ProgramUsage *usage)
{
  for (int a = 1; a < argc; a++) {
    if (strcmp(argv[a], "--help") == 0 || strcmp(argv[a], "-h") == 0) {
      PrintHelp(usage);
      fflush(NULL);
      exit(0);
    }
    if (strcmp(argv[a], "--version") == 0) {
      printf("%s (mlsel toolkit) %s\n", usage->name, ToolkitVersion());
      fflush(NULL);
      exit(0);
    }
  }
  if (usage->min_arguments < 0)
    return;
  int given = argc - 1;
  if (given >= usage->min_arguments && given <= usage->max_arguments)
    return;
  std::string expected = usage->min_arguments == usage->max_arguments
                           ? CountText(usage->min_arguments)
                           : std::to_string(usage->min_arguments) + " to " +
                               CountText(usage->max_arguments);
  ExitWithUsage(usage, CountText(given) + " given, " + expected + " expected");
}
