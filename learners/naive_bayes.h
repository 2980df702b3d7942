#ifndef LEARNERS_NAIVE_BAYES_H
#define LEARNERS_NAIVE_BAYES_H

#include "core/parameters.h"
#include "core/types.h"

// Naive Bayes over discretised inputs: per class a prior and, per input, the
// Laplace-smoothed frequencies of its intervals.
struct t_NaiveBayes {
  scalar ***freq;      // [class][input][interval]; each [c][j] sums to 1
  scalar **limit;      // [input][interval]: upper limits, non-decreasing
  scalar *class_freq;  // prior of each class
  int *n_intervals;    // intervals of each input
};

// Trains on the selected instances (all when selection is absent) with the
// discretisation of "Naive Bayes classifier discretization" (t_NBCInterval).
// No instance to train on ends the run (code 6).
void TrainNBCClassifier(const t_Parameters *p, t_NaiveBayes *cl, int n, const int *labels, int d,
                        scalar **x, int classes, const int *selection);
// Interval of value v of input j: the first whose limit is at least v, the
// last when there is none.
int NBCInterval(const t_NaiveBayes *cl, int j, scalar v);
// The class of the largest log score (ln prior plus the ln frequencies of the
// inputs whose mask is non-zero), ties to the lowest; output, when given,
// receives the posterior of every class.
int NBCOutput(const t_NaiveBayes *cl, const scalar *instance, int d, int classes, scalar *output,
              const int *mask);
// Posterior of the true class minus the largest posterior of the others.
scalar NBCMargin(const t_NaiveBayes *cl, const scalar *instance, int d, int classes,
                 const int *mask, int true_label);
void FreeNBC(t_NaiveBayes *cl, int d, int classes);

#endif
