#ifndef DATA_ML_TEXT_H
#define DATA_ML_TEXT_H

// The multi-label text format read as text, for the conversion and splitting
// tools: every instance keeps its line and its value texts as written, so
// that what the tools copy is copied exactly, and instances without labels
// are kept. Faults end the run with code 3 and a message
// "program: path:line: what was expected".

#include <cstdio>
#include <fstream>
#include <string>
#include <utility>
#include <vector>

[[noreturn]] void TextFileError(const char *program, const std::string &path, int line,
                                const std::string &message);

// One instance line.
struct t_MLTextLine {
  std::string text;                                 // the line without its newline
  std::vector<std::pair<int, std::string>> values;  // (1-based feature, value text), as written,
                                                    // when the reader keeps them
  std::vector<int> labels;                          // 0-based labels whose flag is set, ascending
};

// A multi-label file open for reading, its header read.
struct t_MLTextReader {
  const char *program;
  std::string path;
  std::ifstream in;
  int line;  // number of the last line read
  bool sparse;
  int n, d, L;
  int read;          // instances read so far
  bool keep_values;  // fill the lines' values (false after opening)
  std::vector<std::pair<size_t, size_t>> tokens;  // scratch: start and length of each token
  std::vector<int> features;                      // scratch: the features of a sparse line
};

void OpenMultiLabelText(t_MLTextReader *r, const char *program, const std::string &path);
// Reads and checks the next of the n instances; false after the last one.
bool NextMultiLabelLine(t_MLTextReader *r, t_MLTextLine *instance);
// Reads the next instance line unchecked, for a file checked before.
bool NextMultiLabelText(t_MLTextReader *r, std::string *text);

void WriteMultiLabelHeader(FILE *f, bool sparse, long n, int d, int L);
// The line's features and label flags: "v v [ 0 1 ]" or "f:v f:v [ 0 1 ]".
void WriteMultiLabelLine(FILE *f, bool sparse, const std::vector<std::pair<int, std::string>> &values,
                         const std::vector<int> &labels, int L);

// Output files that appear whole or not at all: a regular file (or a new
// one) is written under a temporary name of its own beside it and renamed
// into place once every one is complete. A path that names anything else (a
// symbolic link, a device, a pipe) is written directly, so that the link or
// the device stays what it is. On a failure only the temporary files that the
// program created are removed, on a fatal stop (OnErrorExit) as well.
struct t_OutputFiles {
  const char *program;
  std::vector<std::string> paths;
  std::vector<FILE *> files;
  std::vector<std::string> temporaries;  // beside each path; empty when written directly
};

FILE *OpenOutputFile(t_OutputFiles *outputs, const std::string &path);
// Closes every file and renames it into place; a write that failed removes
// the temporary files and ends the run (code 3, naming the file).
void CommitOutputFiles(t_OutputFiles *outputs);

#endif
