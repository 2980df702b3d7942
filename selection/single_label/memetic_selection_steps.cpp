// The memetic steps of the evolutionary selection that run the boosting-based
// search and the local neighbour count search on one chromosome.
#include <algorithm>
#include <vector>

#include "core/errors.h"
#include "core/parameter_enums.h"
#include "selection/single_label/boost_based_selection.h"
#include "selection/single_label/local_k.h"
#include "selection/single_label/memetic_selection_steps.h"

// Evaluates the changed copy; it replaces the chromosome (and its figures)
// when its fitness is not lower, *gain receiving the rise.
static bool KeepWhenNotWorse(const std::vector<int> &copy, int *chromosome, scalar *fitness,
                             scalar *ok, scalar *reduction, const t_ChromosomeEvaluation &evaluate,
                             scalar *gain)
{
  scalar copy_ok, copy_reduction;
  scalar copy_fitness = evaluate(copy.data(), &copy_ok, &copy_reduction);
  *gain = 0;
  if (copy_fitness < *fitness)
    return false;
  *gain = copy_fitness - *fitness;
  std::copy(copy.begin(), copy.end(), chromosome);
  *fitness = copy_fitness;
  *ok = copy_ok;
  *reduction = copy_reduction;
  return true;
}

bool BoostBasedMutation(const t_Parameters *p, const t_MemeticSet *set, scalar u,
                        int *chromosome, scalar *fitness, scalar *ok, scalar *reduction,
                        const t_ChromosomeEvaluation &evaluate)
{
  // The search reads its scheme from the record; a copy keeps the caller's
  // record (shared by parallel strata) unchanged.
  t_Parameters local = *p;
  local.search_heuristic = u < 0.5 ? hsSFS : hsSBS;
  std::vector<int> copy(chromosome, chromosome + set->n);
  BoostBasedInstanceSelection(&local, copy.data(), set->x, set->n, set->labels, true, u, set->d,
                              set->classes, local.knn_weighted_votes, set->scales, set->minority,
                              true, set->index, set->distances, set->lists, set->weights);
  scalar gain;
  return KeepWhenNotWorse(copy, chromosome, fitness, ok, reduction, evaluate, &gain);
}

bool LocalKMutation(t_Parameters *p, const t_MemeticSet *set, scalar no_selection_draw,
                    bool first_call, int *chromosome, scalar *fitness, scalar *ok,
                    scalar *reduction, const t_ChromosomeEvaluation &evaluate,
                    scalar *increment)
{
  if (set->weights != NULL)
    OnErrorExit(NOT_IMPLEMENTED, "Local k with subspaces");
  int n = set->n;
  *increment = 0;
  if (no_selection_draw < p->local_k_mutation_no_selection) {
    OptimalLocalK(p, chromosome + n, set->x, n, set->labels, true, set->d, set->classes,
                  set->minority, NULL, first_call, set->scales, set->index);
    *fitness = evaluate(chromosome, ok, reduction);
    return true;
  }
  std::vector<int> copy(chromosome, chromosome + 2 * n);
  OptimalLocalK(p, copy.data() + n, set->x, n, set->labels, true, set->d, set->classes,
                set->minority, copy.data(), first_call, set->scales, set->index);
  return KeepWhenNotWorse(copy, chromosome, fitness, ok, reduction, evaluate, increment);
}
