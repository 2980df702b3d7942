// make_template: writes the template parameter file generated from the
// catalogue, to the named file or to standard output.
#include <cstdio>

#include "core/errors.h"
#include "core/param_template.h"
#include "core/program_usage.h"

static const t_ProgramUsage usage = {
  "make_template", "make_template [<output file>]\n",
  "Writes the template parameter file, every key with its default, from the table\n"
  "that the parameter loader reads.",
  "  <output file>     created or truncated (default: standard output)\n",
  "Parameter files", 0, 1};

int main(int argc, char **argv)
{
  CheckProgramArguments(argc, argv, &usage);
  FILE *f = argc == 2 ? fopen(argv[1], "w") : stdout;
  if (f == NULL)
    OnErrorExit(FILE_ERROR, "make_template: Cannot create output file");
  WriteParameterTemplate(f);
  if (fclose(f) != 0)
    OnErrorExit(FILE_ERROR, "make_template: Cannot write output file");
  return 0;
}
