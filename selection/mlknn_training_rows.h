#ifndef SELECTION_MLKNN_TRAINING_ROWS_H
#define SELECTION_MLKNN_TRAINING_ROWS_H

#include "core/parameters.h"
#include "core/types.h"
#include "multilabel/ml_classifier.h"
#include "multilabel/mlknn.h"

// Trains ML-kNN (one k for every label) on a flat selection, or on every
// instance when selection is absent, and classifies every training instance
// through the neighbours cache, as TrainAndClassifyTrainingSet does and with
// the same tables, labels and scores to the last bit. It is the form that
// instance selection calls thousands of times: an instance's neighbours are
// walked once and their labels added as rows of bytes, and the decision and
// score of a label depend only on how many neighbours carry it, so they are
// looked up in a table of L x (k + 1) entries. Scratch is kept per thread.
// Returns false, doing nothing, where it does not apply: no cache, k outside
// 0..255, no labels, local-k multi-selection, or a training without the
// instance itself whose walks could meet it (CacheWalksMeetSelf).
bool MLkNNOnTrainingRows(const t_Parameters *p, const t_MLTrainingSet *train,
                         const int *selection, cachecell **cache, t_MLkNN *model,
                         t_MLPrediction *out);

// The same training and classification, measured without writing the rows
// out: the Hamming loss and the average precision (each when its place is
// given) of the predictions against the training labels, equal to the last
// bit to HammingLoss and AveragePrecision of the rows. Scores enter the
// average precision by their rank among the L x (k + 1) possible ones.
// Returns false, with the model trained or not, where it does not apply: as
// above, or with an average precision when a score is not a number.
bool MLkNNMeasuresOnTrainingRows(const t_Parameters *p, const t_MLTrainingSet *train,
                                 const int *selection, cachecell **cache, t_MLkNN *model,
                                 scalar *hamming_loss, scalar *average_precision);

#endif
