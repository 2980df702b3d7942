/*
 * Removes the run's temporary files and stops its child process when SIGINT or SIGTERM arrives.
 * RegisterTemporaryFile copies each path into a growing array, SetRunningChild records the child's
 * pid, and StopCleanlyOnSignals installs the handler that reads both. The array changes only while
 * the stop signals are held, so the handler never sees a half-written entry.
 */
#include "run_cleanup.h"

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <sys/wait.h>
#include <unistd.h>

// Read by the signal handler: the array and its count change only while the
// stop signals are held back.
static char **temporary_files = NULL;
static int temporary_room = 0;
static volatile sig_atomic_t temporary_count = 0;
static volatile sig_atomic_t running_child = 0;
static sigset_t held_signals, previous_mask;

static void StopSignals(sigset_t *set)
{
  sigemptyset(set);
  sigaddset(set, SIGINT);
  sigaddset(set, SIGTERM);
}

void HoldStopSignals()
{
  StopSignals(&held_signals);
  sigprocmask(SIG_BLOCK, &held_signals, &previous_mask);
}

void ReleaseStopSignals()
{
  sigprocmask(SIG_SETMASK, &previous_mask, NULL);
}

void RemoveTemporaryFiles()
{
  for (int i = 0; i < temporary_count; i++)
    unlink(temporary_files[i]);
}

void RegisterTemporaryFile(const std::string &path)
{
  char *copy = strdup(path.c_str());
  if (copy == NULL)
    return;
  HoldStopSignals();
  if (temporary_count == temporary_room) {
    // Room starts at 16 paths and doubles; if growing fails, the path is dropped without an error.
    int room = temporary_room == 0 ? 16 : 2 * temporary_room;
    char **grown = (char **)realloc(temporary_files, room * sizeof(char *));
    if (grown == NULL) {
      ReleaseStopSignals();
      free(copy);
      return;
    }
    temporary_files = grown;
    temporary_room = room;
  }
  temporary_files[temporary_count] = copy;
  // The count grows only after the slot holds the copy, so a signal sees only complete entries.
  temporary_count = temporary_count + 1;
  ReleaseStopSignals();
}

void ForgetTemporaryFiles()
{
  HoldStopSignals();
  int count = temporary_count;
  char **files = temporary_files;
  temporary_count = 0;
  temporary_files = NULL;
  temporary_room = 0;
  ReleaseStopSignals();
  // The copies are freed after the release, once the handler can no longer reach them.
  for (int i = 0; i < count; i++)
    free(files[i]);
  free(files);
}

void SetRunningChild(pid_t child)
{
  running_child = child;
}

static void StopOnSignal(int signal_number)
{
  pid_t child = running_child;
  if (child > 0) {
    kill(child, SIGTERM);
    while (waitpid(child, NULL, 0) < 0 && errno == EINTR) {
    }
  }
  RemoveTemporaryFiles();
  // Restoring the default action and raising again ends the process with the signal's own status.
  signal(signal_number, SIG_DFL);
  raise(signal_number);
}

void StopCleanlyOnSignals()
{
  struct sigaction action;
  memset(&action, 0, sizeof action);
  action.sa_handler = StopOnSignal;
  sigemptyset(&action.sa_mask);
  // Both signals are blocked while the handler runs, so a second one cannot start it again.
  StopSignals(&action.sa_mask);
  sigaction(SIGINT, &action, NULL);
  sigaction(SIGTERM, &action, NULL);
}
