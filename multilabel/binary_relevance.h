#ifndef MULTILABEL_BINARY_RELEVANCE_H
#define MULTILABEL_BINARY_RELEVANCE_H

#include "core/parameters.h"
#include "core/types.h"
#include "learners/learner.h"
#include "multilabel/mlknn.h"

// Binary relevance (one two-class learner per label) and classifier chains
// (one learner per link of a random chain of the labels, each link also
// seeing the labels before it).

// The models of BR or CC as a multi-label classifier keeps them. models has
// L entries: by label for BR, by chain position for CC; chain[p] is the label
// of link p (CC only). The learners are released with the record.
struct t_LabelLearners {
  int kind;  // t_Classifier of every model
  int L;
  int d;     // inputs of the data; CC link p has d + p
  bool chained;
  bool trained;
  t_Learner *models;
  int *chain;
  const t_Parameters *p;  // the record the models were trained with, read on release
};

void CreateLabelLearners(t_LabelLearners *b, int L, int d, int kind, bool chained);
// Releases the trained models, if any; the record stays usable.
void ReleaseLabelModels(t_LabelLearners *b);
void FreeLabelLearners(t_LabelLearners *b);

// Thins the selection (n entries, > 0 selected) of one label's 0/1 targets in
// place: every selected instance of the minority target stays, one of the
// majority target stays when a uniform draw is below c(minority)/c(majority).
// A label whose minority target has no selected instance keeps its selection.
void UndersampleDataWithLabel(const t_Parameters *p, const int *targets, int *selection, int n);

// Both trainings take the data's sparse index lists (train->index, BR only:
// CC refuses sparse data), an input mask of d entries or none (every input),
// the flat selection or none, and the per-label selection or none, whose row
// l, when given, trains the model of label l in place of the flat one. With
// cross_validate the learner's hyper-parameters are tuned for every label
// before it is trained and stay in the parameter record.
void TrainBinaryRelevanceModels(const t_Parameters *p, const t_MLTrainingSet *train,
                                t_Learner *models, const int *mask, bool cross_validate, int kind,
                                const int *selection, int **label_selection);
// Draws a new chain into chain (L entries) and trains its links; link p
// sees the d inputs and the 0/1 values of labels chain[0 .. p-1].
void TrainClassifierChainModels(const t_Parameters *p, const t_MLTrainingSet *train,
                                t_Learner *models, const int *mask, bool cross_validate, int kind,
                                const int *selection, int **label_selection, int *chain);

// Both write the ascending list of predicted labels, its length and one score
// per label (the margin of the label's presence over its absence).
void BinaryRelevanceClassifyInstance(const t_Parameters *p, const scalar *x, const int *index,
                                     const t_MLTrainingSet *train, const t_LabelLearners *b,
                                     int *predicted, int *n_predicted, scalar *scores);
// Link p reads the 0/1 decisions of the links before it, as it was trained
// on their labels' 0/1 values; with "CC feed margins" it reads their scores.
// A sparse instance (index given) ends the run.
void ClassifierChainClassifyInstance(const t_Parameters *p, const scalar *x, const int *index,
                                     const t_MLTrainingSet *train, const t_LabelLearners *b,
                                     int *predicted, int *n_predicted, scalar *scores);

// Shared by both trainings.

// Stops the run for a base learner that BR or CC cannot use.
void RefuseBaseLearner(int kind, const char *message);
// Whether BR and CC can use the learner kind.
bool BaseLearnerAccepted(int kind);
// L rows of n 0/1 targets: entry (l, i) is 1 when instance i has label l.
int **BinaryTargets(const t_MLTrainingSet *train);
// The selection in force for a label: its per-label row, else the flat
// selection; with undersampling on, a thinned copy in working (n entries).
const int *LabelTrainingSelection(const t_Parameters *p, const int *targets, int n,
                                  const int *selection, int **label_selection, int label,
                                  int *working);

#endif
