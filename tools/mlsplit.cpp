// mlsplit: splits a multi-label data set into a training and a test file, or
// into k folds for cross-validation.
//
//   mlsplit [-random] [-seed S] -folds K  data [data ...] NAME
//   mlsplit [-random] [-seed S] -test P   data [data ...] NAME
//
// The data files (all dense or all sparse, with the same numbers of features
// and labels) are taken as one set, their instances in order. -folds writes
// NAME-f.train and NAME-f.gen for f = 1 .. K, fold f being the test file of
// the f-th split and every other fold its training file; -test writes
// NAME.train and NAME.gen, a share P (0 < P < 1) of the instances in the test
// file. Instances are placed by iterative stratification, or by a plain
// random split with -random; S (default 1) seeds the draws, and the same S
// gives the same files on every machine. Lines are copied as written, in
// their order in the data, and instances without labels are kept.
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "core/errors.h"
#include "core/program_usage.h"
#include "core/random.h"
#include "data/ml_split.h"
#include "data/ml_text.h"

static const char *const program = "mlsplit";

struct t_SplitSet {
  std::vector<std::string> paths;
  bool sparse;
  int d, L;
  std::vector<std::vector<int>> labels;  // of every instance, in order
};

[[noreturn]] static void BadArgument(const std::string &message)
{
  OnErrorExit(INVALID_ARGUMENTS, ("mlsplit: " + message).c_str());
}

static t_SplitSet ReadLabels(const std::vector<std::string> &paths)
{
  t_SplitSet set = {paths, false, 0, 0, {}};
  for (size_t k = 0; k < paths.size(); k++) {
    t_MLTextReader r;
    OpenMultiLabelText(&r, program, paths[k]);
    if (k == 0) {
      set.sparse = r.sparse, set.d = r.d, set.L = r.L;
    } else if (r.sparse != set.sparse || r.d != set.d || r.L != set.L) {
      TextFileError(program, paths[k], 0,
                    "expected a " + std::string(set.sparse ? "sparse" : "dense") + " file of " +
                        std::to_string(set.d) + " features and " + std::to_string(set.L) +
                        " labels, as " + paths[0]);
    }
    t_MLTextLine line;
    while (NextMultiLabelLine(&r, &line))
      set.labels.push_back(line.labels);
  }
  return set;
}

// Copies every instance line into the test file of its fold and the training
// files of the other folds; without folds there is one pair of files, part 0
// the training and part 1 the test file.
static void WriteParts(const t_SplitSet &set, const std::vector<int> &part,
                       const std::vector<long> &size, bool folds, const std::string &name)
{
  long n = (long)part.size();
  int pairs = folds ? (int)size.size() : 1;
  t_OutputFiles outputs = {program, {}, {}, {}};
  std::vector<FILE *> train(pairs), test(pairs);
  std::vector<std::string> bases(pairs, name);
  for (int j = 0; j < pairs; j++) {
    if (folds)
      bases[j] += "-" + std::to_string(j + 1);
    long tested = size[folds ? j : 1];
    train[j] = OpenOutputFile(&outputs, bases[j] + ".train");
    test[j] = OpenOutputFile(&outputs, bases[j] + ".gen");
    WriteMultiLabelHeader(train[j], set.sparse, n - tested, set.d, set.L);
    WriteMultiLabelHeader(test[j], set.sparse, tested, set.d, set.L);
  }
  long i = 0;
  for (const std::string &path : set.paths) {
    t_MLTextReader r;
    OpenMultiLabelText(&r, program, path);
    std::string line;
    for (; NextMultiLabelText(&r, &line); i++) {
      line += '\n';
      for (int j = 0; j < pairs; j++)
        fputs(line.c_str(), part[i] == (folds ? j : 1) ? test[j] : train[j]);
    }
  }
  CommitOutputFiles(&outputs);
  for (int j = 0; j < pairs; j++) {
    long tested = size[folds ? j : 1];
    printf("%s: %ld training and %ld test instances\n", bases[j].c_str(), n - tested, tested);
  }
}

static double NumberArgument(const char *text, const char *what)
{
  char *end;
  double value = strtod(text, &end);
  if (end == text || *end != '\0')
    BadArgument(std::string(what) + " must be a number: " + text);
  return value;
}

static const t_ProgramUsage usage = {
  "mlsplit",
  "mlsplit [-random] [-seed S] -folds K <data> [<data> ...] <NAME>\n"
  "mlsplit [-random] [-seed S] -test P <data> [<data> ...] <NAME>\n",
  "Splits a multi-label data set into NAME.train and NAME.gen, or into K folds\n"
  "NAME-f.train / NAME-f.gen, by iterative stratification of the labels.",
  "  -random           a plain random split instead of the stratified one\n"
  "  -seed S           seed of the draws (default 1)\n"
  "  -folds K          K folds, K at least 2\n"
  "  -test P           a share P (between 0 and 1) of the instances in the test file\n"
  "  <data>            files of the toolkit's multi-label format, taken as one set\n"
  "  <NAME>            path and base name of the files written\n",
  "Data", -1, -1};

int main(int argc, char **argv)
{
  InstallFailureHandlers();
  CheckProgramArguments(argc, argv, &usage);
  bool random_split = false;
  unsigned long seed = 1;
  long folds = 0;
  double test_share = 0;
  int a = 1;
  for (; a < argc && argv[a][0] == '-'; a++) {
    if (strcmp(argv[a], "-random") == 0) {
      random_split = true;
    } else if (strcmp(argv[a], "-seed") == 0 && a + 1 < argc) {
      char *end;
      seed = strtoul(argv[++a], &end, 10);
      if (end == argv[a] || *end != '\0' || argv[a][0] == '-' || seed > UINT_MAX)
        BadArgument(std::string("the seed must be a non-negative integer: ") + argv[a]);
    } else if (strcmp(argv[a], "-folds") == 0 && a + 1 < argc) {
      double value = NumberArgument(argv[++a], "-folds");
      if (!(value >= 2 && value <= 1e9) || value != std::floor(value))
        BadArgument(std::string("-folds must be a whole number of at least 2: ") + argv[a]);
      folds = (long)value;
    } else if (strcmp(argv[a], "-test") == 0 && a + 1 < argc) {
      test_share = NumberArgument(argv[++a], "-test");
      if (!(test_share > 0 && test_share < 1))
        BadArgument(std::string("-test must lie between 0 and 1: ") + argv[a]);
    } else {
      break;
    }
  }
  if (argc - a < 2)
    ExitWithUsage(&usage, "a data file and a NAME expected");
  if ((folds == 0) == (test_share == 0))
    ExitWithUsage(&usage, "one of -folds and -test expected");
  std::string name = argv[argc - 1];
  t_SplitSet set = ReadLabels(std::vector<std::string>(argv + a, argv + argc - 1));
  long n = (long)set.labels.size();
  if (folds > n)
    BadArgument(std::to_string(n) + " instances cannot fill " + std::to_string(folds) + " folds");

  std::vector<double> shares;
  if (folds > 0)
    shares.assign(folds, 1.0 / folds);
  else
    shares = {1 - test_share, test_share};
  SeedRandomGenerator((unsigned int)seed);
  std::vector<int> part;
  if (random_split)
    RandomSplit((int)n, shares, &part);
  else
    IterativeStratification(set.labels, set.L, shares, &part);
  std::vector<long> size(shares.size(), 0);
  for (int j : part)
    size[j]++;
  for (size_t j = 0; j < shares.size(); j++)
    if (size[j] == 0)
      BadArgument(folds > 0 ? "fold " + std::to_string(j + 1) + " would be empty"
                            : std::string("the ") + (j == 0 ? "training" : "test") +
                                  " file would be empty");
  WriteParts(set, part, size, folds > 0, name);
  return 0;
}
