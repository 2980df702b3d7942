#ifndef LEARNERS_ROC_AREA_H
#define LEARNERS_ROC_AREA_H

#include <cstdio>

#include "core/parameters.h"
#include "learners/learner.h"

// Area under the ROC curve of a learner's two-class scores on the test set:
// twenty thresholds stepping down from the largest score by a twentieth of
// the scores' range. The scores are the given lists (positive_scores and
// negative_scores, as many as the test set has positive and other
// instances), or else those of the given learner (or one trained here). The
// area is 0 when a class is absent from the test set; trapezoid sums the 22
// points of the curve, otherwise the curve is integrated numerically. With
// print set, the table of the thresholds goes to out.
scalar SingleClassifierAUROC(t_Parameters *p, int kind, scalar **x, int n, const int *labels,
                             scalar **tx, int m, const int *tlabels, int positive, int d,
                             int classes, bool print, const t_Learner *learner, bool trapezoid,
                             FILE *out, int **test_index, int **index, const int *selection,
                             const int *mask, const scalar *positive_scores,
                             const scalar *negative_scores);

// Integral of the linear interpolation of a curve of points (ascending x)
// from its first to its last x, by the extended trapezoidal rule: the
// intervals are doubled until, after at least six estimates, two successive
// ones differ by less than 1e-5 of the previous one (or both are 0), or 24
// estimates are made.
scalar IntegrateCurve(const scalar *xs, const scalar *ys, int points);

#endif
