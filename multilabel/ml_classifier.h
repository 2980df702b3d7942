#ifndef MULTILABEL_ML_CLASSIFIER_H
#define MULTILABEL_ML_CLASSIFIER_H

#include "core/digit_width.h"
#include "core/parameters.h"
#include "core/types.h"
#include "multilabel/binary_relevance.h"
#include "multilabel/laml_knn.h"
#include "multilabel/laml_ksnn.h"
#include "multilabel/mlknn.h"
#include "multilabel/mlksnn.h"

#define ML_METHODS 6

// Display names of the multi-label methods, by t_MultiLabelMethod.
extern const char *const ml_method[ML_METHODS];


// A multi-label classifier: the model record of its method.
struct t_MLClassifier {
  int method;
  t_MLkNN mlknn;
  t_LAMLkNN lamlknn = {};
  t_MLksNN mlksnn = {};
  t_LAMLksNN lamlksnn = {};
  t_LabelLearners learners = {};  // BR and CC
};

// Rows to classify with their sparse index lists (absent when dense).
struct t_MLInstances {
  scalar **x;
  int **index;
  int m;
};

// What a classifier says of a set of instances.
struct t_MLPrediction {
  scalar **scores;   // per instance, a score per label
  int **predicted;   // per instance, an ascending list of predicted labels
  int *n_predicted;
  bool label_set_ready;
  bool ranking_ready;
};

// LAML-kNN and LAML-k'sNN need the training set they will be trained on (its
// size, inputs and storage) and their number of clusters. ML-k'sNN starts
// from the per-label k's when given, LAML-k'sNN from the per-cluster ones
// (rows of "LAML-kNN maximum number of clusters"); absent or -1 k's are
// searched at the first training. BR and CC need the training set for its
// number of inputs.
void CreateMultiLabelClassifier(const t_Parameters *p, t_MLClassifier *c, int method, int L, int k,
                                const t_MLTrainingSet *train = NULL, int clusters = 0,
                                const int *ks = NULL, int **cluster_ks = NULL);
// The neighbour count, and for LAML-kNN the number of clusters, of the next
// training; LAML-kNN clusters afresh there. ML-k'sNN takes the L per-label
// k's when given.
void SetNeighboursAndClusters(t_MLClassifier *c, int k, int clusters, const int *ks = NULL);
void TrainMultiLabelClassifier(const t_Parameters *p, t_MLClassifier *c,
                               const t_MLTrainingSet *train, const int *selection,
                               cachecell **cache, int **label_selection);
// Classifies rows 0 .. m-1 in order; a row's number is its row in the cache.
void ClassifyDataset(const t_Parameters *p, t_MLClassifier *c, const t_MLInstances *rows,
                     const t_MLTrainingSet *train, const int *selection, cachecell **cache,
                     int **label_selection, t_MLPrediction *out);
void FreeMLClassifier(t_MLClassifier *c, int L);

// Prediction buffers of rows x columns of the calling thread, kept across
// calls: searches evaluate thousands of candidates of one size, and
// allocating 2 rows per instance for each would cost a noticeable share of an
// evaluation. Valid until the thread's next call, which a training that
// searches its own hyper-parameters may make.
t_MLPrediction PredictionScratch(int rows, int columns);

// Trains the record on the selection and classifies every training instance
// through the cache, finding each instance's neighbours once for both: ML-kNN,
// and ML-k'sNN whose k's are set, without per-label selection. Returns false,
// doing nothing, for any other case.
bool TrainAndClassifyTrainingRows(const t_Parameters *p, t_MLClassifier *c,
                                  const t_MLTrainingSet *train, const int *selection,
                                  cachecell **cache, int **label_selection, t_MLPrediction *out);

// "Actual\tPredicted" and, per instance, the L actual then the L predicted flags.
void SaveMLOutputs(const char *path, int m, int L, int **predicted, const int *n_predicted,
                   int **actual, const int *n_actual);

// The two average lines and the metric blocks of a classified set under the
// name, then the outputs file when a path is given.
void ReportMLPrediction(const t_Parameters *p, const char *name, const t_MLPrediction *out, int m,
                        int L, int **actual, const int *n_actual, const char *outputs_path);

// Trains every enabled method on the selected training instances and reports
// its metrics on the test set. outputs_base, when given, names the outputs
// files. ks and la_ks are the per-label and per-cluster k's instance
// selection may have set (-1 when not).
void TestAllMultiLabelClassifiers(const t_Parameters *p, const t_MLInstances *test,
                                  int **test_labels, const int *test_n_labels,
                                  const t_MLTrainingSet *train,
                                  const int *selection, cachecell **cache, int **label_selection,
                                  const char *outputs_base, int k, const int *ks = NULL,
                                  int **la_ks = NULL);

#endif
