#ifndef MULTILABEL_PERFORMANCE_EVALUATION_H
#define MULTILABEL_PERFORMANCE_EVALUATION_H

#include <vector>

#include "core/parameters.h"
#include "core/types.h"
#include "multilabel/ml_classifier.h"
#include "multilabel/mlknn.h"

// Predictions for n instances beside their true label lists.
struct t_EvaluatedSet {
  int **actual;
  const int *n_actual;
  int **predicted;
  const int *n_predicted;
  scalar **scores;
  int n;
  int L;
};

// Fold partitions: partition[i] receives the fold of instance i.

// Shuffles 0..n-1, deals floor(n/F) consecutive entries of the shuffled list
// to each fold and the remaining ones to randomly drawn folds. With more folds
// than instances only n folds are used, one instance each, so that no fold is
// empty; fold_sizes has `folds` entries.
void RandomPartition(int *partition, int *fold_sizes, int n, int folds);
// For each class in turn: its instances in index order, shuffled, receive the
// folds b, b+1, ... modulo F from a randomly drawn b.
void StratifiedPartition(int n, const int *classes, int folds, int n_classes, int *partition);

// count random partitions of n instances into "CV folds" folds, one after the
// other, n entries each; empty without folds. Searches draw them before their
// parallel parts, in the order a sequential search would.
std::vector<int> DrawPartitions(const t_Parameters *p, int n, int count);

// The neighbours cache of the training set when "Use neighbors cache" is set
// and it stays below 256 GiB; NULL otherwise.
cachecell **NeighboursCacheWithinLimit(const t_Parameters *p, const t_MLTrainingSet *train,
                                       bool leave_one_out);

// The weighted sum of the metric terms whose weight exceeds 1e-6;
// with_predicted_count adds the "number of predicted labels" term.
scalar AdditivePerformance(const t_Parameters *p, const t_EvaluatedSet *s,
                           bool with_predicted_count);
// The product of the terms raised to their weights (the predicted-count term
// as a factor), raised to the sum of the weights of the classification
// metrics, coverage and predicted count.
scalar GeometricPerformance(const t_Parameters *p, const t_EvaluatedSet *s);

// Whether no weight of the combined performance exceeds 1e-6: every
// candidate then scores the same, and a search could tell none apart.
bool NoPerformanceWeight(const t_Parameters *p);

// Trains the record (unless trained is set and "CV folds" is 0) and scores it
// by "CV folds"-fold cross-validation over the partition (a fresh random one
// when none is given), or on the training set itself through the cache: leave-
// one-out when the cache excludes each instance from its own row. The record
// is retrained in place; nothing else is written. A NaN or infinite result
// ends the run (code 8).
scalar EvaluateClassifierPerformance(const t_Parameters *p, t_MLClassifier *c,
                                     const int *selection, const int *partition,
                                     cachecell **cache, const t_MLTrainingSet *train,
                                     int **label_selection, bool trained);
// Mean performance over the non-empty folds 0 .. folds-1 of the partition.
scalar EvaluateNFoldsCrossValidation(const t_Parameters *p, int folds, const int *partition,
                                     const int *selection, const t_MLTrainingSet *train,
                                     cachecell **cache, t_MLClassifier *c);
// Trains on the training selection and scores the instances whose mask is
// non-zero (additive, without the predicted-count term).
scalar EvaluateFoldPerformance(const t_Parameters *p, const t_MLTrainingSet *train,
                               const int *training_selection, cachecell **cache, const int *mask,
                               t_MLClassifier *c);

// What a multi-label hyper-parameter search chose: the neighbour count and
// the number of clusters (the record's, where the search does not choose it).
struct t_MLHyperParameters {
  int k;
  int clusters;
};

// Searches "ML-kNN k" over ["ML-kNN minimum k", "ML-kNN maximum k"] for the
// method and returns the best; among equal performances the smallest k wins.
// For LAML-kNN every number of clusters of ["LAML-kNN minimum number of
// clusters", "LAML-kNN maximum number of clusters"] (at most n) is clustered
// once and searched over the k range; the best pair is returned, the first
// cluster count winning ties. ML-k'sNN searches nothing: the record's values
// come back. The record is left as loaded.
t_MLHyperParameters CrossValidaHyperParametersForMultiLabel(const t_Parameters *p, int method,
                                                            const t_MLTrainingSet *train,
                                                            const int *selection);
// Stores a search's choice in an instance selection run's own record, where
// the run reads it and hands it on among its tuned values.
void StoreSearchChoice(t_Parameters *run_record, const t_MLHyperParameters &chosen);

// Classifies the training set with the record and updates the (label,
// instance) weights from the predictions. Only ML-k'sNN can be boosted.
void UpdateAdaBoostMHMLWeights(const t_Parameters *p, scalar **weights,
                               const t_MLTrainingSet *train, const int *selection,
                               cachecell **cache, int **label_selection, t_MLClassifier *c);
// The update itself: w[l][i] += exp(-y·h) with y, h = ±1 for the true and the
// predicted presence of l, then each label's row is scaled to sum 1 when its
// sum exceeds 1e-6.
void UpdateAdaBoostMHWeights(scalar **weights, int **actual, const int *n_actual,
                             int **predicted, const int *n_predicted, int n, int L);

#endif
