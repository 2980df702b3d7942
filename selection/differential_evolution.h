#ifndef SELECTION_DIFFERENTIAL_EVOLUTION_H
#define SELECTION_DIFFERENTIAL_EVOLUTION_H

#include "core/parameters.h"
#include "core/types.h"
#include "multilabel/mlknn.h"
#include "search/differential_operators.h"
#include "selection/generation_report.h"

// Differential evolution (DE/rand/1/bin) of a flat selection for ML-kNN. An
// individual holds one real gene per training instance and one more for k;
// the selection is the integer part of each gene (an instance is kept only
// once its gene reaches 1, or under multi-selection that many times) and k
// the integer part of the last gene. Fills selection (n entries), sets
// "ML-kNN k" to the returned individual's k and returns the share of removed
// instances. Trials are scored in parallel after every draw of their
// generation, so one seed gives one result with any number of threads.
scalar DifferentialEvolutionInstanceSelection(t_Parameters *p, const t_MLTrainingSet *train,
                                              int *selection, int method,
                                              const t_GenerationObserver *observer = nullptr);

// Share of zero entries of the selection or, without one, of genes at most 1e-6.
scalar Reduction(const int *selection, const scalar *genes, int n);

#endif
