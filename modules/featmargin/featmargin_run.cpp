// featmargin_run: margin-based feature selection on the training file of a
// single-label data set, then every enabled learner trained on the selected
// features and reported on the test file.
//
//   featmargin_run <dataset> <parameter file> <output file>
//
// Data directory, parameter file, standardisation ("Typify"), rebalancing
// ("Class-imbalance method") and the learners' report are those of sltest;
// the rows are read dense. The output file receives the echo, the seed, the
// set sizes, "@Selected feature numbers" (1-based), "@Selected features: m of
// d", "@Feature selection time", the learners' blocks, "@Total time" and
// "@Ok".
#include <cstdio>
#include <ctime>
#include <string>
#include <vector>

#include "core/errors.h"
#include "core/memory.h"
#include "core/output_files.h"
#include "core/param_loader.h"
#include "core/parameters.h"
#include "core/program_usage.h"
#include "core/run_setup.h"
#include "data/dataset.h"
#include "data/resampling.h"
#include "data/single_label_data.h"
#include "learners/test_report.h"
#include "modules/featmargin/featmargin.h"

namespace {
struct t_Set {
  scalar **x = NULL;
  int *labels = NULL;
  int **index = NULL;
  int n = 0;
};
}  // namespace

static void ReadSet(const t_Parameters *p, const std::string &path, t_Set *set, int *d,
                    int *classes)
{
  ReadSingleLabelData(p, path.c_str(), &set->x, &set->labels, &set->n, d, classes, &set->index);
}

static void FreeSet(t_Set *set)
{
  FreeSingleLabelData(&set->x, &set->labels, set->n, &set->index);
}

static void WriteSelection(FILE *out, const std::vector<int> &selected, int count)
{
  fprintf(out, "@Selected feature numbers:");
  for (size_t f = 0; f < selected.size(); f++)
    if (selected[f] != 0)
      fprintf(out, " %d", (int)f + 1);
  fprintf(out, "\n@Selected features: %d of %d\n", count, (int)selected.size());
}

static const t_ProgramUsage usage = {
  "featmargin_run", "featmargin_run <dataset> <parameter file> <output file>\n",
  "Selects features of a single-label training file by their margins, then trains\n"
  "every enabled learner on the selected features and reports it on the test file.",
  "  <dataset>         base name of <dataset>.train and <dataset>.gen, as sltest's\n"
  "  <parameter file>  as sltest's, with the \"MABUSE FS ...\" settings\n"
  "  <output file>     created or truncated\n",
  "Margin-based feature selection: featmargin_run and featmargin", 3, 3};

int main(int argc, char **argv)
{
  InstallFailureHandlers();
  CheckProgramArguments(argc, argv, &usage);
  t_Parameters p = {};
  p.out_file = OpenRunOutputFile("featmargin_run", argv[3], argv[2]);
  LoadGlobalParameters(&p, argv[2], "multi-label");
  SeedRun(&p);
  time_t start = time(NULL);
  // The selection measures distances between dense rows.
  p.sparse_format = false;

  std::string directory = DataDirectory(&p);
  std::string train_path = FindDataFile(argv[1], ".train", directory, "Training file not found");
  std::string test_path = FindDataFile(argv[1], ".gen", directory, "Test file not found");
  t_Set train, test;
  int d, classes, test_d, test_classes;
  ReadSet(&p, train_path, &train, &d, &classes);
  ReadSet(&p, test_path, &test, &test_d, &test_classes);
  if (test_d != d || test_classes != classes)
    OnErrorExit(FILE_ERROR,
                "featmargin_run: training and test files differ in features or classes");
  if (p.typify)
    TypifyInputData(train.x, test.x, train.n, test.n, d);
  if (p.class_imbalance_method != ciNone)
    ClassImbalanceMethodFor2Class(&p, &train.x, &train.n, d, classes, &train.labels);
  fprintf(p.out_file, "@Training instances: %d\n@Test instances: %d\n@Inputs: %d\n@Classes: %d\n",
          train.n, test.n, d, classes);

  time_t selection_start = time(NULL);
  std::vector<int> selected(d > 0 ? d : 1, 0);
  int count = SelectFeaturesByMargin(&p, train.x, train.n, train.labels, d, classes, NULL, 0,
                                     (unsigned int)p.seed, selected.data());
  selected.resize(d);
  WriteSelection(p.out_file, selected, count);
  fprintf(p.out_file, "@Feature selection time: %ld\n", (long)(time(NULL) - selection_start));

  std::string predictions = std::string(argv[1]) + ".predictions";
  TestAllClassifiers(&p, train.x, train.n, train.labels, classes, test.x, test.n, test.labels, d,
                     selected.data(), NULL, argv[1], p.positive_class, p.evaluate_training_error,
                     NULL, p.save_outputs ? predictions.c_str() : NULL, NULL, NULL, NULL, NULL);

  fprintf(p.out_file, "@Total time: %ld\n", (long)(time(NULL) - start));
  FinishRunOutputFile(p.out_file, argv[3]);
  FreeSet(&train);
  FreeSet(&test);
  return 0;
}
