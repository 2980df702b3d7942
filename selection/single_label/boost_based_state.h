#ifndef SELECTION_SINGLE_LABEL_BOOST_BASED_STATE_H
#define SELECTION_SINGLE_LABEL_BOOST_BASED_STATE_H

#include <functional>
#include <vector>

#include "core/parameters.h"
#include "core/types.h"
#include "learners/boosting_weights.h"

// The k-NN predictions of every instance against the current selection, kept
// up to date step by step. A query's neighbours are the selected instances
// in the order of its list (an instance of multiplicity m fills up to m of
// the k slots); with include_self the query itself, when selected, stands
// first at distance 0. A query with no filled slot predicts -1.
struct t_BoostState {
  int n;
  int k;
  int classes;
  const int *labels;
  scalar **distances;   // distances[q][j]: from query q to prototype j
  cachecell **lists;    // by increasing distances[q][.]
  bool include_self;
  std::vector<int> S;            // multiplicities
  std::vector<int> prediction;   // -1: no neighbour
  std::vector<scalar> kth;       // distance of the k-th filled slot, 1e21 when fewer
  std::vector<scalar> w;         // instance weights
};

// Distance from query q to prototype j; 0 for q == j whatever the diagonal.
inline scalar BoostDistance(const t_BoostState *st, int q, int j)
{
  return q == j ? 0 : st->distances[q][j];
}

// Classifies query q against the current selection; writes the distance of
// its k-th filled slot into *kth when given.
int BoostClassify(const t_BoostState *st, int q, scalar *kth);
// Recomputes every prediction from scratch.
void BoostClassifyAll(t_BoostState *st);
// Sum of the weights of the correctly predicted instances.
scalar BoostWeightedAccuracy(const t_BoostState *st);
// Weighted accuracy the selection would have with instance x at multiplicity
// m; only the queries whose prediction can change are reclassified. The
// state is left as it was.
scalar BoostTrial(t_BoostState *st, int x, int m);
// Sets instance x to multiplicity m and updates the stored predictions.
void BoostApply(t_BoostState *st, int x, int m);

// Confusion-matrix measure ("Performance measure") of the predictions.
scalar PerformanceWithCache(const t_BoostState *st, const int *predictions, int measure,
                            int minority);

// Stops the run for a weight update the search does not have.
void CheckBoostMethod(int method);

// Where GentleBoost's margins come from: the k-NN margin of every instance
// against the state's selection.
struct t_BoostMarginSource {
  const t_BoostState *st;
  scalar **x;
  int d;
  const int *input_weights;
};

// The weighting context handed to UpdateWeights (learners/boosting_weights.h):
// the instance-selection method table with the source's margins.
t_WeightingContext BoostWeightingContext(t_BoostMarginSource *source);


// Called with the state after every step of the search (accepted or undone).
typedef std::function<void(const t_BoostState *)> t_BoostObserver;

// BoostBasedInstanceSelection with an observer (absent: none).
int BoostBasedInstanceSelectionObserved(t_Parameters *p, int *selection, scalar **x, int n,
                                        const int *labels, bool use_cache, int d, int classes,
                                        bool weighted_votes, const scalar *scales, int minority,
                                        bool start_from_selection, int **index,
                                        scalar **distances, cachecell **lists,
                                        const int *weights, const t_BoostObserver *observer);

#endif
