// Cooperative coevolution: a population of combinations of per-label
// subindividuals, evolved beside the subpopulations.
#include "selection/cooperative_coevolution.h"

#include <omp.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <ctime>
#include <vector>

#include "core/errors.h"
#include "core/random.h"
#include "core/vectors.h"
#include "multilabel/ml_classifier.h"
#include "search/genetic_operators.h"
#include "selection/cc_population.h"
#include "selection/fitness.h"

// ---------------------------------------------------------------------------
// Merge and evaluation of a combination.

int CreateSelectionFromSubpopulations(const t_Parameters *p, const int *combination,
                                      int ***subpopulations, int L, int *selection, int n,
                                      scalar threshold, scalar **accuracies)
{
  // Only labels with a non-negative combination entry take part. Each contributes its chosen
  // subindividual and, when accuracies are given, that subindividual's accuracy as its vote
  // weight, otherwise 1.
  std::vector<const int *> named;
  std::vector<scalar> weight;
  for (int l = 0; l < L; l++)
    if (combination[l] >= 0) {
      named.push_back(subpopulations[l][combination[l]]);
      weight.push_back(accuracies != NULL ? accuracies[l][combination[l]] : 1);
    }
  int method = p->merge_method, selected = 0;
  // Majority voting fixes the quorum at half; the other voting methods use the caller's threshold.
  scalar t = method == mgMajorityVoting ? 0.5 : threshold;
  scalar total = 0;
  if (accuracies != NULL)
    for (scalar w : weight)
      total += w;
  else
    total = L;
  scalar needed = t * total;
  for (int i = 0; i < n; i++) {
    bool keep;
    if (method == mgAnd) {
      keep = true;
      for (const int *genes : named)
        keep = keep && genes[i] > 0;
    } else if (method == mgOr) {
      keep = false;
      for (const int *genes : named)
        keep = keep || genes[i] > 0;
    } else if (needed <= 0) {
      keep = true;
    } else {
      scalar vote = 0;
      keep = false;
      for (size_t j = 0; j < named.size() && !keep; j++) {
        // Counting stops once the quorum is reached.
        vote += named[j][i] > 0 ? weight[j] : 0;
        keep = vote >= needed;
      }
    }
    selection[i] = keep ? 1 : 0;
    selected += keep;
  }
  return selected;
}

scalar EvaluateCombination(const t_CCContext *x, const int *combination, scalar q, int k,
                           scalar *performance)
{
  // Each call counts one evaluation and builds its own classifier with the given k, freeing it
  // afterwards. This keeps concurrent calls from sharing a classifier.
  CountEvaluation(x);
  int L = x->train->L;
  t_MLClassifier c;
  CreateMultiLabelClassifier(x->p, &c, x->method, L, k, x->train);
  // The fitness routine receives the combination, every subindividual's genes and the quorum q
  // instead of a selection vector. Accuracy rows are passed only in weighted mode.
  t_MLCombination merged = {combination, x->sub->genes, L, q,
                            x->weighted ? x->sub->accuracy_rows.data() : NULL};
  scalar fitness = EvaluateIndividualFitness(x->p, &merged, x->train, NULL, NULL, x->cache,
                                             x->table, performance, &c, NULL);
  FreeMLClassifier(&c, L);
  return fitness;
}

// ---------------------------------------------------------------------------
// Local searches.

static void ShowLocalSearch(const t_Parameters *p, const char *what, const char *padding,
                            int removed, int added, const t_CombinationScore *before,
                            const t_CombinationScore *after)
{
  // Changes are reported from progress level 1, and a search that changed nothing only from level
  // 2.
  if (p->show_progress > 0 && removed + added > 0)
    printf("Removed/added %3d/%-3d %s.%sAccuracy(Fitness): %6.4lf(%6.4lf) => %6.4lf(%6.4lf)\n",
           removed, added, what, padding, before->performance, before->fitness,
           after->performance, after->fitness);
  else if (p->show_progress > 1 && removed + added == 0)
    printf("Memetic mutation removed/added 0 %s%c", what, '\n');
}

void CCMemeticMutation(const t_CCContext *x, int *combination, scalar q, int k,
                       t_CombinationScore *score)
{
  int L = x->train->L, removed = 0, added = 0;
  t_CombinationScore before = *score;
  // Labels are visited in random order. Each entry is replaced by AbsentEntry of itself and kept
  // only on strict improvement; a non-negative old entry counts as a removal, anything else as an
  // addition.
  for (int l : ShuffledList(L)) {
    int old = combination[l];
    combination[l] = AbsentEntry(old);
    scalar performance;
    scalar fitness = EvaluateCombination(x, combination, q, k, &performance);
    if (fitness > score->fitness) {
      *score = {fitness, performance};
      (old >= 0 ? removed : added)++;
    } else {
      combination[l] = old;
    }
  }
  ShowLocalSearch(x->p, "members", "   ", removed, added, &before, score);
}

// The subindividuals a kept gene is copied into.
static std::vector<int *> NamedRows(const t_CCContext *x, const int *combination,
                                    bool propagate_to_all)
{
  std::vector<int *> rows;
  for (int l = 0; l < x->train->L; l++) {
    int e = combination[l];
    // Elite subindividuals are left out unless propagate_to_all is set, so their genes are never
    // written by this search.
    if (e >= 0 && (propagate_to_all || !x->sub->elite[l][e]))
      rows.push_back(x->sub->genes[l][e]);
  }
  return rows;
}

void CCMemeticMutationForSubpopulations(const t_CCContext *x, const int *combination, scalar q,
                                        int k, t_CombinationScore *score, bool propagate_to_all)
{
  const t_Parameters *p = x->p;
  int n = x->train->n, L = x->train->L, removed = 0, added = 0;
  t_CombinationScore before = *score;
  // The buffer is at least one long even for an empty set.
  std::vector<int> selection(std::max(n, 1));
  CreateSelectionFromSubpopulations(p, combination, x->sub->genes, L, selection.data(), n, q,
                                    x->weighted ? x->sub->accuracy_rows.data() : NULL);
  std::vector<int *> rows = NamedRows(x, combination, propagate_to_all);
  for (int i : ShuffledList(n)) {
    // Each instance is tried with probability bit_ratio, in random order.
    if (!(UniformDraw() < p->ml_cc_memetic_mutation_subpopulations_bit_ratio))
      continue;
    // The trial gene is the opposite of the merged selection's decision, not of any single row.
    int gene = selection[i] > 0 ? 0 : 1;
    scalar fitness, performance;
    if (p->ml_is_per_label) {
      // Rows stand for themselves: the flip goes into the named rows at once.
      std::vector<int> old;
      for (int *row : rows) {
        old.push_back(row[i]);
        row[i] = gene;
      }
      fitness = EvaluateCombination(x, combination, q, k, &performance);
      // Ties and undefined fitness restore every named row.
      if (!(fitness > score->fitness))
        for (size_t r = 0; r < rows.size(); r++)
          rows[r][i] = old[r];
    } else {
      // In flat mode the trial is scored on the merged selection alone. The flip reaches the named
      // rows only if it improves fitness; otherwise the selection bit is put back.
      selection[i] = gene;
      fitness = EvaluateFlat(x, selection.data(), k, &performance);
      if (fitness > score->fitness)
        for (int *row : rows)
          row[i] = gene;
      else
        selection[i] = 1 - gene;
    }
    // Both modes reject ties. The score is updated once here, and a kept gene of 1 counts as an
    // addition.
    if (fitness > score->fitness) {
      *score = {fitness, performance};
      (gene ? added : removed)++;
    }
  }
  ShowLocalSearch(p, "instances", " ", removed, added, &before, score);
}

// ---------------------------------------------------------------------------
// The population.

// An entry as the start draws it.
static int DrawEntry(const t_Parameters *p, int S)
{
  // The draw falls in [-S, S) and truncates toward zero. With S = 10 it yields -10 to 9, and 0
  // comes from the whole interval (-1, 1), twice as wide as any other value's.
  if (p->ml_cc_allow_negative_index && !p->ml_is_per_label)
    return (int)(UniformDraw() * 2 * S - S);
  // Per-label mode always draws an entry; otherwise an entry is present with the init probability
  // and is -1 when absent.
  scalar prob = p->ml_is_per_label ? 1 : p->population_chc_init_prob;
  if (UniformDraw() < prob)
    return (int)(UniformDraw() * S);
  return -1;
}

static scalar BlendScalar(scalar a, scalar b, scalar lo, scalar hi)
{
  // The parents' interval is widened by half its width on each side and then clamped. For example,
  // a = 0.2 and b = 0.6 give I = 0.2, a draw in [0, 0.8], and the result is then held within lo
  // and hi.
  scalar m = std::min(a, b), M = std::max(a, b), I = (M - m) * 0.5;
  return AssignWithinBoundsScalar(lo, UniformDraw() * ((M + I) - (m - I)) + (m - I), hi);
}

// Up or down by a share of the room left, the share shrinking with the
// generations (t finished of G).
static scalar NonUniformStep(scalar value, scalar lo, scalar hi, int t, int G)
{
  // The step shrinks as (1 - t/G)^5; at t = G/2 it is at most 1/32 of the room left. max(G, 1)
  // avoids a division by zero.
  scalar shrink = pow(1 - (scalar)t / std::max(G, 1), 5);
  if (UniformDraw() < 0.5)
    value += UniformDraw() * (hi - value) * shrink;
  else
    value -= UniformDraw() * (value - lo) * shrink;
  return AssignWithinBoundsScalar(lo, value, hi);
}

void InitialisePopulation(const t_Parameters *p, t_CCPopulation *pop, int P, int slots, int L,
                          int S)
{
  pop->P = P;
  pop->L = L;
  // Every slot starts as a row of -1 entries, and rows holds pointers into storage so that
  // exchanging slots swaps pointers rather than rows. Only the first P slots are drawn; the rest
  // hold offspring.
  pop->storage.assign(slots, std::vector<int>(std::max(L, 1), -1));
  pop->rows.assign(slots, nullptr);
  for (int s = 0; s < slots; s++)
    pop->rows[s] = pop->storage[s].data();
  pop->fitness.assign(slots, 0);
  pop->performance.assign(slots, 0);
  pop->qs.assign(slots, 0);
  pop->ks.assign(slots, 0);
  pop->elite.assign(P, 0);
  scalar qmin = p->min_quorum_sensing_threshold, qmax = p->max_quorum_sensing_threshold;
  int kmin = p->ml_knn_min_k, kmax = p->ml_knn_max_k;
  for (int s = 0; s < P; s++) {
    for (int l = 0; l < L; l++)
      pop->rows[s][l] = DrawEntry(p, S);
    pop->qs[s] = UniformDraw() * (qmax - qmin) + qmin;
    // k is drawn uniformly in [kmin, kmax] by truncation; kmin = 1 and kmax = 5 give 1 to 5.
    pop->ks[s] = (int)((kmax - kmin + 1) * UniformDraw() + kmin);
  }
}

t_CombinationView PopulationView(const t_CCPopulation *pop)
{
  // The view points into the population's vectors, so it stays valid only while they are not
  // reallocated.
  return {pop->P, const_cast<int **>(pop->rows.data()), pop->ks.data(), pop->qs.data(),
          pop->fitness.data()};
}

// Scores the listed slots side by side; nothing inside draws.
void EvaluatePopulationSlots(const t_CCContext *x, t_CCPopulation *pop,
                             const std::vector<int> &slots)
{
  int count = (int)slots.size();
#pragma omp parallel for schedule(dynamic, 1)
  for (int t = 0; t < count; t++) {
    int s = slots[t];
    pop->fitness[s] =
        EvaluateCombination(x, pop->rows[s], pop->qs[s], pop->ks[s], &pop->performance[s]);
  }
}

std::vector<int> SlotRange(int first, int end)
{
  std::vector<int> slots;
  for (int s = first; s < end; s++)
    slots.push_back(s);
  return slots;
}

static void ExchangeCombinations(t_CCPopulation *pop, int a, int b)
{
  // Elite flags are not exchanged; MarkElites recomputes them after a generation.
  std::swap(pop->rows[a], pop->rows[b]);
  std::swap(pop->fitness[a], pop->fitness[b]);
  std::swap(pop->performance[a], pop->performance[b]);
  std::swap(pop->qs[a], pop->qs[b]);
  std::swap(pop->ks[a], pop->ks[b]);
}

static void BlendHyperParameters(const t_Parameters *p, t_CCPopulation *pop, int a, int b,
                                 int c1, int c2)
{
  scalar qmin = p->min_quorum_sensing_threshold, qmax = p->max_quorum_sensing_threshold;
  pop->qs[c1] = BlendScalar(pop->qs[a], pop->qs[b], qmin, qmax);
  pop->qs[c2] = BlendScalar(pop->qs[a], pop->qs[b], qmin, qmax);
  int ka = pop->ks[a], kb = pop->ks[b];
  BLXAlphaCrossover(&pop->ks[c1], &pop->ks[c2], &ka, &kb, 1, p->ml_knn_min_k, p->ml_knn_max_k);
}

static void CHCGAGeneration(const t_CCContext *x, t_CCPopulation *pop)
{
  int P = pop->P, L = pop->L, c = P;
  std::vector<int> list = ShuffledList(P);
  // Parents are paired from a shuffled list, and with odd P the last one breeds nothing. Offspring
  // fill slots from P upwards, so slots must be at least P + 2 * floor(P / 2).
  for (int pair = 0; pair + 1 < P; pair += 2) {
    int a = list[pair], b = list[pair + 1];
    HuxCrossover(pop->rows[b], pop->rows[a], pop->rows[c], pop->rows[c + 1], L);
    BlendHyperParameters(x->p, pop, a, b, c, c + 1);
    c += 2;
  }
  EvaluatePopulationSlots(x, pop, SlotRange(P, c));
  // This selection sort moves the best P of parents and offspring into the first P slots in
  // descending fitness. On ties the earlier slot wins.
  for (int j = 0; j < P; j++) {
    int best = j;
    for (int s = j + 1; s < c; s++)
      if (pop->fitness[s] > pop->fitness[best])
        best = s;
    ExchangeCombinations(pop, j, best);
  }
}

// A parent by roulette over the running sums of the fitness of the slots
// other than the two worst.
static int DrawParent(const t_CCPopulation *pop, const std::vector<int> &eligible)
{
  std::vector<scalar> sums(eligible.size());
  scalar sum = 0;
  for (size_t e = 0; e < eligible.size(); e++) {
    sum += pop->fitness[eligible[e]];
    sums[e] = sum;
  }
  return eligible[RouletteSelection(sums.data(), (int)sums.size())];
}

static void SSGAGeneration(const t_CCContext *x, t_CCPopulation *pop)
{
  int P = pop->P, L = pop->L;
  // The two worst slots are overwritten by the offspring. Both parents come from the other slots
  // and are drawn with replacement, so a and b may be the same slot.
  int w = OrderedSelection(pop->fitness.data(), P - 1, P);
  int w2 = OrderedSelection(pop->fitness.data(), P - 2, P);
  std::vector<int> eligible;
  for (int s = 0; s < P; s++)
    if (s != w && s != w2)
      eligible.push_back(s);
  int a = DrawParent(pop, eligible), b = DrawParent(pop, eligible);
  TwoPointCrossover(pop->rows[w], pop->rows[w2], pop->rows[a], pop->rows[b], L);
  BlendHyperParameters(x->p, pop, a, b, w, w2);
  EvaluatePopulationSlots(x, pop, {w, w2});
}

void MarkElites(const t_Parameters *p, t_CCPopulation *pop, t_Subpopulations *sub)
{
  // m is trunc(P * elitism) capped at P; for example, P = 30 with 0.1 gives 3. All flags are
  // cleared first so that earlier elites do not linger.
  int P = pop->P, m = std::min((int)(P * p->ml_elitism), P);
  std::fill(pop->elite.begin(), pop->elite.end(), 0);
  for (std::vector<char> &flags : sub->elite)
    std::fill(flags.begin(), flags.end(), 0);
  if (m <= 0)
    return;
  std::vector<int> best(m);
  NBestOrderedSelection(pop->fitness.data(), P, m, best.data());
  for (int s : best) {
    pop->elite[s] = 1;
    for (int l = 0; l < pop->L; l++)
      if (pop->rows[s][l] >= 0)
        sub->elite[l][pop->rows[s][l]] = 1;
  }
}

static void Mutate(const t_CCContext *x, t_CCPopulation *pop, int t, int G)
{
  const t_Parameters *p = x->p;
  scalar qmin = p->min_quorum_sensing_threshold, qmax = p->max_quorum_sensing_threshold;
  std::vector<int> mutated;
  for (int s = 0; s < pop->P; s++) {
    if (pop->elite[s] && !p->ml_mutate_elite)
      continue;
    if (!(UniformDraw() < p->ssga_mutation))
      continue;
    // One random entry is redrawn, then q and k each take a non-uniform step; k is truncated after
    // its step.
    pop->rows[s][RandomIndex(pop->L)] = DrawEntry(p, x->sub->S);
    pop->qs[s] = NonUniformStep(pop->qs[s], qmin, qmax, t, G);
    pop->ks[s] = (int)NonUniformStep(pop->ks[s], p->ml_knn_min_k, p->ml_knn_max_k, t, G);
    mutated.push_back(s);
  }
  // Only the mutated slots are rescored.
  EvaluatePopulationSlots(x, pop, mutated);
}

static void LocalSearchSlot(const t_CCContext *x, t_CCPopulation *pop, int s, bool entries,
                            bool instances, bool propagate_to_all)
{
  // The score passes through both searches, so the instance search starts from the entry search's
  // result.
  t_CombinationScore score = {pop->fitness[s], pop->performance[s]};
  if (entries)
    CCMemeticMutation(x, pop->rows[s], pop->qs[s], pop->ks[s], &score);
  if (instances)
    CCMemeticMutationForSubpopulations(x, pop->rows[s], pop->qs[s], pop->ks[s], &score,
                                       propagate_to_all);
  pop->fitness[s] = score.fitness;
  pop->performance[s] = score.performance;
}

static void LocalSearches(t_CCContext *x, t_CCPopulation *pop)
{
  const t_Parameters *p = x->p;
  scalar entries = p->ml_cc_memetic_mutation, instances = p->ml_cc_memetic_mutation_subpopulations;
  // In best-only mode the best slot gets both searches, writing into elite rows too, whatever the
  // two probabilities are.
  if (p->ml_cc_local_optimization_best) {
    int b = OrderedSelection(pop->fitness.data(), 0, pop->P);
    LocalSearchSlot(x, pop, b, true, true, true);
    MarkElites(p, pop, x->sub);
    return;
  }
  if (entries <= 0 && instances <= 0)
    return;
  for (int s = 0; s < pop->P; s++) {
    if (pop->elite[s] && !p->ml_mutate_elite)
      continue;
    // The two searches are drawn independently for each slot.
    bool by_entries = entries > 0 && UniformDraw() < entries;
    bool by_instances = instances > 0 && UniformDraw() < instances;
    if (by_entries || by_instances)
      LocalSearchSlot(x, pop, s, by_entries, by_instances, false);
  }
  // Fitness may have changed, so the elites are marked again.
  MarkElites(p, pop, x->sub);
}

void PopulationGeneration(t_CCContext *x, t_CCPopulation *pop, int t, int G)
{
  const t_Parameters *p = x->p;
  if (p->ml_cc_evolutionary_scheme == esCHCGA)
    CHCGAGeneration(x, pop);
  else
    SSGAGeneration(x, pop);
  // Elites are marked between breeding and mutation so that mutation can skip them. LocalSearches
  // marks them again at the end.
  MarkElites(p, pop, x->sub);
  Mutate(x, pop, t, G);
  LocalSearches(x, pop);
}

// ---------------------------------------------------------------------------
// The subpopulation phase.

static int SubpopulationByRelevance(const t_Subpopulations *sub)
{
  std::vector<scalar> sums(sub->L);
  scalar sum = 0;
  for (int l = 0; l < sub->L; l++) {
    sum += sub->relevance[l];
    sums[l] = sum;
  }
  // The subpopulation is drawn by roulette with chances proportional to each label's relevance.
  return RouletteSelection(sums.data(), sub->L);
}

void SubpopulationGeneration(t_CCContext *x)
{
  const t_Parameters *p = x->p;
  std::vector<int> order = ShuffledList(x->sub->L);
  // In one-per-cycle mode the evolved subpopulation is drawn by relevance or is the first of a
  // shuffled order, which is uniform. Otherwise every subpopulation evolves, in random order.
  if (p->evolve_one_subpopulation_per_cycle) {
    int l = p->select_subpopulation_by_relevance ? SubpopulationByRelevance(x->sub) : order[0];
    PerformGeneration(x, {l});
  } else {
    PerformGeneration(x, order);
  }
}
