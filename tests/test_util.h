#ifndef TESTS_TEST_UTIL_H
#define TESTS_TEST_UTIL_H

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <utility>
#include <vector>
#include <sys/wait.h>
#include <unistd.h>

// OnErrorExit writes to standard output; death tests read standard error.
#define EXPECT_FATAL(statement, code, message)                                                  \
  EXPECT_EXIT({ fflush(stdout); dup2(2, 1); statement; }, ::testing::ExitedWithCode(code), message)

// Label lists of n instances in the toolkit's encoding, backed by vectors.
struct t_Lists {
  std::vector<std::vector<int>> lists;
  std::vector<int *> rows;
  std::vector<int> counts;

  explicit t_Lists(std::vector<std::vector<int>> l) : lists(std::move(l))
  {
    for (auto &list : lists) {
      rows.push_back(list.data());
      counts.push_back((int)list.size());
    }
  }
  int **r() { return rows.data(); }
  const int *c() const { return counts.data(); }
  int n() const { return (int)lists.size(); }
};

// Rows of doubles (the toolkit's scalar) backed by vectors, as an array of row
// pointers.
struct t_Rows {
  std::vector<std::vector<double>> values;
  std::vector<double *> rows;

  explicit t_Rows(std::vector<std::vector<double>> v) : values(std::move(v))
  {
    for (auto &row : values)
      rows.push_back(row.data());
  }
};

// What is left to read in a stream.
inline std::string ReadRest(FILE *f)
{
  std::string text;
  char buffer[4096];
  size_t got;
  while ((got = fread(buffer, 1, sizeof buffer, f)) > 0)
    text.append(buffer, got);
  return text;
}

// Everything written so far to a stream open for update (a tmpfile()).
inline std::string ReadStream(FILE *f)
{
  fflush(f);
  rewind(f);
  return ReadRest(f);
}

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
  result.output = ReadRest(pipe);
  int status = pclose(pipe);
  result.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return result;
}

// The lines of a text, without their newlines.
inline std::vector<std::string> SplitLines(const std::string &text)
{
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);)
    lines.push_back(line);
  return lines;
}

// 64-bit FNV-1a of a text: stable across compilers and standard libraries.
inline uint64_t TextDigest(const std::string &text)
{
  uint64_t h = 1469598103934665603ULL;
  for (unsigned char c : text) {
    h ^= c;
    h *= 1099511628211ULL;
  }
  return h;
}

// The result lines of an output file (those beginning with "@"), time lines
// left out, each with its newline.
inline std::string ResultLines(const std::string &out)
{
  std::string kept;
  for (const std::string &line : SplitLines(out))
    if (line.rfind("@", 0) == 0 && line.find("time") == std::string::npos)
      kept += line + "\n";
  return kept;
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

// The "@" lines of an output file reported under a name, each cut to what
// follows "@name ", leaving out the lines that go on with skip.
inline std::vector<std::string> ReportBlock(const std::string &out, const std::string &name,
                                            const std::string &skip = "")
{
  std::vector<std::string> lines;
  std::istringstream in(out);
  std::string prefix = "@" + name + " ";
  for (std::string line; std::getline(in, line);)
    if (line.rfind(prefix, 0) == 0 && (skip.empty() || line.rfind(prefix + skip, 0) != 0))
      lines.push_back(line.substr(prefix.size()));
  return lines;
}

inline bool FileExists(const std::string &path)
{
  return access(path.c_str(), F_OK) == 0;
}

#endif
