// democ_run: democratic instance or feature selection. Rounds of a selector
// on small strata of a large training set vote; threshold evaluation turns
// the votes into one selection, and the learners train on it.
//
//   democ_run inst|feat|joint <dataset> <parameter file> <output file>
//
// Data directory, parameter file and output file are those of sltest
// (<dataset>.train and <dataset>.gen, one class flag per instance). Each of
// "Democratic rounds" rounds cuts the training set into strata of at most
// "Internal subset size" instances by "Internal partitioning method"
// (class-stratified with "Internal stratified partition"), and every stratum,
// restricted to each subspace of at most "Internal subspace size" features,
// is one job of the strata farm (modules/strata_farm): "Instance selection
// algorithm" on its instances, and with "Feature selection" the margin-based
// selection on its features. Jobs run in this process (OpenMP) or, with
// "Number of workers" above 0, on workers over PVM; a round's partition is
// drawn here, in the master, and each job draws from a generator seeded by
// the round, the stratum and the subspace, so both give the same votes.
//
//   inst   an instance's node value counts the jobs that kept it; instances
//          its stratum kept together gain an edge ("Democratic co-selection
//          edges"); the instance threshold evaluation (democ_inst) chooses
//          the thresholds
//   feat   the same over features (needs "Feature selection"), with the
//          feature threshold evaluation (democ_feat)
//   joint  votes of instances and of features, no graph; every pair of an
//          instance threshold and a feature threshold is scored (democ_joint)
//          and the pair of best coefficient is kept
//
// The evaluations score over the strata of the last round. Writes beside the
// output file <output file>.votes (inst, joint: per training instance, in
// file order, its votes), <output file>.feature_votes (feat, joint: per
// feature), <output file>.instances (per training instance 1 kept, 0 not)
// and <output file>.features (per feature), then trains and reports every
// enabled learner on the kept instances and features as sltest does.
#include <algorithm>
#include <cmath>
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
#include "core/run_cleanup.h"
#include "core/run_setup.h"
#include "data/dataset.h"
#include "data/single_label_data.h"
#include "learners/test_report.h"
#include "modules/democ/democ_feat.h"
#include "modules/democ/democ_inst.h"
#include "modules/democ/democ_joint.h"
#include "modules/strata_farm/strata_farm.h"
#include "modules/strata_farm/strata_job.h"
#include "modules/strata_farm/strata_of_set.h"
#include "selection/single_label/sl_selection.h"
#include "selection/single_label/stratum_selection.h"

enum t_DemocMode { dmInstances, dmFeatures, dmJoint };

struct t_Set {
  scalar **x;
  int *labels;
  int **index;
  int n, d, classes;
};

static int ModeOf(const char *name)
{
  if (strcmp(name, "inst") == 0)
    return dmInstances;
  if (strcmp(name, "feat") == 0)
    return dmFeatures;
  if (strcmp(name, "joint") == 0)
    return dmJoint;
  OnErrorExit(INVALID_ARGUMENTS,
              ("democ_run: unknown selection \"" + std::string(name) + "\": inst, feat or joint")
                .c_str());
  return dmInstances;
}

static void ReadSets(t_Parameters *p, const char *dataset, t_Set *train, t_Set *test)
{
  std::string directory = DataDirectory(p);
  std::string train_path = FindDataFile(dataset, ".train", directory, "Training file not found");
  std::string test_path = FindDataFile(dataset, ".gen", directory, "Test file not found");
  *train = t_Set{};
  *test = t_Set{};
  ReadSingleLabelTrainingSet(p, train_path.c_str(), &train->x, &train->labels, &train->n,
                             &train->d, &train->classes, &train->index);
  if (train->n == 0)
    OnErrorExit(FILE_ERROR, "democ_run: the training file holds no instance");
  ReadSingleLabelData(p, test_path.c_str(), &test->x, &test->labels, &test->n, &test->d,
                      &test->classes, &test->index);
  if (test->d != train->d || test->classes != train->classes)
    OnErrorExit(FILE_ERROR, "democ_run: training and test files differ in features or classes");
  if (!p->typify)
    return;
  if (train->index != NULL)
    TypifySparseData(train->x, test->x, train->n, test->n, train->d, train->index, test->index);
  else
    TypifyInputData(train->x, test->x, train->n, test->n, train->d);
}

// Refuses, before any work, what the rounds cannot do.
static void CheckRequest(const t_Parameters *p, int mode, const t_Set *set)
{
  if (p->democratic_rounds < 1)
    OnErrorExit(INVALID_ARGUMENTS, "democ_run: \"Democratic rounds\" must be 1 or more");
  if (p->number_of_workers < 0)
    OnErrorExit(INVALID_ARGUMENTS, "democ_run: \"Number of workers\" must be 0 (select in this "
                                   "process) or more");
  if (p->class_imbalance_method != ciNone)
    OnErrorExit(NOT_IMPLEMENTED, "democ_run: \"Class-imbalance method\" would change the "
                                 "training set, whose instances the votes follow: set it to None");
  if (p->is_algorithm == iSMOTE)
    OnErrorExit(NOT_IMPLEMENTED, "democ_run: SMOTE replaces the set instead of selecting from it");
  if (mode != dmInstances && !p->feature_selection)
    OnErrorExit(INVALID_ARGUMENTS, "democ_run: feature votes come from the margin-based feature "
                                   "selection of each stratum: set \"Feature selection\" to true");
  if (mode == dmFeatures && set->index != NULL)
    OnErrorExit(NOT_IMPLEMENTED, "democ_run feat: the feature threshold evaluation needs dense "
                                 "rows");
  CheckInstanceSelectionSettings(p, p->is_algorithm, set->classes, false, set->index != NULL);
}

// ---------------------------------------------------------------------------
// Strata of one round

// Round 0 keeps the run's seed, so one round selects as strata_farm_run does;
// later rounds get seeds of their own, so the same stratum number in two
// rounds does not repeat its draws.
static int RoundSeed(int seed, int round)
{
  return round == 0 ? seed : (int)(JobSeed(seed, -1 - round, -1) & 0x7fffffff);
}

// ---------------------------------------------------------------------------
// Votes

struct t_Votes {
  std::vector<scalar> instance;  // per training instance
  std::vector<scalar> feature;   // per feature
  t_Graph graph;                 // inst: over instances, feat: over features
  bool has_graph;
  std::vector<int> partition;    // stratum of each instance in the last round
  int n_subsets;
  int strata_per_round;
  int jobs;
  int workers;
  int restarted;
};

struct t_Run {
  t_Parameters *p;
  int mode;
  const t_Set *set;
  const char *parameters;
  std::string output;
};

// The votes of one round's strata, added by the master alone in stratum
// order, so the graph does not depend on the order in which jobs ended.
static void AddRoundVotes(const t_Run *run, const t_StrataOfSet *built, int **is_isel,
                          int **is_fsel, t_Votes *votes)
{
  const t_Strata *strata = &built->strata;
  bool edges = run->p->democratic_coselection_edges;
  std::vector<int> kept;
  for (int s = 0; s < strata->n_strata; s++) {
    kept.clear();
    for (int i = 0; i < strata->instances[s]; i++) {
      int instance = built->list[s][i];
      votes->instance[instance] += is_isel[s][i];
      votes->partition[instance] = s;
      if (is_isel[s][i] > 0)
        kept.push_back(instance);
    }
    if (run->mode == dmInstances) {
      for (int i = 0; i < strata->instances[s]; i++)
        if (is_isel[s][i] > 0)
          AddNodeVote(&votes->graph, built->list[s][i], is_isel[s][i]);
      if (edges && kept.size() > 1)
        AddCoSelectionEdges(&votes->graph, kept.data(), (int)kept.size(), 1);
    }
    if (run->mode == dmInstances)
      continue;
    kept.clear();
    for (int f = 0; f < strata->inputs; f++)
      if (is_fsel[s][f] != 0) {
        votes->feature[f] += 1;
        kept.push_back(f);
      }
    if (run->mode == dmFeatures) {
      AddNodeVotes(&votes->graph, kept.data(), (int)kept.size(), 1);
      if (edges && kept.size() > 1)
        AddCoSelectionEdges(&votes->graph, kept.data(), (int)kept.size(), 1);
    }
  }
  votes->n_subsets = strata->n_strata;
}

static void CastRound(const t_Run *run, int round, t_Votes *votes)
{
  t_StrataOfSet built;
  BuildStrataOfSet(run->p, run->set->x, run->set->n, run->set->labels, run->set->classes,
                   run->set->index, run->set->d, run->p->internal_partitioning_method,
                   run->p->internal_stratified_partition, &built);
  t_Strata *strata = &built.strata;
  t_Parameters round_p = *run->p;
  round_p.seed = RoundSeed(run->p->seed, round);
  int **is_isel, **is_fsel;
  AllocateIntegerMatrix(&is_isel, strata->n_strata, built.max_size);
  AllocateIntegerMatrix(&is_fsel, strata->n_strata, run->set->d);
  t_Subspaces subspaces;
  BuildSubspaces(run->p, run->set->d, &subspaces);
  votes->jobs += strata->n_strata * subspaces.n_sub;
  FreeSubspaces(&subspaces);
  if (run->p->number_of_workers == 0) {
    SelectStrataInProcess(&round_p, strata, is_isel, is_fsel);
  } else {
    std::string parameters = SeededParameterFile(run->parameters, run->output, round_p.seed);
    fflush(run->p->out_file);
    t_FarmReport report = {0, 0, 0, 0, 0};
    RunStrataFarm(&round_p, run->p->number_of_workers, true, true, parameters.c_str(), strata,
                  is_isel, is_fsel, (run->output + ".workers").c_str(), NULL, NULL, 0, &report);
    remove(parameters.c_str());
    votes->workers = std::max(votes->workers, report.workers);
    votes->restarted += report.restarted;
  }
  AddRoundVotes(run, &built, is_isel, is_fsel, votes);
  votes->strata_per_round = strata->n_strata;
  if (run->p->show_progress > 0)
    printf("democ_run: round %d of %d: %d strata\n", round + 1, run->p->democratic_rounds,
           strata->n_strata);
  FreeIntegerMatrix(&is_isel, strata->n_strata);
  FreeIntegerMatrix(&is_fsel, strata->n_strata);
  FreeStrataOfSet(&built);
}

static void CastVotes(const t_Run *run, t_Votes *votes)
{
  const t_Set *set = run->set;
  votes->instance.assign(set->n, 0);
  votes->feature.assign(set->d, 0);
  votes->partition.assign(set->n, 0);
  votes->has_graph = run->mode != dmJoint;
  if (votes->has_graph)
    CreateVoteGraphFor(run->p, &votes->graph, run->mode == dmInstances ? set->n : set->d);
  if (run->p->number_of_workers > 0)
    WriteOutputText((run->output + ".workers").c_str(), "");
  for (int round = 0; round < run->p->democratic_rounds; round++)
    CastRound(run, round, votes);
  if (run->p->number_of_workers > 0)
    pvm_exit();
}

// ---------------------------------------------------------------------------
// Choosing the selection

struct t_Choice {
  std::vector<int> instances;  // per training instance, 1 kept
  std::vector<int> features;   // per feature, 1 kept
  std::string method;
  scalar major = 0, minor = 0;  // inst, feat: graph thresholds; joint: IS and FS thresholds
};

static void ChooseInstances(const t_Run *run, t_Votes *votes, t_Choice *choice)
{
  const t_Set *set = run->set;
  int minority = SmallestClass(set->labels, set->n, set->classes);
  int method = ISGraphDemocraticThresholdEvaluation(
    run->p, set->x, set->labels, set->n, set->d, votes->partition.data(), votes->n_subsets,
    &votes->graph, minority, set->classes, &choice->major, &choice->minor, set->index);
  choice->method = GraphSelectionName(method);
  choice->instances.assign(set->n, 0);
  SelectWithGraph(run->p, &votes->graph, set->n, choice->instances.data(), choice->major,
                  choice->minor, method);
  choice->features.assign(set->d, 1);
}

static void ChooseFeatures(const t_Run *run, t_Votes *votes, t_Choice *choice)
{
  const t_Set *set = run->set;
  int minority = SmallestClass(set->labels, set->n, set->classes);
  int method = FSGraphDemocraticThresholdEvaluation(
    run->p, set->x, set->labels, set->n, set->d, votes->partition.data(), votes->n_subsets,
    &votes->graph, minority, set->classes, &choice->major, &choice->minor);
  choice->method = GraphSelectionName(method);
  choice->features.assign(set->d, 0);
  SelectWithGraph(run->p, &votes->graph, set->d, choice->features.data(), choice->major,
                  choice->minor, method);
  choice->instances.assign(set->n, 1);
}

static int KeepAtLeast(const std::vector<scalar> &votes, scalar threshold, std::vector<int> *kept)
{
  int count = 0;
  kept->assign(votes.size(), 0);
  for (size_t i = 0; i < votes.size(); i++)
    count += (*kept)[i] = votes[i] >= threshold;
  return count;
}

// The pair of best coefficient: performance against the reduction, the mean
// of the instance and the feature reduction weighted by "Threshold evaluation
// instance reduction weight" and "... feature reduction weight" (equal
// halves when both are 0). Of equal coefficients the later pair in loop
// order, which keeps less, is taken.
static void ChooseJoint(const t_Run *run, t_Votes *votes, t_Choice *choice)
{
  const t_Parameters *p = run->p;
  const t_Set *set = run->set;
  CheckThresholdWeights(p, "democ_run");
  std::vector<scalar> is_ths = ThresholdList(votes->instance, p->max_isfs_thresholds,
                                             "Maximum IS+FS selection thresholds");
  std::vector<scalar> fs_ths = ThresholdList(votes->feature, p->max_isfs_thresholds,
                                             "Maximum IS+FS selection thresholds");
  int NI = (int)is_ths.size(), NF = (int)fs_ths.size();
  scalar **ok;
  AllocateScalarMatrix(&ok, NI, NF);
  int minority = SmallestClass(set->labels, set->n, set->classes);
  ISFSDemocraticThresholdEvaluation(p, set->x, set->labels, set->n, set->d,
                                    votes->partition.data(), votes->n_subsets,
                                    votes->instance.data(), votes->feature.data(), ok, minority,
                                    set->classes, is_ths.data(), fs_ths.data(), NI, NF,
                                    set->index);
  scalar wi = p->threshold_instance_reduction_weight, wf = p->threshold_feature_reduction_weight;
  if (wi + wf <= 0)
    wi = wf = 1;
  scalar best = -HUGE_VAL;
  std::vector<int> kept;
  fprintf(p->out_file, "\nIS threshold\tFS threshold\tPerformance\tReduction\tCoefficient\n");
  for (int i = 0; i < NI; i++) {
    scalar ri = 1 - (scalar)KeepAtLeast(votes->instance, is_ths[i], &kept) / set->n;
    for (int f = 0; f < NF; f++) {
      if (ok[i][f] < 0)
        continue;
      scalar rf = 1 - (scalar)KeepAtLeast(votes->feature, fs_ths[f], &kept) / set->d;
      scalar R = (wi * ri + wf * rf) / (wi + wf);
      scalar c = ThresholdCoefficient(ok[i][f], R, p->alpha_ok, p->alpha_red,
                                      p->coeff_as_geom_mean, p->coeff_as_harm_mean);
      fprintf(p->out_file, "%g\t%g\t%lf\t%lf\t%lf\n", is_ths[i], fs_ths[f], ok[i][f], R, c);
      if (c >= best) {
        best = c;
        choice->major = is_ths[i];
        choice->minor = fs_ths[f];
      }
    }
  }
  FreeScalarMatrix(&ok, NI);
  // No pair keeps an instance and a feature only when every vote is 0.
  if (best == -HUGE_VAL)
    choice->major = choice->minor = 0;
  choice->method = "Joint thresholds";
  KeepAtLeast(votes->instance, choice->major, &choice->instances);
  KeepAtLeast(votes->feature, choice->minor, &choice->features);
}

static std::string Lines(const std::vector<scalar> &values)
{
  std::string text;
  char number[64];
  for (scalar v : values) {
    snprintf(number, sizeof number, "%.17g\n", v);
    text += number;
  }
  return text;
}

static std::string Lines(const std::vector<int> &values)
{
  std::string text;
  for (int v : values)
    text += std::to_string(v) + "\n";
  return text;
}

static int Count(const std::vector<int> &flags)
{
  return (int)std::count_if(flags.begin(), flags.end(), [](int f) { return f != 0; });
}

static void WriteChoice(const t_Run *run, const t_Votes *votes, const t_Choice *choice)
{
  FILE *out = run->p->out_file;
  if (run->mode != dmFeatures)
    WriteOutputText((run->output + ".votes").c_str(), Lines(votes->instance));
  if (run->mode != dmInstances)
    WriteOutputText((run->output + ".feature_votes").c_str(), Lines(votes->feature));
  WriteOutputText((run->output + ".instances").c_str(), Lines(choice->instances));
  WriteOutputText((run->output + ".features").c_str(), Lines(choice->features));
  int n = run->set->n, d = run->set->d;
  int kept = Count(choice->instances), features = Count(choice->features);
  fprintf(out, "@Selection method: %s\n", choice->method.c_str());
  fprintf(out, "@Major threshold: %g\n@Minor threshold: %g\n", choice->major, choice->minor);
  fprintf(out, "@Selected instances: %d of %d\n@Reduction: %lf\n", kept, n,
          1.0 - (scalar)kept / n);
  fprintf(out, "@Selected features: %d of %d\n@Feature reduction: %lf\n", features, d,
          1.0 - (scalar)features / d);
}

static const t_ProgramUsage usage = {
  "democ_run", "democ_run inst|feat|joint <dataset> <parameter file> <output file>\n",
  "Democratic selection: rounds of \"Instance selection algorithm\" (inst) or of the\n"
  "margin-based feature selection (feat), or both (joint), on strata of the training\n"
  "set vote; threshold evaluation chooses what to keep, and every enabled learner is\n"
  "trained on it and tested on <dataset>.gen.",
  "  inst|feat|joint   what the rounds select\n"
  "  <dataset>         base name of <dataset>.train and <dataset>.gen, as sltest's\n"
  "  <parameter file>  as sltest's, with \"Democratic rounds\", \"Internal subset size\",\n"
  "                    \"Number of workers\" and the threshold evaluation settings\n"
  "  <output file>     created or truncated; .votes, .instances, .features beside it\n",
  "Democratic selection: democ_run", 4, 4};

int main(int argc, char **argv)
{
  InstallFailureHandlers();
  StopCleanlyOnSignals();
  CheckProgramArguments(argc, argv, &usage);
  int mode = ModeOf(argv[1]);
  t_Parameters p = {};
  p.out_file = OpenRunOutputFile("democ_run", argv[4], argv[3]);
  LoadGlobalParameters(&p, argv[3], "multi-label");
  SeedRun(&p);
  time_t start = time(NULL);

  t_Set train, test;
  ReadSets(&p, argv[2], &train, &test);
  CheckRequest(&p, mode, &train);
  fprintf(p.out_file, "@Training instances: %d\n@Test instances: %d\n@Inputs: %d\n@Classes: %d\n",
          train.n, test.n, train.d, train.classes);
  fprintf(p.out_file, "@Democratic selection: %s\n@Instance selection algorithm: %s\n", argv[1],
          instance_selection_algorithms_table.names[p.is_algorithm]);

  t_Run run = {&p, mode, &train, argv[3], argv[4]};
  t_Votes votes = {};
  time_t voting = time(NULL);
  CastVotes(&run, &votes);
  fprintf(p.out_file, "@Rounds: %d\n@Strata per round: %d\n@Jobs: %d\n@Workers: %d\n",
          p.democratic_rounds, votes.strata_per_round, votes.jobs, votes.workers);
  fprintf(p.out_file, "@Restarted workers: %d\n@Voting time: %ld\n", votes.restarted,
          (long)(time(NULL) - voting));

  time_t evaluation = time(NULL);
  t_Choice choice;
  if (mode == dmInstances)
    ChooseInstances(&run, &votes, &choice);
  else if (mode == dmFeatures)
    ChooseFeatures(&run, &votes, &choice);
  else
    ChooseJoint(&run, &votes, &choice);
  fprintf(p.out_file, "@Threshold evaluation time: %ld\n", (long)(time(NULL) - evaluation));
  WriteChoice(&run, &votes, &choice);
  if (votes.has_graph)
    FreeVoteGraph(&votes.graph);

  std::string predictions = std::string(argv[2]) + ".predictions";
  TestAllClassifiers(&p, train.x, train.n, train.labels, train.classes, test.x, test.n,
                     test.labels, train.d, choice.features.data(), choice.instances.data(),
                     argv[2], p.positive_class, p.evaluate_training_error, NULL,
                     p.save_outputs ? predictions.c_str() : NULL, NULL, train.index, test.index,
                     NULL);

  fprintf(p.out_file, "@Total time: %ld\n", (long)(time(NULL) - start));
  FinishRunOutputFile(p.out_file, argv[4]);
  FreeSingleLabelData(&train.x, &train.labels, train.n, &train.index);
  FreeSingleLabelData(&test.x, &test.labels, test.n, &test.index);
  return 0;
}
