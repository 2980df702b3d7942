#ifndef LEARNERS_EXACT_AREAS_H
#define LEARNERS_EXACT_AREAS_H

#include "core/types.h"

// Areas of a two-class scorer computed from every score, with no thresholds
// or integration: P scores of positive test instances, N of the others.

// Area under the ROC curve: the share of (positive, negative) pairs in which
// the positive instance scores higher, a tie counting one half (the
// Mann-Whitney statistic over P·N). NaN when P or N is 0 or a score is NaN.
scalar ExactAUROC(const scalar *positive_scores, int P, const scalar *negative_scores, int N);

// Average precision: the sum over the distinct scores t, from the highest
// down, of (recall at t − recall at the score above t) · precision at t, an
// instance counting as predicted positive when its score is at least t.
// NaN when P is 0 or a score is NaN; 1 when N is 0.
scalar AveragePrecision(const scalar *positive_scores, int P, const scalar *negative_scores,
                        int N);

#endif
