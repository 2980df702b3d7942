#ifndef MULTILABEL_MLKNN_H
#define MULTILABEL_MLKNN_H

#include "core/distance_panels.h"
#include "core/parameters.h"
#include "core/screened_neighbours.h"
#include "core/types.h"

// The ML-kNN model: label priors and, for j = 0..k neighbours carrying a
// label, the likelihoods given that the instance lacks (post_0) or carries
// (post_1) it.
struct t_MLkNN {
  int k;
  scalar *prior;
  scalar **post_0;
  scalar **post_1;
};

// The training set as the neighbour-based classifiers see it. index is
// absent for dense storage; cache, when present, holds for every training
// instance all training instances by increasing distance.
struct t_MLTrainingSet {
  scalar **x;
  int **index;
  int **labels;
  int *n_labels;
  int n;
  int d;
  int L;
};

void CreateMLkNNClassifier(t_MLkNN *model, int L, int k);
void FreeMLkNN(t_MLkNN *model, int L);

void ComputePriorProbabilities(const t_Parameters *p, scalar *prior, int n, const int *selection,
                               int **label_selection, const int *n_labels, int **labels, int L);

// The k nearest candidates of one instance, as k slots of training instance
// numbers (-1 when unfilled); a selected instance of multiplicity m fills m
// consecutive slots, or one slot in local-k mode, where the walk stops once
// the multiplicities taken reach k.
void GetkNeighborsForML(const scalar *instance, const t_MLTrainingSet *train,
                        const int *instance_index, int k, int *neighbours, const int *selection,
                        cachecell **cache, int cache_row, bool local_k, int **label_selection);
// The same search among the training instances i with partition[i] = key
// only (all of them when partition is absent).
void GetkNeighborsForMLWithPartition(const scalar *instance, const t_MLTrainingSet *train,
                                     const int *instance_index, int k, int *neighbours,
                                     const int *selection, cachecell **cache, int cache_row,
                                     bool local_k, int **label_selection, const int *partition,
                                     int key);

// One list per label: list l has ks[l] slots (or k) filled with the
// instances selected for l, each repeated by its multiplicity for l; the
// training instance self (-1: none) is left out.
void GetkNeighborsForMLWithSelectionPerLabel(const scalar *instance, const t_MLTrainingSet *train,
                                             const int *instance_index, int k, int **lists,
                                             cachecell **cache, int cache_row,
                                             int **label_selection, const int *ks, int self = -1);

void TrainMultiLabelkNearestNeighbors(const t_Parameters *p, const t_MLTrainingSet *train,
                                      const int *selection, cachecell **cache, t_MLkNN *model,
                                      int **label_selection);

// Laplace-smoothed posteriors of one label from its counts of neighbours
// carrying it (o) and not (z) for each e = 0..k.
void SmoothedPosteriors(scalar s, int k, const int *z, const int *o, scalar *post_0,
                        scalar *post_1);
// Likelihood tables with a k per label: lists of max(ks) slots, label l
// counting only its first ks[l] slots. The model's rows must hold ks[l]+1 cells.
void ComputePosteriorProbabilities(const t_Parameters *p, const t_MLTrainingSet *train,
                                   const int *selection, cachecell **cache, t_MLkNN *model,
                                   int **label_selection, const int *ks);

// Classifies one instance: predicted labels in ascending order, their count,
// and a score per label. cache_row is the instance's row in the cache;
// distances, when given, holds the squared distance to every training
// instance. With a partition the neighbours are searched among the training
// instances of part key only.
void MultiLabelkNearestNeighbors(const t_Parameters *p, const scalar *instance,
                                 const t_MLTrainingSet *train, int *predicted, int *n_predicted,
                                 const int *selection, scalar *scores, const int *instance_index,
                                 cachecell **cache, int cache_row, t_MLkNN *model,
                                 int **label_selection, const int *ks,
                                 const scalar *distances = NULL, const int *partition = NULL,
                                 int key = -1);

// Trains the model on the selected instances and classifies every training
// instance through the cache (row i for instance i), finding each instance's
// neighbours once for both: the same result as TrainMultiLabelkNearestNeighbors
// followed by MultiLabelkNearestNeighbors on each training row with that cache.
// With per-label k's the lists are as long as the largest and the model's rows
// must hold it (ComputePosteriorProbabilities).
void TrainAndClassifyTrainingSet(const t_Parameters *p, const t_MLTrainingSet *train,
                                 const int *selection, cachecell **cache, t_MLkNN *model,
                                 int **predicted, int *n_predicted, scalar **scores,
                                 const int *ks = NULL);

// Whether, under "ML-kNN exclude self in training", a walk of k slots along
// a training instance's cache row could meet the instance itself, so that a
// walk shared by training and classification would not do: true unless every
// row ends with its own instance (a leave-one-out cache) and the selection
// (absent: every instance once) fills k slots before the end of every row.
bool CacheWalksMeetSelf(const t_Parameters *p, cachecell **cache, int n, const int *selection,
                        int k);

// Squared distances from q dense rows to every training instance, q rows of n
// in out, with the training rows in panels (BuildDensePanels). A row of out
// can be handed to MultiLabelkNearestNeighbors as its distances.
void DenseQueryDistances(scalar *const *queries, int q, const t_DensePanels *panels, scalar *out);
// MultiLabelkNearestNeighbors without a selection nor a cache, for an
// instance whose model->k nearest training instances are known: list holds
// them nearest first (-1 past the training set), as ScreenedNearest gives
// them. model->k is the largest of ks when ks is given.
void MultiLabelkNearestNeighborsFromList(const t_MLTrainingSet *train, const int *list,
                                         const t_MLkNN *model, const int *ks, int *predicted,
                                         int *n_predicted, scalar *scores);

#endif
