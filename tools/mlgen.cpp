// mlgen: a small synthetic multi-label data set in the dense multi-label format.
//
//   mlgen [-single] <seed> <training instances> <test instances> <features> <labels> <base>
//
// writes <base>.train and <base>.gen. Features are uniform in [0, 1); every
// label is a noisy linear rule over three features, so a classifier can learn
// it, and an instance that no rule marks takes the label it comes closest to.
// With -single the labels are classes: each instance carries only the label
// whose rule scores it highest.
// The same arguments always give the same files. The example data set was made
// from the project root with
//
//   mlgen 7 200 100 10 5 examples/data/example/example
//
// and the single-label example with
//
//   mlgen -single 11 150 150 4 3 examples/data/single/single
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "core/errors.h"
#include "core/program_usage.h"
#include "core/random.h"

#define RELEVANT_FEATURES 3
#define NOISE 0.2

// The features a label depends on and their weights.
struct t_LabelRule {
  int feature[RELEVANT_FEATURES];
  double weight[RELEVANT_FEATURES];
};

// A uniform draw kept inside [0, 1): UniformDraw may dip just below 0.
static double UnitDraw(void)
{
  double u = UniformDraw();
  return u < 0 ? 0 : u;
}

static std::vector<t_LabelRule> DrawRules(int d, int L)
{
  std::vector<t_LabelRule> rules(L);
  for (t_LabelRule &rule : rules)
    for (int r = 0; r < RELEVANT_FEATURES; r++) {
      rule.feature[r] = RandomIndex(d);
      double magnitude = 0.5 + UnitDraw();
      rule.weight[r] = UnitDraw() < 0.5 ? -magnitude : magnitude;
    }
  return rules;
}

static double RuleScore(const t_LabelRule &rule, const std::vector<double> &x)
{
  double score = NOISE * (UnitDraw() - 0.5);
  for (int r = 0; r < RELEVANT_FEATURES; r++)
    score += rule.weight[r] * (x[rule.feature[r]] - 0.5);
  return score;
}

static void WriteInstance(FILE *f, const std::vector<t_LabelRule> &rules, int d, bool single)
{
  std::vector<double> x(d);
  for (int j = 0; j < d; j++)
    x[j] = UnitDraw();
  int L = (int)rules.size();
  std::vector<int> flag(L);
  int carried = 0, closest = 0;
  double best = 0;
  for (int l = 0; l < L; l++) {
    double score = RuleScore(rules[l], x);
    flag[l] = score > 0;
    carried += flag[l];
    if (l == 0 || score > best) {
      best = score;
      closest = l;
    }
  }
  // The reader drops instances without labels; keep every instance.
  if (carried == 0 || single) {
    flag.assign(L, 0);
    flag[closest] = 1;
  }
  for (int j = 0; j < d; j++)
    fprintf(f, "%.6f ", x[j]);
  fprintf(f, "[");
  for (int l = 0; l < L; l++)
    fprintf(f, " %d", flag[l]);
  fprintf(f, " ]\n");
}

static void WriteFile(const std::string &path, const std::vector<t_LabelRule> &rules, int n,
                      int d, bool single)
{
  FILE *f = fopen(path.c_str(), "w");
  if (f == NULL)
    OnErrorExit(FILE_ERROR, "mlgen: cannot create output file");
  fprintf(f, "[MULTILABEL, DENSE]\n$ %d\n$ %d\n$ %d\n", n, d, (int)rules.size());
  for (int i = 0; i < n; i++)
    WriteInstance(f, rules, d, single);
  if (ferror(f) || fclose(f) != 0)
    OnErrorExit(FILE_ERROR, "mlgen: cannot write output file");
}

static int PositiveArgument(const char *text)
{
  char *end;
  long value = strtol(text, &end, 10);
  if (end == text || *end != '\0' || value < 1 || value > 10000000)
    OnErrorExit(INVALID_ARGUMENTS, "mlgen: sizes must be positive integers");
  return (int)value;
}

static const t_ProgramUsage usage = {
  "mlgen",
  "mlgen [-single] <seed> <training instances> <test instances> <features> <labels> <base>\n",
  "Writes a small synthetic multi-label data set, <base>.train and <base>.gen, in the\n"
  "dense multi-label format; the same arguments always give the same files.",
  "  -single           one label per instance: the labels are classes\n"
  "  <seed>            a non-negative integer\n"
  "  <training instances>, <test instances>, <features>, <labels>   positive counts\n"
  "  <base>            path and base name of the two files\n",
  "Data", 6, 7};

int main(int argc, char **argv)
{
  InstallFailureHandlers();
  CheckProgramArguments(argc, argv, &usage);
  bool single = argc > 1 && strcmp(argv[1], "-single") == 0;
  if (single) {
    argc--;
    argv++;
  }
  if (argc != 7)
    ExitWithUsage(&usage, "6 arguments expected after -single, " + std::to_string(argc - 1) +
                            " given");
  char *end;
  unsigned long seed = strtoul(argv[1], &end, 10);
  if (end == argv[1] || *end != '\0')
    OnErrorExit(INVALID_ARGUMENTS, "mlgen: the seed must be a non-negative integer");
  int n_train = PositiveArgument(argv[2]);
  int n_test = PositiveArgument(argv[3]);
  int d = PositiveArgument(argv[4]);
  int L = PositiveArgument(argv[5]);
  SeedRandomGenerator((unsigned int)seed);
  std::vector<t_LabelRule> rules = DrawRules(d, L);
  std::string base(argv[6]);
  WriteFile(base + ".train", rules, n_train, d, single);
  WriteFile(base + ".gen", rules, n_test, d, single);
  return 0;
}
