// Starting worker tasks through PVM.
#include "modules/strata_farm/pvm_spawn.h"

#include <cstdio>
#include <string>
#include <vector>

#include <pvm3.h>

#include "core/errors.h"

// libpvm keeps some of its bookkeeping until the process ends; the leak
// checker of sanitized builds is told so (it calls this when it is linked).
extern "C" const char *__lsan_default_suppressions(void)
{
  return "leak:libpvm3.so\n";
}

// libpvm's table of error texts, indexed by minus the code.
extern "C" char *pvm_errlist[];
extern "C" int pvm_nerr;

const char *PvmErrorText(int code)
{
  static thread_local char unknown[32];
  if (code <= 0 && -code < pvm_nerr && pvm_errlist[-code] != NULL)
    return pvm_errlist[-code];
  snprintf(unknown, sizeof unknown, "PVM error %d", code);
  return unknown;
}

// libpvm catches the children's output into one stream per process; this is
// that stream, opened by the first spawn that names a file.
static FILE *caught_output = NULL;
static std::string caught_name;

static void CatchWorkerOutput(const char *output)
{
  if (output == NULL || output[0] == '\0')
    return;
  if (caught_output != NULL && caught_name == output)
    return;
  StopCatchingWorkerOutput();
  caught_output = fopen(output, "a");
  if (caught_output == NULL) {
    std::string message = std::string("PVMSpawn: Cannot open the workers' output file ") + output;
    OnErrorExit(FILE_ERROR, message.c_str());
  }
  // Lines of different workers must not be cut into each other.
  setvbuf(caught_output, NULL, _IOLBF, 0);
  caught_name = output;
  pvm_catchout(caught_output);
}

void StopCatchingWorkerOutput(void)
{
  if (caught_output == NULL)
    return;
  pvm_catchout(NULL);
  fclose(caught_output);
  caught_output = NULL;
  caught_name.clear();
}

int PVMSpawn(int count, const char *program, int *tids, char **args, int flag,
             const char *output, int show_progress)
{
  if (count <= 0)
    return 0;
  CatchWorkerOutput(output);
  std::vector<int> spawned(count);
  int started = pvm_spawn(const_cast<char *>(program), args, flag, const_cast<char *>(""), count,
                          spawned.data());
  // pvm_spawn answers a failure to reach the daemon with a code and no tids.
  if (started < 0)
    for (int t = 0; t < count; t++)
      spawned[t] = started;
  int next = 0;
  for (int t = 0; t < count; t++)
    if (spawned[t] > 0)
      tids[next++] = spawned[t];
  int running = next;
  for (int t = 0; t < count; t++)
    if (spawned[t] <= 0) {
      tids[next++] = spawned[t];
      if (show_progress >= 0)
        fprintf(stderr, "PVMSpawn: %s not started: %s\n", program, PvmErrorText(spawned[t]));
    }
  return running;
}
