// kcv_run: the k-ensemble cross-validation over the training file of a
// single-label data set. Writes the score of every k of "Minimum k" ..
// "Maximum k" and the chosen k.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <string>
#include <vector>

#include "core/errors.h"
#include "core/run_setup.h"
#include "core/memory.h"
#include "core/output_files.h"
#include "core/param_loader.h"
#include "core/parameters.h"
#include "core/program_usage.h"
#include "data/dataset.h"
#include "data/single_label_data.h"
#include "modules/kcv/k_ensemble_cv.h"

// The settings of the search that no catalogue key reads.
static const char *const search_keys[] = {"k-ensemble CV folds", "k-ensemble CV G-mean", NULL};

static void LoadSearchSettings(t_Parameters *p, const char *path)
{
  FILE *f = fopen(path, "r");
  if (f == NULL)
    OnErrorExit(FILE_ERROR, "kcv_run: Cannot open parameter file");
  p->knn_folds = LoadInteger(f, search_keys[0], 10, p->out_file);
  p->use_g_mean = LoadBoolean(f, search_keys[1], false, p->out_file);
  fclose(f);
}

// The class with the fewest instances among those present, the later one
// among equals: of two equal classes, class 1.
static int MinorityClass(const int *y, int n, int classes)
{
  std::vector<int> count(std::max(classes, 1), 0);
  for (int i = 0; i < n; i++)
    count[y[i]]++;
  int minority = 0;
  for (int c = 0; c < classes; c++)
    if (count[c] > 0 && (count[minority] == 0 || count[c] <= count[minority]))
      minority = c;
  return minority;
}

static const t_ProgramUsage usage = {
  "kcv_run", "kcv_run <dataset> <parameter file> <output file>\n",
  "Scores every k from \"Minimum k\" to \"Maximum k\" of a k-NN classifier by\n"
  "cross-validation over the training file of a single-label data set.",
  "  <dataset>         base name of <dataset>.train (one label flag per instance),\n"
  "                    searched below $HOME/<Data directory>\n"
  "  <parameter file>  as mlsel's, with \"k-ensemble CV folds\" and \"k-ensemble CV G-mean\"\n"
  "  <output file>     created or truncated\n",
  "Choosing k by cross-validation: kcv_run and kcv_module", 3, 3};

int main(int argc, char **argv)
{
  InstallFailureHandlers();
  CheckProgramArguments(argc, argv, &usage);
  t_Parameters p = {};
  p.out_file = OpenRunOutputFile("kcv_run", argv[3], argv[2]);
  LoadGlobalParameters(&p, argv[2], "multi-label", search_keys);
  LoadSearchSettings(&p, argv[2]);
  time_t start = time(NULL);

  std::string path = FindDataFile(argv[1], ".train", DataDirectory(&p), "Training file not found");
  scalar **data = NULL;
  int *y = NULL, **in_index = NULL;
  int n, d, classes;
  p.sparse_format = false;  // the search reads dense rows only
  ReadSingleLabelData(&p, path.c_str(), &data, &y, &n, &d, &classes, &in_index);
  // With fewer instances than blocks some block is empty, and one instance
  // alone would score every k against itself.
  if (n < p.knn_folds) {
    std::string message = "kcv_run: fewer training instances (" + std::to_string(n) +
                          ") than blocks (" + std::to_string(p.knn_folds) +
                          ", \"k-ensemble CV folds\"): every block needs an instance";
    OnErrorExit(INVALID_ARGUMENTS, message.c_str());
  }
  if (p.typify)
    TypifyInputData(data, NULL, n, 0, d);
  int positive = MinorityClass(y, n, classes);
  fprintf(p.out_file, "@Instances: %d\n@Classes: %d\n", n, classes);
  if (p.use_g_mean)
    fprintf(p.out_file, "@Positive class: %d\n", positive);

  t_ClassModel model = {d, NULL, NULL, p.k, n, data, y, p.knn_weighted_votes};
  scalar *score = AllocateScalarVector(std::max(p.min_k, p.max_k) + 1, "kcv_run: score");
  kCrossValidationEnsembleScores(&p, &model, NULL, n, data, y, classes, positive, score);
  for (int k = p.min_k; k <= p.max_k; k++)
    fprintf(p.out_file, "@CV score of k %d: %lf\n", k, score[k]);
  ReportBestCVk(&p, score);

  FreeScalarVector(&score);
  FreeSingleLabelData(&data, &y, n, &in_index);
  fprintf(p.out_file, "@Total time: %ld\n", (long)(time(NULL) - start));
  FinishRunOutputFile(p.out_file, argv[3]);
  return 0;
}
