/*
 * Turns a fuzz input into a command line and runs a tool's main on it, then checks that a file it
 * wrote reads back. SplitFuzzInput strips an optional leading "#!" line of options from the body;
 * RunMain then builds argv from those options and the scratch file paths.
 */
#include "fuzz/fuzz_options.h"

#include <set>
#include <sstream>
#include <sys/stat.h>

#include "data/ml_text.h"
#include "fuzz/fuzz_support.h"

t_FuzzInput SplitFuzzInput(const uint8_t *bytes, size_t size)
{
  t_FuzzInput input;
  input.body.assign((const char *)bytes, size);
  // Without a leading "#!" the whole input is the body and no options are given.
  if (input.body.compare(0, 2, "#!") != 0)
    return input;
  size_t end = input.body.find('\n');
  std::istringstream words(input.body.substr(2, end == std::string::npos ? std::string::npos : end - 2));
  std::string word;
  // Only options and the values of those that take one: a bare word would be
  // taken for a file to write, outside the scratch folder.
  static const std::set<std::string> known = {"-dense", "-sparse", "-class", "-features",
                                               "-labels", "-first-label"};
  bool value = false;
  // At most 8 words are taken. The word after a value-taking option is kept whatever it is: "#!
  // -class 3 foo -dense" gives -class, 3, -dense, dropping foo.
  while (words >> word && input.options.size() < 8) {
    if (!value && known.count(word) == 0)
      continue;
    input.options.push_back(word);
    // Stays false after a value, so the next word must be a known option again.
    value = !value && (word == "-class" || word == "-features" || word == "-labels" ||
                       word == "-first-label");
  }
  input.body.erase(0, end == std::string::npos ? std::string::npos : end + 1);
  return input;
}

int RunMain(int (*main_function)(int, char **), const std::vector<std::string> &arguments)
{
  std::vector<std::string> texts = {"fuzz"};
  texts.insert(texts.end(), arguments.begin(), arguments.end());
  std::vector<char *> argv;
  for (std::string &text : texts)
    argv.push_back(&text[0]);
  // argv[argc] is NULL, as for a real main.
  argv.push_back(NULL);
  return main_function((int)texts.size(), argv.data());
}

bool FileExists(const std::string &path)
{
  struct stat status;
  return stat(path.c_str(), &status) == 0;
}

void CheckMultiLabelFile(const std::string &path, const char *writer)
{
  // RunReader returns false when reading stopped the run; reading every line with values kept
  // makes each value parse.
  bool read = RunReader([&] {
    t_MLTextReader reader;
    OpenMultiLabelText(&reader, "check", path);
    reader.keep_values = true;
    t_MLTextLine line;
    while (NextMultiLabelLine(&reader, &line)) {
    }
  });
  if (!read)
    FuzzFailure(std::string(writer) + " wrote a file that does not read back: " +
                LastStopMessage());
}
