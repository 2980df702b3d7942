#ifndef SELECTION_SINGLE_LABEL_EVOLUTIONARY_SELECTION_H
#define SELECTION_SINGLE_LABEL_EVOLUTIONARY_SELECTION_H

#include <vector>

#include "core/parameters.h"
#include "core/types.h"
#include "selection/single_label/memetic_selection_steps.h"
#include "selection/single_label/sl_selection.h"

// Genetic search over instance selections of a single-label training set
// ("Evolutionary scheme": CHC, steady-state GA, steady-state memetic, or
// generational GA). A chromosome holds n multiplicities (0 = left out) and,
// with local_k, n neighbour counts after them. The fitness weighs the
// performance of the "CHC wrapper" learner trained on the selection against
// the share of instances removed.
//
// selection: out, n entries (2n with local_k): the fittest chromosome.
// instance_weights: weights of the errors of the RNN mutation, or absent.
// use_cache: neighbour lists are built when the learner is k-NN and none are
// given. generations, evaluations: out or absent. Candidates of a generation
// are scored side by side; every random number is drawn outside those loops,
// so one seed gives one result whatever the number of threads.
// Returns 1 - selected / (instances left after the noise filter).
scalar EvolutionaryInstanceSelection(t_Parameters *p, int *selection, scalar **x, int n,
                                     const int *labels, const scalar *instance_weights,
                                     bool resampling, bool filter_noise, bool use_cache, int d,
                                     int *generations, scalar *evaluations, int classes,
                                     int minority, int scheme, bool local_k, int min_local_k,
                                     int max_local_k, const scalar *scales, int **index,
                                     cachecell **lists, const int *weights);

// Stops the run when the search cannot run with these settings (the checks
// the search makes before it starts).
void CheckEvolutionarySettings(const t_Parameters *p, int classes, bool use_cache, int scheme,
                               bool local_k);

// Fitness of a chromosome: reduction_weight * (1 - selected / n) +
// classification_weight * performance ("Performance measure" of the
// learner's confusion matrix over all n instances; the k-NN learner leaves
// each instance out of its own vote under "LOO for k-NN performance").
// A chromosome with nothing selected or one class only scores 0. Reads the
// chromosome only (it is restored after each leave-one-out).
scalar EvaluateCHCIndividual(t_Parameters *p, int *chromosome, scalar *performance,
                             scalar *reduction, scalar **x, int n, scalar classification_weight,
                             scalar reduction_weight, const int *labels,
                             const scalar *instance_weights, int minority, cachecell **lists,
                             int d, int classes, bool local_k, const scalar *scales, int **index,
                             const int *weights);

// The neighbour count of query i under local k: the gene of its nearest
// selected instance (itself when selected and not left out), 1 with none.
int LocalKOfQuery(const t_SLSet *set, const int *chromosome, int i);
// The class the chromosome's k-NN query gives instance i, with k = "k-NN k"
// or, under local k, LocalKOfQuery; slots is scratch for the neighbours.
int QueryClass(const t_Parameters *p, const t_SLSet *set, const int *chromosome, int i,
               bool local_k, const scalar *scales, std::vector<int> *slots);

// The fitness of the add mutation for s of n instances and f of F features
// selected with performance a.
scalar Fitness(const t_Parameters *p, int s, int n, int f, int F, scalar a);
// tanh(10 e^(-0.025 c) x) / tanh(10 e^(-0.025 c)), and x where that ratio
// loses all precision (large c).
scalar ExponentialShaping(scalar x, scalar c);

// The set as the selection family's helpers take it.
t_SLSet SLSetOfMemetic(const t_MemeticSet *set);

// Memetic operators on one chromosome of the search. None re-evaluates it.

// Removes selected instances, in a random order, as long as the weighted
// number of errors of the k-NN query over all instances does not rise above
// that of the chromosome as given. Adds (instances tried) / n to
// *evaluations. Returns the number removed.
int RNNMutationCHC(t_Parameters *p, int *chromosome, int slot, const t_MemeticSet *set,
                   const scalar *instance_weights, scalar *evaluations, bool local_k);
// Runs a single-label selection algorithm (DROP3, ICF, MSS, IB3 or RNN) on
// the selected instances ("LS only use selected") or on the whole set, its
// selection replacing the chromosome. Returns the number of instances the
// algorithm was given (0: nothing selected, nothing done).
int InstanceSelectionMutation(t_Parameters *p, int *chromosome, int n, const int *labels,
                              scalar **x, int d, int algorithm, int classes, int **index,
                              const int *weights);
// Greedy addition: the unselected instances, in a random order, each kept
// when Fitness strictly improves. Returns the number added.
int AddIorFMutation(t_Parameters *p, int *chromosome, const t_MemeticSet *set);
// The local search of the steady-state memetic scheme: removes selected
// instances whose removal does not lower the number of instances whose
// nearest selected neighbour's label agrees with theirs.
void MemeOptimization(int *chromosome, cachecell **lists, int n, const int *labels);

// Members of the single-label family that score selections with
// EvaluateCHCIndividual (weights "Classification weight" and "Reduction
// weight"). S: n entries, out.

// Swaps of one selected for one unselected instance, kept when the fitness
// strictly improves. Starts from max("RMHC m", m_floor) random instances;
// when that is below the number of classes, from one random instance per
// class, and no swap empties a class.
int RandomMutationHillClimbingInstanceSelection(t_Parameters *p, scalar **x, int n, int d,
                                                const int *labels, int classes, int **index,
                                                cachecell **lists, const int *weights, int *S,
                                                int m_floor);
// One editing step over the hit-miss network of the selection S (links from
// every instance to its nearest selected instance of each class); removes
// the selected instances it flags. Returns the number left.
int HitMissNetworkForEditing(const t_Parameters *p, scalar **x, int n, int d, const int *labels,
                             int classes, int **index, const int *weights, int *S);
// Editing steps while the accuracy rises, or stays with fewer instances.
// S holds the selection of the last step kept; returns its count.
int HitMissNetworkForEditingIterate(t_Parameters *p, scalar **x, int n, int d,
                                    const int *labels, int classes, int **index,
                                    cachecell **lists, const int *weights, int *S);

#endif
