#ifndef LEARNERS_LEARNER_HELPERS_H
#define LEARNERS_LEARNER_HELPERS_H

#include "core/types.h"

// Small pieces every learner shares; they call no learner, so a learner that
// uses them does not depend on the dispatcher.

// Margin of per-class scores for the true label: its score minus the largest
// score of the other classes (0 with no other class).
scalar MarginOfScores(const scalar *scores, int classes, int true_label);
// Number of instances a selection keeps (n when absent).
int CountSelected(const int *selection, int n);
// Checks a fold count against the instances to divide (code 6).
void CheckFoldCount(int folds, int n);

#endif
