// ml2libsvm: writes a multi-label data set of the toolkit's format in the
// LIBSVM multi-label text format.
//
//   ml2libsvm [-first-label B] input output
//
// Each instance becomes a line of its labels, numbered from B (default 0) and
// separated by commas, then its non-zero features as feature:value pairs in
// ascending feature order: "0,3 1:0.5 7:2". Values are copied as written (a
// sparse file's pairs all, zeros too); an instance without labels begins with
// the blank before its first pair, and one that has neither labels nor a
// non-zero value is written " 1:0", since readers skip blank lines.
#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "core/errors.h"
#include "core/program_usage.h"
#include "data/ml_text.h"

static const char *const program = "ml2libsvm";

static void WriteLine(FILE *out, const t_MLTextLine &line, const t_MLTextReader &r, long first)
{
  std::string text;
  for (size_t k = 0; k < line.labels.size(); k++)
    text += (k > 0 ? "," : "") + std::to_string(line.labels[k] + first);
  std::vector<std::pair<int, std::string>> pairs;
  for (const auto &value : line.values)
    if (r.sparse || strtod(value.second.c_str(), NULL) != 0)
      pairs.push_back(value);
  std::stable_sort(pairs.begin(), pairs.end(),
                   [](const auto &a, const auto &b) { return a.first < b.first; });
  for (const auto &pair : pairs)
    text += " " + std::to_string(pair.first) + ":" + pair.second;
  if (text.empty() && r.d > 0)
    text = " 1:0";
  text += "\n";
  fputs(text.c_str(), out);
}

static const t_ProgramUsage usage = {
  "ml2libsvm", "ml2libsvm [-first-label B] <input> <output>\n",
  "Writes a data set of the toolkit's multi-label format in the LIBSVM multi-label\n"
  "text format (\"0,3 1:0.5 7:2\"), values as written.",
  "  -first-label B    the number of the toolkit's label 0 in the output (default 0)\n"
  "  <input>           a file of the toolkit's multi-label format\n"
  "  <output>          the LIBSVM file\n",
  "Data", -1, -1};

int main(int argc, char **argv)
{
  InstallFailureHandlers();
  CheckProgramArguments(argc, argv, &usage);
  long first = 0;
  int a = 1;
  if (argc > 2 && strcmp(argv[1], "-first-label") == 0) {
    char *end;
    errno = 0;
    first = strtol(argv[2], &end, 10);
    if (end == argv[2] || *end != '\0' || errno != 0)
      OnErrorExit(INVALID_ARGUMENTS, "ml2libsvm: -first-label needs an integer");
    a = 3;
  }
  if (argc - a != 2)
    ExitWithUsage(&usage, "2 files expected, " + std::to_string(argc - a) + " given");
  // The whole input is checked before the output is begun.
  t_MLTextReader r;
  t_MLTextLine line;
  OpenMultiLabelText(&r, program, argv[a]);
  while (NextMultiLabelLine(&r, &line)) {
  }
  r.in.close();
  OpenMultiLabelText(&r, program, argv[a]);
  r.keep_values = true;
  t_OutputFiles outputs = {program, {}, {}, {}};
  FILE *out = OpenOutputFile(&outputs, argv[a + 1]);
  while (NextMultiLabelLine(&r, &line))
    WriteLine(out, line, r, first);
  CommitOutputFiles(&outputs);
  return 0;
}
