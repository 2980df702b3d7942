/*
 * Searches one k per label for ML-k'sNN by evolution: a generational genetic algorithm over
 * integer k vectors and differential evolution over real-valued ones. Both rank a genome by
 * ScoreKVector minus RegularizationTerm. Each batch of genomes is scored side by side, with one
 * t_KScorers record per thread, after the batch's fold partitions are drawn sequentially, so the
 * random draws keep one order. The genetic algorithm keeps parents in the first P slots and
 * offspring after them, and each generation moves the fittest P back to the front. Local mutations
 * run one genome at a time on record 0.
 */
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <ctime>
#include <vector>

#include "core/errors.h"
#include "core/memory.h"
#include "core/parallel_stops.h"
#include "core/random.h"
#include "multilabel/k_per_label.h"
#include "multilabel/performance_evaluation.h"
#include "search/differential_operators.h"
#include "search/genetic_operators.h"
#include "core/progress.h"

// Above this, the summed penalty counts as in use, and only then is its average reported.
static const scalar USED = 1e-6;

// Scored without a fold partition, then penalised over all L genes.
static scalar PenalisedScore(const t_Parameters *p, t_MLClassifier *c, const int *genome,
                             const t_MLTrainingSet *train, const int *selection,
                             cachecell **cache)
{
  return ScoreKVector(p, c, genome, train, selection, NULL, cache) -
         RegularizationTerm(p, genome, train->L);
}

scalar MLksNNMemeticMutation(const t_Parameters *p, int *genome, const t_MLTrainingSet *train,
                             const int *selection, cachecell **cache, t_MLClassifier *c)
{
  // Only the drawn gene changes; the rest of the genome stays fixed while every k is tried.
  int gene = RandomIndex(train->L);
  int best_k = genome[gene];
  // Overwritten by the first k, since penalised scores may be negative. With an empty interval the
  // old k is restored and 0 is returned.
  scalar best = 0;
  for (int k = p->ml_ksnn_min_k; k <= p->ml_ksnn_max_k; k++) {
    genome[gene] = k;
    scalar score = PenalisedScore(p, c, genome, train, selection, cache);
    // Later k's need a strictly higher score, so ties keep the smallest k: scores 0.5, 0.6, 0.6
    // for k = 1, 2, 3 give k = 2.
    if (k == p->ml_ksnn_min_k || score > best) {
      best = score;
      best_k = k;
    }
  }
  genome[gene] = best_k;
  return best;
}

scalar MLksNNLocalSearchMutation(const t_Parameters *p, int *genome, const t_MLTrainingSet *train,
                                 const int *selection, cachecell **cache, t_MLClassifier *c)
{
  // Scored once up front, so the returned value is right even when no step moves a gene.
  scalar current = PenalisedScore(p, c, genome, train, selection, cache);
  for (int step = 0; step < p->ml_ksnn_local_search_mutation_steps; step++) {
    // Each step goes up or down with equal odds; the stops are ml_ksnn_max_k above and 1 below.
    int gene = RandomIndex(train->L), old = genome[gene];
    if (UniformDraw() < 0.5) {
      if (old < p->ml_ksnn_max_k)
        genome[gene] = old + 1;
    } else if (old > 1) {
      genome[gene] = old - 1;
    }
    // A step against a stop changes nothing: the score stands.
    if (genome[gene] == old)
      continue;
    scalar score = PenalisedScore(p, c, genome, train, selection, cache);
    // Equal scores are accepted, so the genome can wander across a plateau.
    if (score >= current)
      current = score;
    else
      genome[gene] = old;
  }
  return current;
}

// ---------------------------------------------------------------------------
// Genetic algorithm.

struct t_KPopulation {
  int L;
  // Row-major: genome i is cells i*L .. i*L+L-1.
  std::vector<int> genes;            // 2P genomes of L
  std::vector<scalar> fitness;       // penalised score
  // Kept beside fitness so that score minus penalty equals fitness.
  std::vector<scalar> score, penalty;
  // Accumulated by ScoreGenomes only; local steps add nothing to it.
  scalar penalty_sum = 0;
  int penalised = 0;                 // evaluations whose penalty is summed

  int *Genome(int i) { return &genes[(size_t)i * L]; }
  // Moves the genome together with its three values so the parallel arrays stay aligned.
  void Swap(int i, int j)
  {
    std::swap_ranges(Genome(i), Genome(i) + L, Genome(j));
    std::swap(fitness[i], fitness[j]);
    std::swap(score[i], score[j]);
    std::swap(penalty[i], penalty[j]);
  }
};

// Scores the listed genomes side by side; their fold partitions are drawn first.
static void ScoreGenomes(const t_Parameters *p, const t_MLTrainingSet *train, const int *selection,
                         cachecell **cache, t_KScorers *scorers, t_KPopulation *pop,
                         const std::vector<int> &which)
{
  int count = (int)which.size();
  // Drawn before the parallel loop in sequential order; an empty result gives every genome a NULL
  // partition.
  std::vector<int> partitions = DrawPartitions(p, train->n, count);
  t_RegionStops stops;
#pragma omp parallel for schedule(dynamic, 1)
  // Stops raised inside the parallel body are captured and rethrown after the region, outside the
  // OpenMP loop.
  for (int t = 0; t < count; t++) CaptureStop(&stops, [&] {
    int i = which[t];
    const int *partition = partitions.empty() ? NULL : &partitions[(size_t)t * train->n];
    pop->score[i] = ScoreKVector(p, scorers->Mine(), pop->Genome(i), train, selection, partition,
                                 cache);
    pop->penalty[i] = RegularizationTerm(p, pop->Genome(i), train->L);
    pop->fitness[i] = pop->score[i] - pop->penalty[i];
  });
  RethrowStop(&stops);
  // Summed after the region, so no thread writes the shared total.
  for (int i : which)
    pop->penalty_sum += pop->penalty[i];
  pop->penalised += count;
}

// Indices first .. end-1; empty when end <= first.
static std::vector<int> Range(int first, int end)
{
  std::vector<int> r;
  for (int i = first; i < end; i++)
    r.push_back(i);
  return r;
}

static int Best(const t_KPopulation *pop, int first, int end)
{
  // Ties keep the earliest index.
  int best = first;
  for (int i = first + 1; i < end; i++)
    if (pop->fitness[i] > pop->fitness[best])
      best = i;
  return best;
}

// A local step on every genome drawn against the probability, one after the
// other; the score and penalty follow the new fitness.
template <typename Step>
static void LocalSteps(const t_Parameters *p, const t_MLTrainingSet *train, const int *selection,
                       cachecell **cache, t_MLClassifier *c, t_KPopulation *pop, int filled,
                       scalar probability, const char *line, Step step)
{
  for (int i = 0; i < filled; i++) {
    // One uniform draw per genome, whether it is stepped or not.
    if (UniformDraw() >= probability)
      continue;
    scalar before = pop->fitness[i];
    pop->fitness[i] = step(p, pop->Genome(i), train, selection, cache, c);
    pop->penalty[i] = RegularizationTerm(p, pop->Genome(i), train->L);
    // Recomputed from the step's penalised result, so score stays unpenalised.
    pop->score[i] = pop->fitness[i] + pop->penalty[i];
    if (p->show_progress > 1)
      printf(line, before, pop->fitness[i]);
  }
}

static void ShowGeneration(const t_Parameters *p, const t_KPopulation *pop, int P, int g, int width)
{
  // Slot 0 holds the fittest after selection; its unpenalised score and negated penalty are shown.
  if (p->show_progress > 1)
    printf("%*d g's best FITNESS, PENALTY: %6.4lf, %6.4lf\n", width, g + 1, pop->score[0],
           -pop->penalty[0]);
  if (p->show_progress > 2) {
    scalar mean = 0;
    for (int i = 0; i < P; i++)
      mean += pop->fitness[i] / P;
    fprintf(p->out_file,
            "%*d generation best individual FITNESS (MEAN), PENALTY: %6.4lf (%6.4lf), %6.4lf\n",
            width, g + 1, pop->score[0], mean, -pop->penalty[0]);
  }
}

void EvolveKPerLabel(const t_Parameters *p, const t_MLTrainingSet *train, int *ks,
                     cachecell **cache)
{
  int P = p->population_size, G = p->generations, L = train->L, n = train->n;
  int lo = p->ml_ksnn_min_k, hi = p->ml_ksnn_max_k, width = WIDTH(G);
  if (P < 1)
    OnErrorExit(INVALID_ARGUMENTS, "EvolveKPerLabel: \"Population size\" must be at least 1");
  t_KPopulation pop;
  pop.L = L;
  // Two slots per parent: P parents plus up to P offspring.
  pop.genes.resize((size_t)2 * P * L);
  pop.fitness.assign(2 * P, 0);
  pop.score.assign(2 * P, 0);
  pop.penalty.assign(2 * P, 0);
  // Every instance is selected; list is the permutation used to pair parents.
  std::vector<int> selection(n, 1), list = Range(0, P);
  t_KScorers scorers(p, L);
  // Record 0 serves the sequential local steps and the final check.
  t_MLClassifier *sequential = &scorers.records[0];
  for (int i = 0; i < P; i++)
    for (int l = 0; l < L; l++)
      pop.Genome(i)[l] = (int)((hi - lo + 1) * UniformDraw() + lo);
  ScoreGenomes(p, train, selection.data(), cache, &scorers, &pop, Range(0, P));
  // An odd P leaves one parent unpaired: P = 5 gives 2 pairs and 9 filled slots.
  int pairs = P / 2, filled = P + 2 * pairs;
  time_t start = time(NULL);
  for (int g = 0; g < G; g++) {
    if (p->show_progress > 0)
      printf("Generation: %*d/%d%s", width, g + 1, G, LoopLineEnd());
    RandomizeVector(list.data(), P);
    for (int m = 0; m < pairs; m++)
      BLXAlphaCrossover(pop.Genome(P + 2 * m), pop.Genome(P + 2 * m + 1), pop.Genome(list[2 * m]),
                        pop.Genome(list[2 * m + 1]), L, lo, hi);
    ScoreGenomes(p, train, selection.data(), cache, &scorers, &pop, Range(P, filled));
    if (p->ml_chc_random_mutation > 0) {
      std::vector<int> mutated;
      // After a selection the front slots are sorted by fitness, so the first P*ml_elitism of them
      // are spared; offspring can be mutated as well.
      for (int i = std::max((int)(P * p->ml_elitism), 0); i < filled; i++)
        if (UniformDraw() < p->ml_chc_random_mutation) {
          NonUniformMutation(pop.Genome(i), L, g, G, lo, hi, p->bit_mutation);
          mutated.push_back(i);
        }
      // Only mutated genomes are rescored, and their penalties are added to the sum again.
      ScoreGenomes(p, train, selection.data(), cache, &scorers, &pop, mutated);
    }
    if (p->ml_ksnn_memetic_mutation > 0)
      LocalSteps(p, train, selection.data(), cache, sequential, &pop, filled,
                 p->ml_ksnn_memetic_mutation, "Memetic mutation fitness: %6.4lf --> %6.4lf\n",
                 MLksNNMemeticMutation);
    if (p->ml_ksnn_local_search_mutation > 0)
      LocalSteps(p, train, selection.data(), cache, sequential, &pop, filled,
                 p->ml_ksnn_local_search_mutation,
                 "Local search mutation fitness: %6.4lf --> %6.4lf\n", MLksNNLocalSearchMutation);
    if (p->show_progress > 2)
      printf("New individuals at generation %d: %d\n", g + 1, 2 * pairs);
    for (int i = 0; i < P; i++)
      pop.Swap(i, Best(&pop, i, filled));
    ShowGeneration(p, &pop, P, g, width);
    // Checked after the generation, so a started generation always finishes.
    if (p->time_limit > 0 && time(NULL) - start > p->time_limit) {
      fprintf(p->out_file, "Time limit exceeded after %d generations\n", g + 1);
      break;
    }
  }
  // Still needed when no generation ran, since the initial population is unsorted.
  int best = Best(&pop, 0, P);
  std::copy(pop.Genome(best), pop.Genome(best) + L, ks);
  if (p->show_progress > 0)
    printf("FINAL BEST performance: %6.4lf\n", pop.score[best]);
  if (pop.penalty_sum > USED)
    fprintf(p->out_file, "Average penalty per evaluation for %d evaluations: %lf\n", pop.penalised,
            pop.penalty_sum / pop.penalised);
  // Rescored with no cache, the run that the message calls no LOO.
  if (p->show_progress > 0)
    printf("FINAL BEST (no LOO) performance: %6.4lf\n",
           ScoreKVector(p, sequential, ks, train, selection.data(), NULL, NULL));
}

// ---------------------------------------------------------------------------
// Differential evolution.

// The k vector of real genes.
static void Truncated(const scalar *genes, int L, int *ks)
{
  // The cast truncates: a gene of 3.9 gives k = 3, so genes in [lo, hi+1) map to lo .. hi.
  for (int l = 0; l < L; l++)
    ks[l] = (int)genes[l];
}

// Scores the genomes side by side (penalised); fold partitions are drawn first.
static void ScoreRealGenomes(const t_Parameters *p, const t_MLTrainingSet *train,
                             const int *selection, cachecell **cache, t_KScorers *scorers,
                             const std::vector<scalar> &genes, int count, scalar *fitness)
{
  int L = train->L;
  std::vector<int> partitions = DrawPartitions(p, train->n, count);
  t_RegionStops stops;
#pragma omp parallel for schedule(dynamic, 1)
  for (int j = 0; j < count; j++) CaptureStop(&stops, [&] {
    // A vector per iteration, so threads share no k buffer.
    std::vector<int> ks(L);
    Truncated(&genes[(size_t)j * L], L, ks.data());
    const int *partition = partitions.empty() ? NULL : &partitions[(size_t)j * train->n];
    fitness[j] = ScoreKVector(p, scorers->Mine(), ks.data(), train, selection, partition, cache) -
                 RegularizationTerm(p, ks.data(), L);
  });
  RethrowStop(&stops);
}

// Index over NP drawn until it differs from the ones taken.
static int DrawOther(int NP, const int *taken, int count)
{
  // Rejection draw; the caller asks for at most three indices out of at least four.
  for (;;) {
    int r = RandomIndex(NP);
    if (std::find(taken, taken + count, r) == taken + count)
      return r;
  }
}

static void ShowDEGeneration(const t_Parameters *p, const std::vector<scalar> &f, int g, int width)
{
  int NP = (int)f.size();
  scalar best = *std::max_element(f.begin(), f.end()), mean = 0;
  for (scalar v : f)
    mean += v / NP;
  if (p->show_progress > 0)
    printf("%*d g's best FITNESS: %6.4lf\n", width, g + 1, best);
  if (p->show_progress > 1)
    fprintf(p->out_file, "%*d generation best individual FITNESS (MEAN): %6.4lf (%6.4lf)\n", width,
            g + 1, best, mean);
}

void DifferentialEvolutionMLksNN(const t_Parameters *p, const t_MLTrainingSet *train, int *ks)
{
  // The window rule is refused here.
  if (p->ml_ksnn_use_window_for_best_k)
    OnErrorExit(NOT_IMPLEMENTED, "Window for differential evolution ML-ksNN");
  int NP = p->de_np, L = train->L, n = train->n, G = p->generations, width = WIDTH(G);
  // Three distinct partners besides the target need four genomes.
  if (NP < 4)
    OnErrorExit(INVALID_ARGUMENTS, "DifferentialEvolutionMLksNN: \"DE NP\" must be at least 4");
  // Built here and freed at the end; without LOO a missing cache is allowed.
  cachecell **cache = NeighboursCacheWithinLimit(p, train, p->ml_evaluate_with_loo);
  if (cache == NULL && p->ml_evaluate_with_loo)
    OnErrorExit(NOT_IMPLEMENTED, "Evaluation with LOO without cache");
  scalar lo = p->ml_ksnn_min_k, hi = p->ml_ksnn_max_k;
  std::vector<scalar> x((size_t)NP * L), trial((size_t)NP * L), f(NP), trial_f(NP);
  std::vector<int> selection(n, 1);
  t_KScorers scorers(p, L);
  // Real genes uniform in [lo, hi+1), one k per integer after truncation.
  for (scalar &gene : x)
    gene = (hi - lo + 1) * UniformDraw() + lo;
  ScoreRealGenomes(p, train, selection.data(), cache, &scorers, x, NP, f.data());
  time_t start = time(NULL);
  for (int g = 0; g < G; g++) {
    // Checked before each generation, so the limit can end the run before any trial.
    if (p->time_limit > 0 && time(NULL) - start > p->time_limit) {
      fprintf(p->out_file, "Reached time limit at generation: %d\n", g + 1);
      break;
    }
    std::vector<scalar> mutant((size_t)NP * L);
    for (int j = 0; j < NP; j++) {
      // r[0] is the target itself, so the three partners differ from it and from each other.
      int r[4] = {j};
      for (int t = 1; t < 4; t++)
        r[t] = DrawOther(NP, r, t);
      DifferentialMutation(&mutant[(size_t)j * L], &x[(size_t)r[1] * L], &x[(size_t)r[2] * L],
                           &x[(size_t)r[3] * L], L, p->de_f, lo, hi);
    }
    // The crossover draws of every trial before the trials are scored side by side.
    for (int j = 0; j < NP; j++)
      Recombination(&trial[(size_t)j * L], &x[(size_t)j * L], &mutant[(size_t)j * L], L,
                    p->de_cr, lo, hi);
    ScoreRealGenomes(p, train, selection.data(), cache, &scorers, trial, NP, trial_f.data());
    for (int j = 0; j < NP; j++)
      if (trial_f[j] >= f[j]) {
        std::copy(&trial[(size_t)j * L], &trial[(size_t)j * L] + L, &x[(size_t)j * L]);
        f[j] = trial_f[j];
      }
    ShowDEGeneration(p, f, g, width);
  }
  // The first maximum wins ties.
  int best = (int)(std::max_element(f.begin(), f.end()) - f.begin());
  Truncated(&x[(size_t)best * L], L, ks);
  if (p->show_progress > 0)
    printf("FINAL BEST f: %6.4lf\n", f[best]);
  FreeCacheMatrix(&cache, n);
}
