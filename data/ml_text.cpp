// The multi-label text format read and written as text by the tools.
#include "data/ml_text.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>

#include "core/errors.h"
#include "core/run_cleanup.h"

// Builds "program: path:line: message", leaving out the line when it is 0 or less, and ends the
// run with FILE_ERROR.
void TextFileError(const char *program, const std::string &path, int line,
                   const std::string &message)
{
  std::string text = std::string(program) + ": " + path;
  if (line > 0)
    text += ":" + std::to_string(line);
  text += ": " + message;
  OnErrorExit(FILE_ERROR, text.c_str());
}

// Names the reader's current line, which NextLine advances once per line read, so the message
// points at the line just taken.
[[noreturn]] static void Fail(const t_MLTextReader *r, const std::string &message)
{
  TextFileError(r->program, r->path, r->line, message);
}

static bool IsSeparator(char c)
{
  // A newline is not a separator: getline has already removed it. A '\r' is removed by NextLine at
  // the end of a line but is still a separator inside one.
  return c == ' ' || c == ',' || c == '\t' || c == '\r';
}

// Start and length of every token of the line.
static void Tokens(const std::string &line, std::vector<std::pair<size_t, size_t>> *tokens)
{
  // The result is start and length pairs into line. For example, "1,2 [ 0 1 ]" gives (0,1) (2,1)
  // (4,1) (6,1) (8,1) (10,1); runs of separators give no empty tokens.
  tokens->clear();
  size_t i = 0, n = line.size();
  while (i < n) {
    while (i < n && IsSeparator(line[i]))
      i++;
    size_t start = i;
    while (i < n && !IsSeparator(line[i]))
      i++;
    if (i > start)
      tokens->push_back({start, i - start});
  }
}

// The text of s from at for length characters is one finite number; the text
// goes on with a separator or ends there.
static bool IsFiniteNumber(const char *s, size_t length)
{
  // Because end must land exactly at s + length, a number must fill the whole token: "1.5x" or a
  // prefix such as "1e" of "1e5x" fails. The check relies on the separator after the token
  // stopping strtod.
  char *end;
  double v = strtod(s, &end);
  return length > 0 && end == s + length && std::isfinite(v);
}

// ... one C integer constant (decimal, 0 octal, 0x hexadecimal).
static bool IsInteger(const char *s, size_t length, long *value)
{
  // errno is cleared so that an ERANGE from strtol is seen. The isspace test rejects leading white
  // space that strtol would otherwise skip, and length 0 is rejected even though strtol still
  // runs.
  char *end;
  errno = 0;
  *value = strtol(s, &end, 0);
  return length > 0 && !isspace((unsigned char)*s) && end == s + length && errno == 0;
}

static std::string Quoted(const std::string &token)
{
  // An empty token means nothing was found there, so the message says "the end of the line"
  // instead of quoting an empty string.
  return token.empty() ? std::string("the end of the line") : QuotedInput(token);
}

static bool NextLine(t_MLTextReader *r, std::string *text)
{
  // The line count goes up for every line read, blank ones included. A trailing '\r' of a CRLF
  // file is dropped so that the last token stays clean.
  if (!std::getline(r->in, *text))
    return false;
  r->line++;
  if (!text->empty() && text->back() == '\r')
    text->pop_back();
  return true;
}

// A record "$ count": blank lines before it are skipped.
static int ReadCount(t_MLTextReader *r, const char *what)
{
  // Lines of spaces and tabs only are skipped, and each is still counted. For example, "  $  42 "
  // gives at = 2, rest "  42 " and number "42". A bare "$" leaves number empty and fails.
  std::string text;
  do {
    if (!NextLine(r, &text))
      Fail(r, std::string("the file ends before the number of ") + what);
  } while (text.find_first_not_of(" \t") == std::string::npos);
  size_t at = text.find_first_not_of(" \t");
  long value;
  std::string rest = text.substr(at + 1);
  size_t first = rest.find_first_not_of(" \t"), last = rest.find_last_not_of(" \t");
  std::string number = first == std::string::npos ? "" : rest.substr(first, last - first + 1);
  // The bound is INT_MAX, so the int cast keeps the value. strtol also accepts "+5", "0x10" (16)
  // and "010" (8).
  if (text[at] != '$' || !IsInteger(number.c_str(), number.size(), &value) || value < 0 ||
      value > 2147483647L)
    Fail(r, std::string("expected \"$ number of ") + what + "\"");
  return (int)value;
}

// Reader fields are reset before the header is read. Only a case-insensitive prefix of the marker
// line is compared, so text after the closing bracket is accepted. The three counts are then read
// in the order instances, features, labels.
void OpenMultiLabelText(t_MLTextReader *r, const char *program, const std::string &path)
{
  r->program = program;
  r->path = path;
  r->line = 0;
  r->read = 0;
  r->keep_values = false;
  r->in.open(path);
  if (!r->in)
    Fail(r, "cannot open the file");
  std::string marker;
  if (!NextLine(r, &marker))
    Fail(r, "empty file");
  if (strncasecmp(marker.c_str(), "[MULTILABEL, SPARSE]", 20) == 0)
    r->sparse = true;
  else if (strncasecmp(marker.c_str(), "[MULTILABEL, DENSE]", 19) == 0)
    r->sparse = false;
  else
    Fail(r, "expected \"[MULTILABEL, DENSE]\" or \"[MULTILABEL, SPARSE]\"");
  r->n = ReadCount(r, "instances");
  r->d = ReadCount(r, "features");
  r->L = ReadCount(r, "labels");
}

// The text of token t, or "" past the last one.
static std::string TokenText(const t_MLTextReader *r, const std::string &line, size_t t)
{
  return t < r->tokens.size() ? line.substr(r->tokens[t].first, r->tokens[t].second) : "";
}

// Checks the feature values before the bracket; returns the bracket's token.
static size_t ReadValues(t_MLTextReader *r, t_MLTextLine *instance)
{
  // For dense lines, exactly d number tokens are required. Kept values hold the 1-based feature
  // and its original text, so that writing them back reproduces the input. For sparse lines, pairs
  // run until the first token without a colon. Duplicates are found by sorting the feature
  // numbers: "3:1 1:2 3:0" sorts to 1,3,3 and fails on feature 3.
  const std::string &line = instance->text;
  const std::vector<std::pair<size_t, size_t>> &tokens = r->tokens;
  size_t t = 0;
  if (!r->sparse) {
    for (; t < (size_t)r->d; t++) {
      if (t >= tokens.size() || !IsFiniteNumber(&line[tokens[t].first], tokens[t].second))
        Fail(r, "expected value " + std::to_string(t + 1) + " of " + std::to_string(r->d) +
                    ", found " + Quoted(TokenText(r, line, t)));
      if (r->keep_values)
        instance->values.push_back({(int)t + 1, TokenText(r, line, t)});
    }
    return t;
  }
  r->features.clear();
  for (; t < tokens.size(); t++) {
    const char *token = &line[tokens[t].first];
    const char *colon = (const char *)memchr(token, ':', tokens[t].second);
    if (colon == NULL)
      break;
    long f;
    // The split is around the colon within the token. For "12:0.5" (length 6), before = 2 and
    // after = 3, and an empty value (after = 0) fails.
    size_t before = colon - token, after = tokens[t].second - before - 1;
    if (!IsInteger(token, before, &f) || f < 1 || f > r->d || !IsFiniteNumber(colon + 1, after))
      Fail(r, "expected a pair feature:value with a feature from 1 to " + std::to_string(r->d) +
                  ", found " + Quoted(TokenText(r, line, t)));
    if (r->keep_values)
      instance->values.push_back({(int)f, std::string(colon + 1, after)});
    r->features.push_back((int)f);
  }
  std::sort(r->features.begin(), r->features.end());
  auto twice = std::adjacent_find(r->features.begin(), r->features.end());
  if (twice != r->features.end())
    Fail(r, "feature " + std::to_string(*twice) + " given twice");
  return t;
}

bool NextMultiLabelText(t_MLTextReader *r, std::string *text)
{
  // Once all n instances are taken, the rest of the file may hold only blank lines. The function
  // returns false only when it reaches the end of the file.
  if (r->read == r->n) {
    // A line after the instances that the header announces would be lost
    // without a word.
    while (NextLine(r, text))
      if (text->find_first_not_of(" \t\r\f\v") != std::string::npos)
        Fail(r, "a line beyond the " + std::to_string(r->n) +
                    " instances that the header announces");
    return false;
  }
  if (!NextLine(r, text)) {
    // The count moves past the last line read, so the message names the line where the missing
    // instance should have been.
    r->line++;
    Fail(r, "the file ends after " + std::to_string(r->read) + " of its " +
                std::to_string(r->n) + " instances");
  }
  r->read++;
  return true;
}

bool NextMultiLabelLine(t_MLTextReader *r, t_MLTextLine *instance)
{
  // Labels come out ascending: they are the positions j, counted from 0, of flags that parse as
  // non-zero integers, so "2" or "-1" also set a label.
  if (!NextMultiLabelText(r, &instance->text))
    return false;
  instance->values.clear();
  instance->labels.clear();
  const std::string &line = instance->text;
  Tokens(line, &r->tokens);
  size_t t = ReadValues(r, instance);
  // Only the first character of the token after the values is checked against '['.
  if (t >= r->tokens.size() || line[r->tokens[t].first] != '[')
    Fail(r, std::string("expected \"[\" after the ") + (r->sparse ? "pairs" : "values") +
                ", found " + Quoted(TokenText(r, line, t)));
  for (int j = 0; j < r->L; j++) {
    long flag;
    if (++t >= r->tokens.size() || !IsInteger(&line[r->tokens[t].first], r->tokens[t].second, &flag))
      Fail(r, "expected label flag " + std::to_string(j + 1) + " of " + std::to_string(r->L) +
                  ", found " + Quoted(TokenText(r, line, t)));
    if (flag != 0)
      instance->labels.push_back(j);
  }
  if (++t >= r->tokens.size() || line[r->tokens[t].first] != ']')
    Fail(r, "expected \"]\" after the " + std::to_string(r->L) + " label flags, found " +
                Quoted(TokenText(r, line, t)));
  return true;
}

void WriteMultiLabelHeader(FILE *f, bool sparse, long n, int d, int L)
{
  // The header is written in the form OpenMultiLabelText reads: the marker, then the instance,
  // feature and label counts.
  fprintf(f, "[MULTILABEL, %s]\n$ %ld\n$ %d\n$ %d\n", sparse ? "SPARSE" : "DENSE", n, d, L);
}

void WriteMultiLabelLine(FILE *f, bool sparse,
                         const std::vector<std::pair<int, std::string>> &values,
                         const std::vector<int> &labels, int L)
{
  std::string line;
  for (const auto &value : values) {
    if (sparse)
      line += std::to_string(value.first) + ":";
    line += value.second + " ";
  }
  line += "[";
  // next advances only when a label matches j, so labels must be ascending and within 0..L-1. For
  // example, {1,3} with L = 4 gives "[ 0 1 0 1 ]".
  size_t next = 0;
  for (int j = 0; j < L; j++) {
    bool set = next < labels.size() && labels[next] == j;
    next += set;
    line += set ? " 1" : " 0";
  }
  line += " ]\n";
  fputs(line.c_str(), f);
}

static void RemoveTemporaries(const t_OutputFiles *outputs, size_t from)
{
  // An empty temporary name marks a file that was opened directly at its own path, with nothing to
  // remove.
  for (size_t k = from; k < outputs->temporaries.size(); k++)
    if (!outputs->temporaries[k].empty())
      unlink(outputs->temporaries[k].c_str());
}

// Created like a file of fopen: read and write for all, less the umask.
static FILE *CreateTemporary(const std::string &path, std::string *temporary)
{
  std::string name = path + ".XXXXXX";
  int fd = mkstemp(&name[0]);
  if (fd < 0)
    return NULL;
  // The umask can only be read by setting it, so it is put back at once. mkstemp creates the file
  // with mode 0600, and fchmod widens that.
  mode_t mask = umask(0);
  umask(mask);
  fchmod(fd, 0666 & ~mask);
  FILE *f = fdopen(fd, "w");
  if (f == NULL) {
    close(fd);
    unlink(name.c_str());
    return NULL;
  }
  *temporary = name;
  // A fatal stop or a stop signal before the commit removes it.
  RegisterTemporaryFile(name);
  return f;
}

[[noreturn]] static void OutputFailure(t_OutputFiles *outputs, const std::string &path,
                                       const std::string &message)
{
  // Every temporary is removed before the run ends, so no output path is replaced on a failure.
  RemoveTemporaries(outputs, 0);
  TextFileError(outputs->program, path, 0, message);
}

FILE *OpenOutputFile(t_OutputFiles *outputs, const std::string &path)
{
  struct stat status;
  // lstat does not follow links, so an existing link, FIFO or device is written in place. A
  // missing path or a regular file is written through a temporary that CommitOutputFiles renames.
  // paths, files and temporaries grow together and stay parallel by index.
  bool direct = lstat(path.c_str(), &status) == 0 && !S_ISREG(status.st_mode);
  std::string temporary;
  FILE *f = direct ? fopen(path.c_str(), "w") : CreateTemporary(path, &temporary);
  if (f == NULL) {
    std::string reason = strerror(errno);
    for (FILE *open : outputs->files)
      fclose(open);
    outputs->files.clear();
    OutputFailure(outputs, path, "cannot create the file: " + reason);
  }
  outputs->paths.push_back(path);
  outputs->files.push_back(f);
  outputs->temporaries.push_back(temporary);
  return f;
}

void CommitOutputFiles(t_OutputFiles *outputs)
{
  int failed = -1;
  int error = 0;
  for (size_t k = 0; k < outputs->files.size(); k++) {
    // errno is cleared so that a failure that does not set errno gets no reason text.
    errno = 0;
    bool bad = fflush(outputs->files[k]) != 0 || ferror(outputs->files[k]) != 0;
    // Each file is closed even after an earlier one failed. Only the first failure and its errno
    // are reported.
    bad |= fclose(outputs->files[k]) != 0;
    if (bad && failed < 0) {
      failed = (int)k;
      error = errno;
    }
  }
  outputs->files.clear();
  if (failed >= 0)
    OutputFailure(outputs, outputs->paths[failed],
                  std::string("cannot write the file") + (error != 0 ? ": " : "") +
                    (error != 0 ? strerror(error) : ""));
  // Renames start only after every file has been written without error. If one fails, the
  // temporaries from k onward are removed, while the earlier ones are already in place.
  for (size_t k = 0; k < outputs->paths.size(); k++) {
    const std::string &temporary = outputs->temporaries[k];
    if (!temporary.empty() && rename(temporary.c_str(), outputs->paths[k].c_str()) != 0) {
      std::string reason = strerror(errno);
      RemoveTemporaries(outputs, k);
      TextFileError(outputs->program, outputs->paths[k], 0, "cannot write the file: " + reason);
    }
  }
  outputs->paths.clear();
  outputs->temporaries.clear();
  // After the renames the temporary names are gone, so the cleanup list is emptied, and a later
  // stop deletes nothing.
  ForgetTemporaryFiles();
}
