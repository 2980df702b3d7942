/*
 * Scores CHC individuals with a multi-label classifier and runs three local searches over them.
 * EvaluateCHCIndividual loads the individual's neighbour count and clusters into a classifier. It
 * then scores either the flat gene vector or, in per-label mode, L rows of n genes stored end to
 * end. EvaluateIndividuals scores a batch in parallel and adds the batch size to the context's
 * evaluation count. The single-individual searches return their own counts instead. Each search
 * keeps a change only when fitness improves (or, for partial selection, holds), and restores the
 * old genes or k otherwise.
 */
#include <omp.h>

#include <vector>

#include "core/errors.h"
#include "selection/chc.h"
#include "selection/fitness.h"

scalar EvaluateCHCIndividual(t_CHCContext *x, t_CHCIndividual *ind, t_MLClassifier *c,
                             bool use_table, scalar *performance)
{
  // The first k serves both as the count and as the k row. The classifier is set again for every
  // evaluation because a thread's record still holds the last individual's settings.
  SetNeighboursAndClusters(c, ind->ks[0][0], ind->clusters, ind->ks[0]);
  t_HashTable *table = use_table ? x->table : NULL;
  if (!x->per_label)
    return EvaluateIndividualFitness(x->p, NULL, x->train, ind->genes, NULL, x->cache, table,
                                     performance, c, x->reference);
  // Row l starts at genes + l * n; for example, with n = 100, row 2 starts at genes + 200.
  std::vector<int *> rows(x->L);
  for (int l = 0; l < x->L; l++)
    rows[l] = ind->genes + (size_t)l * x->n;
  return EvaluateIndividualFitness(x->p, NULL, x->train, NULL, rows.data(), x->cache, table,
                                   performance, c, x->reference);
}

void EvaluateIndividuals(t_CHCContext *x, t_CHCIndividual *const *individuals, int count)
{
#pragma omp parallel for schedule(dynamic)
  for (int s = 0; s < count; s++) {
    t_CHCIndividual *ind = individuals[s];
    // Each thread scores with its own classifier record, so x->records needs an entry for every
    // thread that can run.
    t_MLClassifier *c = &x->records[omp_get_thread_num()];
    ind->fitness = EvaluateCHCIndividual(x, ind, c, true, &ind->performance);
  }
  x->evaluations += count;
}

int MultiSelectionMutation(t_CHCContext *x, t_CHCIndividual *ind, t_MLClassifier *c)
{
  int evaluations = 0;
  for (int i = 0; i < x->n; i++) {
    int old = ind->genes[i];
    // Only multiplicities above one are tried, each lowered to one and scored without the hash
    // table.
    if (old <= 1)
      continue;
    ind->genes[i] = 1;
    scalar performance;
    scalar fitness = EvaluateCHCIndividual(x, ind, c, false, &performance);
    evaluations++;
    // A tie is not an improvement, so the old multiplicity comes back.
    if (fitness > ind->fitness) {
      ind->fitness = fitness;
      ind->performance = performance;
    } else {
      ind->genes[i] = old;
    }
  }
  return evaluations;
}

void kMemeticMutation(t_CHCContext *x, t_CHCIndividual *ind)
{
  if (x->method != mlMLkNN && x->method != mlLAMLkNN)
    OnErrorExit(INVALID_ARGUMENTS, "Method not suitable for k memetic mutation");
  int first = x->p->ml_knn_min_k, last = x->p->ml_knn_max_k;
  if (last < first)
    return;
  int count = last - first + 1;
  std::vector<scalar> fitness(count), performance(count);
  int original = ind->ks[0][0];
  // Every k is scored on its own copy of the individual's neighbour count;
  // the choice below walks them in order, so threads change nothing.
#pragma omp parallel for schedule(dynamic)
  for (int t = 0; t < count; t++) {
    t_MLClassifier *c = &x->records[omp_get_thread_num()];
    int k_row[1] = {first + t};
    int *k_rows[1] = {k_row};
    t_CHCIndividual trial = *ind;
    trial.ks = k_rows;
    fitness[t] = EvaluateCHCIndividual(x, &trial, c, true, &performance[t]);
  }
  x->evaluations += count;
  ind->ks[0][0] = original;
  // Because the comparison is strict and walks k upwards, the smallest of equally good ks wins. If
  // no k beats the current fitness, the individual keeps its own k.
  for (int t = 0; t < count; t++)
    if (fitness[t] > ind->fitness) {
      ind->fitness = fitness[t];
      ind->performance = performance[t];
      ind->ks[0][0] = first + t;
    }
}

int PartialSelectionMutation(t_CHCContext *x, t_CHCIndividual *ind, t_MLClassifier *c,
                             const std::vector<int> &candidates)
{
  int n = x->n, L = x->L, evaluations = 0;
  std::vector<int> copy(L);
  for (int i : candidates) {
    bool any = false;
    for (int l = 0; l < L; l++) {
      copy[l] = ind->genes[(size_t)l * n + i];
      any = any || copy[l] != 0;
    }
    // Clearing a column that is already clear leaves the candidate, and so
    // its fitness, as it was: the removal is kept without an evaluation.
    if (!any)
      continue;
    for (int l = 0; l < L; l++)
      ind->genes[(size_t)l * n + i] = 0;
    scalar performance;
    scalar fitness = EvaluateCHCIndividual(x, ind, c, true, &performance);
    evaluations++;
    // Unlike the multiplicity search, a tie keeps the removal, so a column whose clearing changes
    // nothing stays cleared.
    if (fitness >= ind->fitness) {
      ind->fitness = fitness;
      ind->performance = performance;
    } else {
      for (int l = 0; l < L; l++)
        ind->genes[(size_t)l * n + i] = copy[l];
    }
  }
  return evaluations;
}
