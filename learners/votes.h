#ifndef LEARNERS_VOTES_H
#define LEARNERS_VOTES_H

#include "core/types.h"

// Margin of a per-class vector (votes, probabilities, outputs) for the true
// class: its entry minus the largest entry of another class; positive when
// the true class wins alone. With a single class, the entry itself.
inline scalar VotesMargin(const scalar *v, int classes, int true_label)
{
  bool other = false;
  scalar best = 0;
  for (int c = 0; c < classes; c++)
    if (c != true_label && (!other || v[c] > best)) {
      best = v[c];
      other = true;
    }
  return v[true_label] - best;
}

#endif
