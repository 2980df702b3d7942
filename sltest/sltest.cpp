// sltest: trains every enabled single-label learner on a training file and
// reports its measures on a test file.
//
//   sltest <dataset> <parameter file> <output file>
//
// The data set is a pair <dataset>.train and <dataset>.gen in the multi-label
// text format whose label part holds exactly one flag per instance, the
// class. Parameter file, data directory and output file are those of mlsel.
//
// When the parameter file has an "Instance selection algorithm" line, the
// algorithm its echo shows selects on the training file first; the learners
// then train on the selected instances. Without that line nothing is
// selected.
#include <cstdio>
#include <cstring>
#include <ctime>
#include <string>
#include <strings.h>
#include <vector>

#include "core/catalogue.h"
#include "core/errors.h"
#include "core/memory.h"
#include "core/output_files.h"
#include "core/param_loader.h"
#include "core/parameters.h"
#include "core/run_cleanup.h"
#include "core/program_usage.h"
#include "core/run_setup.h"
#include "data/dataset.h"
#include "data/resampling.h"
#include "data/single_label_data.h"
#include "learners/test_report.h"
#include "selection/single_label/sl_selection.h"
#include "selection/single_label/stratum_selection.h"

struct t_SingleLabelSet {
  scalar **x;
  int *labels;
  int **index;
  int n;
};

static void ReadSet(const t_Parameters *p, const std::string &path, t_SingleLabelSet *set,
                    int *d, int *classes)
{
  *set = t_SingleLabelSet{};
  ReadSingleLabelData(p, path.c_str(), &set->x, &set->labels, &set->n, d, classes, &set->index);
}

static void FreeSet(t_SingleLabelSet *set)
{
  FreeSingleLabelData(&set->x, &set->labels, set->n, &set->index);
}

// Sparse storage is kept only when it is strictly smaller than dense storage.
static void ReadTrainingSet(t_Parameters *p, const std::string &path, t_SingleLabelSet *train,
                            int *d, int *classes)
{
  *train = t_SingleLabelSet{};
  ReadSingleLabelTrainingSet(p, path.c_str(), &train->x, &train->labels, &train->n, d, classes,
                             &train->index);
}

static void ReadTestSet(const t_Parameters *p, const std::string &path, t_SingleLabelSet *test,
                        int *d, int *classes)
{
  int train_d = *d, train_classes = *classes;
  ReadSet(p, path, test, d, classes);
  if (*d != train_d || *classes != train_classes)
    OnErrorExit(FILE_ERROR, "sltest: training and test files differ in features or classes");
}

// "Class-imbalance method" rebalances the two-class training set.
static void RebalanceTrainingSet(const t_Parameters *p, t_SingleLabelSet *train, int d,
                                 int classes)
{
  if (p->class_imbalance_method == ciNone)
    return;
  if (train->index != NULL)
    OnErrorExit(NOT_IMPLEMENTED, "Class-imbalance method with sparse data");
  ClassImbalanceMethodFor2Class(p, &train->x, &train->n, d, classes, &train->labels);
}

static void TypifySets(const t_Parameters *p, t_SingleLabelSet *train, t_SingleLabelSet *test,
                       int d)
{
  if (!p->typify)
    return;
  if (p->sparse_format)
    TypifySparseData(train->x, test->x, train->n, test->n, d, train->index, test->index);
  else
    TypifyInputData(train->x, test->x, train->n, test->n, d);
}

// Whether the parameter file has a line for the key (the loader's rule: the
// key, case-insensitively, and a colon right after it).
static bool FileSetsKey(const char *path, const char *key)
{
  FILE *f = fopen(path, "r");
  if (f == NULL)
    OnErrorExit(FILE_ERROR, "sltest: Cannot read the parameter file");
  size_t length = strlen(key);
  bool found = false;
  std::string line;
  int c;
  do {
    c = getc(f);
    if (c != EOF && c != '\n') {
      line.push_back((char)c);
      continue;
    }
    found = line.size() > length && line[length] == ':' &&
            strncasecmp(line.c_str(), key, length) == 0;
    line.clear();
  } while (!found && c != EOF);
  bool failed = ferror(f) != 0;
  fclose(f);
  if (failed)
    OnErrorExit(FILE_ERROR, "sltest: Cannot read the parameter file");
  return found;
}

// The algorithm that the echo shows when the file has an "Instance selection
// algorithm" line (a name the loader does not know falls back to its default
// there, and runs); NoIS when it has none.
static int NamedSelectionAlgorithm(const t_Parameters *p, const char *path)
{
  return FileSetsKey(path, "Instance selection algorithm") ? p->is_algorithm : iNoIS;
}

// Local-k genes are evolved only for a caller that classifies with them;
// the learners here classify with one k.
static void WarnUnusedLocalK(const t_Parameters *p)
{
  if (p->evolutionary_local_k)
    fprintf(stderr, "sltest: WARNING: \"Evolutionary local k\" is not used: the learners "
                    "classify with one k\n");
}

// Selects on the training set (SMOTE replaces it) and reports the reduction;
// returns the selection, absent when nothing is selected.
static int *SelectTrainingInstances(t_Parameters *p, int algorithm, t_SingleLabelSet *train,
                                    int d, int classes)
{
  if (algorithm == iNoIS || train->n == 0)
    return NULL;
  int n = train->n;
  int *selection = AllocateIntegerVector(n, "sltest: selection");
  int selected = InstanceSelectionAlgorithm(p, algorithm, &selection, &train->x, &train->n, d,
                                            p->random_selection_ratio, &train->labels, classes,
                                            train->index, NULL, NULL,
                                            SmallestClass(train->labels, train->n, classes), 0, NULL);
  fprintf(p->out_file, "@Instance selection algorithm: %s\n",
          instance_selection_algorithms_table.names[algorithm]);
  fprintf(p->out_file, "@Selected instances: %d of %d\n", selected, train->n);
  fprintf(p->out_file, "@Reduction: %lf\n",
          train->n > 0 ? 1.0 - (scalar)selected / train->n : 0.0);
  return selection;
}

static const t_ProgramUsage usage = {
  "sltest", "sltest <dataset> <parameter file> <output file>\n",
  "Trains every single-label learner that the parameter file enables on\n"
  "<dataset>.train and writes its measures on <dataset>.gen to the output file.",
  "  <dataset>         base name of <dataset>.train and <dataset>.gen (one label flag\n"
  "                    per instance, the class), searched below $HOME/<Data directory>\n"
  "  <parameter file>  as mlsel's: \"multi-label\" from the tenth character of the\n"
  "                    first line, then lines \"Key: value\"\n"
  "  <output file>     created or truncated\n",
  "Single-label learners", 3, 3};

int main(int argc, char **argv)
{
  InstallFailureHandlers();
  // A stopped run stops the learner program it waits for and removes its files.
  StopCleanlyOnSignals();
  CheckProgramArguments(argc, argv, &usage);
  t_Parameters p = {};
  p.out_file = OpenRunOutputFile("sltest", argv[3], argv[2]);
  LoadGlobalParameters(&p, argv[2], "multi-label");
  SeedRun(&p);
  time_t start = time(NULL);

  std::string directory = DataDirectory(&p);
  std::string train_path = FindDataFile(argv[1], ".train", directory, "Training file not found");
  std::string test_path = FindDataFile(argv[1], ".gen", directory, "Test file not found");
  t_SingleLabelSet train, test;
  int d, classes;
  ReadTrainingSet(&p, train_path, &train, &d, &classes);
  ReadTestSet(&p, test_path, &test, &d, &classes);
  TypifySets(&p, &train, &test, d);
  RebalanceTrainingSet(&p, &train, d, classes);
  fprintf(p.out_file, "@Training instances: %d\n@Test instances: %d\n@Inputs: %d\n@Classes: %d\n",
          train.n, test.n, d, classes);

  WarnUnusedLocalK(&p);
  int *selection = SelectTrainingInstances(&p, NamedSelectionAlgorithm(&p, argv[2]), &train, d,
                                           classes);

  std::string predictions = std::string(argv[1]) + ".predictions";
  TestAllClassifiers(&p, train.x, train.n, train.labels, classes, test.x, test.n, test.labels, d,
                     NULL, selection, argv[1], p.positive_class, p.evaluate_training_error, NULL,
                     p.save_outputs ? predictions.c_str() : NULL, NULL, train.index, test.index,
                     NULL);

  long elapsed = (long)(time(NULL) - start);
  fprintf(p.out_file, "@Total time: %ld\n", elapsed);
  FinishRunOutputFile(p.out_file, argv[3]);
  if (selection != NULL)
    FreeIntegerVector(&selection);
  FreeSet(&train);
  FreeSet(&test);
  return 0;
}
