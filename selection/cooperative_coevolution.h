#ifndef SELECTION_COOPERATIVE_COEVOLUTION_H
#define SELECTION_COOPERATIVE_COEVOLUTION_H

#include "core/parameters.h"
#include "core/types.h"
#include "multilabel/mlknn.h"
#include "selection/subpopulations.h"

// Merges a combination (one entry per subpopulation, negative = none) into
// a flat 0/1 selection of n instances by "Merge method": And, Or, or the
// quorum rule (threshold 0.5 for majority voting, the given one for quorum
// sensing; the total is L, or with accuracies the sum of the named
// subindividuals' accuracies). Returns the number selected.
int CreateSelectionFromSubpopulations(const t_Parameters *p, const int *combination,
                                      int ***subpopulations, int L, int *selection, int n,
                                      scalar threshold, scalar **accuracies);

// Cooperative coevolution of a population of combinations ("ML CC population
// evolutionary scheme" CHCGA or SSGA) and the per-label subpopulations.
// Fills selection (n entries) or, per label, label_selection (L rows of n),
// writes "ML-kNN k" and returns the share of zero entries of the output.
// With one seed the result does not depend on the number of threads.
scalar CooperativeCoevolutiveInstanceSelection(t_Parameters *p, const t_MLTrainingSet *train,
                                               int *selection, int **label_selection,
                                               int method);

// The subpopulations evolve alone; their best members are combined at the
// end, k and the quorum threshold searched on a grid.
scalar CooperativeCoevolutiveInstanceSelectionWithoutPopulation(t_Parameters *p,
                                                                const t_MLTrainingSet *train,
                                                                int *selection,
                                                                int **label_selection,
                                                                int method);

// Scores of one combination slot.
struct t_CombinationScore {
  scalar fitness, performance;
};

// Fitness of a combination with its threshold q and neighbour count k, on a
// classifier record of its own.
scalar EvaluateCombination(const t_CCContext *x, const int *combination, scalar q, int k,
                           scalar *performance);

// Local search over the entries: each, in random order, is switched off (or
// back on) and the change kept when the fitness rises strictly.
void CCMemeticMutation(const t_CCContext *x, int *combination, scalar q, int k,
                       t_CombinationScore *score);

// Local search over the instances of the merged selection: each, in random
// order and with "ML CC memetic mutation for subpopulations bit ratio", is
// flipped and kept when the fitness rises strictly; a kept gene is copied into
// every named subindividual (only non-elite ones unless propagate_to_all).
void CCMemeticMutationForSubpopulations(const t_CCContext *x, const int *combination, scalar q,
                                        int k, t_CombinationScore *score, bool propagate_to_all);

#endif
