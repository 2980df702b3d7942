#ifndef SELECTION_FITNESS_H
#define SELECTION_FITNESS_H

#include <string>

#include "core/hash_table.h"
#include "core/parameters.h"
#include "core/types.h"
#include "metrics/ml_metrics.h"
#include "multilabel/ml_classifier.h"
#include "multilabel/mlknn.h"
#include "multilabel/one_label_scoring.h"

// A candidate of cooperative coevolution: one subindividual named per label.
struct t_MLCombination {
  const int *indices;     // per label an index into its subpopulation; negative names none
  int ***subpopulations;  // subpopulation l: its subindividuals of n genes each
  int s;                  // number of subpopulations (one per label)
  scalar threshold;       // quorum threshold of the merge
  scalar **accuracies;    // accuracy of every subindividual (weighted quorum), or NULL
};

// What the fitness weighs for one candidate. The metrics hold the values of
// the metrics whose weight is in use; the others are left at 0.
struct t_FitnessFigures {
  scalar reduction;            // r: share of instances kept by nothing
  scalar per_label_reduction;  // p: share of (label, instance) pairs left out
  scalar multi_reduction;      // m: 1 - sum of the multiplicities / n
  scalar negative_share;       // g: share of labels the combination names no subindividual for
  t_MLMetrics metrics;
  scalar optimal_coverage;     // best coverage attainable for the true label sets
  scalar predicted_count;      // N: agreement of predicted and true label counts
};

// The fitness of the figures, sum form or, under "ML combine metrics using
// G-mean", product form; performance receives the fitness without the
// reduction terms (the fitness itself in product form). reference, when
// given, turns every metric into a ratio to the all-instances value.
scalar CombineFitness(const t_Parameters *p, const t_FitnessFigures *f,
                      const t_MLMetrics *reference, scalar *performance);

// Key of a candidate in the table of evaluated selections: the classifier's
// method, neighbour count (ML-k'sNN: every label's) and (LAML-kNN) number of
// clusters, then every gene value (a digit for 0..9, the number in brackets otherwise) of the flat selection, or of the L rows of a
// per-label selection. Two candidates share a key only when they are scored
// alike. The first character is a tag that the evaluation varies to keep the
// fitness and the performance of one candidate apart.
std::string FitnessHashKey(const t_MLClassifier *c, const int *selection, int **label_selection,
                           int n, int L);

// Scores a candidate: trains the caller's classifier record on the selected
// instances (flat selection, per-label rows, or a combination to be merged;
// all absent means every instance once), classifies the training set with it
// through the cache and combines the weighted metrics with the reduction.
// With "ML Use hash table" and a table, a candidate already scored is not
// trained again: its stored fitness and performance are returned. Re-entrant:
// callers in parallel give each thread its own classifier record.
scalar EvaluateIndividualFitness(const t_Parameters *p, const t_MLCombination *combination,
                                 const t_MLTrainingSet *train, const int *selection,
                                 int **label_selection, cachecell **cache, t_HashTable *table,
                                 scalar *performance, t_MLClassifier *c,
                                 const t_MLMetrics *reference);

#endif
