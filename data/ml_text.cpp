// The multi-label text format read and written as text by the tools.
#include "data/ml_text.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <strings.h>

#include "core/errors.h"

void TextFileError(const char *program, const std::string &path, int line,
                   const std::string &message)
{
  std::string text = std::string(program) + ": " + path;
  if (line > 0)
    text += ":" + std::to_string(line);
  text += ": " + message;
  OnErrorExit(FILE_ERROR, text.c_str());
}

[[noreturn]] static void Fail(const t_MLTextReader *r, const std::string &message)
{
  TextFileError(r->program, r->path, r->line, message);
}

static bool IsSeparator(char c)
{
  return c == ' ' || c == ',' || c == '\t' || c == '\r';
}

static std::vector<std::string> Tokens(const std::string &line)
{
  std::vector<std::string> tokens;
  size_t i = 0;
  while (i < line.size()) {
    while (i < line.size() && IsSeparator(line[i]))
      i++;
    size_t start = i;
    while (i < line.size() && !IsSeparator(line[i]))
      i++;
    if (i > start)
      tokens.push_back(line.substr(start, i - start));
  }
  return tokens;
}

static bool IsFiniteNumber(const std::string &s)
{
  char *end;
  double v = strtod(s.c_str(), &end);
  return !s.empty() && end == s.c_str() + s.size() && std::isfinite(v);
}

// A whole token as a C integer constant (decimal, 0 octal, 0x hexadecimal).
static bool IsInteger(const std::string &s, long *value)
{
  char *end;
  errno = 0;
  *value = strtol(s.c_str(), &end, 0);
  return !s.empty() && end == s.c_str() + s.size() && errno == 0;
}

static std::string Quoted(const std::string &token)
{
  return token.empty() ? "the end of the line" : "\"" + token + "\"";
}

static bool NextLine(t_MLTextReader *r, std::string *text)
{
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
  if (text[at] != '$' || !IsInteger(number, &value) || value < 0 || value > 2147483647L)
    Fail(r, std::string("expected \"$ number of ") + what + "\"");
  return (int)value;
}

void OpenMultiLabelText(t_MLTextReader *r, const char *program, const std::string &path)
{
  r->program = program;
  r->path = path;
  r->line = 0;
  r->read = 0;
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

// The feature values before the bracket; returns the bracket's position.
static size_t ReadValues(const t_MLTextReader *r, const std::vector<std::string> &tokens,
                         t_MLTextLine *instance)
{
  size_t t = 0;
  if (!r->sparse) {
    for (; t < (size_t)r->d; t++) {
      std::string token = t < tokens.size() ? tokens[t] : "";
      if (!IsFiniteNumber(token))
        Fail(r, "expected value " + std::to_string(t + 1) + " of " + std::to_string(r->d) +
                    ", found " + Quoted(token));
      instance->values.push_back({(int)t + 1, token});
    }
    return t;
  }
  std::vector<int> seen;
  for (; t < tokens.size() && tokens[t].find(':') != std::string::npos; t++) {
    size_t colon = tokens[t].find(':');
    long f;
    std::string value = tokens[t].substr(colon + 1);
    if (!IsInteger(tokens[t].substr(0, colon), &f) || f < 1 || f > r->d || !IsFiniteNumber(value))
      Fail(r, "expected a pair feature:value with a feature from 1 to " + std::to_string(r->d) +
                  ", found " + Quoted(tokens[t]));
    instance->values.push_back({(int)f, value});
    seen.push_back((int)f);
  }
  std::sort(seen.begin(), seen.end());
  auto twice = std::adjacent_find(seen.begin(), seen.end());
  if (twice != seen.end())
    Fail(r, "feature " + std::to_string(*twice) + " given twice");
  return t;
}

bool NextMultiLabelLine(t_MLTextReader *r, t_MLTextLine *instance)
{
  if (r->read == r->n)
    return false;
  if (!NextLine(r, &instance->text)) {
    r->line++;
    Fail(r, "the file ends after " + std::to_string(r->read) + " of its " +
                std::to_string(r->n) + " instances");
  }
  r->read++;
  instance->values.clear();
  instance->labels.clear();
  std::vector<std::string> tokens = Tokens(instance->text);
  size_t t = ReadValues(r, tokens, instance);
  if (t >= tokens.size() || tokens[t][0] != '[')
    Fail(r, std::string("expected \"[\" after the ") + (r->sparse ? "pairs" : "values") +
                ", found " + Quoted(t < tokens.size() ? tokens[t] : ""));
  for (int j = 0; j < r->L; j++) {
    std::string token = ++t < tokens.size() ? tokens[t] : "";
    long flag;
    if (!IsInteger(token, &flag))
      Fail(r, "expected label flag " + std::to_string(j + 1) + " of " + std::to_string(r->L) +
                  ", found " + Quoted(token));
    if (flag != 0)
      instance->labels.push_back(j);
  }
  if (++t >= tokens.size() || tokens[t][0] != ']')
    Fail(r, "expected \"]\" after the " + std::to_string(r->L) + " label flags, found " +
                Quoted(t < tokens.size() ? tokens[t] : ""));
  return true;
}

void WriteMultiLabelHeader(FILE *f, bool sparse, long n, int d, int L)
{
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
  size_t next = 0;
  for (int j = 0; j < L; j++) {
    bool set = next < labels.size() && labels[next] == j;
    next += set;
    line += set ? " 1" : " 0";
  }
  line += " ]\n";
  fputs(line.c_str(), f);
}

static void RemoveParts(const t_OutputFiles *outputs, size_t from)
{
  for (size_t k = from; k < outputs->paths.size(); k++)
    remove((outputs->paths[k] + ".part").c_str());
}

FILE *OpenOutputFile(t_OutputFiles *outputs, const std::string &path)
{
  std::string part = path + ".part";
  FILE *f = fopen(part.c_str(), "w");
  if (f == NULL) {
    for (FILE *open : outputs->files)
      fclose(open);
    RemoveParts(outputs, 0);
    TextFileError(outputs->program, path, 0, "cannot create the file");
  }
  outputs->paths.push_back(path);
  outputs->files.push_back(f);
  return f;
}

void CommitOutputFiles(t_OutputFiles *outputs)
{
  int failed = -1;
  for (size_t k = 0; k < outputs->files.size(); k++) {
    bool bad = ferror(outputs->files[k]) != 0;
    bad |= fclose(outputs->files[k]) != 0;
    if (bad && failed < 0)
      failed = (int)k;
  }
  if (failed >= 0) {
    RemoveParts(outputs, 0);
    TextFileError(outputs->program, outputs->paths[failed], 0, "cannot write the file");
  }
  for (size_t k = 0; k < outputs->paths.size(); k++)
    if (rename((outputs->paths[k] + ".part").c_str(), outputs->paths[k].c_str()) != 0) {
      RemoveParts(outputs, k);
      TextFileError(outputs->program, outputs->paths[k], 0, "cannot write the file");
    }
  outputs->files.clear();
  outputs->paths.clear();
}
