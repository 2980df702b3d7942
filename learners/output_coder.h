#ifndef LEARNERS_OUTPUT_CODER_H
#define LEARNERS_OUTPUT_CODER_H

#include "core/parameters.h"
#include "core/types.h"
#include "learners/learner.h"

// One-versus-one output coder: one two-class learner of kind binary_learner
// per pair of classes. Column b of the coding matrix M (classes rows) holds
// +1 in the row of the pair's first class, -1 in the row of its second and 0
// elsewhere; the pairs (i, j), i < j, take the columns in order of i, then j.
struct t_OutputCoder {
  int **M;
  int n_binary;
  int binary_learner;  // t_Classifier
  t_Learner **binary;
};

t_OutputCoder *CreateOneVsOneClassifier(const t_Parameters *p, int classes);
// Trains the learner of every column on the instances of its two classes
// (first class as 0, second as 1) that the selection keeps.
void OutputCodingTraining(const t_Parameters *p, scalar **x, int n, const int *labels, int d,
                          int classes, int **index, const int *mask, const int *selection,
                          bool release, t_Learner *learner);
// The class with the most pairwise votes, the first on ties.
int OneVsOneOutput(const t_Parameters *p, const t_OutputCoder *coder, const scalar *instance,
                   const int *mask, int d, int classes, scalar **x, int n, const int *labels,
                   const int *selection);
void FreeOutputCoder(const t_Parameters *p, t_OutputCoder **coder, int classes, int d);

#endif
