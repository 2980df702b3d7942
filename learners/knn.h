#ifndef LEARNERS_KNN_H
#define LEARNERS_KNN_H

#include "core/neighbour_slots.h"
#include "core/parameters.h"
#include "core/types.h"

// The k-NN learner's record: the training set itself is the model and is
// handed in again to every classification. Training sets k, and keeps the
// sample it was trained on when "Maximum number of instances for training"
// limits the training set: that sample, not the set handed in, is then the
// model.
struct t_kNN {
  int k;
  int *localk;                              // per training instance, or absent
  scalar *r;                                // per training instance, or absent
  scalar *distance_to_furthest_neighbor;    // per training instance, or absent
  scalar **sample_x;                        // rows (pointers into the training set), or absent
  int *sample_labels;
  int **sample_index;                       // index lists of sparse rows, or absent
  int sample_n;
};

// Predicted class of one instance: the majority of its k nearest selected
// training instances, ties to the lowest class (0 with no neighbour).
// Neighbours come from the instance's row (position) of the neighbour lists
// when given, else from a search with squared distances weighted by the input
// weights. slots receives the k neighbours (-1 when unfilled); votes, when
// given, the per-class counts.
int kNNCategory(const scalar *instance, scalar **x, const int *weights, int n, int k, int d,
                const int *labels, int classes, int *slots, const int *selection, scalar *votes,
                cachecell **lists, int position, int **index, const int *instance_index);

// Margin of an instance for its true label against the selected reference
// instances, with dense distances (inputs used where the weight is non-zero).
scalar kNearestNeighbourMargin(const scalar *instance, int true_label, const int *weights,
                               scalar **x, int n, int d, int k, const int *labels, int classes,
                               const int *selection);
scalar NearestNeighbourMargin(const scalar *instance, int true_label, const int *weights,
                              scalar **x, int n, int d, const int *labels, const int *selection);

// kNNCategory and kNearestNeighbourMargin of one instance from one scan of
// the training set (dense rows, every input used, no neighbour lists):
// returns the class, votes (classes entries) receives its per-class counts
// and margin the margin of true_label, each equal to the last bit to what the
// two functions give apart. k >= 1.
int kNNCategoryAndMargin(const scalar *instance, scalar **x, int n, int k, int d,
                         const int *labels, int classes, const int *selection, int true_label,
                         scalar *votes, scalar *margin);

// Distance-weighted votes of a neighbour list: with the first and last filled
// slots at distances a and b, a filled slot at distance t adds (b - t) / (b - a),
// or 1 when b - a is at most 1e-6. Unfilled slots (-1) add nothing.
void WeightVotes(scalar *votes, int k, const scalar *distances, const int *slots,
                 const int *labels, int classes);

// Classifies instance r of a data set against the same data set. The
// selection holds multiplicities (an instance of multiplicity m fills up to m
// slots when lists are given). With weighted votes each neighbour's distance
// is divided by its distance scale (scales absent: 1), which must be positive.
int kNearestNeighbourCache(int r, const int *selection, int n, int *slots, const int *labels, int k,
                           cachecell **lists, scalar **x, int d, int classes, bool weighted_votes,
                           const scalar *scales, int **index, const int *weights);

// Chooses k over ["Minimum k", "Maximum k"] by "CV folds"-fold cross-validation
// on the selected instances (or a sample of them) and returns it.
int CrossValidatedParameterskNN(const t_Parameters *p, scalar **x, int n, const int *labels,
                                const int *weights, int d, int classes, int minority,
                                const int *selection, int **index);
// The k that CrossValidatedParameterskNN chooses, without a minority class;
// refuses sparse rows.
int ObtainkCrossValidation(const t_Parameters *p, const int *weights, scalar **x, int n,
                           const int *labels, int d, int classes, int **index,
                           const int *selection);

#endif
