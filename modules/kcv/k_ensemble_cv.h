#ifndef MODULES_KCV_K_ENSEMBLE_CV_H
#define MODULES_KCV_K_ENSEMBLE_CV_H

// Choice of k for a k-NN ensemble member by cross-validation over its own
// prototypes. The same source is built into the shared core (against the
// core's parameter record) and into the library kcv_module (with KCV_MODULE
// defined, against the record t_kCVParameters of modules/kcv/module_parameters.h).
// The functions read their settings through t_kCVSettings, the record of the
// build. The module's functions have C linkage, so a program may hold both
// copies.

#include "core/class_model.h"
#include "core/types.h"

#ifdef KCV_MODULE
#include "modules/kcv/module_parameters.h"
#define KCV_EXPORT extern "C"
typedef t_kCVParameters t_kCVSettings;
#else
#include "core/parameters.h"
#define KCV_EXPORT
typedef t_Parameters t_kCVSettings;
#endif

// Chooses k in p->min_k .. p->max_k for the k-NN classifier of model, whose
// prototypes are the n data rows with the given classes (0 .. classes-1).
// The instances are cut into p->knn_folds consecutive blocks, block f from
// f*n/knn_folds up to (f+1)*n/knn_folds; each block is classified by the
// prototypes outside it (one fold: every instance by every prototype, itself
// included), and each k scores the mean over the blocks of
// EvaluatekEnsemble. Returns the smallest k with the best score (min_k when
// max_k < min_k) and writes "@Best CV k" to p->out_file; model->k is left at
// the last k tried.
//   selection  one int per instance, non-zero for the prototypes that may vote,
//              or NULL for all
//   positive   the positive class of the G-mean
// Three arguments are part of the exported signature and are not read:
//   input_mask  the caller's input mask (model->subspace chooses the inputs)
//   inputs      the caller's input count (model->inputs counts)
//   in_index    sparse index lists of the rows (the rows are dense)
// Stops with code 6 when min_k < 1, knn_folds < 1 or model->n differs from n.
KCV_EXPORT int ObtainkCrossValidationEnsemble(const t_kCVSettings *p, t_ClassModel *model,
                                              const int *selection, const int *input_mask,
                                              int inputs, int n, scalar **data, int **in_index,
                                              const int *labels, int classes, int positive);

// The search without its choice: score[k] for k = min_k .. max_k (score has
// max_k + 1 entries). Blocks left empty when the folds outnumber the
// instances are left out of the mean.
KCV_EXPORT void kCrossValidationEnsembleScores(const t_kCVSettings *p, t_ClassModel *model,
                                               const int *selection, int n, scalar **data,
                                               const int *labels, int classes, int positive,
                                               scalar *score);

// The smallest k of min_k .. max_k with the largest score (min_k when the
// range is empty); writes "@Best CV k: %d" to p->out_file.
KCV_EXPORT int ReportBestCVk(const t_kCVSettings *p, const scalar *score);

// Score of the instances lo .. hi-1 classified by the prototypes whose mask is
// non-zero: the weighted accuracy, or with g_mean the G-mean
// sqrt(TPR * TNR) of the positive class (a rate whose denominator is 0 is 0).
// Returns 0 for an empty block or a block of zero weight.
//   weights  one per instance, or NULL for 1 each
//   D        D[i][j] the distance of instance i to prototype j
KCV_EXPORT scalar EvaluatekEnsemble(const int *mask, const t_ClassModel *model,
                                    const scalar *weights, scalar **D, int lo, int hi,
                                    const int *labels, int classes, int positive, bool g_mean);

// Class voted by the model->k nearest prototypes of instance i whose mask is
// non-zero (D as above). Among prototypes at equal distance the later one is
// nearer while slots are free; one at the distance of the last filled slot
// does not enter. Distance-weighted votes weigh a neighbour at d by
// e^-(d - d_nearest), normalised over the neighbours. Ties go to the lowest
// class; fewer than 2 classes give class 0.
KCV_EXPORT int kNearestNeighbourInEnsembleCached(const t_ClassModel *model, int i,
                                                 const int *mask, scalar **D, int classes);

// Euclidean distance over the inputs whose weight is not 0 (every input when
// weights is NULL); 0 when no input takes part.
KCV_EXPORT scalar EuclideanDistanceSubspaceScalar(const scalar *row, const scalar *proto,
                                                  int inputs, const scalar *weights);

#endif
