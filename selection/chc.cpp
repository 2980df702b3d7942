/*
 * A CHC-style genetic search selects training instances, per label or overall and with or without
 * multiplicities, for multi-label kNN classifiers, while it evolves neighbour counts and cluster
 * counts alongside. CHCInstanceSelectionForML checks the options, marks minority samples, builds
 * the neighbours cache and the optional reference metrics, draws P chromosomes into the first half
 * of 2P slots, and keeps one classifier record per OpenMP thread for evaluation. In each
 * generation, Evolve pairs shuffled parents whose Hamming distance reaches the threshold d and
 * writes their children from slot P onward. It then applies the local operators and either keeps
 * the P best or, when no children were made, lowers d, restarting around the best when d reaches
 * 0. WriteOutputs copies the winner's genes and k's into the caller's arrays, either whenever
 * overall tracking sees a better performance or once at the end, and the return value counts the
 * selected entries.
 */
#include "selection/chc.h"

#include <omp.h>

#include <algorithm>
#include <cstdio>
#include <ctime>
#include <string>
#include <vector>

#include "core/errors.h"
#include "core/memory.h"
#include "core/neighbours_cache.h"
#include "core/progress.h"
#include "core/random.h"
#include "core/vectors.h"
#include "multilabel/k_per_label.h"
#include "multilabel/kmeans_sparse.h"
#include "multilabel/performance_evaluation.h"
#include "search/genetic_operators.h"
#include "selection/rcga_multi_selection.h"

// Ratios at or below this count as switched off; the option checks compare with > USED rather than
// > 0.
static const scalar USED = 1e-6;
// The neighbours cache is built only when its estimated size in GiB stays below this.
static const scalar MAXIMUM_CACHE_GB = 256;
// The chance per gene in Restart that a copy of the best's gene becomes (g + 1) % 2: 0 and 1 swap,
// while a multiplicity of 2 becomes 1.
static const scalar RESTART_FLIP = 0.35;

// ---------------------------------------------------------------------------
// Options the search refuses.

static void RefuseUnsupported(const t_Parameters *p, int method)
{
  // Relative flat multi-selection with ML-kNN is sent to the RCGA search before this check runs,
  // so the test below refuses it only for other methods.
  bool flat_multi = !p->ml_is_per_label && p->multi_selection;
  if (method == mlBR || method == mlCC)
    OnErrorExit(NOT_IMPLEMENTED, "CHC IS for BR/CC methods");
  if (method == mlLAMLksNN)
    OnErrorExit(INVALID_ARGUMENTS, "LAML-k'sNN not suitable for instance selection");
  if (flat_multi && p->ml_relative_multi_selection && method != mlMLkNN)
    OnErrorExit(INVALID_ARGUMENTS, "Relative multi-selection only available for ML-kNN");
  if (p->ml_is_per_label && p->multi_selection)
    OnErrorExit(NOT_IMPLEMENTED, "Multi-selection for instance selection per label");
  if (p->ml_is_per_label && p->initialize_all_minority_class)
    OnErrorExit(NOT_IMPLEMENTED, "Minority class implementation for per label selection");
  // The initial incest threshold is divided by the factor.
  if (!(p->ml_chc_min_distance_factor > 0))
    OnErrorExit(INVALID_ARGUMENTS,
                "CHCInstanceSelectionForML: \"ML CHC minimum distance factor\" must be above 0");
  if (p->population_size < 1)
    OnErrorExit(INVALID_ARGUMENTS,
                "CHCInstanceSelectionForML: \"Population size\" must be at least 1");
  // Neighbour counts are drawn and blended within [min k, max k], which needs a non-empty range
  // starting at 1.
  if (p->ml_knn_min_k < 1 || p->ml_knn_max_k < p->ml_knn_min_k)
    OnErrorExit(INVALID_ARGUMENTS,
                "CHCInstanceSelectionForML: \"ML-kNN minimum k\" must be at least 1 and at "
                "most \"ML-kNN maximum k\"");
  if (p->ml_is_per_label && p->ml_ksnn_local_optimization_ratio > USED)
    OnErrorExit(NOT_IMPLEMENTED,
                "\"ML-k'sNN local optimization ratio\" with instance selection per label");
}

// ---------------------------------------------------------------------------
// Start: minority samples, cache, reference, threshold.

static std::vector<char> MarkMinoritySamples(const t_Parameters *p, const t_MLTrainingSet *train,
                                             scalar mean_ir, const scalar *ir_lbl)
{
  int n = train->n, count = 0;
  std::vector<char> minority(n, 0);
  for (int i = 0; i < n; i++) {
    // A sample is minority when any of its labels has a ratio above mean_ir; for example, ratios
    // 1.5 and 3 against a mean of 2 qualify. Without ir_lbl, no sample is minority.
    for (int j = 0; ir_lbl != NULL && j < train->n_labels[i]; j++)
      if (ir_lbl[train->labels[i][j]] > mean_ir)
        minority[i] = 1;
    count += minority[i];
  }
  // Both report lines go to out_file, so it must be open; an n of 0 reports a ratio of 0.
  fprintf(p->out_file, "@Minority samples: %d\n", count);
  fprintf(p->out_file, "@Minority samples ratio: %lf\n", n > 0 ? (scalar)count / n : 0.0);
  return minority;
}

cachecell **BuildNeighboursCache(const t_Parameters *p, const t_MLTrainingSet *train,
                                 bool announce)
{
  // The size comes from NeighboursCacheBytes(n), converted from bytes to GiB.
  scalar gb = (scalar)NeighboursCacheBytes(train->n) / (1024.0 * 1024.0 * 1024.0);
  if (announce && p->show_progress > 0)
    printf("Cache size (maximum size): %.1lfGb (%.1lfGb)\n", gb, MAXIMUM_CACHE_GB);
  // Without the cache, whether disabled or too large, NULL is returned and evaluation goes on
  // without it, except that leave-one-out evaluation is refused.
  if (p->use_neighbors_cache && gb < MAXIMUM_CACHE_GB) {
    cachecell **cache = NULL;
    ConstructAllNeighborsCache(train->x, train->n, train->d, NULL, &cache, train->index, NULL,
                               NULL, p->ml_evaluate_with_loo);
    return cache;
  }
  if (p->ml_evaluate_with_loo)
    OnErrorExit(NOT_IMPLEMENTED, "Evaluation with LOO without cache");
  return NULL;
}

void GetPerformanceWithAllInstances(const t_Parameters *p, int method,
                                    const t_MLTrainingSet *train, cachecell **cache,
                                    t_MLMetrics *reference)
{
  // rows and columns are at least 1, so the prediction buffers are allocated even for an n or L of
  // 0.
  int n = train->n, L = train->L, rows = std::max(n, 1), columns = std::max(L, 1);
  t_MLClassifier c;
  CreateMultiLabelClassifier(p, &c, method, L, p->ml_knn_k, train, p->laml_knn_clusters);
  TrainMultiLabelClassifier(p, &c, train, NULL, cache, NULL);
  t_MLPrediction out = {};
  AllocateScalarMatrix(&out.scores, rows, columns);
  AllocateIntegerMatrix(&out.predicted, rows, columns);
  out.n_predicted = AllocateIntegerVector(rows, "main: n_h");
  t_MLInstances instances = {train->x, train->index, n};
  // The classifier is trained on the whole set and classifies that same set, so the reference
  // describes the fit to the training data, using the cache when there is one.
  ClassifyDataset(p, &c, &instances, train, NULL, cache, NULL, &out);
  *reference = t_MLMetrics{};
  // Both print calls fill reference as well as writing to out_file; reference is zeroed first.
  PrintClassificationMetrics(reference, train->labels, train->n_labels, out.predicted,
                             out.n_predicted, n, L, true, p->out_file, "", true);
  PrintRankingMetrics(reference, train->labels, train->n_labels, out.scores, n, L, p->out_file,
                      "", true);
  FreeIntegerVector(&out.n_predicted);
  FreeIntegerMatrix(&out.predicted, rows);
  FreeScalarMatrix(&out.scores, rows);
  FreeMLClassifier(&c, L);
}

// The all-instances record behind "Fitness as ratio"; "ML IS k fixed for CV"
// builds it too and fixes the k range to the cross-validated k.
static bool BuildReference(t_Parameters *p, int method, const t_MLTrainingSet *train,
                           cachecell **cache, t_MLMetrics *reference)
{
  // Returns false and leaves reference unset when neither option is on or the method is not ML-kNN
  // or LAML-kNN.
  if (!p->fitness_as_ratio && !p->ml_is_k_fixed_for_cv)
    return false;
  if (method != mlMLkNN && method != mlLAMLkNN)
    return false;
  // Cross-validation stores its chosen k in p, the reference is measured with that k, and ml_knn_k
  // is put back afterwards; under the fixed-k option the narrowed range min = max = k stays for
  // the search.
  int saved = p->ml_knn_k;
  StoreSearchChoice(p, CrossValidaHyperParametersForMultiLabel(p, method, train, NULL));
  if (p->ml_is_k_fixed_for_cv)
    p->ml_knn_min_k = p->ml_knn_max_k = p->ml_knn_k;
  GetPerformanceWithAllInstances(p, method, train, cache, reference);
  p->ml_knn_k = saved;
  return true;
}

scalar InitialProbability(const t_Parameters *p)
{
  scalar p0 = p->ml_chc_init_prob;
  if (!p->multi_selection || !p->multi_selection_adjust_initial_percent)
    return p0;
  // Divided by the mean multiplicity 1 .. h+1, so that the expected number
  // of copies stays what p0 asks for.
  int h = p->ml_knn_max_k / 2;
  // Worked case: p0 = 0.4 and a maximum k of 10 give h = 5 and a mean multiplicity of 3.5 over 1
  // .. 6, so the probability becomes 0.4 / 3.5 ≈ 0.114.
  scalar adjusted = p0 / ((h + 2) / 2.0);
  fprintf(p->out_file, "Initial percentage adjusted: %lf", p0);
  fprintf(p->out_file, " => %lf\n", adjusted);
  return adjusted;
}

static int InitialThreshold(const t_Parameters *p, int len, scalar p0)
{
  // Worked case: 1000 genes, p0 0.5 and factor 4 give 125. The floor of 1 means a childless
  // generation at 1 reaches 0 and restarts.
  int d = (int)(len * p0 / p->ml_chc_min_distance_factor);
  return std::max(d, 1);
}

// ---------------------------------------------------------------------------
// Population.

struct t_Population {
  // Slots 0 .. P-1 hold parents and slots P onward hold children. Each slot points into genes and
  // count_rows; Survive swaps the slot records, pointers included, so after a generation slot s
  // need not use genes[s].
  std::vector<t_CHCIndividual> slots;  // 2P
  std::vector<std::vector<int>> genes;
  // Each slot has rows x max(L, 1) counts in one block, reached through count_rows.
  std::vector<std::vector<int>> counts;  // rows x L per slot
  std::vector<std::vector<int *>> count_rows;
};

static void AllocatePopulation(t_Population *pop, int slots, int len, int rows, int L)
{
  pop->slots.assign(slots, t_CHCIndividual{});
  // Each slot gets at least one gene, so data() is usable with a len of 0; these vectors are never
  // resized afterwards, which keeps the slot pointers valid.
  pop->genes.assign(slots, std::vector<int>(std::max(len, 1), 0));
  pop->counts.assign(slots, std::vector<int>((size_t)rows * std::max(L, 1), 0));
  pop->count_rows.assign(slots, std::vector<int *>(rows));
  for (int s = 0; s < slots; s++) {
    for (int r = 0; r < rows; r++)
      pop->count_rows[s][r] = &pop->counts[s][(size_t)r * std::max(L, 1)];
    pop->slots[s].genes = pop->genes[s].data();
    pop->slots[s].ks = pop->count_rows[s].data();
  }
}

// Only minority samples may carry more than one copy.
static void ClampToMinority(const t_Parameters *p, const std::vector<char> &minority, int *genes,
                            int n)
{
  // Acts only under multi-selection restricted to the minority: a non-minority gene of 3 becomes 1
  // and one of -2 becomes 0.
  if (!p->multi_selection || !p->multi_select_only_minority)
    return;
  for (int i = 0; i < n; i++)
    if (!minority[i])
      genes[i] = genes[i] > 0 ? 1 : 0;
}

static void InitialiseChromosome(const t_Parameters *p, const t_MLTrainingSet *train,
                                 const std::vector<char> &minority, scalar p0, int len,
                                 int **initial, int slot, int *genes)
{
  int n = train->n, L = train->L, K = p->ml_knn_max_k, h = K / 2, m = p->ml_knn_min_k;
  bool multi = p->multi_selection;
  // The first matching option decides how the chromosome starts: undersampling per label,
  // undersampling of one drawn label, roulette, cardinality, the caller's initial rows, or
  // independent draws.
  if (p->ml_is_per_label && p->init_ml_is_undersampling) {
    for (int l = 0; l < L; l++)
      MultiSelectionIndividulaWithRandomUndersampling(genes + (size_t)l * n, l, p0, false, train,
                                                      K);
  } else if (p->init_ml_is_undersampling && multi) {
    MultiSelectionIndividulaWithRandomUndersampling(genes, RandomIndex(L), p0, true, train, K);
  } else if (multi && p->init_ml_is_roulette) {
    MultiSelectionWithRoulette(genes, n, p0, K);
  } else if (multi && p->init_ml_is_cardinality) {
    MultiSelectionIndividulaWithCardinality(genes, p0, train, K);
  } else if (initial != NULL) {
    // Copies the caller's initial_population row for this slot, len genes long.
    std::copy(initial[slot], initial[slot] + len, genes);
  } else {
    for (int i = 0; i < len; i++) {
      // i % n maps a per-label position back to its instance for the minority test; when the
      // option is set, minority positions are always selected.
      bool selected = UniformDraw() < p0 || (p->initialize_all_minority_class && minority[i % n]);
      // A selected gene gets 1 or a multiplicity. Symmetric draws truncate into -h .. h-1, with
      // either side of 0 giving 0; other draws truncate into m .. h-1, so h = 5 and m = 1 give 1
      // to 4.
      if (!selected)
        genes[i] = 0;
      else if (!multi)
        genes[i] = 1;
      else if (p->multi_selection_symmetric_evolution)
        genes[i] = (int)(UniformDraw() * 2 * h - h);
      else
        genes[i] = (int)(UniformDraw() * (h - m) + m);
    }
  }
  // Applied last, so that every initialisation route keeps extra copies to minority samples.
  ClampToMinority(p, minority, genes, n);
}

static void DrawNeighbourCounts(const t_Parameters *p, int *row, int L)
{
  // Draws uniformly over lo .. hi: with lo 1 and hi 10, a draw of 0.95 becomes (int)(10.5) = 10.
  int lo = p->ml_knn_min_k, hi = p->ml_knn_max_k;
  for (int l = 0; l < L; l++)
    row[l] = (int)((hi - lo + 1) * UniformDraw() + lo);
}

static int DrawClusterCount(const t_Parameters *p)
{
  int lo = p->laml_knn_min_clusters, hi = p->laml_knn_max_clusters;
  return (int)(UniformDraw() * (hi - lo + 1) + lo);
}

// Fills every count row and the cluster count with fresh draws from their ranges.
void DrawHyperParameters(const t_Parameters *p, t_CHCIndividual *ind, int rows, int L)
{
  for (int r = 0; r < rows; r++)
    DrawNeighbourCounts(p, ind->ks[r], L);
  ind->clusters = DrawClusterCount(p);
}

// Evaluates the listed slots side by side, each thread with its own record.
// Nothing inside draws a random number, so the outcome does not depend on
// how the slots are shared out.
static void EvaluateSlots(t_CHCContext *x, t_Population *pop, const std::vector<int> &slots)
{
  std::vector<t_CHCIndividual *> individuals;
  for (int s : slots)
    individuals.push_back(&pop->slots[s]);
  EvaluateIndividuals(x, individuals.data(), (int)individuals.size());
}

static std::vector<int> SlotRange(int first, int end)
{
  std::vector<int> slots;
  for (int s = first; s < end; s++)
    slots.push_back(s);
  return slots;
}

// First slot of largest fitness among first .. end-1.
static int BestSlot(const t_Population *pop, int first, int end)
{
  // Ties keep the earliest slot.
  int best = first;
  for (int s = first + 1; s < end; s++)
    if (pop->slots[s].fitness > pop->slots[best].fitness)
      best = s;
  return best;
}

// ---------------------------------------------------------------------------
// Generation steps.

static int BlendClusterCount(const t_Parameters *p, int x, int y)
{
  // The same blend as the integer crossover, but bounded by the cluster range; equal parents pass
  // their count on unless it lies outside the range.
  scalar m = std::min(x, y), M = std::max(x, y), I = (M - m) * 0.5;
  scalar value = UniformDraw() * ((M + I) - (m - I)) + (m - I);
  return (int)AssignWithinBoundsScalar(p->laml_knn_min_clusters, value,
                                       p->laml_knn_max_clusters);
}

static void MakeChildren(const t_CHCContext *x, const std::vector<char> &minority,
                         const t_CHCIndividual *a, const t_CHCIndividual *b, t_CHCIndividual *c1,
                         t_CHCIndividual *c2)
{
  const t_Parameters *p = x->p;
  // Multiplicities blend by BLX within -h or 0 .. h+1. 0/1 genes, and multiplicities when HUX is
  // asked for, go through HUX.
  if (p->multi_selection && !p->ml_multi_selection_use_hux) {
    int h = p->ml_knn_max_k / 2;
    int lo = p->multi_selection_symmetric_evolution ? -h : 0;
    BLXAlphaCrossover(c1->genes, c2->genes, a->genes, b->genes, x->len, lo, h + 1);
  } else {
    // b is passed first, so under HUX child 1 takes b's gene at the first difference.
    HuxCrossover(b->genes, a->genes, c1->genes, c2->genes, x->len);
  }
  ClampToMinority(p, minority, c1->genes, x->n);
  ClampToMinority(p, minority, c2->genes, x->n);
  // Every count row and both cluster counts are blended, each child drawing its own, so the
  // hyper-parameters evolve with the selection.
  for (int r = 0; r < x->rows; r++)
    BLXAlphaCrossover(c1->ks[r], c2->ks[r], a->ks[r], b->ks[r], x->L, p->ml_knn_min_k,
                      p->ml_knn_max_k);
  c1->clusters = BlendClusterCount(p, a->clusters, b->clusters);
  c2->clusters = BlendClusterCount(p, a->clusters, b->clusters);
}

// Pairs of the shuffled list; returns the number of slots in use.
static int Recombine(t_CHCContext *x, t_Population *pop, std::vector<int> *list, int d,
                     const std::vector<char> &minority)
{
  // c starts at P, so children fill slots P, P+1 and onward, and at most P/2 pairs keep them
  // within the 2P slots.
  int P = (int)list->size(), c = P;
  // The list persists across generations and is reshuffled from its last order; an odd P leaves
  // the last entry unpaired.
  RandomizeVector(list->data(), P);
  for (int pair = 0; pair + 1 < P; pair += 2) {
    const t_CHCIndividual *a = &pop->slots[(*list)[pair]];
    const t_CHCIndividual *b = &pop->slots[(*list)[pair + 1]];
    // Incest prevention: a pair closer than d in Hamming distance produces no children.
    if (HammingDistance(b->genes, a->genes, x->len) < d)
      continue;
    MakeChildren(x, minority, a, b, &pop->slots[c], &pop->slots[c + 1]);
    c += 2;
  }
  return c;
}

// The slots from first to end-1 that a draw against prob picks, in order.
static std::vector<int> DrawSlots(int first, int end, scalar prob)
{
  std::vector<int> chosen;
  for (int s = first; s < end; s++)
    if (UniformDraw() < prob)
      chosen.push_back(s);
  return chosen;
}

static void PartialSelectionStep(t_CHCContext *x, t_Population *pop, int first, int end)
{
  const t_Parameters *p = x->p;
  scalar prob = p->partial_selection_mutation;
  std::vector<int> chosen;
  std::vector<std::vector<int>> candidates;
  // All draws happen here, in slot order and before the parallel loop, so the random sequence is
  // the same for any thread count.
  for (int s = first; s < end; s++) {
    if (UniformDraw() >= prob)
      continue;
    chosen.push_back(s);
    candidates.emplace_back();
    for (int i = 0; i < x->n; i++)
      if (UniformDraw() < prob)
        candidates.back().push_back(i);
  }
  int count = (int)chosen.size();
  std::vector<scalar> before(count);
  std::vector<int> evaluations(count);
#pragma omp parallel for schedule(dynamic)
  // Each thread works with its own classifier record, taken from records by thread number.
  for (int t = 0; t < count; t++) {
    t_CHCIndividual *ind = &pop->slots[chosen[t]];
    before[t] = ind->fitness;
    evaluations[t] = PartialSelectionMutation(x, ind, &x->records[omp_get_thread_num()],
                                              candidates[t]);
  }
  // The evaluation counts are summed after the loop, so the shared counter is never written from
  // several threads.
  for (int t = 0; t < count; t++) {
    x->evaluations += evaluations[t];
    if (p->show_progress > 1)
      printf("Partial selection mutation: %lf -> %lf\n", before[t],
             pop->slots[chosen[t]].fitness);
  }
}

// Sequential: the algorithms draw random numbers.
static void OneLabelSelectionStep(t_CHCContext *x, t_Population *pop, int first, int end)
{
  for (int s : DrawSlots(first, end, x->p->partial_selection_is_mutation))
    x->evaluations += OneLabelSelectionMutation(x, &pop->slots[s]);
}

static void RandomMutationStep(t_CHCContext *x, t_Population *pop, int first, int end, int g,
                               int G, const std::vector<char> &minority)
{
  const t_Parameters *p = x->p;
  // Bounds for the k mutation: a maximum k of 10 gives 0 .. 6, or -4 .. 6 under symmetric
  // evolution, and the clamp below then brings the result into the k range.
  int h = p->ml_knn_max_k / 2;
  int lo = p->multi_selection_symmetric_evolution ? 1 - h : 0;
  std::vector<int> mutated;
  for (int s = first; s < end; s++) {
    if (UniformDraw() >= p->ml_chc_random_mutation)
      continue;
    t_CHCIndividual *ind = &pop->slots[s];
    // Multiplicities move by the non-uniform step; 0/1 genes are flipped, so
    // that a run without multi-selection never makes copies.
    RandomMLMutation(p, ind->genes, x->len, g, G, p->multi_selection, p->bit_mutation);
    ClampToMinority(p, minority, ind->genes, x->n);
    // Only the first count of row 0 mutates; the other rows and the cluster count stay as they
    // were.
    NonUniformMutation(&ind->ks[0][0], 1, g, G, lo, h + 1, p->bit_mutation);
    ind->ks[0][0] = AssignWithinBoundsInteger(p->ml_knn_min_k, ind->ks[0][0], p->ml_knn_max_k);
    mutated.push_back(s);
  }
  // All mutated slots are evaluated together once every draw is done.
  EvaluateSlots(x, pop, mutated);
}

static void MultiSelectionStep(t_CHCContext *x, t_Population *pop, int first, int end,
                               const std::vector<char> &minority)
{
  const t_Parameters *p = x->p;
  std::vector<int> chosen = DrawSlots(first, end, p->ml_multi_selection_mutation_ratio);
  int count = (int)chosen.size();
  std::vector<scalar> before(count);
  std::vector<int> evaluations(count);
#pragma omp parallel for schedule(dynamic)
  for (int t = 0; t < count; t++) {
    t_CHCIndividual *ind = &pop->slots[chosen[t]];
    before[t] = ind->fitness;
    evaluations[t] = MultiSelectionMutation(x, ind, &x->records[omp_get_thread_num()]);
    ClampToMinority(p, minority, ind->genes, x->n);
  }
  for (int t = 0; t < count; t++) {
    x->evaluations += evaluations[t];
    if (p->show_progress > 1)
      printf("Multi-selection mutation fitness: %6.4lf ---> %6.4lf\n", before[t],
             pop->slots[chosen[t]].fitness);
  }
}

static void kMemeticStep(t_CHCContext *x, t_Population *pop, int first, int end)
{
  const t_Parameters *p = x->p;
  std::vector<int> chosen = DrawSlots(first, end, p->k_ml_memetic_mutation_ratio);
  for (int s : chosen) {
    t_CHCIndividual *ind = &pop->slots[s];
    // k and fitness are kept only for the before-and-after report.
    int k = ind->ks[0][0];
    scalar fitness = ind->fitness;
    kMemeticMutation(x, ind);
    if (p->show_progress > 1)
      printf("k memetic mutation fitness: k = %d, %6.4lf ---> k = %d, %6.4lf\n", k, fitness,
             ind->ks[0][0], ind->fitness);
  }
}

// Row 0 of each drawn slot's counts becomes the per-label k's that the k
// search finds for its selection.
static void KPerLabelStep(t_CHCContext *x, t_Population *pop, int first, int end)
{
  const t_Parameters *p = x->p;
  std::vector<int> chosen = DrawSlots(first, end, p->ml_ksnn_local_optimization_ratio);
  for (int s : chosen) {
    t_CHCIndividual *ind = &pop->slots[s];
    scalar before = ind->fitness;
    // Replaces the per-label k's of row 0 and re-evaluates sequentially with record 0; the fitness
    // change feeds the average reported at the end.
    GetKPerLabel(p, x->train, ind->genes, ind->ks[0]);
    ind->fitness = EvaluateCHCIndividual(x, ind, &x->records[0], true, &ind->performance);
    x->evaluations++;
    x->ks_increment += ind->fitness - before;
    x->ks_optimisations++;
  }
}

static void ApplyLocalOperators(t_CHCContext *x, t_Population *pop, int c, int g, int G,
                                const std::vector<char> &minority)
{
  const t_Parameters *p = x->p;
  int P = p->population_size;
  // Slots below floor(P * ML elitism) are spared. After Survive these hold the best in descending
  // fitness, while the children up to c are included.
  int first = std::max((int)(P * p->ml_elitism), 0);
  // The operators run in this fixed order, each on slots first .. c-1 as the one before it left
  // them.
  if (x->per_label && p->partial_selection_is_mutation > USED)
    OneLabelSelectionStep(x, pop, first, c);
  if (x->per_label && p->partial_selection_mutation > USED)
    PartialSelectionStep(x, pop, first, c);
  if (p->ml_chc_random_mutation > 0)
    RandomMutationStep(x, pop, first, c, g, G, minority);
  if (p->ml_multi_selection_mutation_ratio > 0)
    MultiSelectionStep(x, pop, first, c, minority);
  if (p->k_ml_memetic_mutation_ratio > 0)
    kMemeticStep(x, pop, first, c);
  if (p->ml_ksnn_local_optimization_ratio > USED)
    KPerLabelStep(x, pop, first, c);
}

// The best performance seen in the whole run and where it was written.
struct t_OverallBest {
  // recorded stays false until TrackOverallBest writes the outputs; performance starts at -1, so
  // the first individual above -1 is recorded.
  bool recorded;
  scalar performance;
  scalar fitness;
};

// The outputs and the parameter record take the individual's selection and
// hyper-parameters.
void WriteOutputs(t_Parameters *p, const t_CHCContext *x, const t_CHCIndividual *ind,
                  const t_CHCOutputs *out)
{
  int *selection = out->selection, **label_selection = out->label_selection;
  int *ks = out->ks, **la_ks = out->la_ks;
  int n = x->n, L = x->L;
  if (x->per_label) {
    // Per label, gene block l (n genes starting at l * n) becomes label l's row; otherwise the
    // first n genes form the selection.
    for (int l = 0; l < L; l++)
      std::copy(ind->genes + (size_t)l * n, ind->genes + (size_t)(l + 1) * n, label_selection[l]);
  } else {
    std::copy(ind->genes, ind->genes + n, selection);
  }
  // The record's k and cluster count take the individual's values, so later reports and the final
  // evaluation use them.
  p->ml_knn_k = ind->ks[0][0];
  if (ks != NULL)
    std::copy(ind->ks[0], ind->ks[0] + L, ks);
  // la_ks rows are copied up to both the count rows in use and the maximum cluster count, and NULL
  // rows are skipped.
  for (int r = 0; la_ks != NULL && r < x->rows && r < p->laml_knn_max_clusters; r++)
    if (la_ks[r] != NULL)
      std::copy(ind->ks[r], ind->ks[r] + L, la_ks[r]);
  p->laml_knn_clusters = ind->clusters;
}

static void TrackOverallBest(t_Parameters *p, const t_CHCContext *x, const t_Population *pop,
                             int c, t_OverallBest *best, const t_CHCOutputs *out)
{
  // Parents and children alike are scanned before survival. Only a strictly higher performance
  // rewrites the outputs, so the first of equal bests stays.
  for (int s = 0; s < c; s++) {
    const t_CHCIndividual *ind = &pop->slots[s];
    if (ind->performance <= best->performance)
      continue;
    best->recorded = true;
    best->performance = ind->performance;
    best->fitness = ind->fitness;
    WriteOutputs(p, x, ind, out);
  }
}

// Cataclysmic restart around the best individual.
static void Restart(t_CHCContext *x, t_Population *pop, int P)
{
  // The best keeps its genes. Every other parent slot becomes a perturbed copy of it with fresh
  // k's in row 0, while its other rows and its cluster count stay as they were.
  int b = BestSlot(pop, 0, P);
  std::vector<int> rebuilt;
  for (int s = 0; s < P; s++) {
    if (s == b)
      continue;
    t_CHCIndividual *ind = &pop->slots[s];
    const int *source = pop->slots[b].genes;
    for (int i = 0; i < x->len; i++)
      ind->genes[i] = UniformDraw() < RESTART_FLIP ? (source[i] + 1) % 2 : source[i];
    DrawNeighbourCounts(x->p, ind->ks[0], x->L);
    rebuilt.push_back(s);
  }
  EvaluateSlots(x, pop, rebuilt);
}

// The P best of parents and children, in descending fitness.
static void Survive(t_Population *pop, int P, int c)
{
  // Selection sort by swap: slot j takes the best of j .. c-1. With P = 2 and fitnesses {0.5, 0.7,
  // 0.6, 0.9}, the slots end as 0.9 and 0.7, and the rest is overwritten in the next generation.
  for (int j = 0; j < P; j++)
    std::swap(pop->slots[j], pop->slots[BestSlot(pop, j, c)]);
}

static void ShowGeneration(const t_Parameters *p, const t_CHCContext *x, const t_Population *pop,
                           int g, int G, int c, const t_OverallBest *overall,
                           time_t generation_start, time_t start)
{
  int P = p->population_size, width = WIDTH(G);
  const t_CHCIndividual *b = &pop->slots[BestSlot(pop, 0, P)];
  scalar mean_fitness = 0, mean_performance = 0;
  for (int s = 0; s < P; s++) {
    mean_fitness += pop->slots[s].fitness / P;
    mean_performance += pop->slots[s].performance / P;
  }
  if (p->show_progress > 0 && x->method == mlMLksNN) {
    printf("%*d g's best PERF, FITNESS, k's: %6.4lf, %6.4lf, {", width, g, b->performance,
           b->fitness);
    for (int l = 0; l < x->L; l++)
      printf(l + 1 < x->L ? "%3d, " : "%3d}\n", b->ks[0][l]);
  } else if (p->show_progress > 0) {
    printf("%*d g's best PERF(MEAN), FITNESS(MEAN), k: %6.4lf(%6.4lf), %6.4lf(%6.4lf), %3d", width,
           g, b->performance, mean_performance, b->fitness, mean_fitness, b->ks[0][0]);
    if (x->method == mlLAMLkNN)
      printf(", clusters = %d", b->clusters);
    if (p->ml_is_return_overall_best_performing)
      printf("  BEST PERF, FITNESS, k: %6.4lf, %6.4lf, %3d\n", overall->performance,
             overall->fitness, p->ml_knn_k);
    else
      printf(" (new = %d)\n", c - P);
  }
  if (p->show_progress > 1) {
    fprintf(p->out_file,
            "%*d generation best individual PERFORMANCE, FITNESS(MEAN): %6.4lf, %6.4lf(%6.4lf)\n",
            width, g, b->performance, b->fitness, mean_fitness);
    // Without overall tracking, the current-best line reports -1 for both values.
    bool tracked = p->ml_is_return_overall_best_performing;
    fprintf(p->out_file, "CURRENT best individual PERFORMANCE, FITNESS: %6.4lf, %6.4lf\n",
            tracked ? overall->performance : -1.0, tracked ? overall->fitness : -1.0);
  }
  if (p->show_progress > 0) {
    time_t now = time(NULL);
    printf("Time LAST generation: %6lds, TOTAL time: %6lds\n", (long)(now - generation_start),
           (long)(now - start));
  }
}

static void Observe(const t_CHCObserver *observer, const t_CHCContext *x, const t_Population *pop,
                    int g, int d, int c, bool restarted, const t_OverallBest *overall)
{
  if (observer == NULL || observer->function == NULL)
    return;
  int P = x->p->population_size;
  const t_CHCIndividual *b = &pop->slots[BestSlot(pop, 0, P)];
  // The report describes the best of slots 0 .. P-1 after survival or restart, and c - P is the
  // number of children made.
  t_CHCGenerationReport report = {g, b->fitness, b->performance, b->ks[0][0], d, c - P,
                                  restarted, x->evaluations, overall->performance};
  observer->function(observer->context, &report);
}

// ---------------------------------------------------------------------------
// End.

static void EvaluateFinalClassifier(t_Parameters *p, t_CHCContext *x, const t_CHCOutputs *out,
                                    const t_CHCIndividual *best)
{
  int *selection = out->selection, **label_selection = out->label_selection;
  t_MLClassifier *c = &x->records[0];
  // Record 0 is reused with the k and clusters that WriteOutputs just stored in p, together with
  // the best's row 0 k's; the performance is only printed.
  SetNeighboursAndClusters(c, p->ml_knn_k, p->laml_knn_clusters, best->ks[0]);
  scalar performance = EvaluateClassifierPerformance(p, c, x->per_label ? NULL : selection, NULL,
                                                     x->cache, x->train,
                                                     x->per_label ? label_selection : NULL, false);
  if (p->show_progress > 0)
    printf("FINAL BEST Performance: %lf\n", performance);
}

// Non-positive genes are not selected in the result; the count is that of
// the selection handed back, so that the reduction describes it.
static int CountSelected(const t_Parameters *p, const t_CHCContext *x, const t_CHCOutputs *out)
{
  int *selection = out->selection, **label_selection = out->label_selection;
  int count = 0;
  // Per label, the count runs over all L * n entries, so it can exceed n.
  if (x->per_label) {
    for (int l = 0; l < x->L; l++)
      for (int i = 0; i < x->n; i++)
        count += label_selection[l][i] != 0;
    return count;
  }
  for (int i = 0; i < x->n; i++) {
    // Under symmetric multi-selection, negative genes are zeroed in the caller's selection before
    // counting, so the array handed back holds no negatives.
    if (p->multi_selection && p->multi_selection_symmetric_evolution && selection[i] < 0)
      selection[i] = 0;
    count += selection[i] != 0;
  }
  return count;
}

// LAML-kNN clusters every candidate afresh, always from the same seeds: the
// fitness then depends on the candidate alone, as the hash table assumes, and
// no evaluation draws a random number.
void CreateEvaluationRecords(t_CHCContext *x)
{
  // There is one record per OpenMP thread so that a parallel loop can give each thread its own,
  // and at least one cluster so the record and seed arrays are never empty.
  int threads = std::max(omp_get_max_threads(), 1);
  int clusters = std::max(x->p->laml_knn_max_clusters, 1);
  if (x->method == mlLAMLkNN) {
    x->kmeans_seeds.resize(clusters);
    // The seeds are drawn once here, which consumes random numbers before the first generation.
    DrawkMeansSeeds(x->n, clusters, x->kmeans_seeds.data());
  }
  x->records.resize(threads);
  for (t_MLClassifier &c : x->records) {
    CreateMultiLabelClassifier(x->p, &c, x->method, x->L, x->K, x->train, clusters);
    if (x->method == mlLAMLkNN)
      c.lamlknn.seeds = x->kmeans_seeds.data();
  }
}

void FreeEvaluationRecords(t_CHCContext *x)
{
  for (t_MLClassifier &c : x->records)
    FreeMLClassifier(&c, x->L);
  x->records.clear();
}

// A generation without children lowers the threshold; at 0 the population
// restarts around its best and the threshold returns to its initial value.
// True on a restart.
static bool LowerThreshold(t_CHCContext *x, t_Population *pop, int *d, int d0, int g)
{
  const t_Parameters *p = x->p;
  (*d)--;
  if (p->show_progress > 0)
    printf("No individuals generated, decreasing minimum distance to: %d\n", *d);
  // d is not reset when children appear, so childless generations add up even when they are not
  // consecutive: from d0 = 3, the third one restarts.
  if (*d > 0)
    return false;
  Restart(x, pop, p->population_size);
  *d = d0;
  if (p->show_progress > 0)
    printf("\nPopulation reinitialized at generation %d\n", g);
  return true;
}

// The generations; returns how many ran.
static int Evolve(t_Parameters *p, t_CHCContext *x, t_Population *pop, int d0,
                  const std::vector<char> &minority, t_OverallBest *overall,
                  const t_CHCOutputs *out, const t_CHCObserver *observer,
                  t_Progress *progress)
{
  // d carries over between generations; it falls only in LowerThreshold and returns to d0 at a
  // restart.
  int P = p->population_size, G = p->generations, d = d0;
  time_t start = time(NULL);
  // Parents are always slots 0 .. P-1, and Recombine shuffles this list of their indices in place.
  std::vector<int> list = SlotRange(0, P);
  for (int g = 1; g <= G; g++) {
    time_t generation_start = time(NULL);
    if (p->show_progress > 0)
      printf("Generation: %*d/%d%s", WIDTH(G), g, G, LoopLineEnd());
    int c = Recombine(x, pop, &list, d, minority);
    // Only the new children are evaluated here; the parents keep their fitness.
    EvaluateSlots(x, pop, SlotRange(P, c));
    // The local operators touch children and non-elite parents before survival, so their results
    // compete in Survive.
    ApplyLocalOperators(x, pop, c, g, G, minority);
    if (p->ml_is_return_overall_best_performing)
      TrackOverallBest(p, x, pop, c, overall, out);
    if (p->show_progress > 1)
      printf("New individuals at generation %d: %d\n", g, c - P);
    bool restarted = false;
    // When there are no children (c equal to P), the threshold is lowered instead of running
    // survival.
    if (c == P)
      restarted = LowerThreshold(x, pop, &d, d0, g);
    else
      Survive(pop, P, c);
    ShowGeneration(p, x, pop, g, G, c, overall, generation_start, start);
    Observe(observer, x, pop, g, d, c, restarted, overall);
    UpdateProgress(progress, g, pop->slots[BestSlot(pop, 0, P)].fitness, x->evaluations);
    // Counts wall-clock seconds since the start of the run. The evaluation limit is checked next,
    // passing g - 1 so that StopCriterionMet's report names generation g.
    if (p->time_limit > 0 && time(NULL) - start > p->time_limit) {
      fprintf(p->out_file, "Time limit exceeded after %d generations\n", g);
      return g;
    }
    // Elapsed 0: the time limit has its own line above.
    if (StopCriterionMet(p, 0, g - 1, (scalar)x->evaluations))
      return g;
  }
  return G;
}

void SetUpContext(const t_Parameters *p, const t_MLTrainingSet *train, int method,
                  t_CHCContext *x)
{
  x->p = p;
  x->train = train;
  x->method = method;
  x->n = train->n;
  x->L = train->L;
  x->per_label = p->ml_is_per_label;
  // Per-label selection has one gene per instance and label; rows is at least 1, so every slot
  // owns a count row 0.
  x->len = x->per_label ? train->n * train->L : train->n;
  x->rows = std::max(p->laml_knn_max_clusters, 1);
  x->evaluations = 0;
  x->ks_increment = 0;
  x->ks_optimisations = 0;
  // The table, reference and cache start as NULL and are set later only when the options ask for
  // them.
  x->table = NULL;
  x->reference = NULL;
  x->cache = NULL;
}

int CHCInstanceSelectionForML(t_Parameters *p, const t_MLTrainingSet *train, scalar mean_ir,
                              const scalar *ir_lbl, int *selection, int **label_selection,
                              int **initial_population, int *ks, int method, int **la_ks,
                              int *generations, const t_CHCObserver *observer)
{
  // Relative multi-selection evolves real genes: the RCGA search runs instead.
  if (!p->ml_is_per_label && p->multi_selection && p->ml_relative_multi_selection &&
      method == mlMLkNN)
    return RCGAMultiSelectionForML(p, train, selection, ks, method, la_ks, generations);
  // The option checks come after the RCGA dispatch, so they apply to CHC runs only.
  RefuseUnsupported(p, method);
  CheckOneLabelSelection(p, train);
  int n = train->n, L = train->L, P = p->population_size;
  *generations = 0;
  if (n == 0)
    return 0;
  t_CHCContext x;
  SetUpContext(p, train, method, &x);
  t_CHCOutputs out = {selection, label_selection, ks, la_ks};

  // The whole parameter record is replaced by its per-label interval version, which changes the
  // caller's p.
  if (method == mlMLksNN || p->ml_ksnn_local_optimization_ratio > USED)
    *p = WithKPerLabelInterval(p, train, false);
  std::vector<char> minority = MarkMinoritySamples(p, train, mean_ir, ir_lbl);
  x.cache = BuildNeighboursCache(p, train);
  t_MLMetrics reference;
  // The reference is built for either option but is handed to evaluation only under "Fitness as
  // ratio".
  if (BuildReference(p, method, train, x.cache, &reference) && p->fitness_as_ratio)
    x.reference = &reference;
  scalar p0 = InitialProbability(p);
  int d0 = InitialThreshold(p, x.len, p0);
  fprintf(p->out_file, "Effective minimum distance: %d\n", d0);
  if (p->show_progress > 0)
    printf("Effective minimum distance: %d\n", d0);

  t_Population pop;
  // 2P slots: the first P for parents and the other P as room for children.
  AllocatePopulation(&pop, 2 * P, x.len, x.rows, L);
  // Only the parents are initialised here; MakeChildren writes the child slots before they are
  // evaluated.
  for (int s = 0; s < P; s++)
    InitialiseChromosome(p, train, minority, p0, x.len, initial_population, s, pop.slots[s].genes);
  t_HashTable table;
  if (p->ml_use_hash_table) {
    CreateHashTable(&table);
    x.table = &table;
  }
  // This runs before the draws below, so with cross-validated hyper-parameters every slot's counts
  // equal the chosen k.
  if (p->cv_hyperparameters) {
    StoreSearchChoice(p, CrossValidaHyperParametersForMultiLabel(p, method, train, NULL));
    p->ml_knn_min_k = p->ml_knn_max_k = p->ml_knn_k;
    printf("WARNING: k fixed to %d, not evolved\n", p->ml_knn_k);
  }
  // All 2P slots draw, so every count row holds in-range values from the start.
  for (int s = 0; s < 2 * P; s++)
    DrawHyperParameters(p, &pop.slots[s], x.rows, L);
  // Evolved counts stay within the k range, but the per-label k optimisation
  // hands over k's of the per-label interval.
  x.K = LargestKInUse(p);
  CreateEvaluationRecords(&x);
  // The evaluation records must exist before this first evaluation, which covers the P parents.
  EvaluateSlots(&x, &pop, SlotRange(0, P));

  t_OverallBest overall = {false, -1, -1};
  t_Progress progress;
  StartProgress(&progress, "CHC generation", p->generations);
  progress.time_limit = p->time_limit;
  progress.evaluation_limit = p->max_evaluations;
  *generations = Evolve(p, &x, &pop, d0, minority, &overall, &out, observer, &progress);
  EndProgress(&progress);
  if (p->show_progress > 0)
    printf("\n");
  // The average fitness gain of the per-label k optimisation over the times it ran.
  if (x.ks_optimisations > 0) {
    scalar increment = x.ks_increment / x.ks_optimisations;
    printf("Average increment for k per label local optimization: %6.4lf\n", increment);
    fprintf(p->out_file, "Average increment for k per label local optimization: %6.4lf\n",
            increment);
  }
  // Without generations nothing was tracked: the best initial individual is
  // the answer then too.
  const t_CHCIndividual *best = &pop.slots[BestSlot(&pop, 0, P)];
  // When overall tracking has already written a best, the outputs keep it; otherwise the final
  // population's best is written and evaluated once more.
  if (!overall.recorded) {
    WriteOutputs(p, &x, best, &out);
    EvaluateFinalClassifier(p, &x, &out, best);
  }
  if (method == mlLAMLkNN) {
    fprintf(p->out_file, "@CHC best LAML-kNN k: %d\n", p->ml_knn_k);
  } else if (method == mlMLksNN) {
    // The k's handed back: the overall best's when that is tracked.
    const int *returned = ks != NULL ? ks : best->ks[0];
    fprintf(p->out_file, "@CHC average best ML-k'sNN k's: %lf\nk's = {",
            L > 0 ? AverageIntegerVector(returned, L) : 0.0);
    for (int l = 0; l < L; l++)
      fprintf(p->out_file, l + 1 < L ? "%3d, " : "%3d}\n", returned[l]);
  } else {
    fprintf(p->out_file, "@CHC best ML-kNN k: %d\n", p->ml_knn_k);
  }
  // Counted only after the outputs are final, since CountSelected may zero entries of the
  // selection.
  int count = CountSelected(p, &x, &out);
  // The records, hash table and cache are freed in that order, and the cache has n rows.
  FreeEvaluationRecords(&x);
  if (x.table != NULL)
    DestroyHashTable(&table);
  if (x.cache != NULL)
    FreeCacheMatrix(&x.cache, n);
  return count;
}
