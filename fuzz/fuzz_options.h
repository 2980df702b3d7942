#ifndef FUZZ_FUZZ_OPTIONS_H
#define FUZZ_FUZZ_OPTIONS_H

// The converters take options on their command line. An input may begin with
// a line "#! option ..." giving them; the line is a comment to both input
// formats and is removed before the file is written.

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

struct t_FuzzInput {
  std::vector<std::string> options;
  std::string body;
};

t_FuzzInput SplitFuzzInput(const uint8_t *bytes, size_t size);

// Runs a converter's main with the arguments (the program name is added).
int RunMain(int (*main_function)(int, char **), const std::vector<std::string> &arguments);

// The file at path exists.
bool FileExists(const std::string &path);

// Reads a written multi-label file through the checking text reader: a
// converter's output must always read back.
void CheckMultiLabelFile(const std::string &path, const char *writer);

#endif
