#ifndef LEARNERS_EXTERNAL_LEARNERS_H
#define LEARNERS_EXTERNAL_LEARNERS_H

#include "core/parameters.h"
#include "core/types.h"

// Learners that run as programs outside the process: the training and test
// sets are written to files named after a prefix, the program is started
// (found on PATH) and its predictions are read back.
enum t_ExternalLearner {
  elRandomForest = 0,
  elXGBoost,
  elNaiveBayes,
  elDeepLearning,
  elDecisionTree,
  elPLSDA
};
#define EXTERNAL_LEARNERS 6

// Arguments shared by the routes. Test set (tx, m, tlabels, test_index) and
// training set (x, n, labels, index) as in the learner framework: rows, a
// class 0..classes-1 each, sparse index lists when index is given; selection
// (or NULL) keeps the training instances whose entry is non-zero; mask (or
// NULL) the inputs whose entry is non-zero. confusion receives
// [true][predicted] counts. Margins are computed only when average_margin and
// minimum_margin are both given (margins, when given, receives each test
// instance's); the two-class scores of the positive class over the other one
// only when both lists are given, sized to the test instances of the
// positive class and of the others. Every fault of a program or of its
// result files ends the run.

// Trains the external learner of the type (t_ExternalLearner) on the training
// set, at most "Maximum number of instances for training" of its selected
// instances (a class-stratified sample when there are more), and classifies
// the test set. The random forest runs through `ranger` when "Use 'ranger'
// for random forest" is set, which gives no scores.
void GetExternalClassifierConfusionMatrix(const t_Parameters *p, int type, scalar **tx, int m,
                                          const int *tlabels, const int *selection,
                                          const int *mask, int classes, int d, scalar **x, int n,
                                          const int *labels, int **test_index, int **index,
                                          int **confusion, const char *prefix,
                                          scalar *average_margin, scalar *minimum_margin,
                                          scalar *margins, int positive, scalar *positive_scores,
                                          scalar *negative_scores);

// The learner programs of the toolkit, one per type.
void GetConfusionMatrixWithPython(const t_Parameters *p, scalar **tx, int m, const int *tlabels,
                                  const int *selection, const int *mask, int classes, int d,
                                  scalar **x, int n, const int *labels, int **test_index,
                                  int **index, int **confusion, const char *prefix,
                                  scalar *average_margin, scalar *minimum_margin, scalar *margins,
                                  int type, int positive, scalar *positive_scores,
                                  scalar *negative_scores);

// The random forest of `ranger`; margins from the votes of its trees.
void GetRandomForestConfusionMatrix(const t_Parameters *p, scalar **tx, int m, const int *tlabels,
                                    const int *selection, const int *mask, int classes, int d,
                                    scalar **x, int n, const int *labels, int **test_index,
                                    int **index, int **confusion, const char *prefix,
                                    scalar *average_margin, scalar *minimum_margin,
                                    scalar *margins);

// Whether the type's route gives two-class scores.
bool ExternalLearnerGivesScores(const t_Parameters *p, int type);

// File writers; each creates or truncates the file and writes every value
// with all its digits ("%.17g"). The value table: per instance every input
// (value times mask entry, 0 for an input the mask leaves out) and the class.
// The LIBSVM format: the class and "j:value" for each input the mask uses,
// zeros included. Both write the selected instances. The sparse LIBSVM
// format: the class and the stored features of each instance's index list,
// every instance, no mask.
void SaveCSVFormat(scalar **x, int n, int d, const int *labels, const int *mask,
                   const int *selection, const char *path);
void SaveLIBsvmFormat(scalar **x, int n, int d, const int *labels, const int *mask,
                      const int *selection, const char *path);
void SaveLibSVMData(scalar **x, int **index, const int *labels, int n, const char *path);
// The table `ranger` reads: a header "x<j> ... Class" of the inputs the mask
// uses, then their values and the class + 1 for the selected instances.
void SaveRangerTable(scalar **x, int n, int d, const int *labels, const int *mask,
                     const int *selection, const char *path);

#endif
