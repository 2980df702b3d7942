#ifndef MULTILABEL_ONE_LABEL_SCORING_H
#define MULTILABEL_ONE_LABEL_SCORING_H

#include "core/parameters.h"
#include "core/types.h"
#include "multilabel/mlknn.h"

// Confusion counts of a two-class evaluation and the margin sum behind them.
struct t_OneLabelCounts {
  scalar tp, tn, fp, fn;
  scalar margin_sum;  // sum over the evaluated instances of |positive - negative votes| / k
  int evaluated;
};

// The measure ("Subpopulation performance measure") of the counts.
scalar OneLabelPerformance(int measure, const t_OneLabelCounts *counts);

// Scores a selection for label l alone as a two-class k-NN problem: each
// evaluated instance (all n, or the subset) is classified by a vote of its k
// nearest selected instances (neighbours from the cache, a selected instance
// filling as many slots as its multiplicity; without a cache a search over
// the selected instances). k <= 0 asks for the mean evolved k of the
// population's combinations that name this subindividual for label l
// (population: p->population_size rows of L indices; population_ks their k).
scalar EvaluateSelectionOneLabel(const t_Parameters *p, const t_MLTrainingSet *train,
                                 int classifier, const int *selection, cachecell **cache, int k,
                                 const int *population_ks, int l, int **population,
                                 int subindividual, int measure, const int *subset,
                                 int subset_size);

#endif
