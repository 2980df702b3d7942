#ifndef MODULES_DEMOC_DEMOC_FEAT_H
#define MODULES_DEMOC_DEMOC_FEAT_H

// The module democ_feat: the vote graph (vote_graph.h), its selection by a
// pair of thresholds (graph_selection.h), the data complexity measures
// (complexity_measures.h) and the feature threshold evaluation below, which
// chooses the pair of thresholds whose feature subset gives the best
// compromise between classification quality and reduction.
//
// The caller owns every argument: the data set (instances dense rows of
// inputs values, labels 0 .. classes-1), the partition of the instances into
// n_subsets subsets (a subset number per instance), the vote graph over the
// inputs (graph_votes->nodes == inputs: one node per feature, filled by the
// program that cast the votes) and the two threshold outputs (one scalar
// each). The module allocates and releases its working state within a call.
//
// Settings read (t_Parameters, key in brackets):
//   graph_selection ("Graph selection method"; AllGraphs tries every method)
//   graph_feature_subset_evaluation ("Graph feature subset evaluation"):
//     Classifier trains "Votes evaluator classifier" over the folds of the
//     partition (threshold_evaluation.h: ScoreWithFolds, with the subset as
//     the learner's input mask, "Evaluation folds" folds, 0 for as many as
//     instances), MFDR (F1), VOOR (product of |F2| over class pairs,
//     minimised), MFE (largest |F3|), CF ((1 - VOOR + MFE + MFDR) / 3),
//     LOOR (sum of |F2|, minimised), RIIC (1-NN leave-one-out error,
//     minimised)
//   "Maximum feature selection thresholds" (per list, 0: all; below 0 stops,
//     code 6), "Select with sorted graph", "Exponential evaluation of feature
//     reduction", "Threshold evaluation accuracy weight" and "... reduction
//     weight" (their sum must be above 0, code 6), "Coefficient as geometric
//     mean", "Coefficient as harmonic mean", "Classification performance as
//     percentage", "Cross-validate hyper-parameters", "Performance measure",
//     "Verbose", "Show progress", "Show all progress", and out_file, where
//     the table of every pair is written (with "Verbose" >= 0).

#include "core/parameter_enums.h"
#include "core/parameters.h"
#include "core/types.h"
#include "modules/democ/complexity_measures.h"
#include "modules/democ/graph_selection.h"
#include "modules/democ/threshold_evaluation.h"
#include "modules/democ/vote_graph.h"

// With graph_selection AllGraphs: evaluates MajorMinorThreshold, then the
// other five methods in order, a later method replacing the best only when
// its coefficient is strictly better (larger; smaller for the minimised
// evaluations), writes "Best selection method: <name>" to the output file
// and returns the best method with its thresholds. Otherwise evaluates
// graph_selection alone and returns it.
t_GraphSelection FSGraphDemocraticThresholdEvaluation(const t_Parameters *parm, scalar **data,
                                                      const int *labels, int instances, int inputs,
                                                      const int *partition, int n_subsets,
                                                      const t_Graph *graph_votes, int minority,
                                                      int classes, scalar *major_threshold,
                                                      scalar *minor_threshold);

// One method: writes its best thresholds and returns its best coefficient.
scalar FSGraphDemocraticThresholdEvaluationForSelectionMethod(
  const t_Parameters *parm, scalar **data, const int *labels, int instances, int inputs,
  const int *partition, int n_subsets, const t_Graph *graph_votes, int minority, int classes,
  scalar *major_threshold, scalar *minor_threshold, int graph_selection_method);

// The same, handing back every pair tried (table) instead of the thresholds
// alone: the performance, reduction and coefficient of each pair.
scalar FSGraphThresholdTable(const t_Parameters *parm, scalar **data, const int *labels,
                             int instances, int inputs, const int *partition, int n_subsets,
                             const t_Graph *graph_votes, int minority, int classes,
                             int graph_selection_method, t_ThresholdTable *table);

// Whether an evaluation is minimised (VOOR, LOOR, RIIC).
bool MinimisedEvaluation(int graph_feature_subset_evaluation);

#endif
