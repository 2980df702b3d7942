// mlsel: one multi-label experiment, configured by a parameter file.
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <fcntl.h>
#include <string>
#include <unistd.h>

#include "core/errors.h"
#include "core/files.h"
#include "core/param_loader.h"
#include "core/parameters.h"
#include "core/random.h"

static void SeedRun(t_Parameters *p)
{
  if (p->seed != 0) {
    fprintf(p->out_file, "Random seed: %d (fixed)\n", p->seed);
  } else {
    FILE *device = fopen("/dev/urandom", "rb");
    if (device == NULL)
      OnErrorExit(NOT_IMPLEMENTED, "main: Cannot open random device\n");
    if (fread(&p->seed, sizeof p->seed, 1, device) != 1)
      OnErrorExit(READ_FAILED, "main");
    fclose(device);
    fprintf(p->out_file, "Random seed: %d\n", p->seed);
    // The drawn seed must survive a run that is killed right after.
    fflush(p->out_file);
    fdatasync(fileno(p->out_file));
  }
  SeedRandomGenerator((unsigned int)p->seed);
}

static std::string DataDirectory(const t_Parameters *p)
{
  const char *home = getenv("HOME");
  if (home == NULL)
    OnErrorExit(FILE_ERROR, "main: HOME is not set");
  return JoinPath(home, p->datad);
}

static std::string FindDataFile(const char *base, const char *extension,
                                const std::string &directory, const char *message)
{
  std::string name = std::string(base) + extension;
  std::string path;
  if (!FindFile(name.c_str(), directory.c_str(), &path))
    OnErrorExit(FILE_ERROR, message);
  return path;
}

int main(int argc, char **argv)
{
  if (argc < 4) {
    printf("multi-label problem parameters output\n");
    return 1;
  }
  t_Parameters p = {};
  p.out_file = fopen(argv[3], "w");
  if (p.out_file == NULL)
    OnErrorExit(NOT_IMPLEMENTED, "main: Cannot open output file\n");
  LoadGlobalParameters(&p, argv[2], "multi-label");
  SeedRun(&p);
  time_t start = time(NULL);

  std::string directory = DataDirectory(&p);
  std::string train_path = FindDataFile(argv[1], ".train", directory, "Training file not found");
  std::string test_path = FindDataFile(argv[1], ".gen", directory, "Test file not found");
  (void)train_path;
  (void)test_path;

  long elapsed = (long)(time(NULL) - start);
  fprintf(p.out_file, "@Total time: %ld\n", elapsed);
  printf("Elapsed time: %02ld:%02ld:%02ld\n", elapsed / 3600, (elapsed % 3600) / 60, elapsed % 60);
  fprintf(p.out_file, "@Ok\n");
  fclose(p.out_file);
  return 0;
}
