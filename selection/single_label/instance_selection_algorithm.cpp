// The dispatcher of the single-label instance selection algorithms.
#include <vector>

#include "core/catalogue.h"
#include "core/errors.h"
#include "core/memory.h"
#include "core/random.h"
#include "data/resampling.h"
#include "selection/single_label/boost_based_selection.h"
#include "selection/single_label/evolutionary_selection.h"
#include "selection/single_label/sl_selection.h"

// Exits with INVALID_ARGUMENTS whenever weights (subspaces) are given.
static void RefuseSubspaces(bool has_weights)
{
  if (has_weights)
    OnErrorExit(INVALID_ARGUMENTS, "Instance selection algorithm does not accept subspaces");
}

// Called by InstanceSelectionAlgorithm before any work. There has_weights means weights != NULL
// and sparse means index != NULL, and any setting an algorithm cannot use ends the program through
// OnErrorExit.
void CheckInstanceSelectionSettings(const t_Parameters *p, int algorithm, int classes,
                                    bool has_weights, bool sparse)
{
  switch (algorithm) {
  case iDROP2:
  case iDROP3:
  case iIB3:
    // These three algorithms require the resampling setting.
    if (!p->resampling)
      OnErrorExit(NOT_IMPLEMENTED, "Re-weighting not possible");
    break;
  case iCHC:
    CheckEvolutionarySettings(p, classes, p->is_use_cache, p->evolutionary_scheme, false);
    break;
  case iBoostBased:
    CheckBoostBasedSettings(p);
    break;
  case iCNN:
  case iCNNTL:
  case iOSS:
    // CNN accepts subspaces, CNNTL and OSS refuse them, and all three require k = 1. OSS also
    // needs exactly two classes.
    if (algorithm != iCNN)
      RefuseSubspaces(has_weights);
    if (algorithm == iOSS && classes != 2)
      OnErrorExit(INVALID_ARGUMENTS, "OSS only available for 2-class problems");
    if (p->k != 1)
      OnErrorExit(INVALID_ARGUMENTS, "CNN is for k = 1");
    break;
  case iSMOTE:
    RefuseSubspaces(has_weights);
    if (sparse)
      OnErrorExit(NOT_IMPLEMENTED, "SMOTE for sparse data");
    // Its undersampling and oversampling steps rebalance two classes.
    if (classes > 2)
      OnErrorExit(INVALID_ARGUMENTS,
                  "SMOTE instance selection only available for 2-class problems");
    break;
  case iEntropy:
    RefuseSubspaces(has_weights);
    break;
  case iGCNN:
    if (p->k != 1)
      OnErrorExit(NOT_IMPLEMENTED, "GCNN is for k=1");
    break;
  // LVQPRU is always rejected, after the subspace check.
  case iLVQPRU:
    RefuseSubspaces(has_weights);
    OnErrorExit(NOT_IMPLEMENTED, "LVQPRU convert results to instance selection");
  // These methods are refused outright as instance selectors.
  case iSimulatedAnnealing:
  case ikNNCHC:
    OnErrorExit(INVALID_ARGUMENTS, "Unsuitable Instance Selection method");
  case iMCS:
    if (p->k != 1)
      OnErrorExit(INVALID_ARGUMENTS, "MCS only valid for k = 1");
    break;
  // Every algorithm not listed passes with no extra check.
  default:
    break;
  }
}

// Undersampling then SMOTE oversampling of the set itself; every instance of
// the new set is selected.
static int SmoteTheSet(t_Parameters *p, int **selection, scalar ***x, int *n, int d, int **labels,
                       int classes)
{
  // Both calls take the addresses of the caller's arrays and count, so *n afterwards is the size
  // of the rebuilt set.
  UndersampleData(x, n, d, classes, labels, p->smote_undersampling_ratio);
  SMOTEOverSampling(x, n, d, classes, labels, p->smote_n, p->smote_k);
  // The old selection is released because its length may not match the new *n.
  if (*selection != NULL)
    FreeIntegerVector(selection);
  // With no instance left, it returns 0 and allocates no new selection.
  if (*n == 0)
    return 0;
  *selection = AllocateIntegerVector(*n, "main: *S");
  for (int i = 0; i < *n; i++)
    (*selection)[i] = 1;
  return *n;
}

// A selection that leaves out every instance of a class cannot predict that
// class: one random instance of each such class joins it.
static int AddOneToEveryEmptiedClass(int *S, int n, const int *labels, int classes)
{
  // Labels must lie in [0, classes). present counts instances per class and selected counts those
  // with a nonzero entry in S.
  std::vector<int> selected(classes, 0), present(classes, 0);
  for (int i = 0; i < n; i++) {
    present[labels[i]]++;
    selected[labels[i]] += S[i] != 0;
  }
  int added = 0;
  for (int c = 0; c < classes; c++) {
    // Classes that already have a selected instance, or that have no instances at all, are left
    // alone.
    if (selected[c] > 0 || present[c] == 0)
      continue;
    int draw = RandomIndex(present[c]);
    // Because of &&, draw is decremented only on instances of class c, so it counts class members
    // in index order. Example: present[c] = 3 and draw = 2 pick the third instance of class c.
    for (int i = 0; i < n; i++)
      if (labels[i] == c && draw-- == 0) {
        S[i] = 1;
        added++;
        break;
      }
  }
  return added;
}

// Runs one algorithm on S (n entries) and returns how many instances it selected. Some cases first
// mark every instance selected and let the algorithm remove from there. The others fill S
// themselves.
static int RunMember(t_Parameters *p, int algorithm, int *S, const t_SLSet *set, scalar ratio,
                     int minority, int minority_start)
{
  int n = set->n;
  switch (algorithm) {
  case iNoIS:
    for (int i = 0; i < n; i++)
      S[i] = 1;
    return n;
  case iDROP2:
  case iDROP3:
    for (int i = 0; i < n; i++)
      S[i] = 1;
    return Drop3(p, set, S, algorithm == iDROP2);
  case iICF:
    for (int i = 0; i < n; i++)
      S[i] = 1;
    return ICFAlgorithm(p, set, S);
  case iCHC:
    // A chromosome with local-k genes would not fit the n-entry selection.
    EvolutionaryInstanceSelection(p, S, set->x, n, set->labels, NULL, p->resampling,
                                  p->filter_noise, p->is_use_cache, set->d, NULL, NULL,
                                  set->classes, minority, p->evolutionary_scheme, false,
                                  p->min_local_k, p->max_local_k, NULL, set->index, set->lists,
                                  set->weights);
    return CountSelection(S, n);
  case iMSS:
    return MSSAlgorithm(p, set, S);
  case iRNN:
    return ReducedNearestNeighbor(p, set, S);
  case iIB3:
    return IB3Algorithm(p, set, S);
  case iRANDOM:
    return RandomSelection(p, n, S, ratio);
  case iPSRCG:
    return PSRCGAlgorithm(p, set, S);
  case iRC45:
    return RobustDT(p, set, S);
  case iCFilter:
    return ConsensusFilter(p, set, S);
  case iPSA:
    return PatternSelectionAlgorithm(p, set, S);
  case iCNN:
    return CondensedNearestNeighborRule(p, set, S, minority_start != 0, minority, NULL, p->k);
  case iCNNTL:
    return CNNAndTomekLinks(p, set, S, minority, p->k);
  case iOSS:
    return OneSidedSelection(p, set, S, minority, p->k);
  case iEntropy:
    return EntropyInstanceSelection(p, set, S);
  case iUndersampling:
    return RandomUndersampling(p, set, S, minority);
  case iGCNN:
    return GeneralizedCondensedNearestNeighborRule(p, set, S);
  case iBoostBased:
    for (int i = 0; i < n; i++)
      S[i] = 1;
    return BoostBasedInstanceSelection(p, S, set->x, n, set->labels, p->is_use_cache, ratio,
                                       set->d, set->classes, p->knn_weighted_votes, NULL,
                                       minority, false, set->index, set->distances, set->lists,
                                       set->weights);
  case iRMHC:
    return RandomMutationHillClimbingInstanceSelection(p, set->x, n, set->d, set->labels,
                                                       set->classes, set->index, set->lists,
                                                       set->weights, S, minority);
  case iHMNEI:
    return HitMissNetworkForEditingIterate(p, set->x, n, set->d, set->labels, set->classes,
                                           set->index, set->lists, set->weights, S);
  case iRNGE:
    return RelativeNeighborhoodGraphEditing(p, set, S);
  case iMCS:
    return MinimalConsistentSet(p, set, S);
  // An unknown algorithm selects nothing. The caller then takes its fewer-than-classes path.
  default:
    for (int i = 0; i < n; i++)
      S[i] = 0;
    return 0;
  }
}

// Validates the settings, then either rebuilds the set with SMOTE (replacing *x, *n, *labels and
// *selection) or runs one selector on the existing arrays. The result is then patched so that each
// class keeps a representative.
int InstanceSelectionAlgorithm(t_Parameters *p, int algorithm, int **selection, scalar ***x,
                               int *n, int d, scalar ratio, int **labels, int classes,
                               int **index, cachecell **lists, scalar **distances, int minority,
                               int minority_start, const int *weights)
{
  CheckInstanceSelectionSettings(p, algorithm, classes, weights != NULL, index != NULL);
  int selected;
  if (algorithm == iSMOTE) {
    selected = SmoteTheSet(p, selection, x, n, d, labels, classes);
    // SmoteTheSet left no selection (an empty set), so there is nothing to patch.
    if (*selection == NULL)
      return 0;
  } else {
    t_SLSet set = {*x, *n, d, *labels, classes, index, weights, lists, distances};
    selected = RunMember(p, algorithm, *selection, &set, ratio, minority, minority_start);
  }
  // With fewer selected than classes, the result of SelectOneRandomSampleFromEveryClass is
  // returned instead.
  if (selected < classes)
    return SelectOneRandomSampleFromEveryClass(*selection, *n, *labels, classes);
  // Otherwise each class emptied by the selector gains one random instance, and the count includes
  // them. Example: 10 selected with class 2 empty returns 11.
  return selected + AddOneToEveryEmptiedClass(*selection, *n, *labels, classes);
}
