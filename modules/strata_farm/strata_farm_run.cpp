// strata_farm_run: instance selection on the strata of a large single-label
// training set, done by worker processes over PVM (or, with "Number of
// workers" 0, in this process).
//
//   strata_farm_run <dataset> <parameter file> <output file>
//
// Data directory, parameter file and output file are those of sltest; the
// training file <dataset>.train holds one class flag per instance. The set
// is cut into class-stratified random strata of at most "Internal subset
// size" instances (one stratum when it is 0); every stratum, restricted to
// each subspace of at most "Internal subspace size" features, is one job of
// "Instance selection algorithm". Writes beside the output file:
//   <output file>.votes    one line per training instance, in file order: the
//                          number of its stratum's jobs that kept it, then its
//                          stratum
//   <output file>.workers  what the workers printed
//   <output file>.features with "Feature selection" on, one line per stratum:
//                          its features' flags (1 kept by the margin-based
//                          selection of the job whose subspace holds it)
#include <cstdio>
#include <cstring>
#include <ctime>
#include <string>
#include <vector>

#include <pvm3.h>

#include "core/catalogue.h"
#include "core/errors.h"
#include "core/memory.h"
#include "core/output_files.h"
#include "core/param_loader.h"
#include "core/parameters.h"
#include "core/program_usage.h"
#include "core/run_setup.h"
#include "data/dataset.h"
#include "data/single_label_data.h"
#include "modules/strata_farm/strata_farm.h"
#include "modules/strata_farm/strata_job.h"
#include "modules/strata_farm/strata_of_set.h"
#include "selection/single_label/sl_selection.h"
#include "selection/single_label/stratum_selection.h"

struct t_TrainingSet {
  scalar **x;
  int *labels;
  int **index;
  int n, d, classes;
};

static void ReadTrainingSet(t_Parameters *p, const char *dataset, t_TrainingSet *set)
{
  std::string path = FindDataFile(dataset, ".train", DataDirectory(p), "Training file not found");
  *set = t_TrainingSet{};
  ReadSingleLabelTrainingSet(p, path.c_str(), &set->x, &set->labels, &set->n, &set->d,
                             &set->classes, &set->index);
  if (set->n == 0)
    OnErrorExit(FILE_ERROR, "strata_farm_run: the training file holds no instance");
  if (!p->typify)
    return;
  if (set->index != NULL)
    TypifySparseData(set->x, NULL, set->n, 0, set->d, set->index, NULL);
  else
    TypifyInputData(set->x, NULL, set->n, 0, set->d);
}

// Refuses, before any work, what the strata selection cannot do.
static void CheckRequest(const t_Parameters *p, const t_TrainingSet *set)
{
  if (p->number_of_workers < 0)
    OnErrorExit(INVALID_ARGUMENTS, "strata_farm_run: \"Number of workers\" must be 0 (select in "
                                   "this process) or more");
  if (p->class_imbalance_method != ciNone)
    OnErrorExit(NOT_IMPLEMENTED, "strata_farm_run: \"Class-imbalance method\" would change the "
                                 "training set, whose instances the votes follow: set it to None");
  if (p->is_algorithm == iSMOTE)
    OnErrorExit(NOT_IMPLEMENTED, "strata_farm_run: SMOTE replaces the set instead of selecting "
                                 "from it");
  CheckInstanceSelectionSettings(p, p->is_algorithm, set->classes, false, set->index != NULL);
}

static const t_ProgramUsage usage = {
  "strata_farm_run", "strata_farm_run <dataset> <parameter file> <output file>\n",
  "Runs \"Instance selection algorithm\" on the strata of a single-label training set,\n"
  "in worker processes over PVM (\"Number of workers\" > 0) or in this process, and\n"
  "writes every instance's votes beside the output file.",
  "  <dataset>         base name of <dataset>.train, as sltest's\n"
  "  <parameter file>  as sltest's, with \"Number of workers\" and \"Worker program\"\n"
  "  <output file>     created or truncated; <output file>.votes and .workers beside it\n",
  "Selection on strata across processes and machines: strata_farm_run", 3, 3};

int main(int argc, char **argv)
{
  InstallFailureHandlers();
  CheckProgramArguments(argc, argv, &usage);
  t_Parameters p = {};
  std::string output = argv[3];
  p.out_file = OpenRunOutputFile("strata_farm_run", argv[3], argv[2]);
  LoadGlobalParameters(&p, argv[2], "multi-label");
  bool seed_drawn = p.seed == 0;
  SeedRun(&p);
  time_t start = time(NULL);

  t_TrainingSet set;
  ReadTrainingSet(&p, argv[1], &set);
  CheckRequest(&p, &set);
  fprintf(p.out_file, "@Instances: %d\n@Inputs: %d\n@Classes: %d\n", set.n, set.d, set.classes);
  fprintf(p.out_file, "@Instance selection algorithm: %s\n",
          instance_selection_algorithms_table.names[p.is_algorithm]);
  t_StrataOfSet built;
  BuildStrataOfSet(&p, set.x, set.n, set.labels, set.classes, set.index, set.d, pRANDOM, true,
                   &built);
  t_Strata *strata = &built.strata;
  int **is_isel, **is_fsel;
  AllocateIntegerMatrix(&is_isel, strata->n_strata, built.max_size);
  AllocateIntegerMatrix(&is_fsel, strata->n_strata, set.d);

  t_FarmReport report = {0, 0, 0, 0, 0};
  if (p.number_of_workers == 0) {
    SelectStrataInProcess(&p, strata, is_isel, is_fsel);
    t_Subspaces subspaces;
    BuildSubspaces(&p, set.d, &subspaces);
    report.subspaces = subspaces.n_sub;
    report.jobs = strata->n_strata * subspaces.n_sub;
    FreeSubspaces(&subspaces);
  } else {
    // A drawn seed reaches the workers through a copy that fixes it, so that
    // every job is seeded from the seed the output file shows.
    std::string parameters =
      seed_drawn ? SeededParameterFile(argv[2], output, p.seed) : std::string(argv[2]);
    WriteOutputText((output + ".workers").c_str(), "");
    fflush(p.out_file);
    RunStrataFarm(&p, p.number_of_workers, true, true, parameters.c_str(), strata, is_isel,
                  is_fsel, (output + ".workers").c_str(), NULL, NULL, 0, &report);
    pvm_exit();
    if (parameters != argv[2])
      remove(parameters.c_str());
  }

  std::vector<int> votes(set.n), stratum_of(set.n);
  for (int s = 0; s < strata->n_strata; s++)
    for (int i = 0; i < strata->instances[s]; i++) {
      votes[built.list[s][i]] = is_isel[s][i];
      stratum_of[built.list[s][i]] = s;
    }
  std::string text;
  int majority = 0;
  for (int i = 0; i < set.n; i++) {
    text += std::to_string(votes[i]) + " " + std::to_string(stratum_of[i]) + "\n";
    majority += 2 * votes[i] > report.subspaces;
  }
  WriteOutputText((output + ".votes").c_str(), text);
  if (p.feature_selection) {
    std::string flags;
    for (int s = 0; s < strata->n_strata; s++)
      for (int f = 0; f < set.d; f++)
        flags += std::to_string(is_fsel[s][f]) + (f + 1 < set.d ? " " : "\n");
    WriteOutputText((output + ".features").c_str(), flags);
  }

  fprintf(p.out_file, "@Strata: %d\n@Subspaces: %d\n@Jobs: %d\n@Workers: %d\n",
          strata->n_strata, report.subspaces, report.jobs, report.workers);
  fprintf(p.out_file, "@Restarted workers: %d\n", report.restarted);
  fprintf(p.out_file, "@Selected share at a majority of votes: %lf\n", (scalar)majority / set.n);
  fprintf(p.out_file, "@Sending time: %lf\n", report.sending_time);
  fprintf(p.out_file, "@Total time: %ld\n", (long)(time(NULL) - start));
  FinishRunOutputFile(p.out_file, argv[3]);
  FreeIntegerMatrix(&is_isel, strata->n_strata);
  FreeIntegerMatrix(&is_fsel, strata->n_strata);
  FreeStrataOfSet(&built);
  FreeSingleLabelData(&set.x, &set.labels, set.n, &set.index);
  return 0;
}
