// The random forest of the `ranger` command: trained into a forest file,
// applied to the test table, and asked for every tree's vote when margins
// are wanted.
#include <cstdlib>
#include <string>
#include <vector>

#include "core/errors.h"
#include "core/run_cleanup.h"
#include "learners/external_learners.h"
#include "learners/external_results.h"
#include "learners/program_run.h"

// Counts the inputs the mask keeps; a null mask keeps all d. Example: mask {1,0,1} with d=3 gives
// 2.
static int UsedInputs(const int *mask, int d)
{
  int used = 0;
  for (int j = 0; j < d; j++)
    used += mask == NULL || mask[j] != 0;
  return used;
}

static void SkipHeaderLine(FILE *f)
{
  std::string line;
  ReadResultLine(f, &line);
}

// Closes the vote file before stopping with FILE_ERROR, so the open stream is not left behind.
static void StopOnVoteFile(FILE *f, const std::string &message)
{
  fclose(f);
  OnErrorExit(FILE_ERROR, message.c_str());
}

// The votes of every tree: after the header, for each tree a tag line
// "Tree <t>:", one class (1..classes) per test instance and a separator
// line. The margin of an instance is its class's share of the votes less the
// largest share of another class.
static void VoteMargins(const std::string &path, int trees, int m, const int *tlabels,
                        int classes, scalar *average_margin, scalar *minimum_margin,
                        scalar *margins)
{
  FILE *f = OpenResultFile(path, "Cannot open prediction file");
  SkipHeaderLine(f);
  // votes[i][c] counts the trees that gave instance i class c+1; later the counts are divided into
  // shares.
  std::vector<std::vector<scalar>> votes(m, std::vector<scalar>(classes, 0));
  std::string line;
  for (int t = 0; t < trees; t++) {
    // Trees are numbered from 0 and the tag must match exactly, so a file from a run with another
    // tree count is rejected.
    if (!ReadResultLine(f, &line) || line != "Tree " + std::to_string(t) + ":")
      StopOnVoteFile(f, "Error in tag of prediction file");
    for (int i = 0; i < m; i++) {
      char *end = NULL;
      // A missing line leaves end NULL, and a line without digits leaves end at its start; both
      // are caught below.
      long vote = ReadResultLine(f, &line) ? strtol(line.c_str(), &end, 10) : 0;
      if (end == NULL || end == line.c_str() || vote < 1 || vote > classes)
        StopOnVoteFile(f, "Prediction file " + path + ": tree " + std::to_string(t) +
                            " gives test instance " + std::to_string(i + 1) + " no class in 1.." +
                            std::to_string(classes));
      // The range check above keeps vote - 1 within 0..classes-1.
      votes[i][vote - 1]++;
    }
    // Drops the separator line that follows each tree's votes.
    ReadResultLine(f, &line);
  }
  fclose(f);
  std::vector<scalar> instance_margins(m);
  for (int i = 0; i < m; i++) {
    // Dividing by trees turns counts into shares. Example: 7 of 10 votes for the instance's class
    // and 3 for the strongest other class give 0.7 - 0.3 = 0.4.
    for (scalar &v : votes[i])
      v /= trees;
    instance_margins[i] = ClassMargin(votes[i].data(), classes, tlabels[i]);
  }
  StoreMargins(instance_margins, average_margin, minimum_margin, margins);
}

void GetRandomForestConfusionMatrix(const t_Parameters *p, scalar **tx, int m, const int *tlabels,
                                    const int *selection, const int *mask, int classes, int d,
                                    scalar **x, int n, const int *labels, int **test_index,
                                    int **index, int **confusion, const char *prefix,
                                    scalar *average_margin, scalar *minimum_margin,
                                    scalar *margins)
{
  // Only dense tables are handled; any index array stops the run.
  if (index != NULL || test_index != NULL)
    OnErrorExit(NOT_IMPLEMENTED, "Random forest evaluation for sparse data");
  std::string base = prefix;
  std::string training = base + ".RandomForest.training", test = base + ".RandomForest.test";
  std::string predictions = base + ".prediction", forest = base + ".forest";
  std::vector<std::string> files = {training, test, predictions, base + ".confusion", forest,
                                    base + ".log"};
  // All six files, including the log and confusion outputs, are registered as temporary unless the
  // files are to be kept.
  if (!p->external_classifiers_keep_files)
    for (const std::string &file : files)
      RegisterTemporaryFile(file);
  SaveRangerTable(x, n, d, labels, mask, selection, training.c_str());
  // Example: with 10 used inputs, a factor of 0.3 gives mtry 3, and 0.05 truncates to 0, which is
  // raised to 1.
  int mtry = (int)(UsedInputs(mask, d) * p->rf_features_percent);
  if (mtry < 1)
    mtry = 1;
  std::vector<std::string> train_command = {"ranger", "--file", training, "--depvarname", "Class",
                                            "--write", "--outprefix", base, "--ntree",
                                            std::to_string(p->rf_trees), "--mtry",
                                            std::to_string(mtry), "--maxdepth",
                                            std::to_string(p->dt_max_depth)};
  std::string failure;
  // Files are removed before stopping, because the stop may not return to the cleanup at the end.
  if (!RunProgram(train_command, &failure)) {
    if (!p->external_classifiers_keep_files)
      RemoveFiles(files);
    StopAfterFailedRun(train_command, failure, "Random forest training failed");
  }
  // The test table is saved with no selection.
  SaveRangerTable(tx, m, d, tlabels, mask, NULL, test.c_str());
  std::vector<std::string> predict_command = {"ranger", "--file", test, "--depvarname", "Class",
                                              "--predict", forest, "--outprefix", base};
  // Run 0 predicts one class per instance for the confusion matrix. Run 1 happens only when both
  // margin outputs are wanted: it repeats the prediction with --predall, and VoteMargins then
  // reads per-tree votes from the same prediction file.
  for (int run = 0; run < 2; run++) {
    if (!RunProgram(predict_command, &failure)) {
      if (!p->external_classifiers_keep_files)
        RemoveFiles(files);
      StopAfterFailedRun(predict_command, failure, "Random forest testing failed");
    }
    if (run == 0) {
      FILE *f = OpenResultFile(predictions, "Cannot open predictions file");
      SkipHeaderLine(f);
      // The confusion matrix is filled from the first run's file only; the second run overwrites
      // that file.
      CountPredictedClasses(f, predictions, m, tlabels, classes, 1, confusion);
      fclose(f);
      if (average_margin == NULL || minimum_margin == NULL)
        break;
      predict_command.push_back("--predall");
    } else {
      VoteMargins(predictions, p->rf_trees, m, tlabels, classes, average_margin,
                  minimum_margin, margins);
    }
  }
  if (!p->external_classifiers_keep_files)
    RemoveFiles(files);
  ForgetTemporaryFiles();
}
