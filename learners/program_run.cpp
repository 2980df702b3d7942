// Outside programs run from an argument vector: no shell sees the arguments,
// so file names with blanks, quotes or ';' reach the program unchanged.
#include "learners/program_run.h"

#include <cerrno>
#include <cstdio>
#include <csignal>
#include <cstring>
#include <spawn.h>
#include <sys/wait.h>

#include "core/run_cleanup.h"

extern char **environ;

bool RunProgram(const std::vector<std::string> &arguments, std::string *failure)
{
  std::vector<char *> argv;
  for (const std::string &argument : arguments)
    argv.push_back(const_cast<char *>(argument.c_str()));
  argv.push_back(NULL);
  // The program writes to the same streams: what is buffered goes first.
  fflush(NULL);
  // A stop signal between the start and the record of the child would leave
  // it running: the signals wait, and the child starts with none held.
  posix_spawnattr_t attributes;
  posix_spawnattr_init(&attributes);
  sigset_t none;
  sigemptyset(&none);
  posix_spawnattr_setsigmask(&attributes, &none);
  posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGMASK);
  pid_t pid;
  HoldStopSignals();
  int error = posix_spawnp(&pid, argv[0], NULL, &attributes, argv.data(), environ);
  if (error == 0)
    SetRunningChild(pid);
  ReleaseStopSignals();
  posix_spawnattr_destroy(&attributes);
  std::string name = arguments[0];
  if (error != 0) {
    if (failure != NULL)
      *failure = name + " could not be started: " + strerror(error);
    return false;
  }
  int status;
  while (waitpid(pid, &status, 0) < 0)
    if (errno != EINTR) {
      SetRunningChild(0);
      if (failure != NULL)
        *failure = name + " could not be waited for: " + strerror(errno);
      return false;
    }
  SetRunningChild(0);
  if (WIFEXITED(status) && WEXITSTATUS(status) == 0)
    return true;
  if (failure != NULL) {
    if (WIFEXITED(status))
      *failure = name + " exited with status " + std::to_string(WEXITSTATUS(status));
    else if (WIFSIGNALED(status))
      *failure = name + " was killed by signal " + std::to_string(WTERMSIG(status));
    else
      *failure = name + " ended with wait status " + std::to_string(status);
  }
  return false;
}

std::string CommandLineText(const std::vector<std::string> &arguments)
{
  std::string text;
  for (const std::string &argument : arguments) {
    if (!text.empty())
      text += ' ';
    bool plain = !argument.empty() &&
                 argument.find_first_not_of("abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ"
                                            "0123456789_-.,/:=+@%") == std::string::npos;
    if (plain) {
      text += argument;
      continue;
    }
    text += '\'';
    for (char c : argument)
      text += c == '\'' ? std::string("'\\''") : std::string(1, c);
    text += '\'';
  }
  return text;
}
