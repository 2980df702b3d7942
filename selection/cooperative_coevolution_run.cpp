// The runs of cooperative coevolution: with a population of combinations,
// and the subpopulations alone.
#include <omp.h>

#include <algorithm>
#include <cstdio>
#include <ctime>
#include <vector>

#include "core/errors.h"
#include "core/memory.h"
#include "multilabel/ml_classifier.h"
#include "search/genetic_operators.h"
#include "selection/cc_population.h"
#include "selection/chc.h"
#include "selection/cooperative_coevolution.h"
#include "core/progress.h"

// A parameter counts as in use, and a threshold range as wider than a single point, only when it
// exceeds this margin.
static const scalar USED = 1e-6;

// Both runs call this before allocating anything. Any method other than ML-kNN is refused, and so
// is a k range that starts below 1 or is empty. The threshold range may be a single point, but it
// may not be inverted.
static void RefuseUnsupported(const t_Parameters *p, int method)
{
  if (method != mlMLkNN)
    OnErrorExit(NOT_IMPLEMENTED, "CC IS for other method than ML-kNN");
  if (p->ml_knn_min_k < 1 || p->ml_knn_max_k < p->ml_knn_min_k)
    OnErrorExit(INVALID_ARGUMENTS,
                "CooperativeCoevolutiveInstanceSelection: \"ML-kNN minimum k\" must be at least "
                "1 and at most \"ML-kNN maximum k\"");
  if (p->max_quorum_sensing_threshold < p->min_quorum_sensing_threshold)
    OnErrorExit(INVALID_ARGUMENTS,
                "CooperativeCoevolutiveInstanceSelection: \"Minimum quorum sensing threshold\" "
                "above \"Maximum quorum sensing threshold\"");
}

// Nested loops on for the run, as they were afterwards.
struct t_NestedLevels {
  int saved;
  // The constructor records the current limit and allows two active levels, so parallel regions
  // opened inside the run's parallel loops get threads of their own. The destructor puts the
  // recorded limit back when the run's scope ends.
  t_NestedLevels() : saved(omp_get_max_active_levels()) { omp_set_max_active_levels(2); }
  ~t_NestedLevels() { omp_set_max_active_levels(saved); }
};

// The cache, with the lines of the run around it.
static cachecell **BuildCache(const t_Parameters *p, const t_MLTrainingSet *train)
{
  if (p->show_progress > 0)
    printf("BEGIN Cache construction%c", '\n');
  // A NULL cache is not an error: the run goes on without one, and EndRun frees the cache only
  // when it is non-NULL.
  cachecell **cache = BuildNeighboursCache(p, train, false);
  if (cache != NULL && p->show_progress > 0)
    printf("DONE Cache construction%c", '\n');
  if (cache == NULL)
    printf("Neighbors cache DISABLED%c", '\n');
  return cache;
}

// The output rows of a combination: the named subindividual, or nothing.
static void WriteLabelRows(const t_CCContext *x, const int *combination, int **label_selection)
{
  // Each row l gets the n genes of subindividual combination[l] of label l's subpopulation. A
  // negative entry gives an all-zero row, so no instance is kept for that label.
  int n = x->train->n;
  for (int l = 0; l < x->train->L; l++) {
    int e = combination[l];
    if (e >= 0)
      std::copy(x->sub->genes[l][e], x->sub->genes[l][e] + n, label_selection[l]);
    else
      std::fill(label_selection[l], label_selection[l] + n, 0);
  }
}

static void WriteSelection(const t_CCContext *x, const int *combination, scalar q,
                           int *selection, int **label_selection)
{
  // Only one output is written. In per-label mode label_selection is filled and selection is left
  // as it was; otherwise selection is merged with threshold q, and the accuracy rows are passed
  // only when the quorum is weighted.
  if (x->p->ml_is_per_label)
    WriteLabelRows(x, combination, label_selection);
  else
    CreateSelectionFromSubpopulations(x->p, combination, x->sub->genes, x->train->L, selection,
                                      x->train->n, q,
                                      x->weighted ? x->sub->accuracy_rows.data() : NULL);
}

// Counts zeros in whichever output the mode filled. For example, n = 100 and L = 3 with 240 zero
// entries gives 240/300 = 0.8. The counters are long because n * L can pass the int range, and
// empty output yields 0 instead of a division by zero.
static scalar Reduction(const t_Parameters *p, int n, int L, const int *selection,
                        int **label_selection)
{
  long zeros = 0, genes = 0;
  if (p->ml_is_per_label) {
    for (int l = 0; l < L; l++)
      for (int i = 0; i < n; i++)
        zeros += label_selection[l][i] == 0;
    genes = (long)n * L;
  } else {
    for (int i = 0; i < n; i++)
      zeros += selection[i] == 0;
    genes = n;
  }
  return genes > 0 ? (scalar)zeros / genes : 0;
}

// Population hits are the evaluations minus the misses. For example, 500 evaluations with a table
// size of 600 means 300 misses and 200 hits.
static void ShowHashHits(const t_CCContext *x, long evaluations)
{
  const t_Subpopulations *sub = x->sub;
  for (int l = 0; l < (int)sub->tables.size(); l++)
    printf("Subpopulation %*d hash table hits: %d\n", WIDTH(sub->L), l + 1, sub->hits[l]);
  // A miss stores two entries (fitness and performance).
  if (x->table != NULL)
    printf("Population hash table hits: %ld\n", evaluations - x->table->size / 2);
}

// What both runs hold from start to end: the tables, the subpopulations,
// the cache and the context over them.
struct t_CCResources {
  t_HashTable table;
  long evaluations = 0;
  t_Subpopulations sub;
  // x points at table, sub and evaluations inside this same struct. Once StartRun has filled it,
  // the struct must stay where it is and must not be copied.
  t_CCContext x;
};

// Tables, subpopulations (drawn here) and the cache, in that order.
static t_CCContext *StartRun(const t_Parameters *p, const t_MLTrainingSet *train, int method,
                             t_CombinationView population, bool weighted, t_CCResources *run)
{
  if (p->ml_use_hash_table)
    CreateHashTable(&run->table);
  InitializeSubpopulations(p, &run->sub, train);
  // The table pointer is NULL when hash tables are off, and EndRun tests exactly that before
  // destroying the table. The cache starts NULL and is set next, so the cache messages come after
  // the subpopulations are drawn.
  run->x = {p, train, NULL, method, p->ml_use_hash_table ? &run->table : NULL, &run->sub,
            population, weighted, &run->evaluations};
  run->x.cache = BuildCache(p, train);
  return &run->x;
}

static void EndRun(t_CCResources *run)
{
  // The hits are printed first because ShowHashHits reads the table's size, and DestroyHashTable
  // comes after it.
  ShowHashHits(&run->x, run->evaluations);
  if (run->x.table != NULL)
    DestroyHashTable(&run->table);
  if (run->x.cache != NULL)
    FreeCacheMatrix(&run->x.cache, run->x.train->n);
  FreeSubpopulations(&run->sub);
}

static bool TimeUp(const t_Parameters *p, time_t start)
{
  // A limit of 0 or below means no limit. The comparison is strict, so a run stops only once more
  // than time_limit seconds have passed.
  return p->time_limit > 0 && time(NULL) - start > p->time_limit;
}

// The best combination seen at the end of any generation.
struct t_OverallBest {
  // This stays false until TrackOverallBest first runs. Finish then falls back to the final
  // population.
  bool recorded = false;
  scalar fitness = 0;
  scalar q = 0;
  int k = 0;
  scalar negative_share = 0;
};

static scalar NegativeShare(const int *combination, int L)
{
  // For example, L = 4 and combination {2, -1, 0, -1} gives 2/4 = 0.5.
  int negative = 0;
  for (int l = 0; l < L; l++)
    negative += combination[l] < 0;
  return L > 0 ? (scalar)negative / L : 0;
}

static void ShowBest(const t_Parameters *p, const t_CCPopulation *pop, int g, int G)
{
  if (p->show_progress <= 0)
    return;
  // The index OrderedSelection returns over the P fitness values is taken as the best slot.
  int b = OrderedSelection(pop->fitness.data(), 0, pop->P);
  scalar mean = 0;
  for (int s = 0; s < pop->P; s++)
    mean += pop->fitness[s] / pop->P;
  const char *format = "%*d generation best individual FITNESS(MEAN), QS, K: %6.4lf(%6.4lf) "
                       "%4.2lf %2d\n";
  printf(format, WIDTH(G), g, pop->fitness[b], mean, pop->qs[b], pop->ks[b]);
  fprintf(p->out_file, format, WIDTH(G), g, pop->fitness[b], mean, pop->qs[b], pop->ks[b]);
}

static void TrackOverallBest(const t_CCContext *x, const t_CCPopulation *pop,
                             t_OverallBest *best, int *selection, int **label_selection)
{
  int b = OrderedSelection(pop->fitness.data(), 0, pop->P);
  // Only a strictly higher fitness replaces the record, so a tie keeps the earlier generation's
  // combination. The output is written at once, so it holds this combination even if later
  // generations get worse.
  if (best->recorded && !(pop->fitness[b] > best->fitness))
    return;
  best->recorded = true;
  best->fitness = pop->fitness[b];
  best->q = pop->qs[b];
  best->k = pop->ks[b];
  // When negative indices are not allowed, the share stays at 0.
  if (x->p->ml_cc_allow_negative_index)
    best->negative_share = NegativeShare(pop->rows[b], pop->L);
  WriteSelection(x, pop->rows[b], pop->qs[b], selection, label_selection);
}

// The generations; true when the time limit stopped them.
static bool Evolve(t_CCContext *x, t_CCPopulation *pop, t_OverallBest *best, int *selection,
                   int **label_selection)
{
  // Each generation runs np population steps, then nsp subpopulation steps. The clock is checked
  // after every step. A stop skips the remaining steps, but the generation still ends with its
  // full re-evaluation, its display and its overall-best check before returning.
  const t_Parameters *p = x->p;
  int G = p->generations, P = pop->P;
  time_t start = time(NULL);
  for (int g = 1; g <= G; g++) {
    if (p->show_progress > 1)
      printf("Generation: %*d/%d\n", WIDTH(G), g, G);
    bool stop = false;
    for (int i = 1; i <= p->np && !stop; i++) {
      if (p->show_progress > 1)
        printf("Np generation: %*d/%d%s", WIDTH(p->np), i, p->np, LoopLineEnd());
      // The generation is passed 0-based, together with the total G.
      PopulationGeneration(x, pop, g - 1, G);
      stop = TimeUp(p, start);
    }
    for (int i = 1; i <= p->nsp && !stop; i++) {
      if (p->show_progress > 1)
        printf("Nsp generation: %*d/%d\n", WIDTH(p->nsp), i, p->nsp);
      SubpopulationGeneration(x);
      // Re-evaluating here keeps the combinations' scores current between subpopulation steps.
      // Without it, they are refreshed only once the nsp steps are done.
      if (p->reevaluate_individuals_each_nsp_generation)
        EvaluatePopulationSlots(x, pop, SlotRange(0, P));
      stop = TimeUp(p, start);
    }
    // The subindividuals have changed under the combinations.
    EvaluatePopulationSlots(x, pop, SlotRange(0, P));
    ShowBest(p, pop, g, G);
    if (p->ml_cc_return_overall_best)
      TrackOverallBest(x, pop, best, selection, label_selection);
    if (stop) {
      fprintf(p->out_file, "Time limit exceeded after %d generations\n", g + 1);
      return true;
    }
  }
  return false;
}

static void Finish(t_Parameters *p, const t_CCContext *x, const t_CCPopulation *pop,
                   const t_OverallBest *best, int *selection, int **label_selection)
{
  bool quorum = p->merge_method == mgQuorumSensing && !p->ml_is_per_label;
  // With a recorded overall best, TrackOverallBest has already written the output, so only k and
  // the threshold are reported. Otherwise the best slot of the final population is written here.
  if (p->ml_cc_return_overall_best && best->recorded) {
    p->ml_knn_k = best->k;
    fprintf(p->out_file, "@CC best MLkNN k: %d\n", p->ml_knn_k);
    if (quorum)
      fprintf(p->out_file, "@Quorum sensing threshold: %lf\n", best->q);
  } else {
    int b = OrderedSelection(pop->fitness.data(), 0, pop->P);
    if (quorum)
      fprintf(p->out_file, "@Quorum sensing threshold: %lf\n", pop->qs[b]);
    WriteSelection(x, pop->rows[b], pop->qs[b], selection, label_selection);
    p->ml_knn_k = pop->ks[b];
    fprintf(p->out_file, "@CC best MLkNN k: %d\n", p->ml_knn_k);
  }
  if (p->ml_cc_allow_negative_index)
    fprintf(p->out_file, "@Negative subpopulations percentage: %lf\n", best->negative_share);
}

scalar CooperativeCoevolutiveInstanceSelection(t_Parameters *p, const t_MLTrainingSet *train,
                                               int *selection, int **label_selection,
                                               int method)
{
  RefuseUnsupported(p, method);
  int P = p->population_size, L = train->L, n = train->n;
  int scheme = p->ml_cc_evolutionary_scheme;
  // The scheme is checked before the size, so an SSGA run with P below 3 reports the SSGA rule
  // even when P is below 1.
  if (scheme != esCHCGA && scheme != esSSGA)
    OnErrorExit(NOT_IMPLEMENTED, "Evolutionary scheme for ML CC");
  // The steady state replaces the two worst by children of two others.
  if (scheme == esSSGA && P < 3)
    OnErrorExit(INVALID_ARGUMENTS, "CooperativeCoevolutiveInstanceSelection: the SSGA scheme "
                                   "needs a \"Population size\" of at least 3");
  if (P < 1)
    OnErrorExit(INVALID_ARGUMENTS,
                "CooperativeCoevolutiveInstanceSelection: \"Population size\" must be at least 1");
  t_NestedLevels nested;
  t_CCPopulation pop;
  // Under CHCGA the population is allocated with 2P rows, under SSGA with P rows. Only the first P
  // slots are scored here.
  InitialisePopulation(p, &pop, P, scheme == esCHCGA ? 2 * P : P, L, p->subpopulations_size);
  t_CCResources run;
  t_CCContext *x = StartRun(p, train, method, PopulationView(&pop), p->ml_cc_weighted_quorum,
                            &run);
  // The accuracies must exist before the first evaluation, because the weighted merge reads
  // accuracy_rows.
  if (x->weighted)
    EvaluateSubpopulationAccuracies(x);
  EvaluatePopulationSlots(x, &pop, SlotRange(0, P));

  t_OverallBest best;
  // The time-limit result is not needed here: Evolve has already printed the message, and Finish
  // works the same either way.
  Evolve(x, &pop, &best, selection, label_selection);
  Finish(p, x, &pop, &best, selection, label_selection);
  // EndRun frees the subpopulations, so it must come after Finish, which may still copy their
  // genes into the output.
  EndRun(&run);
  return Reduction(p, n, L, selection, label_selection);
}

// ---------------------------------------------------------------------------
// Without a population.

// The first (k, q) of strictly largest fitness over the grid of k's and
// eleven thresholds, evaluated side by side.
static void SearchKAndThreshold(const t_CCContext *x, const int *combination, int *k_best,
                                scalar *q_best)
{
  const t_Parameters *p = x->p;
  // There are eleven thresholds per k. For example, k from 1 to 3 and q from 0.2 to 0.7 gives
  // count 33. Grid point t = 14 then has k = 1 + 14/11 = 2 and q = 0.2 + 3 * 0.05 = 0.35.
  int kmin = p->ml_knn_min_k, kmax = p->ml_knn_max_k, count = 11 * (kmax - kmin + 1);
  scalar qmin = p->min_quorum_sensing_threshold, qmax = p->max_quorum_sensing_threshold;
  std::vector<scalar> fitness(count), performance(count);
#pragma omp parallel for schedule(dynamic, 1)
  for (int t = 0; t < count; t++)
    fitness[t] = EvaluateCombination(x, combination, qmin + (t % 11) * (qmax - qmin) / 10,
                                     kmin + t / 11, &performance[t]);
  // The scan runs in t order after the parallel evaluation. Ties therefore go to the smallest k,
  // then to the smallest threshold, whatever order the threads finished in. RefuseUnsupported
  // ensures count is at least 11, so best is never left at -1.
  int best = -1;
  for (int t = 0; t < count; t++) {
    if (p->show_progress > 1)
      printf("Evaluated QS x k combination: %*d/%d%s", WIDTH(count), t + 1, count, LoopLineEnd());
    if (best >= 0 && !(fitness[t] > fitness[best]))
      continue;
    best = t;
    if (p->show_progress > 1)
      printf("Best QS x k combination so far: %3.1lf x %3d\tFitness(Performance): "
             "%6.4lf(%6.4lf)\n",
             qmin + (t % 11) * (qmax - qmin) / 10, kmin + t / 11, fitness[t], performance[t]);
  }
  *k_best = kmin + best / 11;
  *q_best = qmin + (best % 11) * (qmax - qmin) / 10;
}

scalar CooperativeCoevolutiveInstanceSelectionWithoutPopulation(t_Parameters *p,
                                                                const t_MLTrainingSet *train,
                                                                int *selection,
                                                                int **label_selection,
                                                                int method)
{
  // Weights on the population-level fitness, difference or substitution need a population of
  // combinations, so any weight above the margin is refused here.
  if (p->subpop_fw_fitness > USED || p->subpop_fw_difference > USED ||
      p->subpop_fw_substitution > USED)
    OnErrorExit(INVALID_ARGUMENTS, "Parameters incompatible with evolution without a population");
  RefuseUnsupported(p, method);
  int L = train->L, n = train->n, G = p->generations;
  t_NestedLevels nested;
  t_CCResources run;
  // The run has an empty view of combinations and never weights the quorum.
  t_CCContext &x = *StartRun(p, train, method, t_CombinationView(), false, &run);
  t_Subpopulations &sub = run.sub;
  std::vector<int> labels = SlotRange(0, L);
  time_t start = time(NULL);
  int g = 1;
  bool stopped = false;
  for (; g <= G; g++) {
    if (p->show_progress > 1)
      printf("Generation: %*d/%d%s", WIDTH(G), g, G, LoopLineEnd());
    PerformGeneration(&x, labels);
    if (TimeUp(p, start)) {
      stopped = true;
      break;
    }
  }
  // The vector holds at least one entry, so data() has storage even when L is 0.
  std::vector<int> combination(std::max(L, 1));
  for (int l = 0; l < L; l++)
    combination[l] = OrderedSelection(sub.fitness[l].data(), 0, sub.S);
  int k = p->ml_knn_min_k;
  scalar q = p->min_quorum_sensing_threshold;
  // When both k and the threshold have a single value, they are used directly and the grid is not
  // evaluated.
  if (p->ml_knn_min_k != p->ml_knn_max_k ||
      p->max_quorum_sensing_threshold - p->min_quorum_sensing_threshold > USED)
    SearchKAndThreshold(&x, combination.data(), &k, &q);
  if (p->merge_method == mgQuorumSensing && !p->ml_is_per_label)
    fprintf(p->out_file, "@Quorum sensing threshold: %lf\n", q);
  p->ml_knn_k = k;
  fprintf(p->out_file, "@CC best MLkNN k: %d\n", k);
  // The output must be written here, before EndRun frees the subpopulation genes.
  WriteSelection(&x, combination.data(), q, selection, label_selection);
  if (stopped)
    fprintf(p->out_file, "Time limit exceeded after %d generations\n", g + 1);
  EndRun(&run);
  return Reduction(p, n, L, selection, label_selection);
}
