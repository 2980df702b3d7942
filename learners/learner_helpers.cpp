/*
 * Counts the instances a selection keeps, measures how far the true class's score leads its best
 * rival, and checks a cross-validation fold count, ending the run through OnErrorExit when the
 * count is unusable.
 */
#include "learners/learner_helpers.h"

#include <cmath>
#include <cstdio>

#include "core/errors.h"

int CountSelected(const int *selection, int n)
{
  if (selection == NULL)
    return n;
  int count = 0;
  for (int i = 0; i < n; i++)
    count += selection[i] != 0;
  return count;
}

scalar MarginOfScores(const scalar *scores, int classes, int true_label)
{
  if (classes < 2)
    return 0;
  // Starting below every finite score lets the first rival always replace it; with true_label
  // among classes, at least one rival exists once classes is 2 or more.
  scalar other = -HUGE_VAL;
  for (int c = 0; c < classes; c++)
    if (c != true_label && scores[c] > other)
      other = scores[c];
  return scores[true_label] - other;
}

void CheckFoldCount(int folds, int n)
{
  char message[128];
  // One fold gets its own message; other counts below 2 or above n share the formatted message
  // reported at the end.
  if (folds == 1)
    OnErrorExit(INVALID_ARGUMENTS, "CV with just one fold");
  if (folds < 1)
    snprintf(message, sizeof message, "CV folds must be at least 2 (%d given)", folds);
  else if (folds > n)
    snprintf(message, sizeof message, "CV with more folds (%d) than instances (%d)", folds, n);
  else
    return;
  OnErrorExit(INVALID_ARGUMENTS, message);
}
