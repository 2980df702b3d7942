// The external learner programs of the toolkit (learners/external/): each is
// started with a training file and a test file and leaves the predicted
// classes, the class probabilities and, for the trees, their sizes.
#include "learners/external_learners.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "core/errors.h"
#include "core/run_cleanup.h"
#include "core/memory.h"
#include "data/partition.h"
#include "learners/decision_tree.h"
#include "learners/external_results.h"
#include "learners/program_run.h"

// What sets one learner program apart: its file names, its format and the
// message that refuses sparse data (none for the forest, which reads it).
struct t_ExternalProgram {
  // The script run as the program's first argument.
  const char *program;
  // Goes between the prefix and the file suffixes, so that learners run with one prefix do not
  // share files.
  const char *file_tag;
  // When set, a dense set is written in LIBSVM format instead of the value table.
  bool libsvm_format;
  // NULL when the program reads sparse sets.
  const char *sparse_refusal;
};

// Rows are read as external_programs[type], so their order must match the type constants used in
// the switch below.
static const t_ExternalProgram external_programs[EXTERNAL_LEARNERS] = {
  {"sylvaran.py", "RandomForest", false, NULL},
  {"tarnwick.py", "xgb", true, "XGBoost evaluation for sparse data"},
  {"belloway.py", "nb", false, "NaiveBayes evaluation for sparse data"},
  {"corvath.py", "dl", false, "DeepLearning evaluation for sparse data"},
  {"pindlemark.py", "dt", false, "DecisionTree evaluation for sparse data"},
  {"quessel.py", "pls", false, "PLSDA evaluation for sparse data"},
};

// The program's arguments. Flags that are off are left out, as a shell
// would drop the empty and blank words that stand for them.
static std::vector<std::string> ProgramArguments(const t_Parameters *p, int type, int classes,
                                                 int d, bool sparse, const std::string &training,
                                                 const std::string &test)
{
  std::vector<std::string> a = {external_programs[type].program};
  switch (type) {
  // Example: 100 trees, d = 20 and depth 10 with cross-validation on and dense data give
  // "sylvaran.py -cv training test 100 20 10".
  case elRandomForest:
    if (p->cv_external_hyperparameters_for_testing)
      a.push_back("-cv");
    if (sparse)
      a.push_back("-s");
    a.insert(a.end(), {training, test, std::to_string(p->rf_trees), std::to_string(d),
                       std::to_string(p->dt_max_depth)});
    break;
  case elXGBoost:
    // XGBoost is also told the number of classes.
    a.insert(a.end(), {training, test, std::to_string(classes)});
    break;
  case elDeepLearning:
    a.insert(a.end(), {training, test, "-l", "20,10,20"});
    break;
  case elDecisionTree:
    if (p->dt_print_tree)
      a.push_back("-p");
    a.insert(a.end(), {training, test});
    break;
  // Any other type takes only the two file names.
  default:
    a.insert(a.end(), {training, test});
  }
  return a;
}

// The selected instances of a set as arrays of their own (pointers into the
// set's rows and index lists).
struct t_InstanceSubset {
  // The three vectors run in parallel. The rows themselves are not copied, and index stays empty
  // for a dense set.
  std::vector<scalar *> x;
  std::vector<int> labels;
  std::vector<int *> index;
};

static t_InstanceSubset SelectedInstances(scalar **x, int n, const int *labels, int **index,
                                          const int *selection)
{
  t_InstanceSubset s;
  for (int i = 0; i < n; i++)
    if (selection == NULL || selection[i] != 0) {
      s.x.push_back(x[i]);
      s.labels.push_back(labels[i]);
      if (index != NULL)
        s.index.push_back(index[i]);
    }
  return s;
}

static void WriteSparseFile(scalar **x, int n, const int *labels, int **index,
                            const int *selection, const std::string &path)
{
  // SaveLibSVMData takes no selection, so the selection is applied by building the subset first.
  // No mask is applied to sparse rows.
  t_InstanceSubset s = SelectedInstances(x, n, labels, index, selection);
  SaveLibSVMData(s.x.data(), s.index.data(), s.labels.data(), (int)s.x.size(), path.c_str());
}

static void WriteDenseFile(int type, scalar **x, int n, int d, const int *labels, const int *mask,
                           const int *selection, const std::string &path)
{
  // Both dense writers apply the selection and the mask themselves.
  if (external_programs[type].libsvm_format)
    SaveLIBsvmFormat(x, n, d, labels, mask, selection, path.c_str());
  else
    SaveCSVFormat(x, n, d, labels, mask, selection, path.c_str());
}

// Reads one line "<label>: <value>" of a nodes file, removes the file and
// writes the value to the output file as "@<title>: <value>".
static void ReportNodes(const t_Parameters *p, const std::string &path, const char *label,
                        const char *title)
{
  FILE *f = OpenResultFile(path, "Cannot open number of nodes info file");
  std::string line;
  ReadResultLine(f, &line);
  fclose(f);
  // The file is removed before its line is parsed, so it is gone even when parsing stops the run.
  remove(path.c_str());
  std::string prefix = std::string(label) + ": ";
  char *end = NULL;
  // end stays NULL when the line lacks the label, and equals the value's start when no number
  // follows it. Both cases stop the run. Example: "Number of nodes: 37" gives "@Decision Tree
  // Nodes: 37.000000".
  double nodes = line.rfind(prefix, 0) == 0 ? strtod(line.c_str() + prefix.size(), &end) : 0;
  if (end == NULL || end == line.c_str() + prefix.size()) {
    std::string message = "Number of nodes info file " + path + " holds no \"" + label + "\"";
    OnErrorExit(FILE_ERROR, message.c_str());
  }
  fprintf(p->out_file, "@%s: %lf\n", title, nodes);
}

// The drawing of the decision tree between two rules, then the tree file
// goes.
static void CopyTreeDrawing(const t_Parameters *p, const std::string &path)
{
  FILE *f = OpenResultFile(path, "Cannot open tree file");
  // The 21 + 20 + 23 = 64 characters of the header match the closing rule.
  PrintRule(p->out_file, 21);
  fputs(" CART DECISION TREE ", p->out_file);
  PrintRule(p->out_file, 23);
  fputs("\n", p->out_file);
  for (std::string line; ReadResultLine(f, &line);)
    fprintf(p->out_file, "%s\n", line.c_str());
  PrintRule(p->out_file, 64);
  fputs("\n", p->out_file);
  fclose(f);
  remove(path.c_str());
}

// The class probabilities of the m test instances, one line each. A line
// with fewer values than classes leaves the missing classes at 0: the
// program has not seen them.
static std::vector<std::vector<scalar>> ReadProbabilities(const std::string &path, int m,
                                                          int classes)
{
  FILE *f = OpenResultFile(path, "Cannot open probabilities file");
  // Rows start at 0, so any class a line leaves out keeps 0.
  std::vector<std::vector<scalar>> rows(m, std::vector<scalar>(classes, 0));
  std::string line;
  for (int i = 0; i < m; i++) {
    if (!ReadResultLine(f, &line)) {
      fclose(f);
      std::string message = "Probabilities file " + path + " holds " + std::to_string(i) +
                            " rows for " + std::to_string(m) + " test instances";
      OnErrorExit(FILE_ERROR, message.c_str());
    }
    std::vector<scalar> values;
    const char *at = line.c_str();
    // strtod reads numbers until none follows. at is then left on the first text that is not a
    // number.
    for (char *end;; at = end) {
      scalar value = strtod(at, &end);
      if (end == at)
        break;
      values.push_back(value);
    }
    // Example: "0.2 0.7 x" stops at "x" and is rejected, while "0.3 0.7\r" passes with only blanks
    // left.
    if (values.empty() || (int)values.size() > classes || at[strspn(at, " \t\r")] != '\0') {
      fclose(f);
      std::string message = "Probabilities file " + path + ": row " + std::to_string(i + 1) +
                            " is not 1 to " + std::to_string(classes) + " probabilities";
      OnErrorExit(FILE_ERROR, message.c_str());
    }
    // The values fill the classes from class 0 upward.
    std::copy(values.begin(), values.end(), rows[i].begin());
  }
  fclose(f);
  return rows;
}

// Margins and two-class scores from the class probabilities.
static void UseProbabilities(const std::string &path, int m, const int *tlabels, int classes,
                             scalar *average_margin, scalar *minimum_margin, scalar *margins,
                             int positive, scalar *positive_scores, scalar *negative_scores)
{
  std::vector<std::vector<scalar>> P = ReadProbabilities(path, m, classes);
  // Margins are computed only when both outputs are given.
  if (average_margin != NULL && minimum_margin != NULL) {
    std::vector<scalar> instance_margins(m);
    for (int i = 0; i < m; i++)
      instance_margins[i] = ClassMargin(P[i].data(), classes, tlabels[i]);
    StoreMargins(instance_margins, average_margin, minimum_margin, margins);
  }
  if (positive_scores != NULL && negative_scores != NULL) {
    // The other class is 1 for positive 0 and 0 for positive 1, so scores assume two classes.
    // Example: shares [0.3, 0.7] with positive 1 give a score of 0.4. The two score arrays fill in
    // test order and must hold each side's count.
    int other = (positive + 1) % 2;
    for (int i = 0, a = 0, b = 0; i < m; i++) {
      scalar score = P[i][positive] - P[i][other];
      if (tlabels[i] == positive)
        positive_scores[a++] = score;
      else
        negative_scores[b++] = score;
    }
  }
}

void GetConfusionMatrixWithPython(const t_Parameters *p, scalar **tx, int m, const int *tlabels,
                                  const int *selection, const int *mask, int classes, int d,
                                  scalar **x, int n, const int *labels, int **test_index,
                                  int **index, int **confusion, const char *prefix,
                                  scalar *average_margin, scalar *minimum_margin, scalar *margins,
                                  int type, int positive, scalar *positive_scores,
                                  scalar *negative_scores)
{
  const t_ExternalProgram &program = external_programs[type];
  // The set is sparse when either set has index lists. The forest reads sparse sets, every other
  // program refuses them, and a dense set paired with a sparse one stops the run.
  bool sparse = index != NULL || test_index != NULL;
  if (sparse && program.sparse_refusal != NULL)
    OnErrorExit(NOT_IMPLEMENTED, program.sparse_refusal);
  if (sparse && (index == NULL || test_index == NULL))
    OnErrorExit(INVALID_ARGUMENTS,
                "GetConfusionMatrixWithPython: one set sparse and the other dense");
  // Example: prefix "run1" with XGBoost gives run1.xgb.training, run1.xgb.test,
  // run1.xgb.test.preds and run1.xgb.test.probs.
  std::string base = std::string(prefix) + "." + program.file_tag;
  std::string training = base + ".training", test = base + ".test";
  std::string predictions = test + ".preds", probabilities = test + ".probs";
  std::vector<std::string> files = {training, test, predictions, probabilities};
  // The extra output files join the list, so the same removal covers them.
  if (type == elDecisionTree)
    files.insert(files.end(), {test + ".tree", test + ".nodes"});
  if (type == elRandomForest)
    files.push_back(test + ".nodes");
  // A run stopped by a signal or a fatal stop leaves none of them behind.
  if (!p->external_classifiers_keep_files)
    for (const std::string &file : files)
      RegisterTemporaryFile(file);
  // The training set is written with the selection and the test set whole.
  if (sparse) {
    WriteSparseFile(x, n, labels, index, selection, training);
    WriteSparseFile(tx, m, tlabels, test_index, NULL, test);
  } else {
    WriteDenseFile(type, x, n, d, labels, mask, selection, training);
    WriteDenseFile(type, tx, m, d, tlabels, mask, NULL, test);
  }
  std::vector<std::string> arguments =
    ProgramArguments(p, type, classes, d, sparse, training, test);
  std::string failure;
  if (!RunProgram(arguments, &failure)) {
    // On failure the files are removed before the run stops, unless they are to be kept.
    if (!p->external_classifiers_keep_files)
      RemoveFiles(files);
    StopAfterFailedRun(arguments, failure, "Python learning method failed");
  }

  FILE *f = OpenResultFile(predictions, "Cannot open predictions file");
  // The predictions file must exist even when no margins or scores are asked for.
  CountPredictedClasses(f, predictions, m, tlabels, classes, 0, confusion);
  fclose(f);
  // The tree drawing is copied before the node count, and each file is removed once read.
  if (type == elDecisionTree) {
    if (p->dt_print_tree)
      CopyTreeDrawing(p, test + ".tree");
    ReportNodes(p, test + ".nodes", "Number of nodes", "Decision Tree Nodes");
  }
  if (type == elRandomForest)
    ReportNodes(p, test + ".nodes", "Average number of nodes", "Random Forest Average Nodes");
  bool margins_asked = average_margin != NULL && minimum_margin != NULL;
  bool scores_asked = positive_scores != NULL && negative_scores != NULL;
  // The probabilities file is read only when margins or scores are asked for; otherwise it is only
  // removed.
  if (margins_asked || scores_asked)
    UseProbabilities(probabilities, m, tlabels, classes, average_margin, minimum_margin, margins,
                     positive, positive_scores, negative_scores);
  if (!p->external_classifiers_keep_files)
    RemoveFiles(files);
  // This runs whether the files were removed or are to be kept.
  ForgetTemporaryFiles();
}

bool ExternalLearnerGivesScores(const t_Parameters *p, int type)
{
  // Only the forest run through ranger gives no class probabilities.
  return type != elRandomForest || !p->use_ranger;
}

static void RunRoute(const t_Parameters *p, int type, scalar **tx, int m, const int *tlabels,
                     const int *selection, const int *mask, int classes, int d, scalar **x, int n,
                     const int *labels, int **test_index, int **index, int **confusion,
                     const char *prefix, scalar *average_margin, scalar *minimum_margin,
                     scalar *margins, int positive, scalar *positive_scores,
                     scalar *negative_scores)
{
  // The ranger route receives no score arrays, so positive and negative scores stay unfilled.
  if (ExternalLearnerGivesScores(p, type))
    GetConfusionMatrixWithPython(p, tx, m, tlabels, selection, mask, classes, d, x, n, labels,
                                 test_index, index, confusion, prefix, average_margin,
                                 minimum_margin, margins, type, positive, positive_scores,
                                 negative_scores);
  else
    GetRandomForestConfusionMatrix(p, tx, m, tlabels, selection, mask, classes, d, x, n, labels,
                                   test_index, index, confusion, prefix, average_margin,
                                   minimum_margin, margins);
}

void GetExternalClassifierConfusionMatrix(const t_Parameters *p, int type, scalar **tx, int m,
                                          const int *tlabels, const int *selection,
                                          const int *mask, int classes, int d, scalar **x, int n,
                                          const int *labels, int **test_index, int **index,
                                          int **confusion, const char *prefix,
                                          scalar *average_margin, scalar *minimum_margin,
                                          scalar *margins, int positive, scalar *positive_scores,
                                          scalar *negative_scores)
{
  // The type is checked before it indexes the program table.
  if (type < 0 || type >= EXTERNAL_LEARNERS) {
    std::string message = "External learner type " + std::to_string(type) + " does not exist";
    OnErrorExit(INVALID_ARGUMENTS, message.c_str());
  }
  if (prefix == NULL)
    OnErrorExit(INVALID_ARGUMENTS, "GetExternalClassifierConfusionMatrix: no file-name prefix");
  // Example: a limit of 500 with 300 selected trains on all 300, while 1000 selected are cut to a
  // stratified sample of 500.
  int limit = p->max_instances_for_training;
  int selected = selection == NULL ? n : (int)std::count_if(selection, selection + n,
                                                           [](int s) { return s != 0; });
  if (limit <= 0 || limit >= selected) {
    RunRoute(p, type, tx, m, tlabels, selection, mask, classes, d, x, n, labels, test_index,
             index, confusion, prefix, average_margin, minimum_margin, margins, positive,
             positive_scores, negative_scores);
    return;
  }
  // The sample is drawn from the selected instances and written whole.
  t_InstanceSubset s = SelectedInstances(x, n, labels, index, selection);
  scalar **sample_x = NULL;
  int *sample_labels = NULL, **sample_index = NULL;
  // The sample is drawn from the subset, whose size is selected. sample_index is asked for only
  // for a sparse set.
  StratifiedRandomSample(s.x.data(), selected, s.labels.data(), &sample_x, &sample_labels, limit,
                         classes, NULL, index != NULL ? s.index.data() : NULL,
                         index != NULL ? &sample_index : NULL);
  // The sample holds only chosen instances, so it runs with no selection and with limit rows.
  RunRoute(p, type, tx, m, tlabels, NULL, mask, classes, d, sample_x, limit, sample_labels,
           test_index, sample_index, confusion, prefix, average_margin, minimum_margin, margins,
           positive, positive_scores, negative_scores);
  // The sample's arrays are released after the run. sample_index exists only for a sparse set.
  FreeMemory((void **)&sample_x);
  FreeIntegerVector(&sample_labels);
  if (sample_index != NULL)
    FreeMemory((void **)&sample_index);
}
