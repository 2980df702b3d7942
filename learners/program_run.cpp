// Outside programs run from an argument vector: no shell sees the arguments,
// so file names with blanks, quotes or ';' reach the program unchanged.
#include "learners/program_run.h"

#include <cerrno>
#include <cstdio>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include "core/run_cleanup.h"

// The child is started with this process's environment, so MLSEL_LEARNERS and PATH carry over.
extern char **environ;

namespace fs = std::filesystem;

// Where the installed learner programs lie, seen from the installed programs.
#ifndef TOOLKIT_LIBEXEC_FROM_BIN
#define TOOLKIT_LIBEXEC_FROM_BIN "../libexec/mlsel"
#endif

// The folder of the running executable, "" when the system does not tell.
static fs::path ExecutableFolder()
{
  std::error_code error;
  // Where /proc/self/exe cannot be read, the error code keeps read_symlink from throwing, and only
  // the MLSEL_LEARNERS folders and PATH remain.
  fs::path executable = fs::read_symlink("/proc/self/exe", error);
  return error ? fs::path() : executable.parent_path();
}

// The nearest learners/external at or above the folder, "" when there is none.
static fs::path SourceLearnerFolder(const fs::path &from)
{
  std::error_code error;
  for (fs::path folder = from; !folder.empty(); folder = folder.parent_path()) {
    fs::path candidate = folder / "learners" / "external";
    if (fs::is_directory(candidate, error))
      return candidate;
    // The root is its own parent, so this check ends the walk there.
    if (folder == folder.parent_path())
      break;
  }
  return fs::path();
}

static bool Executable(const fs::path &path)
{
  std::error_code error;
  // Requiring a regular file keeps a folder with the execute bit from being taken for the program.
  return fs::is_regular_file(path, error) && access(path.c_str(), X_OK) == 0;
}

std::string FindLearnerProgram(const std::string &name, std::string *searched)
{
  std::vector<fs::path> folders;
  const char *listed = getenv("MLSEL_LEARNERS");
  std::string list = listed != NULL ? listed : "";
  // Empty entries are skipped, so "a::b:" gives only a and b. The <= bound still reads the text
  // after the last ':'.
  for (size_t start = 0; start <= list.size();) {
    size_t end = list.find(':', start);
    if (end == std::string::npos)
      end = list.size();
    if (end > start)
      folders.push_back(list.substr(start, end - start));
    start = end + 1;
  }
  fs::path bin = ExecutableFolder();
  fs::path source;
  if (!bin.empty()) {
    // lexically_normal folds "<bin>/../libexec/mlsel" into one clean path, both for the search and
    // for the message.
    folders.push_back((bin / TOOLKIT_LIBEXEC_FROM_BIN).lexically_normal());
    source = SourceLearnerFolder(bin);
    if (!source.empty())
      folders.push_back(source);
  }
  for (const fs::path &folder : folders)
    if (Executable(folder / name))
      return (folder / name).string();
  // Each folder is followed by ", ", so RunProgram can append "nor on PATH" directly.
  if (searched != NULL) {
    *searched = "";
    for (const fs::path &folder : folders)
      *searched += folder.string() + ", ";
    if (!bin.empty() && source.empty())
      *searched += "a learners/external above " + bin.string() + ", ";
  }
  return "";
}

bool RunProgram(const std::vector<std::string> &arguments, std::string *failure)
{
  // The argv pointers point into the strings of arguments, so they stay valid only while arguments
  // lives. The trailing NULL ends the vector as spawn requires.
  std::vector<char *> argv;
  for (const std::string &argument : arguments)
    argv.push_back(const_cast<char *>(argument.c_str()));
  argv.push_back(NULL);
  std::string name = arguments[0], searched;
  // A name holding '/' is used as given. Otherwise an empty result hands the search to
  // posix_spawnp on PATH.
  std::string path = name.find('/') == std::string::npos ? FindLearnerProgram(name, &searched)
                                                         : name;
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
  int error = path.empty()
                  ? posix_spawnp(&pid, name.c_str(), NULL, &attributes, argv.data(), environ)
                  : posix_spawn(&pid, path.c_str(), NULL, &attributes, argv.data(), environ);
  // The child is recorded only when it started, and while the stop signals are still held.
  if (error == 0)
    SetRunningChild(pid);
  ReleaseStopSignals();
  posix_spawnattr_destroy(&attributes);
  if (error != 0) {
    if (failure != NULL) {
      std::string why = strerror(error);
      if (!path.empty())
        why = path + ": " + why;
      else if (error == ENOENT)
        why = searched.empty() ? "not on PATH" : "not in " + searched + "nor on PATH";
      *failure = name + " could not be started: " + why;
    }
    return false;
  }
  int status;
  // A wait interrupted by a signal is retried. Any other error clears the record, because the
  // child can no longer be tracked.
  while (waitpid(pid, &status, 0) < 0)
    if (errno != EINTR) {
      SetRunningChild(0);
      if (failure != NULL)
        *failure = name + " could not be waited for: " + strerror(errno);
      return false;
    }
  SetRunningChild(0);
  // Only a normal exit with status 0 counts as success. Stopped or signalled children fall through
  // to the failure text.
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
    // The empty argument is never plain, so it shows as '' and stays visible as an argument.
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
