// Per-label subpopulations of cooperative coevolution: initialisation, the
// fitness of a subindividual and one CHC generation.
#include "selection/subpopulations.h"

#include <omp.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "core/errors.h"
#include "core/random.h"
#include "core/vectors.h"
#include "multilabel/ml_classifier.h"
#include "search/genetic_operators.h"
#include "selection/cooperative_coevolution.h"
#include "selection/fitness.h"
#include "selection/single_label/sl_selection.h"

// Memetic probabilities at or below this value count as off: no draws are made and no local search
// runs.
static const scalar USED = 1e-6;
// The chance that Restart flips each gene of the best subindividual.
static const scalar RESTART_FLIP = 0.35;

// ---------------------------------------------------------------------------
// Initialisation.

static std::vector<int> LabelTargets(const t_MLTrainingSet *train, int l)
{
  // An instance gets 1 when label l appears in its label list, else 0.
  std::vector<int> targets(train->n, 0);
  for (int i = 0; i < train->n; i++)
    targets[i] = LabelInList(l, train->labels[i], train->n_labels[i]) ? 1 : 0;
  return targets;
}

// The instances of the minority and of the majority class of label l; the
// positives are the minority unless they outnumber the negatives.
static void SplitClasses(const std::vector<int> &targets, std::vector<int> *minority,
                         std::vector<int> *majority)
{
  std::vector<int> positives, negatives;
  for (int i = 0; i < (int)targets.size(); i++)
    (targets[i] ? positives : negatives).push_back(i);
  // When the counts are equal, the positives count as the minority.
  bool positive_minority = negatives.size() >= positives.size();
  *minority = positive_minority ? positives : negatives;
  *majority = positive_minority ? negatives : positives;
}

static void InitialiseSubindividual(const t_Parameters *p, const std::vector<int> &minority,
                                    const std::vector<int> &majority, int *genes, int n)
{
  // There are three ways to start a subindividual: undersampling, paired undersampling, or
  // independent genes with probability ps.
  scalar ps = p->subpopulations_chc_init_prob;
  std::fill(genes, genes + n, 0);
  if (p->init_ml_is_undersampling) {
    // Every minority instance is kept, and each majority instance is kept with the class ratio as
    // probability. For example, 20 minority and 80 majority give a share of 0.25, about 20
    // majority instances expected.
    scalar share = majority.empty() ? 1 : (scalar)minority.size() / majority.size();
    for (int i : minority)
      genes[i] = 1;
    for (int i : majority)
      genes[i] = UniformDraw() < share ? 1 : 0;
  } else if (p->evolve_undersampled_subpopulations) {
    // Each minority instance is paired with a distinct random majority instance, and each gets its
    // own draw against ps. Majority instances beyond the minority count stay 0; with 20 against
    // 80, 60 of them do.
    std::vector<int> shuffled = majority;
    RandomizeVector(shuffled.data(), (int)shuffled.size());
    for (size_t k = 0; k < minority.size() && k < shuffled.size(); k++) {
      genes[minority[k]] = UniformDraw() < ps ? 1 : 0;
      genes[shuffled[k]] = UniformDraw() < ps ? 1 : 0;
    }
  } else {
    for (int i = 0; i < n; i++)
      genes[i] = UniformDraw() < ps ? 1 : 0;
  }
}

void InitializeSubpopulations(const t_Parameters *p, t_Subpopulations *sub,
                              const t_MLTrainingSet *train)
{
  // S here is the subpopulation size, not a selection.
  int L = train->L, S = p->subpopulations_size, n = train->n;
  if (S < 1)
    OnErrorExit(INVALID_ARGUMENTS, "InitializeSubpopulations: \"Subpopulations size\" must be "
                                   "at least 1");
  // The initial incest threshold is divided by the factor.
  if (p->subpopulation_chc_min_distance_factor < 1)
    OnErrorExit(INVALID_ARGUMENTS, "InitializeSubpopulations: \"Subpopulation CHC minimum "
                                   "distance factor\" must be at least 1");
  sub->L = L;
  sub->S = S;
  sub->n = n;
  // Each label has 2*S rows: parents in slots 0..S-1 and children from S up. Every row has at
  // least one entry. genes[l][s] reads through slot_rows, so swapping those pointers moves a whole
  // row without copying it.
  sub->storage.assign((size_t)L * 2 * S, std::vector<int>(std::max(n, 1), 0));
  sub->slot_rows.assign(L, std::vector<int *>(2 * S));
  sub->label_rows.assign(L, nullptr);
  for (int l = 0; l < L; l++) {
    for (int s = 0; s < 2 * S; s++)
      sub->slot_rows[l][s] = sub->storage[(size_t)l * 2 * S + s].data();
    sub->label_rows[l] = sub->slot_rows[l].data();
  }
  sub->genes = sub->label_rows.data();
  sub->fitness.assign(L, std::vector<scalar>(2 * S, 0));
  sub->accuracy.assign(L, std::vector<scalar>(2 * S, 0));
  sub->accuracy_rows.assign(L, nullptr);
  for (int l = 0; l < L; l++)
    sub->accuracy_rows[l] = sub->accuracy[l].data();
  sub->difference.assign(L, std::vector<scalar>(2 * S, 0));
  sub->elite.assign(L, std::vector<char>(S, 0));
  // This is the starting incest threshold for crossover; for example, n = 100 with a factor of 4
  // gives 25.
  sub->threshold.assign(L, n / p->subpopulation_chc_min_distance_factor);
  sub->relevance.assign(L, 1);
  sub->hits.assign(L, 0);
  sub->tables.clear();
  // One table per label caches one-label parts, keyed by the gene string.
  if (p->ml_use_hash_table) {
    sub->tables.resize(L);
    for (t_HashTable &t : sub->tables)
      CreateHashTable(&t);
  }
  for (int l = 0; l < L; l++) {
    std::vector<int> minority, majority;
    SplitClasses(LabelTargets(train, l), &minority, &majority);
    // Only parents are initialised; child slots are written by crossover each generation.
    for (int s = 0; s < S; s++)
      InitialiseSubindividual(p, minority, majority, sub->genes[l][s], n);
  }
}

void FreeSubpopulations(t_Subpopulations *sub)
{
  // Tables are destroyed before the reset drops them.
  for (t_HashTable &t : sub->tables)
    DestroyHashTable(&t);
  *sub = t_Subpopulations();
}

// total is the available threads, capped at twice the cores. outer is one thread per item up to
// total, and inner takes an equal share of the rest. For example, 16 threads, 8 cores and 3 items
// give outer 3 and inner 5.
void NestedThreads(int items, int *outer, int *inner)
{
  // Spinning teams beyond the cores only slow each other down.
  int total = std::min(std::max(omp_get_max_threads(), 1), 2 * std::max(omp_get_num_procs(), 1));
  *outer = std::max(std::min(items, total), 1);
  *inner = std::max(total / *outer, 1);
}

// ---------------------------------------------------------------------------
// Fitness of a subindividual.

static scalar OneLabelPart(const t_CCContext *x, int l, const int *genes)
{
  const t_Parameters *p = x->p;
  t_Subpopulations *sub = x->sub;
  bool remember = !sub->tables.empty();
  std::string key;
  if (remember) {
    key.resize(sub->n);
    // The key is one '0' or '1' character per gene.
    for (int i = 0; i < sub->n; i++)
      key[i] = genes[i] ? '1' : '0';
    bool found = false;
    scalar value = 0;
#pragma omp critical
    {
      const t_HashEntry *entry = HashSearchEntry(&sub->tables[l], key.c_str());
      if (entry != NULL) {
        found = true;
        value = entry->ok;
        sub->hits[l]++;
      }
    }
    if (found)
      return value;
  }
  // Combination rows are passed only when the population holds combinations.
  int **rows = x->population.size > 0 ? x->population.rows : NULL;
  scalar value = EvaluateSelectionOneLabel(p, x->train, p->binary_classifier, genes, x->cache,
                                           p->k, x->population.ks, l, rows, -1,
                                           p->subpopulation_performance_measure, NULL, 0);
  if (remember) {
#pragma omp critical
    {
      t_HashEntry entry;
      entry.key = &key[0];
      entry.ok = value;
      HashAddEntry(&sub->tables[l], &entry);
    }
  }
  return value;
}

void CountEvaluation(const t_CCContext *x)
{
  // The counter is optional; the increment is atomic because parallel loops call this.
  if (x->evaluations == NULL)
    return;
#pragma omp atomic
  (*x->evaluations)++;
}

// A fresh multi-label classifier with this k evaluates the selection as a whole, one counted
// evaluation; it is freed afterwards.
scalar EvaluateFlat(const t_CCContext *x, const int *selection, int k,
                           scalar *performance)
{
  CountEvaluation(x);
  int L = x->train->L;
  t_MLClassifier c;
  CreateMultiLabelClassifier(x->p, &c, x->method, L, k, x->train);
  scalar fitness = EvaluateIndividualFitness(x->p, NULL, x->train, selection, NULL, x->cache,
                                             x->table, performance, &c, NULL);
  FreeMLClassifier(&c, L);
  return fitness;
}

std::vector<int> ShuffledList(int n)
{
  std::vector<int> list(n);
  for (int i = 0; i < n; i++)
    list[i] = i;
  // The shuffle draws from the thread's current generator.
  RandomizeVector(list.data(), n);
  return list;
}

scalar EvaluateSubindividualFitness(const t_CCContext *x, const t_SubpopulationWeights *w, int l,
                                    int slot, const int *substitutes, scalar *difference,
                                    scalar *accuracy)
{
  const t_CombinationView &pop = x->population;
  const int *genes = x->sub->genes[l][slot];
  int n = x->sub->n, L = x->sub->L;
  // C holds the combinations that use this slot for label l.
  std::vector<int> C;
  for (int j = 0; j < pop.size; j++)
    if (pop.rows[j][l] == slot)
      C.push_back(j);
  // D starts from the stored difference, so a slot used by no combination keeps its last value.
  scalar O = 0, F = 0, I = 0, D = *difference, B = 0, R = 0;
  // The one-label part is also computed when only the accuracy is asked for, even if its weight is
  // 0.
  if (w->one_label > 0 || accuracy != NULL) {
    O = OneLabelPart(x, l, genes);
    if (accuracy != NULL)
      *accuracy = O;
  }
  if (w->fitness > 0 && !C.empty()) {
    for (int j : C)
      F += pop.fitness[j];
    F /= C.size();
  }
  if (w->isolated > 0) {
    scalar performance;
    I = EvaluateFlat(x, genes, x->p->ml_knn_k, &performance);
  }
  if (w->difference > 0 || w->substitution > 0) {
    if (!C.empty()) {
      scalar sum_d = 0, sum_b = 0, performance;
      for (int j : C) {
        // A private copy: other labels read the same combination meanwhile.
        std::vector<int> copy(pop.rows[j], pop.rows[j] + L);
        // f is the combination's fitness. Setting label l to -1 measures what the slot
        // contributes, and the substitute measures what a random parent would contribute.
        scalar f = EvaluateCombination(x, copy.data(), pop.qs[j], pop.ks[j], &performance);
        copy[l] = -1;
        sum_d += f - EvaluateCombination(x, copy.data(), pop.qs[j], pop.ks[j], &performance);
        if (w->substitution > 0) {
          copy[l] = substitutes[j];
          sum_b += f - EvaluateCombination(x, copy.data(), pop.qs[j], pop.ks[j], &performance);
        }
      }
      D = sum_d / C.size();
      B = sum_b / C.size();
    }
  } else {
    // With neither the difference nor the substitution weight set, D is stored as 1.
    D = 1;
  }
  if (w->reduction != 0 && n > 0) {
    int ones = 0;
    for (int i = 0; i < n; i++)
      ones += genes[i] != 0;
    // R is the share of instances left out; for example, 30 of 100 genes on gives 0.7.
    R = 1 - (scalar)ones / n;
  }
  *difference = D;
  return w->fitness * F + w->isolated * I + w->difference * D + w->substitution * B +
         w->reduction * R + w->one_label * O;
}

// ---------------------------------------------------------------------------
// One generation.

// What one subpopulation's generation decided before anything is evaluated.
struct t_GenerationPlan {
  int l;
  // The weights of this generation, drawn anew when "random fitness" is set.
  t_SubpopulationWeights w;
  int used;                             // parents and children: slots 0 .. used-1
  std::vector<std::vector<int>> substitutes;  // per slot, per combination
  std::vector<int> searched;            // slots the local searches change
  std::vector<char> drop3, oss;         // per slot
  // Set when this label's subpopulation restarts at the end of the generation.
  bool restart;
};

static t_SubpopulationWeights ConfiguredWeights(const t_Parameters *p)
{
  return {p->subpop_fw_fitness,      p->subpop_fw_isolated,  p->subpop_fw_difference,
          p->subpop_fw_substitution, p->subpop_fw_reduction, p->subpop_fw_one_label};
}

// m of the six weights are 1/m, in shuffled places.
static t_SubpopulationWeights RandomWeights(void)
{
  // m is how many weights are nonzero; for example, m = 3 gives three weights of 1/3 and three of
  // 0, in shuffled places.
  int m = (int)(UniformDraw() * 6 + 1);
  scalar v[6];
  for (int i = 0; i < 6; i++)
    v[i] = i < m ? 1 : 0;
  RandomizeScalarVector(v, 6);
  for (scalar &value : v)
    value /= m;
  return {v[0], v[1], v[2], v[3], v[4], v[5]};
}

static void PlanGeneration(t_CCContext *x, t_GenerationPlan *plan)
{
  const t_Parameters *p = x->p;
  t_Subpopulations *sub = x->sub;
  int l = plan->l, S = sub->S, n = sub->n;
  plan->w = p->subpopulation_random_fitness ? RandomWeights() : ConfiguredWeights(p);
  std::vector<int> list = ShuffledList(S);
  int c = S;
  // Parents are paired at random; with an odd S the last one stays unpaired.
  for (int pair = 0; pair + 1 < S; pair += 2) {
    const int *a = sub->genes[l][list[pair]], *b = sub->genes[l][list[pair + 1]];
    // Pairs closer than the threshold in Hamming distance produce no children.
    if (HammingDistance(a, b, n) < sub->threshold[l])
      continue;
    // Children fill slots S, S+1 and onward; for example, S = 10 with 3 accepted pairs gives used
    // = 16.
    HuxCrossover(b, a, sub->genes[l][c], sub->genes[l][c + 1], n);
    c += 2;
  }
  plan->used = c;
  const t_CombinationView &pop = x->population;
  plan->substitutes.assign(c, std::vector<int>());
  // A random parent slot is drawn only for the combinations that use slot s. The vector is never
  // empty, so EvaluateSlot passes it on non-null.
  if (plan->w.substitution > 0)
    for (int s = 0; s < c; s++) {
      plan->substitutes[s].assign(std::max(pop.size, 1), 0);
      for (int j = 0; j < pop.size; j++)
        if (pop.rows[j][l] == s)
          plan->substitutes[s][j] = RandomIndex(S);
    }
  plan->drop3.assign(c, 0);
  plan->oss.assign(c, 0);
  // No draws are made unless one of the probabilities is above USED.
  if (p->subpop_memetic_drop3_mutation > USED || p->subpop_memetic_oss_mutation > USED)
    for (int s = 0; s < c; s++) {
      plan->drop3[s] = UniformDraw() < p->subpop_memetic_drop3_mutation;
      plan->oss[s] = UniformDraw() < p->subpop_memetic_oss_mutation;
    }
}

// The accuracy goes to *accuracy, not yet into the subpopulation: other
// labels' weighted merges read the old one meanwhile.
static void EvaluateSlot(t_CCContext *x, const t_GenerationPlan *plan, int s, scalar *accuracy)
{
  t_Subpopulations *sub = x->sub;
  int l = plan->l;
  // The accuracy is asked for only when merges are weighted or the one-label part counts;
  // otherwise *accuracy keeps the stored value.
  bool ask = x->weighted || plan->w.one_label > 0;
  const int *substitutes = plan->substitutes[s].empty() ? NULL : plan->substitutes[s].data();
  *accuracy = sub->accuracy[l][s];
  sub->fitness[l][s] = EvaluateSubindividualFitness(x, &plan->w, l, s, substitutes,
                                                    &sub->difference[l][s],
                                                    ask ? accuracy : NULL);
}

// Evaluates slots[i] of plans[i] for every i: subpopulations side by side,
// the slots of each in a nested loop.
static void EvaluatePlannedSlots(t_CCContext *x, const std::vector<t_GenerationPlan> &plans,
                                 const std::vector<std::vector<int>> &slots)
{
  int outer, inner, count = (int)plans.size();
  NestedThreads(count, &outer, &inner);
  // Accuracies are buffered and written back only after both loops, so concurrent evaluations read
  // the old values.
  std::vector<std::vector<scalar>> accuracy(count);
  for (int i = 0; i < count; i++)
    accuracy[i].resize(slots[i].size());
#pragma omp parallel for schedule(dynamic, 1) num_threads(outer)
  for (int i = 0; i < count; i++) {
    const std::vector<int> &list = slots[i];
#pragma omp parallel for schedule(dynamic, 1) num_threads(inner)
    for (int t = 0; t < (int)list.size(); t++)
      EvaluateSlot(x, &plans[i], list[t], &accuracy[i][t]);
  }
  for (int i = 0; i < count; i++)
    for (size_t t = 0; t < slots[i].size(); t++)
      x->sub->accuracy[plans[i].l][slots[i][t]] = accuracy[i][t];
}

// Elite members keep their genes: the best combination's fitness must not
// fall. DROP3 works on the slot's selection; OSS selects among the slot's
// instances (Tomek links, then condensing) and the slot keeps its choice.
// targets: label l's 0/1 targets of the training instances; minority: the
// class of fewer instances (1 when they are as many).
static void LocalSearch(t_CCContext *x, const std::vector<int> &targets, int minority,
                        int *genes, bool drop3, bool oss)
{
  const t_MLTrainingSet *train = x->train;
  // A private copy, because Drop3 and OSS take a record they may write to.
  t_Parameters q = *x->p;
  int n = train->n;
  if (drop3) {
    // Binary targets with 2 classes over all instances, using the shared cache as neighbour lists.
    t_SLSet set = {train->x, n, train->d, targets.data(), 2, train->index, NULL, x->cache, NULL};
    Drop3(&q, &set, genes, false);
  }
  if (oss) {
    std::vector<int> members;
    for (int i = 0; i < n; i++)
      if (genes[i] > 0)
        members.push_back(i);
    // OSS sees only the currently selected instances, renumbered 0..m-1; members maps them back.
    int m = (int)members.size();
    if (m == 0)
      return;
    std::vector<scalar *> rows(m);
    std::vector<int *> index(m);
    std::vector<int> labels(m), S(m, 0);
    for (int j = 0; j < m; j++) {
      rows[j] = train->x[members[j]];
      index[j] = train->index != NULL ? train->index[members[j]] : NULL;
      labels[j] = targets[members[j]];
    }
    // No lists are passed, because the cache is indexed by the full set rather than by members.
    t_SLSet set = {rows.data(), m, train->d, labels.data(), 2,
                   train->index != NULL ? index.data() : NULL, NULL, NULL, NULL};
    OneSidedSelection(&q, &set, S.data(), minority, q.k);
    // Only members are rewritten and all other genes stay 0, so OSS can only shrink the selection.
    for (int j = 0; j < m; j++)
      genes[members[j]] = S[j] > 0 ? 1 : 0;
  }
}

static void ExchangeSlots(t_Subpopulations *sub, int l, int a, int b)
{
  // Row pointers are swapped rather than genes, and all four per-slot records move together. elite
  // stays with the slot index.
  std::swap(sub->slot_rows[l][a], sub->slot_rows[l][b]);
  std::swap(sub->fitness[l][a], sub->fitness[l][b]);
  std::swap(sub->accuracy[l][a], sub->accuracy[l][b]);
  std::swap(sub->difference[l][a], sub->difference[l][b]);
}

// The S best of parents and children by rank; children among them take the
// lowest replaceable parent slots, elite members are never replaced.
// Returns the number of children that came in.
static int Survive(t_Subpopulations *sub, int l, int used)
{
  int S = sub->S;
  std::vector<int> order(used);
  OrderedList(sub->fitness[l].data(), order.data(), used, true);
  std::vector<char> replaceable(S);
  for (int s = 0; s < S; s++)
    replaceable[s] = !sub->elite[l][s];
  std::vector<int> survivors;
  // Parents ranked in the top S are kept, and children ranked there become survivors. For example,
  // S = 4, used = 6 and top ranks {5,1,4,0} keep parents 1 and 0 and move children 5 and 4 into
  // non-elite slots 2 and 3.
  for (int r = 0; r < S && r < used; r++) {
    if (order[r] < S)
      replaceable[order[r]] = 0;
    else
      survivors.push_back(order[r]);
  }
  int next = 0, entered = 0;
  for (int child : survivors) {
    while (next < S && !replaceable[next])
      next++;
    // Once no replaceable slot is left, the remaining children drop out.
    if (next == S)
      break;
    ExchangeSlots(sub, l, next, child);
    next++;
    entered++;
  }
  return entered;
}

// Every non-elite slot but the best becomes a copy of the best with each
// gene flipped with probability 0.35; returns the slots rebuilt.
static std::vector<int> Restart(t_CCContext *x, int l)
{
  t_Subpopulations *sub = x->sub;
  int S = sub->S, n = sub->n;
  // b is the best of the S parents.
  int b = OrderedSelection(sub->fitness[l].data(), 0, S);
  if (x->p->show_progress > 0)
    printf("Reinitialize %d subpopulation due to stagnation\n", l + 1);
  std::vector<int> rebuilt;
  const int *best = sub->genes[l][b];
  for (int s = 0; s < S; s++) {
    if (s == b || sub->elite[l][s])
      continue;
    int *genes = sub->genes[l][s];
    for (int i = 0; i < n; i++)
      genes[i] = UniformDraw() < RESTART_FLIP ? (best[i] + 1) % 2 : best[i];
    rebuilt.push_back(s);
  }
  // After a restart, the threshold is reset to a quarter of n; for example, n = 100 gives 25.
  sub->threshold[l] = n / 4;
  return rebuilt;
}

void PerformGeneration(t_CCContext *x, const std::vector<int> &labels)
{
  const t_Parameters *p = x->p;
  // Only ML-kNN is handled.
  if (x->method != mlMLkNN)
    OnErrorExit(NOT_IMPLEMENTED, "CC IS for other method than ML-kNN");
  t_Subpopulations *sub = x->sub;
  int S = sub->S, count = (int)labels.size();
  std::vector<t_GenerationPlan> plans(count);
  std::vector<std::vector<int>> slots(count);
  for (int i = 0; i < count; i++) {
    plans[i].l = labels[i];
    PlanGeneration(x, &plans[i]);
    // Children first, then the parents, whose fitness follows the population.
    for (int s = S; s < plans[i].used; s++)
      slots[i].push_back(s);
    for (int s = 0; s < S; s++)
      slots[i].push_back(s);
  }
  EvaluatePlannedSlots(x, plans, slots);

  // The single-label algorithms may draw: they run one after another.
  bool searching = p->subpop_memetic_drop3_mutation > USED || p->subpop_memetic_oss_mutation > USED;
  // Labels are handled in order and slots within each, so the draws follow a fixed order.
  for (int i = 0; searching && i < count; i++) {
    slots[i].clear();
    int l = plans[i].l, minority = 0;
    std::vector<int> targets;
    for (int s = 0; s < plans[i].used; s++) {
      // Elite parents keep their genes; children are never elite.
      if ((!plans[i].drop3[s] && !plans[i].oss[s]) || (s < S && sub->elite[l][s]))
        continue;
      if (slots[i].empty()) {
        // Targets are built once per label, when the first slot needs them. The minority is 1
        // unless positives outnumber negatives.
        targets = LabelTargets(x->train, l);
        int positives = std::count(targets.begin(), targets.end(), 1);
        minority = (int)targets.size() - positives >= positives ? 1 : 0;
      }
      LocalSearch(x, targets, minority, sub->genes[l][s], plans[i].drop3[s], plans[i].oss[s]);
      slots[i].push_back(s);
    }
  }
  if (searching)
    EvaluatePlannedSlots(x, plans, slots);

  bool restarting = false;
  for (int i = 0; i < count; i++) {
    int l = plans[i].l;
    // Parents at distance 1 have children equal to themselves, which never
    // come in: a generation in which no child comes in counts as one without
    // children, or the subpopulation would stand still without a restart.
    int entered = plans[i].used > S ? Survive(sub, l, plans[i].used) : 0;
    if (entered == 0)
      sub->threshold[l]--;
    plans[i].restart = entered == 0 && sub->threshold[l] <= 0;
    restarting = restarting || plans[i].restart;
  }
  if (restarting) {
    for (int i = 0; i < count; i++)
      slots[i] = plans[i].restart ? Restart(x, plans[i].l) : std::vector<int>();
    EvaluatePlannedSlots(x, plans, slots);
  }
  for (int i = 0; i < count; i++) {
    int l = plans[i].l;
    scalar sum = 0;
    for (int s = 0; s < S; s++)
      sum += sub->difference[l][s];
    // A label's relevance is the mean difference of its parents.
    sub->relevance[l] = sum / S;
  }
}

void EvaluateSubpopulationAccuracies(t_CCContext *x)
{
  t_Subpopulations *sub = x->sub;
  int outer, inner;
  NestedThreads(sub->L, &outer, &inner);
#pragma omp parallel for schedule(dynamic, 1) num_threads(outer)
  for (int l = 0; l < sub->L; l++) {
#pragma omp parallel for schedule(dynamic, 1) num_threads(inner)
    for (int s = 0; s < sub->S; s++)
      sub->accuracy[l][s] = OneLabelPart(x, l, sub->genes[l][s]);
  }
}
