#ifndef LEARNERS_ELM_H
#define LEARNERS_ELM_H

#include "core/parameters.h"
#include "core/types.h"

// Extreme learning machine: one hidden layer of n_nodes nodes whose input
// weights are drawn once; only the hidden-to-output weights are fitted, as
// the least-squares solution through the pseudo-inverse of the hidden
// responses.
struct t_ELM {
  int n_nodes;
  scalar **ih_w;  // n_nodes rows of d + 1: input weights, the bias last
  scalar **ho_w;  // classes rows of n_nodes: row c gives the output of class c
  int h;          // t_Transfer of the hidden nodes
  scalar a, b;    // parameters of the transfer function
};

// Fills a record allocated by the caller: sizes and transfer settings from
// the parameters and every weight drawn in [-1, 1), input weights row by row
// first, then the output weights. Needs standardised inputs ("Typify").
void CreateAndInitializeELM(const t_Parameters *p, t_ELM *elm, int d, int classes);
// Fits ho_w to targets +1 for the instance's class and -1 elsewhere, over the
// selected instances (all when selection is absent). An input whose mask is 0
// takes no part in the hidden responses.
void TrainELM(t_ELM *elm, scalar **x, const int *labels, int n, int d, int classes,
              const int *selection, const int *mask);
// The class of the largest output (ties to the lowest); output, when given,
// receives the classes outputs.
int ELMPredictClass(const t_ELM *elm, const scalar *instance, int d, int classes, const int *mask,
                    scalar *output);
// Output of the true class minus the largest output of the other classes.
scalar ELMMargin(const t_ELM *elm, const scalar *instance, int d, int classes, const int *mask,
                 int true_label);
void DestroyELM(t_ELM *elm, int classes);

#endif
