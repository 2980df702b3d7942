#ifndef LEARNERS_LEARNER_H
#define LEARNERS_LEARNER_H

#include <cstdio>

#include "core/parameters.h"
#include "core/types.h"
#include "learners/learner_helpers.h"
#include "learners/measures.h"
#include "learners/tuned_settings.h"

// Models of the learner kinds (t_Classifier); each kind's own files define them.
struct t_SVM;
struct t_C45Tree;
struct t_ClassModel;
struct t_ELM;
struct t_kNN;
struct t_NaiveBayes;
struct dt_node;
struct t_OutputCoder;
struct rf_node;

// A trained single-label learner: one pointer, whose active member the
// caller knows from the kind it keeps beside the handle.
union t_Learner {
  t_SVM *svm;
  t_C45Tree *tree;
  t_ClassModel *mlp;
  t_ELM *elm;
  t_kNN *knn;
  t_NaiveBayes *nbc;
  dt_node *dt;
  t_OutputCoder *ocoder;
  rf_node **forest;  // tree roots, the last one absent
};

#define LEARNER_KINDS 10

// Name of a learner kind as the parameter file writes it ("k-NN").
const char *LearnerName(int kind);

// Data sets are rows (x), an int label per instance in 0..classes-1, a count
// and d inputs. index: sparse index lists of the rows, absent for dense rows.
// mask: an int per input, 0 leaves it out (absent: every input). selection:
// an int per training instance, 0 leaves it out (absent: every instance).
// A kind outside t_Classifier is no learner: nothing is trained, its class is
// -1 and its margin -1.

void SingleClassifierTraining(const t_Parameters *p, int kind, scalar **x, int n,
                              const int *labels, int d, int classes, int **index, const int *mask,
                              const int *selection, bool release, t_Learner *learner);
int SingleClassifierOutput(const t_Parameters *p, int kind, const scalar *instance, int d,
                           int classes, const int *instance_index, const int *mask, scalar **x,
                           int n, const int *labels, const int *selection, t_Learner learner,
                           int true_label, cachecell **lists, int position, int **index);
scalar SingleClassifierMargin(const t_Parameters *p, int kind, const scalar *instance, int d,
                              int classes, const int *instance_index, const int *mask,
                              int true_label, scalar **x, int n, const int *labels,
                              const int *selection, t_Learner learner);
// Returns the predicted class and writes the score of the positive class over
// the other one, (positive + 1) mod 2.
int SingleClassifier2ClassOutput(const t_Parameters *p, int kind, const scalar *instance, int d,
                                 int classes, const int *instance_index, const int *mask,
                                 scalar **x, int n, const int *labels, const int *selection,
                                 t_Learner learner, int positive, scalar *score);
void SingleClassifierFree(const t_Parameters *p, t_Learner *learner, int kind, int classes, int d);
// What one classification of an instance gives: its class and, when asked,
// the two-class score of the positive class and the margin of its label.
struct t_Outcome {
  int predicted;
  scalar score;
  scalar margin;
};
// Classifies an instance as SingleClassifierOutput does and, with score or
// margin set, gives from the same classification the values that
// SingleClassifier2ClassOutput and SingleClassifierMargin give, to the last
// bit (their refusals included): the learner is evaluated once (k-NN scans
// the training set once when its rows are dense, every input is used and no
// neighbour lists are given). Fields not asked for are 0.
t_Outcome SingleClassifierOutcome(const t_Parameters *p, int kind, const scalar *instance, int d,
                                  int classes, const int *instance_index, const int *mask,
                                  scalar **x, int n, const int *labels, const int *selection,
                                  t_Learner learner, int true_label, cachecell **lists,
                                  int position, int **index, int positive, bool score,
                                  bool margin);

// Tunes the kind's hyper-parameters and returns them beside the record's
// values of the others; the record is left as loaded. Train with
// WithTunedSettings(p, chosen).
t_TunedSettings CrossValidatedSettings(const t_Parameters *p, scalar **x, int n, const int *labels,
                                       const int *mask, int d, int classes, int kind, int minority,
                                       const int *selection, int **index);

// Evaluation loops. A learner argument of NULL means "train one here (and
// release it)"; a given learner stays with the caller.

// Average margin over the evaluation set (ex, m, elabels); min_margin receives
// the smallest, margins (when given) each instance's.
scalar SingleClassifierDatasetMargin(t_Parameters *p, int kind, scalar **x, int n,
                                     const int *labels, scalar **ex, int m, const int *elabels,
                                     int d, int classes, const int *mask, scalar *min_margin,
                                     const t_Learner *learner, scalar *margins,
                                     const int *selection);
// Trains on the training set, classifies the test set into the test confusion
// matrix and writes its measures; with a training matrix and record, does the
// same for the training set. out_learner, when given, receives the learner.
void SingleClassifierEvaluation(t_Parameters *p, scalar **tx, int m, const int *tlabels,
                                scalar **x, int n, const int *labels, const int *mask, int d,
                                const int *selection, bool cross_validate, int classes, int kind,
                                t_Learner *out_learner, int positive, int **test_confusion,
                                int **training_confusion, t_Measures *test_measures,
                                t_Measures *training_measures, FILE *out, const char *test_title,
                                const char *training_title, cachecell **lists, int **test_index,
                                int **index);
// What a test evaluation keeps of its classification of the test set:
// outcomes (one per test instance) receives each instance's SingleClassifierOutcome,
// with scores and margins as asked.
struct t_KeptOutcomes {
  t_Outcome *outcomes;
  bool score;
  bool margin;
};
// SingleClassifierEvaluation that keeps the outcomes of the test instances.
void SingleClassifierEvaluationKeeping(t_Parameters *p, scalar **tx, int m, const int *tlabels,
                                       scalar **x, int n, const int *labels, const int *mask,
                                       int d, const int *selection, bool cross_validate,
                                       int classes, int kind, t_Learner *out_learner,
                                       int positive, int **test_confusion,
                                       int **training_confusion, t_Measures *test_measures,
                                       t_Measures *training_measures, FILE *out,
                                       const char *test_title, const char *training_title,
                                       cachecell **lists, int **test_index, int **index,
                                       const t_KeptOutcomes *keep);
// The test evaluation without reports; returns the accuracy on the test set.
// hits and predicted, when given, receive per test instance whether it was
// classified right and its class.
scalar SingleClassifierClassifyDataset(t_Parameters *p, int kind, scalar **tx, int m,
                                       const int *tlabels, scalar **x, int n, const int *labels,
                                       int d, int classes, const int *mask, const int *selection,
                                       bool cross_validate, int minority, t_Learner *out_learner,
                                       int *hits, int *predicted);
// Weighted error over the evaluation set: the summed weight (1/m each when
// absent) of its instances whose margin is not positive. The margins are taken
// against the training set when one is given, else against the evaluation set.
scalar SingleClassifierWeightedError(t_Parameters *p, int kind, const int *mask, scalar **ex, int d,
                                     int m, const int *elabels, int classes, int *hits,
                                     const scalar *weights, const t_Learner *learner,
                                     scalar *margins, scalar **x, int n, const int *labels);
// Cross-validation over contiguous blocks of n / "CV folds" instances.
void kFoldSingleClassifierEvaluation(t_Parameters *p, scalar **x, int n, const int *labels,
                                     const int *mask, int d, const int *selection, int classes,
                                     int kind, int positive, int **confusion,
                                     t_Measures *measures, FILE *out, const char *title,
                                     int folds);
// Two-class scores of the test instances, split by whether their label is the
// positive class; each list needs room for the test set.
void GetPositiveAndNegativeInstancesOutputs(t_Parameters *p, int kind, scalar **x, int n,
                                            const int *labels, scalar **tx, int m,
                                            const int *tlabels, scalar *positive_scores,
                                            scalar *negative_scores, int positive, int d,
                                            const t_Learner *learner, int classes,
                                            int **test_index, int **index, const int *selection,
                                            const int *mask);

#endif
