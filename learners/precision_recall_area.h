#ifndef LEARNERS_PRECISION_RECALL_AREA_H
#define LEARNERS_PRECISION_RECALL_AREA_H

#include <cstdio>

#include "core/parameters.h"
#include "learners/learner.h"

// Area under the precision-recall curve of a learner's two-class scores on
// the test set (tx, m, tlabels). The scores are the given lists
// (positive_scores and negative_scores, as many as the test set has positive
// and other instances), or else those of the given learner (or one trained
// on x, n, labels). The thresholds are the distinct positive scores from the
// largest down, and one 0.001 below the smallest. The curve starts at recall
// 0 (precision 1 when the largest positive score is above every negative
// one, 0 when below, and the precision of the instances sharing it when a
// negative has it too), passes through the thresholds' (recall, precision) points,
// interpolating precision at every recall count in between, and ends at
// recall 1. Fewer than two positive instances or two distinct positive
// scores give 0. With print set, the curve goes to out.
scalar SingleClassifierAUPRC(t_Parameters *p, int kind, scalar **tx, int m, const int *tlabels,
                             scalar **x, int n, const int *labels, int d, int positive, bool print,
                             const t_Learner *learner, FILE *out, int classes, int **test_index,
                             int **index, const int *mask, const int *selection,
                             const scalar *positive_scores, const scalar *negative_scores);

#endif
