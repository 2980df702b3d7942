#ifndef MODULES_DEMOC_DEMOC_INST_H
#define MODULES_DEMOC_DEMOC_INST_H

// The module democ_inst (links democ_feat): the instance threshold
// evaluation, which chooses the pair of thresholds whose instance subset
// gives the best compromise between the performance of a learner trained on
// the kept instances and the reduction of the training set, and a k-NN
// classification over a list of prototypes.
//
// The caller owns every argument: the data set (instances rows of inputs
// values, dense, or sparse with index: one index list per row, ascending
// 1-based feature numbers ending with -1), labels 0 .. classes-1, the
// partition of the instances into n_subsets subsets, the vote graph over the
// instances (graph_votes->nodes == instances: one node per instance, filled
// by the program that cast the votes) and the two threshold outputs.
//
// It runs as the feature evaluation of democ_feat.h with these differences:
// the selection has one entry per instance and the reduction of a pair is
// 1 - kept / instances; the thresholds are capped by "Maximum instance
// selection thresholds"; only "Graph feature subset evaluation: Classifier"
// scores (MFDR .. RIIC stop the run, code 6, "Bad estimator for graph
// instance selection"): the learner trains on the kept instances of each
// subset outside the validation block and classifies the whole block,
// without an input mask, with the rows' index lists when sparse (the
// learners that take no sparse rows stop, code 1; sparse rows with "SVM" or
// "C4.5" stop at once, code 1, "Sparse format for C4.5/SVM");
// "Performance measure: Margin" stops (code 1, "Margin performance
// measure"). The best pair is the last one whose coefficient is >= the best
// so far, which starts at -1: when no pair reaches -1 the thresholds are left
// at -1 and the run goes on. Progress lines of the minor loop end with a
// newline, and the report's header names "Instances" with "Verbose" >= 1,
// each row then listing the kept instances (1-based).

#include "core/parameter_enums.h"
#include "core/parameters.h"
#include "core/types.h"
#include "modules/democ/democ_feat.h"

// With graph_selection AllGraphs: every method from MajorMinorThreshold on,
// a later one taken only when strictly better, then "Best selection method:
// <name>" in the output file. Otherwise graph_selection alone. Returns the
// method whose thresholds were written.
t_GraphSelection ISGraphDemocraticThresholdEvaluation(const t_Parameters *parm, scalar **data,
                                                      const int *labels, int instances, int inputs,
                                                      const int *partition, int n_subsets,
                                                      const t_Graph *graph_votes, int minority,
                                                      int classes, scalar *major_threshold,
                                                      scalar *minor_threshold, int **index);

// One method: writes its best thresholds (-1 when none) and returns its
// best coefficient.
scalar ISGraphDemocraticThresholdEvaluationForSelectionMethod(
  const t_Parameters *parm, scalar **data, const int *labels, int instances, int inputs,
  const int *partition, int n_subsets, const t_Graph *graph_votes, int minority, int classes,
  scalar *major_threshold, scalar *minor_threshold, int graph_selection_method, int **index);

// The same, handing back every pair tried.
scalar ISGraphThresholdTable(const t_Parameters *parm, scalar **data, const int *labels,
                             int instances, int inputs, const int *partition, int n_subsets,
                             const t_Graph *graph_votes, int minority, int classes,
                             int graph_selection_method, int **index, t_ThresholdTable *table);

// The class of instance among the n_protos prototypes protos (prototype p
// is instance list[p] of the caller's numbering; label is indexed by that
// number) by its k nearest ones: distances by
// EuclideanDistanceSparseDataSubspace over inputs with subspace as integer
// weights (absent: every input once), sparse when instance_index and
// protos_index are both given (dense when both are absent). A prototype
// enters the slots before the first one whose distance is not smaller, so
// of two at equal distance the later one stands first. nearest (k ints)
// receives the instance numbers of the slots, -1 for a slot left empty
// (more slots than prototypes); empty slots cast no vote. With
// knn_with_weighted_votes the votes are WeightVotes' (learners/knn.h), else
// one per filled slot. Returns the class with most votes, the lowest of
// equal ones. k <= 0 stops the run (code 6, "k value <= 0").
int kNearestNeighbourWithListSubspaceSparse(const scalar *instance, const int *list,
                                            scalar **protos, int n_protos, int inputs, int k,
                                            int *nearest, const int *label, const int *subspace,
                                            int classes, bool knn_with_weighted_votes,
                                            const int *instance_index, int **protos_index);

#endif
