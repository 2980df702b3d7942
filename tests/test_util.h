#ifndef TESTS_TEST_UTIL_H
#define TESTS_TEST_UTIL_H

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <sys/wait.h>
#include <unistd.h>

// Output and exit status of a shell command.
struct t_CommandResult {
  int status;
  std::string output;
};

inline t_CommandResult RunCommand(const std::string &command)
{
  t_CommandResult result = {-1, ""};
  FILE *pipe = popen(command.c_str(), "r");
  if (pipe == NULL)
    return result;
  char buffer[4096];
  size_t got;
  while ((got = fread(buffer, 1, sizeof buffer, pipe)) > 0)
    result.output.append(buffer, got);
  int status = pclose(pipe);
  result.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return result;
}

inline std::string ReadWholeFile(const std::string &path)
{
  std::ifstream in(path, std::ios::binary);
  std::stringstream buffer;
  buffer << in.rdbuf();
  return buffer.str();
}

inline void WriteWholeFile(const std::string &path, const std::string &text)
{
  std::ofstream out(path, std::ios::binary);
  out << text;
}

// A fresh directory under the system's temporary folder.
inline std::string MakeTempDirectory()
{
  char pattern[] = "/tmp/toolkit_test_XXXXXX";
  const char *made = mkdtemp(pattern);
  return made != NULL ? std::string(made) : std::string("/tmp");
}

inline bool FileExists(const std::string &path)
{
  return access(path.c_str(), F_OK) == 0;
}

#endif
