// libsvm2ml: converts multi-label data in the LIBSVM text format into the
// toolkit's multi-label format.
//
//   libsvm2ml [-dense | -sparse] [-features D] [-labels L] [-first-label B]
//             input output [input output ...]
//
// An input line is a comma-separated list of integer labels (possibly empty:
// the line then begins with a blank or a pair) followed by feature:value
// pairs, features numbered from 1: "0,3 1:0.5 7:2". Blank lines and text
// after "#" are skipped, as LIBSVM-format readers do. Label B (default 0) is
// the toolkit's label 0; the files converted together (a training and a test
// file) get the same numbers of features and labels: D and L when given,
// else the largest feature and label found in any of them. Values are copied
// as written; instances without labels are kept. The output is sparse unless
// -dense asks for dense rows, in which unlisted features are 0.
#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "core/errors.h"
#include "core/program_usage.h"
#include "data/ml_text.h"

static const char *const program = "libsvm2ml";

// The largest number of features or labels, given or found in the files: a
// label or feature number beyond it is a fault of the file, not a request
// for lines of that many flags or values.
#define MAX_COUNT 100000000L

struct t_SvmLine {
  std::vector<int> labels;                          // toolkit labels, ascending
  std::vector<std::pair<int, std::string>> values;  // (feature, value text) as written
};

// The options shared by the files: numbers of features and labels (0 until
// known) and the number of the first label.
struct t_SvmOptions {
  long d, L, first;
  bool fixed_d, fixed_L;
};

static bool WholeInteger(const std::string &s, long *value)
{
  if (s.empty() || !(isdigit((unsigned char)s[0]) || s[0] == '-'))
    return false;
  char *end;
  errno = 0;
  *value = strtol(s.c_str(), &end, 10);
  return end == s.c_str() + s.size() && errno == 0;
}

static bool FiniteNumber(const std::string &s)
{
  char *end;
  double v = strtod(s.c_str(), &end);
  return !s.empty() && end == s.c_str() + s.size() && std::isfinite(v);
}

static std::vector<std::string> Split(const std::string &s, const char *separators)
{
  std::vector<std::string> parts;
  size_t at = 0;
  while ((at = s.find_first_not_of(separators, at)) != std::string::npos) {
    size_t end = s.find_first_of(separators, at);
    parts.push_back(s.substr(at, end - at));
    at = end;
  }
  return parts;
}

static void ParseLabels(const std::string &list, const t_SvmOptions &o, t_SvmLine *line,
                        const std::string &path, int number)
{
  size_t at = 0;
  for (;;) {
    size_t comma = list.find(',', at);
    std::string entry = list.substr(at, comma == std::string::npos ? comma : comma - at);
    long label;
    if (!WholeInteger(entry, &label) || label < o.first)
      TextFileError(program, path, number,
                    "expected a label list of integers from " + std::to_string(o.first) +
                        " separated by commas, found " + QuotedInput(list));
    if (label - o.first >= MAX_COUNT)
      TextFileError(program, path, number,
                    "label " + entry + " beyond the largest label count " +
                        std::to_string(MAX_COUNT));
    if (o.fixed_L && label - o.first >= o.L)
      TextFileError(program, path, number,
                    "label " + entry + " beyond the " + std::to_string(o.L) + " labels of -labels");
    line->labels.push_back((int)(label - o.first));
    if (comma == std::string::npos)
      break;
    at = comma + 1;
  }
}

static void ParsePair(const std::string &token, const t_SvmOptions &o, t_SvmLine *line,
                      const std::string &path, int number)
{
  size_t colon = token.find(':');
  long f;
  if (colon == std::string::npos || !WholeInteger(token.substr(0, colon), &f) || f < 1 ||
      !FiniteNumber(token.substr(colon + 1)))
    TextFileError(program, path, number,
                  "expected a pair feature:value with a feature from 1, found " + QuotedInput(token));
  if (f > MAX_COUNT)
    TextFileError(program, path, number,
                  "feature " + std::to_string(f) + " beyond the largest feature count " +
                      std::to_string(MAX_COUNT));
  if (o.fixed_d && f > o.d)
    TextFileError(program, path, number,
                  "feature " + std::to_string(f) + " beyond the " + std::to_string(o.d) +
                      " features of -features");
  line->values.push_back({(int)f, token.substr(colon + 1)});
}

// Parses one line; false for a line that holds no instance.
static bool ParseLine(std::string text, const t_SvmOptions &o, t_SvmLine *line,
                      const std::string &path, int number)
{
  line->labels.clear();
  line->values.clear();
  size_t hash = text.find('#');
  if (hash != std::string::npos)
    text.erase(hash);
  std::vector<std::string> tokens = Split(text, " \t\r");
  if (tokens.empty())
    return false;
  size_t t = 0;
  // A label list stands at the very start of the line and has no colon.
  if (text[0] != ' ' && text[0] != '\t' && tokens[0].find(':') == std::string::npos)
    ParseLabels(tokens[t++], o, line, path, number);
  for (; t < tokens.size(); t++)
    ParsePair(tokens[t], o, line, path, number);
  std::vector<int> features;
  for (const auto &pair : line->values)
    features.push_back(pair.first);
  std::sort(features.begin(), features.end());
  auto twice = std::adjacent_find(features.begin(), features.end());
  if (twice != features.end())
    TextFileError(program, path, number, "feature " + std::to_string(*twice) + " given twice");
  std::sort(line->labels.begin(), line->labels.end());
  line->labels.erase(std::unique(line->labels.begin(), line->labels.end()), line->labels.end());
  return true;
}

static std::ifstream OpenInput(const std::string &path)
{
  std::ifstream in(path);
  if (!in)
    TextFileError(program, path, 0, "cannot open the file");
  return in;
}

// Checks every line and finds the largest feature and label; returns the
// number of instances.
static long Scan(const std::string &path, t_SvmOptions *o)
{
  std::ifstream in = OpenInput(path);
  t_SvmLine line;
  long n = 0;
  std::string text;
  for (int number = 1; std::getline(in, text); number++) {
    if (!ParseLine(text, *o, &line, path, number))
      continue;
    n++;
    for (const auto &pair : line.values)
      if (!o->fixed_d && pair.first > o->d)
        o->d = pair.first;
    if (!o->fixed_L && !line.labels.empty() && line.labels.back() + 1 > o->L)
      o->L = line.labels.back() + 1;
  }
  return n;
}

static void Convert(const std::string &path, long n, const t_SvmOptions &o, bool dense,
                    FILE *out)
{
  WriteMultiLabelHeader(out, !dense, n, (int)o.d, (int)o.L);
  std::ifstream in = OpenInput(path);
  t_SvmLine line;
  std::string text;
  std::vector<std::pair<int, std::string>> row;
  for (int number = 1; std::getline(in, text); number++) {
    if (!ParseLine(text, o, &line, path, number))
      continue;
    if (dense) {
      row.assign(o.d, {0, "0"});
      for (long j = 0; j < o.d; j++)
        row[j].first = (int)j + 1;
      for (const auto &pair : line.values)
        row[pair.first - 1].second = pair.second;
    }
    WriteMultiLabelLine(out, !dense, dense ? row : line.values, line.labels, (int)o.L);
    if (ferror(out))
      return;  // a full disk: the outputs are removed when they are committed
  }
}

static long CountArgument(const char *option, const char *text)
{
  long value;
  if (!WholeInteger(text, &value) || value < 1 || value > MAX_COUNT)
    OnErrorExit(INVALID_ARGUMENTS,
                (std::string("libsvm2ml: ") + option + " needs a positive number: " + text).c_str());
  return value;
}

static const t_ProgramUsage usage = {
  "libsvm2ml",
  "libsvm2ml [-dense | -sparse] [-features D] [-labels L] [-first-label B]\n"
  "          <input> <output> [<input> <output> ...]\n",
  "Converts multi-label data in the LIBSVM text format (\"0,3 1:0.5 7:2\") into the\n"
  "toolkit's multi-label format; files converted together get the same numbers of\n"
  "features and labels.",
  "  -dense, -sparse   row form of the output (default: sparse)\n"
  "  -features D       number of features (default: the largest found)\n"
  "  -labels L         number of labels (default: the largest found)\n"
  "  -first-label B    the LIBSVM label that becomes the toolkit's label 0 (default 0)\n"
  "  <input> <output>  a LIBSVM file and the file it is converted into\n",
  "Data", -1, -1};

int main(int argc, char **argv)
{
  InstallFailureHandlers();
  CheckProgramArguments(argc, argv, &usage);
  bool dense = false;
  t_SvmOptions o = {0, 0, 0, false, false};
  int a = 1;
  for (; a < argc && argv[a][0] == '-'; a++) {
    if (strcmp(argv[a], "-dense") == 0 || strcmp(argv[a], "-sparse") == 0) {
      dense = strcmp(argv[a], "-dense") == 0;
    } else if (strcmp(argv[a], "-features") == 0 && a + 1 < argc) {
      o.d = CountArgument(argv[a], argv[a + 1]), o.fixed_d = true, a++;
    } else if (strcmp(argv[a], "-labels") == 0 && a + 1 < argc) {
      o.L = CountArgument(argv[a], argv[a + 1]), o.fixed_L = true, a++;
    } else if (strcmp(argv[a], "-first-label") == 0 && a + 1 < argc) {
      if (!WholeInteger(argv[a + 1], &o.first) || o.first < -MAX_COUNT || o.first > MAX_COUNT)
        OnErrorExit(INVALID_ARGUMENTS, "libsvm2ml: -first-label needs an integer of at most "
                                       "100000000 in size");
      a++;
    } else {
      break;
    }
  }
  int files = argc - a;
  if (files < 2 || files % 2 != 0)
    ExitWithUsage(&usage, "pairs of input and output files expected, " + std::to_string(files) +
                            " files given");
  std::vector<long> n;
  for (int k = a; k < argc; k += 2)
    n.push_back(Scan(argv[k], &o));
  t_OutputFiles outputs = {program, {}, {}, {}};
  for (int k = a; k < argc; k += 2)
    Convert(argv[k], n[(k - a) / 2], o, dense, OpenOutputFile(&outputs, argv[k + 1]));
  CommitOutputFiles(&outputs);
  return 0;
}
