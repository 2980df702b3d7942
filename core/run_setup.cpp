#include "run_setup.h"

#include <cstdio>
#include <cstdlib>
#include <unistd.h>

#include "errors.h"
#include "files.h"
#include "random.h"

void SeedRun(t_Parameters *p)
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

std::string DataDirectory(const t_Parameters *p)
{
  const char *home = getenv("HOME");
  if (home == NULL)
    OnErrorExit(FILE_ERROR, "main: HOME is not set");
  return JoinPath(home, p->datad);
}

std::string FindDataFile(const char *base, const char *extension, const std::string &directory,
                         const char *message)
{
  std::string name = std::string(base) + extension;
  std::string path;
  if (!FindFile(name.c_str(), directory.c_str(), &path))
    OnErrorExit(FILE_ERROR, message);
  return path;
}

void AdjustkBounds(t_Parameters *p, int n)
{
  if (p->ml_knn_max_k > n)
    p->ml_knn_max_k = n;
  if (p->ml_ksnn_max_k < p->ml_knn_max_k)
    p->ml_ksnn_max_k = p->ml_knn_max_k;
}
