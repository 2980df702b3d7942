// make_template: writes the template parameter file generated from the
// catalogue, to the named file or to standard output.
#include <cstdio>

#include "core/errors.h"
#include "core/param_template.h"

int main(int argc, char **argv)
{
  if (argc > 2) {
    printf("make_template [output file]\n");
    return 1;
  }
  FILE *f = argc == 2 ? fopen(argv[1], "w") : stdout;
  if (f == NULL)
    OnErrorExit(FILE_ERROR, "make_template: Cannot create output file");
  WriteParameterTemplate(f);
  if (fclose(f) != 0)
    OnErrorExit(FILE_ERROR, "make_template: Cannot write output file");
  return 0;
}
