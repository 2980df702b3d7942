#ifndef SELECTION_RCGA_MULTI_SELECTION_H
#define SELECTION_RCGA_MULTI_SELECTION_H

#include "core/parameters.h"
#include "core/types.h"
#include "multilabel/mlknn.h"
#include "selection/generation_report.h"

// Relative multi-selection for ML-kNN by a real-coded genetic algorithm:
// every instance has a gene g in [0, 1] and is selected ceil(k g) times, k
// being the individual's evolved neighbour count. Simulated binary crossover
// of every pair of a shuffled population, optional non-uniform mutation and
// survival of the best of parents and children. Fills selection (n
// multiplicities) and ks / la_ks when given; sets "ML-kNN k" and "LAML-kNN
// number of clusters"; generations receives the generations performed.
// Returns the number of selected instances. Each generation's candidates are
// scored in parallel after all its draws, so one seed gives one result with
// any number of threads.
int RCGAMultiSelectionForML(t_Parameters *p, const t_MLTrainingSet *train, int *selection,
                            int *ks, int method, int **la_ks, int *generations,
                            const t_GenerationObserver *observer = nullptr);

// The multiplicity ceil(k g) of a gene; 0 for a gene of 0.
int RelativeMultiplicity(scalar gene, int k);

// The spread factor of simulated binary crossover for the draw u and the
// distribution index eta: (2u)^(1/(eta+1)) up to u = 0.5, else
// (1 / (2 (1 - u)))^(1/(eta+1)).
scalar SimulatedBinarySpread(scalar u, int eta);
// One draw for the pair, then per gene child 1 = ((1 + b) x + (1 - b) y) / 2
// and child 2 = ((1 - b) x + (1 + b) y) / 2 for parents x, y and spread b,
// each clamped to [0, 1]. The children may be the parents' own arrays.
void SimulatedBinaryCrossover(const scalar *a, const scalar *b, scalar *child1, scalar *child2,
                              int n, int eta);
// Each gene mutates with probability p: a second draw below 0.5 moves it up
// by DeltaNUM(t, T, hi - g), otherwise down by DeltaNUM(t, T, g - lo); the
// result is clamped to [lo, hi].
void RCGANonUniformMutation(scalar *genes, int n, int t, int T, scalar lo, scalar hi, scalar p);

#endif
