#ifndef SELECTION_LAML_KNN_SELECTION_H
#define SELECTION_LAML_KNN_SELECTION_H

#include "core/parameters.h"
#include "core/types.h"
#include "multilabel/ml_classifier.h"
#include "multilabel/mlknn.h"

// Fitness of a trained LAML-kNN individual: its performance on the training
// set (EvaluateClassifierPerformance; with "CV folds" above 0 over the fold
// partition, a fresh random one when absent) plus the weighted reduction r and
// multiplicity reduction m, or perf · r^w · m^w under "ML combine metrics
// using G-mean". r and m are 1 unless a weight asks for them.
scalar EvaluateLAMLkNNFitness(const t_Parameters *p, t_MLClassifier *c, const int *selection,
                              const int *partition, cachecell **cache,
                              const t_MLTrainingSet *train);

// Generational search of whole LAML-kNN classifiers: each individual has its
// own k, number of clusters (with its clustering) and selection. Fills the n
// entries of selection with the best individual's, writes its k and number of
// clusters into "ML-kNN k" and "LAML-kNN number of clusters", reports its
// figures on the test set (when given) after retraining it on every selected
// instance as the test stage does, and returns the share of instances left
// out. generations receives the generations run.
scalar LAMLkNNInstanceSelection(t_Parameters *p, const t_MLTrainingSet *train, int *selection,
                                const t_MLInstances *test, int **test_labels,
                                const int *test_n_labels, int *generations);

#endif
