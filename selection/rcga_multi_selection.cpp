/*
 * Evolves multi-selections for ML-kNN with a real-coded genetic algorithm. Each individual holds
 * one real gene in [0, 1] per instance, turned into a multiplicity under its own k, plus its k
 * values and cluster count. The population fills 2P slots. Each generation pairs shuffled parents
 * into children by simulated binary crossover on genes and BLX-alpha on k and clusters. It then
 * scores the children, optionally mutates and rescores, and keeps the best P by a selection sort.
 * Scoring goes through a t_CHCContext whose cache and evaluation records are set up before the
 * first EvaluateSlots. The best individual is written out and measured again, and its number of
 * selected instances is returned.
 */
#include "selection/rcga_multi_selection.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <ctime>
#include <vector>

#include "core/errors.h"
#include "core/memory.h"
#include "core/progress.h"
#include "core/random.h"
#include "multilabel/ml_classifier.h"
#include "multilabel/performance_evaluation.h"
#include "search/genetic_operators.h"
#include "selection/chc.h"

// UniformDraw can be a hair below 0; genes and the crossover's draw may not.
static scalar NonNegativeDraw(void)
{
  return std::max(UniformDraw(), 0.0);
}

int RelativeMultiplicity(scalar gene, int k)
{
  // A gene in (0, 1] maps to 1..k: with k = 5, 0.21 gives ceil(1.05) = 2 and 1 gives 5. A gene of
  // 0 leaves the instance out.
  return gene > 0 ? (int)ceil(k * gene) : 0;
}

scalar SimulatedBinarySpread(scalar u, int eta)
{
  // Up to u = 0.5 the spread is in [0, 1], and above it the spread exceeds 1. For any eta, u = 0.5
  // gives 1; with eta = 2, u = 0.25 gives 0.5^(1/3) ≈ 0.79. A larger eta pulls the spread toward
  // 1.
  scalar exponent = 1.0 / (eta + 1);
  if (u <= 0.5)
    return pow(2 * u, exponent);
  return pow(1 / (2 * (1 - u)), exponent);
}

void SimulatedBinaryCrossover(const scalar *a, const scalar *b, scalar *child1, scalar *child2,
                              int n, int eta)
{
  // One spread serves the whole vector, and before clamping the two children sum to x + y. For
  // example, x = 0.2, y = 0.6 and beta = 0.5 give 0.3 and 0.5. With beta = 1 the children copy the
  // parents.
  scalar beta = SimulatedBinarySpread(NonNegativeDraw(), eta);
  for (int i = 0; i < n; i++) {
    scalar x = a[i], y = b[i];
    child1[i] = AssignWithinBoundsScalar(0, ((1 + beta) * x + (1 - beta) * y) / 2, 1);
    child2[i] = AssignWithinBoundsScalar(0, ((1 - beta) * x + (1 + beta) * y) / 2, 1);
  }
}

void RCGANonUniformMutation(scalar *genes, int n, int t, int T, scalar lo, scalar hi, scalar p)
{
  for (int i = 0; i < n; i++) {
    // Each gene mutates with probability p, moving up or down with equal odds by DeltaNUM of its
    // room to that bound, then is clamped.
    if (UniformDraw() >= p)
      continue;
    scalar g = genes[i];
    scalar value = UniformDraw() < 0.5 ? g + DeltaNUM(t, T, hi - g) : g - DeltaNUM(t, T, g - lo);
    genes[i] = AssignWithinBoundsScalar(lo, value, hi);
  }
}

static void RefuseUnsupported(const t_Parameters *p, int method)
{
  // The checks run in order and the first failure exits.
  if (!p->multi_selection)
    OnErrorExit(INVALID_ARGUMENTS, "Function only available for multi-selection");
  if (method == mlBR || method == mlCC)
    OnErrorExit(NOT_IMPLEMENTED, "RCGA MS for BR/CC methods");
  if (method == mlLAMLksNN)
    OnErrorExit(INVALID_ARGUMENTS, "LAML-k'sNN not suitable for instance selection");
  if (p->ml_is_per_label)
    OnErrorExit(NOT_IMPLEMENTED, "Multi-selection for instance selection per label");
  if (method != mlMLkNN)
    OnErrorExit(INVALID_ARGUMENTS, "Relative multi-selection only available for ML-kNN");
  if (p->init_ml_is_undersampling)
    OnErrorExit(NOT_IMPLEMENTED, "Undersampling initialization wiht RCGA algorithm");
  if (p->population_size < 1)
    OnErrorExit(INVALID_ARGUMENTS,
                "RCGAMultiSelectionForML: \"Population size\" must be at least 1");
  if (p->ml_knn_min_k < 1 || p->ml_knn_max_k < p->ml_knn_min_k)
    OnErrorExit(INVALID_ARGUMENTS,
                "RCGAMultiSelectionForML: \"ML-kNN minimum k\" must be at least 1 and at most "
                "\"ML-kNN maximum k\"");
  // The spread's exponent is 1 / (eta + 1).
  if (!(p->sbc_nc >= 0))
    OnErrorExit(INVALID_ARGUMENTS, "RCGAMultiSelectionForML: \"SBC Nc\" must be at least 0");
}

// One slot: its real genes, and as the fitness sees it its multiplicities,
// neighbour counts, cluster count and scores. Swapping slots moves all of it.
struct t_RCGASlot {
  scalar *genes;
  // ks[0][0] is the k by which UpdateMultiplicities scales the real genes.
  t_CHCIndividual ind;
};

// 2P slots; P .. 2P-1 receive the children of a generation.
struct t_RCGAPopulation {
  // Slots only point into these vectors, which never move once allocated. After swaps, slot s may
  // use the arrays at another index, so they are reached only through the slots.
  std::vector<t_RCGASlot> slots;
  std::vector<std::vector<scalar>> genes;
  std::vector<std::vector<int>> multiplicities;
  std::vector<std::vector<int>> counts;  // rows x L per slot
  std::vector<std::vector<int *>> count_rows;
};

static void AllocatePopulation(t_RCGAPopulation *pop, int slots, int n, int rows, int L)
{
  // At least one column, so that ks[0][0] exists even with no labels.
  int columns = std::max(L, 1);
  pop->slots.assign(slots, t_RCGASlot{});
  pop->genes.assign(slots, std::vector<scalar>(n, 0));
  pop->multiplicities.assign(slots, std::vector<int>(n, 0));
  pop->counts.assign(slots, std::vector<int>((size_t)rows * columns, 0));
  pop->count_rows.assign(slots, std::vector<int *>(rows));
  for (int s = 0; s < slots; s++) {
    for (int r = 0; r < rows; r++)
      pop->count_rows[s][r] = &pop->counts[s][(size_t)r * columns];
    pop->slots[s].genes = pop->genes[s].data();
    pop->slots[s].ind.genes = pop->multiplicities[s].data();
    pop->slots[s].ind.ks = pop->count_rows[s].data();
  }
}

static void InitialiseGenes(scalar *genes, int n, scalar p0)
{
  for (int i = 0; i < n; i++)
    genes[i] = UniformDraw() < p0 ? NonNegativeDraw() : 0;
}

// The genes as multiplicities under the slot's k.
static void UpdateMultiplicities(t_RCGASlot *slot, int n)
{
  // Multiplicities are recomputed from the genes on every evaluation, so a change to genes or k
  // takes effect at the next EvaluateSlots.
  int k = slot->ind.ks[0][0];
  for (int i = 0; i < n; i++)
    slot->ind.genes[i] = RelativeMultiplicity(slot->genes[i], k);
}

static void EvaluateSlots(t_CHCContext *x, t_RCGAPopulation *pop, const std::vector<int> &slots)
{
  std::vector<t_CHCIndividual *> individuals;
  for (int s : slots) {
    UpdateMultiplicities(&pop->slots[s], x->n);
    individuals.push_back(&pop->slots[s].ind);
  }
  EvaluateIndividuals(x, individuals.data(), (int)individuals.size());
}

static std::vector<int> SlotRange(int first, int end)
{
  std::vector<int> slots;
  for (int s = first; s < end; s++)
    slots.push_back(s);
  return slots;
}

static int BestSlot(const t_RCGAPopulation *pop, int first, int end)
{
  int best = first;
  // Strictly greater, so among equal fitness the lowest slot wins.
  for (int s = first + 1; s < end; s++)
    if (pop->slots[s].ind.fitness > pop->slots[best].ind.fitness)
      best = s;
  return best;
}

// Every pair of the shuffled list has two children; returns the slots in use.
static int Recombine(const t_CHCContext *x, t_RCGAPopulation *pop, std::vector<int> *list)
{
  const t_Parameters *p = x->p;
  // Children start at slot P; eta is sbc_nc truncated to a whole number.
  int P = (int)list->size(), c = P, eta = (int)p->sbc_nc;
  // The list always holds 0..P-1 and is shuffled in place each generation. With an odd P the last
  // parent sits out: P = 5 pairs two couples, fills slots 5..8 and returns 9.
  RandomizeVector(list->data(), P);
  for (int pair = 0; pair + 1 < P; pair += 2) {
    const t_RCGASlot *a = &pop->slots[(*list)[pair]], *b = &pop->slots[(*list)[pair + 1]];
    t_RCGASlot *c1 = &pop->slots[c], *c2 = &pop->slots[c + 1];
    SimulatedBinaryCrossover(a->genes, b->genes, c1->genes, c2->genes, x->n, eta);
    // Every row of k values and the cluster count recombine by BLX-alpha within their bounds, with
    // the children first among the arguments.
    for (int r = 0; r < x->rows; r++)
      BLXAlphaCrossover(c1->ind.ks[r], c2->ind.ks[r], a->ind.ks[r], b->ind.ks[r], x->L,
                        p->ml_knn_min_k, p->ml_knn_max_k);
    BLXAlphaCrossover(&c1->ind.clusters, &c2->ind.clusters, &a->ind.clusters, &b->ind.clusters, 1,
                      p->laml_knn_min_clusters, p->laml_knn_max_clusters);
    c += 2;
  }
  return c;
}

// Slots first .. end-1 mutate with probability "ML CHC random mutation"; the
// mutated ones are scored again once all have drawn.
static void Mutate(t_CHCContext *x, t_RCGAPopulation *pop, int first, int end, int t, int T)
{
  const t_Parameters *p = x->p;
  std::vector<int> mutated;
  // Slots below first are never mutated. A chosen slot is mutated in place, so its unmutated
  // version is lost even when it was a parent.
  for (int s = first; s < end; s++) {
    if (UniformDraw() >= p->ml_chc_random_mutation)
      continue;
    t_RCGASlot *slot = &pop->slots[s];
    // Genes mutate with bit_mutation as the per-gene probability. Among the hyperparameters only
    // ks[0][0] moves, clamped to the k range.
    RCGANonUniformMutation(slot->genes, x->n, t, T, 0, 1, p->bit_mutation);
    int *k = &slot->ind.ks[0][0];
    RandomMLMutation(p, k, 1, t, T, true, p->bit_mutation);
    *k = AssignWithinBoundsInteger(p->ml_knn_min_k, *k, p->ml_knn_max_k);
    mutated.push_back(s);
  }
  EvaluateSlots(x, pop, mutated);
}

// The P best of parents and children, in descending fitness.
static void Survive(t_RCGAPopulation *pop, int P, int c)
{
  // Selection sort over all c slots: for P = 4 and c = 8, each j in 0..3 swaps the best of j..7
  // into place. This leaves the top P in descending fitness, and the rest are overwritten next
  // generation.
  for (int j = 0; j < P; j++)
    std::swap(pop->slots[j], pop->slots[BestSlot(pop, j, c)]);
}

static std::vector<scalar> Fitness(const t_RCGAPopulation *pop, int P)
{
  std::vector<scalar> fitness;
  for (int s = 0; s < P; s++)
    fitness.push_back(pop->slots[s].ind.fitness);
  return fitness;
}

static void ShowGeneration(const t_Parameters *p, const t_RCGAPopulation *pop, int P, int t)
{
  if (p->show_progress <= 0)
    return;
  int width = WIDTH(p->generations);
  const t_CHCIndividual *b = &pop->slots[BestSlot(pop, 0, P)].ind;
  printf("%*d g's best PERF, FITNESS, k: %6.4lf, %6.4lf, %3d\n", width, t, b->performance,
         b->fitness, b->ks[0][0]);
  if (p->show_progress > 1) {
    scalar mean = 0;
    for (scalar f : Fitness(pop, P))
      mean += f / P;
    fprintf(p->out_file,
            "%*d generation best individual PERFORMANCE, FITNESS(MEAN): %6.4lf, %6.4lf(%6.4lf)\n",
            width, t, b->performance, b->fitness, mean);
    fprintf(p->out_file, "CURRENT best individual PERFORMANCE, FITNESS: %6.4lf, %6.4lf\n", -1.0,
            -1.0);
  }
}

static void Observe(const t_GenerationObserver *observer, const t_CHCContext *x,
                    const t_RCGAPopulation *pop, int P, int t)
{
  if (observer == NULL)
    return;
  std::vector<scalar> fitness = Fitness(pop, P);
  int b = BestSlot(pop, 0, P);
  t_GenerationReport report = {t, P, fitness.data(), b, pop->slots[b].ind.ks[0][0],
                               x->evaluations};
  ReportGeneration(observer, &report);
}

// The generations; returns how many ran.
static int Evolve(t_CHCContext *x, t_RCGAPopulation *pop, const t_GenerationObserver *observer,
                  t_Progress *progress)
{
  const t_Parameters *p = x->p;
  int P = p->population_size, G = p->generations;
  // The elite count: P = 10 with ml_elitism 0.2 spares slots 0 and 1 from mutation.
  int first = std::max((int)(P * p->ml_elitism), 0);
  std::vector<int> list = SlotRange(0, P);
  time_t start = time(NULL);
  for (int t = 1; t <= G; t++) {
    if (p->show_progress > 0)
      printf("Generation: %*d/%d%s", WIDTH(G), t, G, LoopLineEnd());
    int c = Recombine(x, pop, &list);
    EvaluateSlots(x, pop, SlotRange(P, c));
    if (p->ml_chc_random_mutation > 0)
      Mutate(x, pop, first, c, t - 1, G);
    Survive(pop, P, c);
    ShowGeneration(p, pop, P, t);
    Observe(observer, x, pop, P, t);
    UpdateProgress(progress, t, pop->slots[BestSlot(pop, 0, P)].ind.fitness, x->evaluations);
    // Checked only after a whole generation, so the limit can be overshot by up to one generation,
    // with slots already in order.
    if (p->time_limit > 0 && time(NULL) - start > p->time_limit) {
      fprintf(p->out_file, "Time limit exceeded after %d generations\n", t);
      return t;
    }
  }
  return G;
}

int RCGAMultiSelectionForML(t_Parameters *p, const t_MLTrainingSet *train, int *selection,
                            int *ks, int method, int **la_ks, int *generations,
                            const t_GenerationObserver *observer)
{
  RefuseUnsupported(p, method);
  int n = train->n, L = train->L, P = p->population_size;
  *generations = 0;
  // With no instances nothing is allocated and no generation runs.
  if (n == 0)
    return 0;
  t_CHCContext x;
  SetUpContext(p, train, method, &x);
  scalar p0 = InitialProbability(p);
  t_RCGAPopulation pop;
  AllocatePopulation(&pop, 2 * P, n, x.rows, L);
  for (int s = 0; s < P; s++)
    InitialiseGenes(pop.slots[s].genes, n, p0);
  // A cross-validated k collapses the range to one value, so drawing, crossover and the mutation
  // clamp all yield it.
  if (p->cv_hyperparameters) {
    StoreSearchChoice(p, CrossValidaHyperParametersForMultiLabel(p, method, train, NULL));
    p->ml_knn_min_k = p->ml_knn_max_k = p->ml_knn_k;
    printf("WARNING: k fixed to %d, not evolved\n", p->ml_knn_k);
  }
  for (int s = 0; s < P; s++)
    DrawHyperParameters(p, &pop.slots[s].ind, x.rows, L);
  x.cache = BuildNeighboursCache(p, train);
  x.K = p->ml_knn_max_k;
  CreateEvaluationRecords(&x);
  EvaluateSlots(&x, &pop, SlotRange(0, P));

  t_Progress progress;
  StartProgress(&progress, "RCGA generation", p->generations);
  *generations = Evolve(&x, &pop, observer, &progress);
  EndProgress(&progress);
  if (p->show_progress > 0)
    printf("\n");
  // WriteOutputs receives the best slot with the caller's selection, ks and la_ks; count then
  // tallies instances with a nonzero multiplicity.
  t_CHCOutputs out = {selection, NULL, ks, la_ks};
  WriteOutputs(p, &x, &pop.slots[BestSlot(&pop, 0, P)].ind, &out);
  int count = 0;
  for (int i = 0; i < n; i++)
    count += selection[i] != 0;
  t_MLClassifier *c = &x.records[0];
  // The final figure uses record 0 with the k in "ML-kNN k", over the written selection. The
  // reduction is the share left out: 30 selected of 100 gives 0.7.
  c->mlknn.k = p->ml_knn_k;
  scalar performance =
      EvaluateClassifierPerformance(p, c, selection, NULL, x.cache, train, NULL, false);
  if (p->show_progress > 0)
    printf("FINAL BEST Performance, Reduction, k: %lf, %lf, %d\n", performance,
           1 - (scalar)count / n, p->ml_knn_k);
  fprintf(p->out_file, "@RCGA best ML-kNN k: %d\n", p->ml_knn_k);
  FreeEvaluationRecords(&x);
  if (x.cache != NULL)
    FreeCacheMatrix(&x.cache, n);
  return count;
}
