/*
 * Start-of-run helpers shared by the experiment programs. SeedRun fixes the random generator's
 * seed and records it in the output file. DataDirectory builds the data folder from HOME and the
 * parameters, and FindDataFile looks a data set file up below that folder. Each ends the run
 * through OnErrorExit instead of returning a failure.
 */
#include "run_setup.h"

#include <cstdio>
#include <cstdlib>
#include <sys/stat.h>
#include <unistd.h>

#include "errors.h"
#include "files.h"
#include "random.h"

int SeedRun(const t_Parameters *p)
{
  int seed = p->seed;
  if (seed != 0) {
    fprintf(p->out_file, "Random seed: %d (fixed)\n", seed);
  } else {
    // A seed of 0 asks for a drawn seed. The int's bytes come straight from the device, so the
    // drawn seed may be negative.
    FILE *device = fopen("/dev/urandom", "rb");
    if (device == NULL)
      OnErrorExit(NOT_IMPLEMENTED, "main: Cannot open random device\n");
    if (fread(&seed, sizeof seed, 1, device) != 1)
      OnErrorExit(READ_FAILED, "main");
    fclose(device);
    fprintf(p->out_file, "Random seed: %d\n", seed);
    // The drawn seed must survive a run that is killed right after.
    fflush(p->out_file);
    fdatasync(fileno(p->out_file));
  }
  // The int is converted to unsigned, so a seed of -1 seeds the generator with UINT_MAX.
  SeedRandomGenerator((unsigned int)seed);
  return seed;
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
  // The directory is HOME joined with a setting: say so when it is missing.
  struct stat status;
  if (stat(directory.c_str(), &status) != 0 || !S_ISDIR(status.st_mode))
    OnErrorExit(FILE_ERROR, ("Cannot open datasets directory: " + directory +
                             " ($HOME and \"Data directory\"), looking for " + name).c_str());
  std::string path;
  if (!FindFile(name.c_str(), directory.c_str(), &path))
    OnErrorExit(FILE_ERROR, (std::string(message) + ": no " + name + " for data set \"" + base +
                             "\" below " + directory).c_str());
  return path;
}
