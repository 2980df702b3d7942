// mlsel: one multi-label experiment, configured by a parameter file.
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <string>

#include "core/catalogue.h"
#include "core/errors.h"
#include "core/memory.h"
#include "core/output_files.h"
#include "core/param_loader.h"
#include "core/parameters.h"
#include "core/program_usage.h"
#include "core/run_setup.h"
#include "data/dataset.h"
#include "multilabel/ml_classifier.h"
#include "selection/class_imbalance.h"
#include "selection/instance_selection.h"

// The arrays of one data file in the reader's encodings; in_index is absent in
// dense storage.
struct t_DataSet {
  scalar **data;
  int **labels;
  int *n_labels;
  int **in_index;
  int n;
};

// Label statistics of the data set; the imbalance figures and the per-label
// counts are those of the training set once ReportLabelStatistics returns.
struct t_LabelStatistics {
  scalar cardinality;
  scalar density;
  int diversity;
  scalar proportion;
  scalar mean_ir;
  scalar cvir;
  scalar *ir_lbl;
  int *clabel;
};

// Training files lose their instances without labels; test files keep every
// instance, so that the figures cover the whole test file. A set left without
// any instance could only train an empty model or give undefined metrics.
static void ReadDataSet(const t_Parameters *p, const std::string &path, t_DataSet *set, int *d,
                        int *L, bool keep_unlabelled)
{
  *set = t_DataSet{};
  if (keep_unlabelled)
    ReadMultiLabelInstances(p, &set->data, &set->labels, &set->n_labels, &set->n, d, L,
                            path.c_str(), &set->in_index);
  else
    ReadMultiLabelData(p, &set->data, &set->labels, &set->n_labels, &set->n, d, L, path.c_str(),
                       &set->in_index);
  if (set->n == 0) {
    std::string message = "main: " + path +
                          (keep_unlabelled ? ": no instance"
                                           : ": no instance with a label (instances without "
                                             "labels are left out)");
    OnErrorExit(FILE_ERROR, message.c_str());
  }
}

// Sparse storage is kept only when it is strictly smaller than dense storage;
// otherwise the file is read again, dense, and every later stage sees that.
static void ReadTrainingSet(t_Parameters *p, const std::string &path, t_DataSet *train, int *d,
                            int *L)
{
  ReadDataSet(p, path, train, d, L, false);
  if (KeepSparseStorage(p, train->in_index, train->n, *d))
    return;
  FreeMultiLabelData(&train->data, &train->labels, &train->n_labels, train->n, &train->in_index);
  ReadDataSet(p, path, train, d, L, false);
}

// The test set takes the training set's storage. Its header numbers are kept;
// they must agree with the training file's, since every row is read by them.
// Instances without labels stay and are counted: the ranking measures leave
// them out, the others cover them.
static void ReadTestSet(const t_Parameters *p, const std::string &path, t_DataSet *test, int *d,
                        int *L)
{
  int train_d = *d, train_L = *L;
  ReadDataSet(p, path, test, d, L, true);
  if (*d != train_d || *L != train_L)
    OnErrorExit(FILE_ERROR, "main: training and test files differ in features or labels");
  int unlabelled = 0;
  for (int i = 0; i < test->n; i++)
    unlabelled += test->n_labels[i] == 0;
  if (unlabelled == 0)
    return;
  // The ranking measures average over the labelled test instances: without
  // one they have no value to give.
  if (unlabelled == test->n) {
    std::string message = "main: " + path +
                          ": no instance with a label (the ranking measures average over the "
                          "labelled test instances)";
    OnErrorExit(FILE_ERROR, message.c_str());
  }
  printf("Test instances without labels: %d of %d\n", unlabelled, test->n);
  fprintf(p->out_file, "@Test instances without labels: %d\n", unlabelled);
}

static void TypifySets(const t_Parameters *p, t_DataSet *train, t_DataSet *test, int d)
{
  if (!p->typify)
    return;
  if (p->sparse_format)
    TypifySparseData(train->data, test->data, train->n, test->n, d, train->in_index,
                     test->in_index);
  else
    TypifyInputData(train->data, test->data, train->n, test->n, d);
}

// Reports the statistics of both sets together, then keeps the training set's
// own imbalance figures and counts for the later stages.
static void ReportLabelStatistics(const t_Parameters *p, const t_DataSet *train,
                                  const t_DataSet *test, int d, int L, t_LabelStatistics *s)
{
  s->ir_lbl = AllocateScalarVector(L, "main: IRLbl");
  s->clabel = L > 0 ? AllocateIntegerVector(L, "main: clabel") : NULL;
  MLDatasetInfo(train->n, train->labels, train->n_labels, test->n, test->labels, test->n_labels,
                L, &s->cardinality, &s->density, &s->diversity, &s->proportion, p->out_file,
                &s->mean_ir, s->ir_lbl, &s->cvir, NULL, d);
  t_LabelStatistics training_only;
  MLDatasetInfo(train->n, train->labels, train->n_labels, 0, NULL, NULL, L,
                &training_only.cardinality, &training_only.density, &training_only.diversity,
                &training_only.proportion, NULL, &s->mean_ir, s->ir_lbl, &s->cvir, s->clabel, d);
}

static void SaveSelection(const t_Parameters *p, const char *base, const t_DataSet *train, int d,
                          int L, const int *selection)
{
  if (!p->save_selection)
    return;
  std::string path = std::string(base) + ".selected";
  SaveSelectedDataset(train->data, train->labels, train->n, d, train->n_labels, L,
                      train->in_index, selection, path.c_str());
}

// One k per label, -1 until instance selection chooses one.
static int *AllocatePerLabelk(int L)
{
  if (L <= 0)
    return NULL;
  int *ks = AllocateIntegerVector(L, "main: ks");
  for (int l = 0; l < L; l++)
    ks[l] = -1;
  return ks;
}

// One row of L neighbour counts per cluster; absent rows when there is no label.
static int **AllocatePerClusterk(const t_Parameters *p, int L)
{
  int clusters = p->laml_knn_max_clusters;
  int **la_ks = (int **)AllocateMemory(clusters, sizeof(int *), "main: la_ks");
  for (int c = 0; c < clusters; c++) {
    la_ks[c] = L > 0 ? AllocateIntegerVector(L, "main. la_ks[i]") : NULL;
    for (int l = 0; l < L; l++)
      la_ks[c][l] = -1;
  }
  return la_ks;
}

static const t_ProgramUsage usage = {
  "mlsel", "mlsel <dataset> <parameter file> <output file>\n",
  "Runs one multi-label experiment: reads <dataset>.train and <dataset>.gen, selects\n"
  "training instances, trains every enabled multi-label classifier and writes the\n"
  "settings and every result (lines beginning with \"@\") to the output file.",
  "  <dataset>         base name of <dataset>.train and <dataset>.gen, searched below\n"
  "                    $HOME/<Data directory>\n"
  "  <parameter file>  first line with \"multi-label\" from its tenth character, then\n"
  "                    lines \"Key: value\" (every key: examples/template.params)\n"
  "  <output file>     created or truncated\n",
  "Running an experiment", 3, 3};

int main(int argc, char **argv)
{
  InstallFailureHandlers();
  CheckProgramArguments(argc, argv, &usage);
  t_Parameters p = {};
  p.out_file = OpenRunOutputFile("mlsel", argv[3], argv[2]);
  LoadGlobalParameters(&p, argv[2], "multi-label");
  SeedRun(&p);
  time_t start = time(NULL);

  std::string directory = DataDirectory(&p);
  std::string train_path = FindDataFile(argv[1], ".train", directory, "Training file not found");
  t_DataSet train, test;
  int d, L;
  ReadTrainingSet(&p, train_path, &train, &d, &L);
  ApplyTrainingSetRules(&p, train.n);
  std::string test_path = FindDataFile(argv[1], ".gen", directory, "Test file not found");
  ReadTestSet(&p, test_path, &test, &d, &L);
  TypifySets(&p, &train, &test, d);
  t_LabelStatistics statistics;
  ReportLabelStatistics(&p, &train, &test, d, L, &statistics);

  ClassImbalanceMethodMultiLabel(&p, &train.n, &train.data, &train.labels, &train.n_labels, L, d,
                                 &train.in_index, statistics.ir_lbl, &statistics.mean_ir,
                                 statistics.clabel);
  int **la_ks = AllocatePerClusterk(&p, L);
  int *ks = AllocatePerLabelk(L);

  // Absent selections keep every training instance once.
  t_MLTrainingSet training_set = {train.data, train.in_index, train.labels, train.n_labels,
                                  train.n, d, L};
  t_MLInstances test_rows = {test.data, test.in_index, test.n};
  t_MLSelectionInput selection_input = {training_set, statistics.mean_ir, statistics.ir_lbl,
                                        ks, la_ks, p.multi_label_method, &test_rows,
                                        test.labels, test.n_labels};
  int *selection = NULL;
  int **label_selection = NULL;
  t_MLTunedValues tuned;
  scalar reduction =
      InstanceSelection(&p, &selection_input, &selection, &label_selection, &tuned);
  // The test loop trains with what the selection chose; the loaded record stays.
  const t_Parameters after = WithTunedValues(&p, tuned);
  ShowMLInstanceSelectionInfo(&after, train.n, L, selection, label_selection, reduction);

  SaveSelection(&after, argv[1], &train, d, L, selection);
  const char *outputs = after.save_outputs ? argv[1] : NULL;
  int k = ks != NULL && ks[0] != -1 ? ks[0] : after.ml_knn_k;
  TestAllMultiLabelClassifiers(&after, &test_rows, test.labels, test.n_labels, &training_set,
                               selection, NULL, label_selection, outputs, k, ks, la_ks);

  long elapsed = (long)(time(NULL) - start);
  fprintf(p.out_file, "@Total time: %ld\n", elapsed);
  printf("Elapsed time: %02ld:%02ld:%02ld\n", elapsed / 3600, (elapsed % 3600) / 60, elapsed % 60);
  FinishRunOutputFile(p.out_file, argv[3]);
  return 0;
}
