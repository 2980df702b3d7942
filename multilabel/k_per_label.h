#ifndef MULTILABEL_K_PER_LABEL_H
#define MULTILABEL_K_PER_LABEL_H

#include <cstdio>
#include <vector>

#include "core/parameters.h"
#include "core/types.h"
#include "multilabel/ml_classifier.h"
#include "multilabel/mlknn.h"

// The search of one k per label for ML-k'sNN, and the methods it runs.
// Every candidate vector is scored by the whole ML-k'sNN model on the working
// set (EvaluateClassifierPerformance). The interval searched is
// ["ML-k'sNN minimum k", "ML-k'sNN maximum k"]. Draws that the parallel parts
// need (fold partitions, samples) are made before them, in the order of a
// sequential run, so one seed gives one result whatever the threads.

// Finds the k vector of the training set (selection: the caller's, or every
// instance once): "ML-k'sNN rounds" rounds of "ML-k'sNN method", on the same
// set, on bagged sets or with AdaBoost.MH weights, the k's averaged over the
// rounds and optionally regularised towards the cross-validated global k.
void GetKPerLabel(const t_Parameters *p, const t_MLTrainingSet *train, const int *selection,
                  int *ks);

// A working set: rows of a source set (drawn rows may repeat), their
// selection and the neighbours cache of the set, which it owns.
struct t_MLksNNSample {
  std::vector<scalar *> x;
  std::vector<int *> index, labels;
  std::vector<int> n_labels, selection;
  t_MLTrainingSet set = {};
  cachecell **cache = nullptr;

  t_MLksNNSample() = default;
  t_MLksNNSample(const t_MLksNNSample &) = delete;
  t_MLksNNSample &operator=(const t_MLksNNSample &) = delete;
  ~t_MLksNNSample();
};

// The n draws of a resample of n instances, in draw order: by roulette over
// the weights (label l's row, or the sum over labels for label -1) when given,
// else uniform.
std::vector<int> DrawMLksNNSample(int n, scalar **weights, int L, int label);
// The sample of the drawn instances: all of them in draw order with "ML-k'sNN
// sampling with replacement", else every drawn instance once in index order.
// With "Use neighbors cache" its cache is built, leave-one-out by "ML
// evaluate with leave-one-out". No draw.
void BuildMLksNNSample(const t_Parameters *p, const t_MLTrainingSet *source, const int *selection,
                       const std::vector<int> &drawn, t_MLksNNSample *sample);
void MLksNNSampling(const t_Parameters *p, const t_MLTrainingSet *source, const int *selection,
                    scalar **weights, int label, t_MLksNNSample *sample);

// The centre in minimum .. maximum whose window of the fitness by k (indexed
// by k) has the largest mean; a later centre must be strictly better. Never
// below 1.
int BestWindowedValue(int minimum, int maximum, int window, const scalar *fitness);

// Tries the global k C in place of each label's k in turn, keeping it when
// it scores strictly better; returns the number of k's replaced.
int RegularizeMLksNN(const t_Parameters *p, const t_MLTrainingSet *train, int *ks,
                     const int *selection, cachecell **cache, int C);

// The default method: for each label (in parallel) every k of the interval
// with every other label at "ML-kNN k".
void PerpendicularSearchKPerLabel(const t_Parameters *p, const t_MLTrainingSet *train, int *ks,
                                  const int *selection, cachecell **cache, scalar **weights,
                                  int C);

// "SingleLabel": each label's k by a two-class k-NN of the label alone.
void CrossValidateKPerLabel(const t_Parameters *p, const t_MLTrainingSet *train, int *ks,
                            const int *selection, cachecell **cache, scalar **weights, int C);

// "GreedyPerLabel": labels added one at a time in random order, each label's
// k chosen among the labels added before it.
void GreedyKPerLabel(const t_Parameters *p, const t_MLTrainingSet *train, int *ks,
                     const int *selection, cachecell **cache, int C);

// The label lists restricted to the masked labels, renumbered 0 .. s-1 in
// ascending order; masked lists are rows of L cells.
void MaskLabels(const int *n_labels, int **labels, int *masked_n_labels, int **masked_labels,
                int n, const int *mask, int L);

// "Evolutionary": a generational genetic algorithm over k vectors.
void EvolveKPerLabel(const t_Parameters *p, const t_MLTrainingSet *train, int *ks,
                     cachecell **cache);

// "DifferentialEvolution" over real-valued k vectors. "DE NP" must be at least 4.
void DifferentialEvolutionMLksNN(const t_Parameters *p, const t_MLTrainingSet *train, int *ks);

// Penalty of a k vector of length m: "ML-k'sNN different k's penalty" times
// the distinct values per gene plus "ML-k'sNN rubber band penalty" times the
// mean distance to the mean.
scalar RegularizationTerm(const t_Parameters *p, const int *ks, int m);

// Local improvements of a genome, in place; both return its new penalised
// score. The memetic one tries every k in one drawn gene; the local search
// moves drawn genes by one, keeping moves that do not lower the score.
scalar MLksNNMemeticMutation(const t_Parameters *p, int *genome, const t_MLTrainingSet *train,
                             const int *selection, cachecell **cache, t_MLClassifier *c);
scalar MLksNNLocalSearchMutation(const t_Parameters *p, int *genome, const t_MLTrainingSet *train,
                                 const int *selection, cachecell **cache, t_MLClassifier *c);

// What the methods share.

// One ML-k'sNN scoring record per OpenMP thread.
struct t_KScorers {
  std::vector<t_MLClassifier> records;
  int L;
  t_KScorers(const t_Parameters *p, int L);
  ~t_KScorers();
  t_MLClassifier *Mine();
};

// The score of a k vector: the record holding it, trained and evaluated on
// the set (over the fold partition when "CV folds" is above 0).
scalar ScoreKVector(const t_Parameters *p, t_MLClassifier *c, const int *ks,
                    const t_MLTrainingSet *train, const int *selection, const int *partition,
                    cachecell **cache);

// Whether k with its score replaces the best so far: strictly better, or,
// under the tie rule, within 1e-6 and closer to C.
bool BetterK(const t_Parameters *p, scalar score, int k, scalar best, int best_k, int C);

// Prints a vector of k's as "(k, k, ..., k)\n" with the field width.
void PrintKVector(FILE *f, const char *title, const int *ks, int L, int width);

#endif
