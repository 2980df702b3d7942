/*
 * Runs differential evolution for instance selection with a multi-label classifier. Each
 * individual has n real genes and one extra gene that is read as the neighbour count k. Every
 * generation builds a mutant for each individual from three other individuals, crosses it with its
 * target into a trial, truncates the trials to integer selections and k values, scores them side
 * by side, and keeps each trial that is at least as fit as its target. The members and candidates
 * views point into the population's vectors, so the evaluation code sees the truncated values
 * without copies. At the end, the best member's selection is written out and its k is stored in
 * the parameters.
 */
#include "selection/differential_evolution.h"

#include <algorithm>
#include <cstdio>
#include <ctime>
#include <vector>

#include "core/errors.h"
#include "core/memory.h"
#include "core/progress.h"
#include "core/random.h"
#include "multilabel/ml_classifier.h"
#include "search/genetic_operators.h"
#include "selection/chc.h"

static const scalar ZERO_GENE = 1e-6;

// When selection is non-NULL its zero entries are counted; otherwise the raw genes at or below
// ZERO_GENE are. For example, selection {1, 0, 2, 0} gives 0.5.
scalar Reduction(const int *selection, const scalar *genes, int n)
{
  if (n <= 0)
    return 0;
  int zeros = 0;
  for (int i = 0; i < n; i++)
    zeros += selection != NULL ? selection[i] == 0 : genes[i] <= ZERO_GENE;
  return (scalar)zeros / n;
}

static void RefuseUnsupported(const t_Parameters *p, int method)
{
  // These checks run before anything is allocated, so a refused setup never reaches evaluation.
  if (method == mlBR || method == mlCC)
    OnErrorExit(NOT_IMPLEMENTED, "CHC IS for BR/CC methods");
  if (method == mlLAMLkNN || method == mlMLksNN || method == mlLAMLksNN)
    OnErrorExit(INVALID_ARGUMENTS, "LAML-kNN/LAML-k'sNN/ML-k'sNN not suitable for differential "
                                   "evolution instance selection");
  if (p->ml_is_per_label)
    OnErrorExit(NOT_IMPLEMENTED, "Differential evolution for instance selection per label");
  if (p->multi_selection && p->ml_relative_multi_selection)
    OnErrorExit(INVALID_ARGUMENTS, "Relative multi-selection should not be here");
  if (p->multi_selection && p->multi_selection_adjust_initial_percent)
    OnErrorExit(NOT_IMPLEMENTED, "Adjust of initial percentage for DE MS");
  // The base and the two difference vectors are three individuals other
  // than the target: with fewer, their draws would never end.
  if (p->de_np < 4)
    OnErrorExit(INVALID_ARGUMENTS,
                "DifferentialEvolutionInstanceSelection: \"DE NP\" must be at least 4");
  if (p->ml_knn_min_k < 1 || p->ml_knn_max_k < p->ml_knn_min_k)
    OnErrorExit(INVALID_ARGUMENTS,
                "DifferentialEvolutionInstanceSelection: \"ML-kNN minimum k\" must be at least 1 "
                "and at most \"ML-kNN maximum k\"");
}

// NP individuals of n + 1 genes (gene n is k) with their mutants and trials.
// Members and candidates are the individuals and the trials as the fitness
// sees them: the truncated genes as a selection, k, and the scores.
struct t_DEPopulation {
  // The pointers set in AllocatePopulation are never reset afterwards. The selections,
  // trial_selections, k, trial_k and row vectors must therefore keep their storage for the whole
  // run.
  int NP, n;
  std::vector<std::vector<scalar>> genes, mutants, trials;
  std::vector<std::vector<int>> selections, trial_selections;
  std::vector<int> k, trial_k;
  std::vector<int *> k_rows, trial_k_rows;
  std::vector<t_CHCIndividual> members, candidates;
};

static void AllocatePopulation(t_DEPopulation *pop, int NP, int n)
{
  pop->NP = NP;
  pop->n = n;
  pop->genes.assign(NP, std::vector<scalar>(n + 1, 0));
  pop->mutants = pop->trials = pop->genes;
  pop->selections.assign(NP, std::vector<int>(n, 0));
  pop->trial_selections = pop->selections;
  pop->k.assign(NP, 0);
  pop->trial_k.assign(NP, 0);
  pop->k_rows.resize(NP);
  pop->trial_k_rows.resize(NP);
  pop->members.assign(NP, t_CHCIndividual{});
  pop->candidates.assign(NP, t_CHCIndividual{});
  // A member's ks points to k_rows[i], which points to k[i]. A k written into k[i] by Select is
  // therefore what the next evaluation reads.
  for (int i = 0; i < NP; i++) {
    pop->k_rows[i] = &pop->k[i];
    pop->trial_k_rows[i] = &pop->trial_k[i];
    pop->members[i].genes = pop->selections[i].data();
    pop->members[i].ks = &pop->k_rows[i];
    pop->candidates[i].genes = pop->trial_selections[i].data();
    pop->candidates[i].ks = &pop->trial_k_rows[i];
  }
}

// The genes read as a selection and a neighbour count.
static void Truncate(const std::vector<scalar> &genes, int n, std::vector<int> *selection, int *k)
{
  // Both casts truncate toward zero. For example, a gene of 1.7 gives 1, a gene of 0.9 gives 0,
  // and a k gene of 3.99 gives k = 3.
  for (int i = 0; i < n; i++)
    (*selection)[i] = (int)genes[i];
  *k = (int)genes[n];
}

static void InitialiseGenes(const t_Parameters *p, scalar *genes, int n)
{
  // A gene is non-zero only when the draw falls below ml_chc_init_prob. With multi-selection, a
  // maximum k of 10 gives half = 5, so genes fall in [1, 5) and truncate to 1 through 4.
  int half = p->ml_knn_max_k / 2;
  for (int i = 0; i < n; i++) {
    if (UniformDraw() >= p->ml_chc_init_prob)
      genes[i] = 0;
    else
      genes[i] = p->multi_selection ? UniformDraw() * (half - 1) + 1 : 1;
  }
  int lo = p->ml_knn_min_k, hi = p->ml_knn_max_k;
  // A draw a hair below 0 would truncate to one less than the minimum k.
  genes[n] = (hi - lo + 1) * std::max(UniformDraw(), 0.0) + lo;
}

// Upper bound of the selection genes: multiplicities are bounded afresh
// below "ML-kNN maximum k" / 2 each time, 0/1 genes by 1.
static scalar UpperGeneBound(const t_Parameters *p)
{
  if (!p->multi_selection)
    return 1;
  // A fresh bound is drawn on each call. Every individual's mutation and its crossover therefore
  // get separate bounds.
  return UniformDraw() * (p->ml_knn_max_k / 2 - 1) + 1;
}

// Mutants of every individual, in order. k stays within the whole k range.
static void Mutate(const t_Parameters *p, t_DEPopulation *pop)
{
  int NP = pop->NP, n = pop->n;
  for (int i = 0; i < NP; i++) {
    int r1, r2, r3;
    // The three indices differ from each other and from i. DE NP of at least 4 guarantees these
    // loops can end.
    do
      r1 = RandomIndex(NP);
    while (r1 == i);
    do
      r2 = RandomIndex(NP);
    while (r2 == i || r2 == r1);
    do
      r3 = RandomIndex(NP);
    while (r3 == i || r3 == r1 || r3 == r2);
    scalar h = UpperGeneBound(p);
    const scalar *base = pop->genes[r1].data(), *a = pop->genes[r2].data();
    const scalar *b = pop->genes[r3].data();
    scalar *mutant = pop->mutants[i].data();
    // The selection genes are passed bounds 0 and h, and the k gene is passed the k range in its
    // own call. Mutants are read only from genes, which Select changes after all mutants exist, so
    // every mutant of a generation comes from the same population.
    DifferentialMutation(mutant, base, a, b, n, p->de_f, 0, h);
    DifferentialMutation(mutant + n, base + n, a + n, b + n, 1, p->de_f, p->ml_knn_min_k,
                         p->ml_knn_max_k);
  }
}

// Trials of every individual, in order; the k gene alone always takes the mutant's.
static void Cross(const t_Parameters *p, t_DEPopulation *pop)
{
  int n = pop->n;
  for (int i = 0; i < pop->NP; i++) {
    scalar h = UpperGeneBound(p);
    const scalar *target = pop->genes[i].data(), *mutant = pop->mutants[i].data();
    scalar *trial = pop->trials[i].data();
    Recombination(trial, target, mutant, n, p->de_cr, 0, h);
    Recombination(trial + n, target + n, mutant + n, 1, p->de_cr, p->ml_knn_min_k,
                  p->ml_knn_max_k);
    // Truncating here makes the candidates view show this trial's selection and k before Select
    // scores them.
    Truncate(pop->trials[i], n, &pop->trial_selections[i], &pop->trial_k[i]);
  }
}

static std::vector<t_CHCIndividual *> Pointers(std::vector<t_CHCIndividual> *individuals)
{
  std::vector<t_CHCIndividual *> pointers;
  for (t_CHCIndividual &ind : *individuals)
    pointers.push_back(&ind);
  return pointers;
}

// The trials are scored side by side; one at least as fit as its target
// replaces it. Nothing here draws a random number.
static void Select(t_CHCContext *x, t_DEPopulation *pop)
{
  // All NP trials are scored in one call. Only then are they compared with their targets.
  EvaluateIndividuals(x, Pointers(&pop->candidates).data(), pop->NP);
  for (int i = 0; i < pop->NP; i++) {
    const t_CHCIndividual *trial = &pop->candidates[i];
    t_CHCIndividual *member = &pop->members[i];
    // A tie keeps the trial: a member at 0.80 is replaced by a trial at 0.80.
    if (trial->fitness < member->fitness)
      continue;
    // The member's pointers still refer to selections[i] and k[i], so copying into these vectors
    // updates what the member shows.
    pop->genes[i] = pop->trials[i];
    pop->selections[i] = pop->trial_selections[i];
    pop->k[i] = pop->trial_k[i];
    member->fitness = trial->fitness;
    member->performance = trial->performance;
  }
}

static int BestIndividual(const t_DEPopulation *pop)
{
  // Only a strictly higher fitness moves the index, so ties go to the lowest index.
  int best = 0;
  for (int i = 1; i < pop->NP; i++)
    if (pop->members[i].fitness > pop->members[best].fitness)
      best = i;
  return best;
}

static std::vector<scalar> Fitness(const t_DEPopulation *pop)
{
  std::vector<scalar> fitness;
  for (const t_CHCIndividual &ind : pop->members)
    fitness.push_back(ind.fitness);
  return fitness;
}

static void ShowGeneration(const t_Parameters *p, const t_DEPopulation *pop, int t)
{
  if (p->show_progress <= 0)
    return;
  int b = BestIndividual(pop), width = WIDTH(p->generations);
  const t_CHCIndividual *best = &pop->members[b];
  printf("%*d g's best FITNESS, PERFOMANCE, REDUCTION, k: %6.4lf, %6.4lf, %6.4lf, %2d\n", width,
         t, best->fitness, best->performance, Reduction(best->genes, NULL, pop->n), pop->k[b]);
  if (p->show_progress > 1) {
    std::vector<scalar> fitness = Fitness(pop);
    scalar mean = 0;
    for (scalar f : fitness)
      mean += f / pop->NP;
    fprintf(p->out_file, "%*d generation best individual FITNESS (MEAN): %6.4lf (%6.4lf)\n",
            width, t, best->fitness, mean);
  }
}

static void Observe(const t_GenerationObserver *observer, const t_CHCContext *x,
                    const t_DEPopulation *pop, int t)
{
  if (observer == NULL)
    return;
  std::vector<scalar> fitness = Fitness(pop);
  int b = BestIndividual(pop);
  // The report points into the local fitness vector, which lives only until Observe returns.
  t_GenerationReport report = {t, pop->NP, fitness.data(), b, pop->k[b], x->evaluations};
  ReportGeneration(observer, &report);
}

scalar DifferentialEvolutionInstanceSelection(t_Parameters *p, const t_MLTrainingSet *train,
                                              int *selection, int method,
                                              const t_GenerationObserver *observer)
{
  RefuseUnsupported(p, method);
  int n = train->n;
  // With no instances, the function returns before anything is set up. selection and ml_knn_k are
  // left as they were.
  if (n == 0)
    return 0;
  t_DEPopulation pop;
  AllocatePopulation(&pop, p->de_np, n);
  for (int i = 0; i < pop.NP; i++) {
    InitialiseGenes(p, pop.genes[i].data(), n);
    Truncate(pop.genes[i], n, &pop.selections[i], &pop.k[i]);
  }
  t_CHCContext x;
  SetUpContext(p, train, method, &x);
  // K is the largest k any individual can carry.
  x.K = p->ml_knn_max_k;
  x.cache = BuildNeighboursCache(p, train, false);
  CreateEvaluationRecords(&x);
  // The initial members are scored before the loop, so the first Select has target fitnesses to
  // compare against.
  EvaluateIndividuals(&x, Pointers(&pop.members).data(), pop.NP);

  time_t start = time(NULL);
  t_Progress progress;
  StartProgress(&progress, "DE generation", p->generations);
  for (int t = 1; t <= p->generations; t++) {
    // The clock is checked before each generation runs, so the reported t is the first generation
    // that was not run.
    if (p->time_limit > 0 && time(NULL) - start > p->time_limit) {
      fprintf(p->out_file, "Reached time limit at generation: %d\n", t);
      break;
    }
    Mutate(p, &pop);
    Cross(p, &pop);
    Select(&x, &pop);
    ShowGeneration(p, &pop, t);
    Observe(observer, &x, &pop, t);
    UpdateProgress(&progress, t, pop.members[BestIndividual(&pop)].fitness, x.evaluations);
  }
  EndProgress(&progress);

  int b = BestIndividual(&pop);
  // The output always comes from the final population's best member. Replacement never lowers a
  // member's fitness, so that member is also the fittest seen.
  std::copy(pop.selections[b].begin(), pop.selections[b].end(), selection);
  p->ml_knn_k = pop.k[b];
  scalar reduction = Reduction(selection, NULL, n);
  if (p->show_progress > 0)
    printf("FINAL BEST f, performance, reduction: %6.4lf, %6.4lf, %6.4lf\n",
           pop.members[b].fitness, pop.members[b].performance, reduction);
  FreeEvaluationRecords(&x);
  if (x.cache != NULL)
    FreeCacheMatrix(&x.cache, n);
  return reduction;
}
