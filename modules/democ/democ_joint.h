#ifndef MODULES_DEMOC_DEMOC_JOINT_H
#define MODULES_DEMOC_DEMOC_JOINT_H

// The module democ_joint (links democ_feat): scores every pair of an
// instance threshold and a feature threshold for a democratic selection of
// instances and features at once. There is no vote graph: votes_is holds
// the votes of each instance, votes_fs those of each feature. A pair keeps
// the instances whose votes are >= its instance threshold and the features
// whose votes are >= its feature threshold; choosing the pair (and any
// weighting by reduction) is left to the caller.
//
// The caller owns every argument, the score matrix ok included
// (n_thresholds_is rows of n_thresholds_fs scalars): ok[i][f] receives the
// performance of instance threshold i with feature threshold f, -1 when the
// pair keeps no instance or no feature. The learner "Votes evaluator
// classifier" trains over the folds of the partition (threshold_evaluation.h:
// ScoreWithFolds, "Evaluation folds" folds, 0 for the size of each subset)
// on the kept instances of each subset outside the validation block,
// restricted to the kept features (its input mask), and classifies the whole
// block; "Cross-validate hyper-parameters", "Performance measure" (Accuracy,
// GMean, Kappa, RecallMacro, RecallMacroGMean, Margin; auROC and auPRC stop,
// code 1), "Classification performance as percentage" (against the first
// pair's performance, 1 when that is not above 1e-6), "Show progress",
// "Verbose" and out_file are read; a selection scored once is not scored
// again (a table keyed by the kept instances' and features' 0/1 text).
//
// Stops: sparse rows (index given) with "SVM" or "C4.5" (code 1, "Sparse
// format for C4.5/SVM"), and sparse rows in any fold that trains (code 1,
// "Sparse format for IS/FS boosting"); "k-NN" with "k-NN k" <= 0 (code 6,
// "k value <= 0").

#include "core/parameters.h"
#include "core/types.h"
#include "modules/democ/democ_feat.h"

void ISFSDemocraticThresholdEvaluation(const t_Parameters *parm, scalar **data, const int *labels,
                                       int instances, int inputs, const int *partition,
                                       int n_subsets, const scalar *votes_is,
                                       const scalar *votes_fs, scalar **ok, int minority,
                                       int classes, const scalar *thresholds_is,
                                       const scalar *threshold_fs, int n_thresholds_is,
                                       int n_thresholds_fs, int **index);

#endif
