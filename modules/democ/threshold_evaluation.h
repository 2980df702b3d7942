#ifndef MODULES_DEMOC_THRESHOLD_EVALUATION_H
#define MODULES_DEMOC_THRESHOLD_EVALUATION_H

// The pieces the three threshold evaluations share (library democ_feat):
// candidate threshold lists, the scoring of a selection by a learner over
// the folds of a partition, the coefficient of a pair, and the table of all
// pairs that an evaluation fills and reports.

#include <functional>
#include <vector>

#include "core/parameters.h"
#include "core/types.h"
#include "learners/learner.h"

// ---------------------------------------------------------------------------
// Threshold lists

// values sorted ascending without duplicates; when cap is above 0 and below
// their number, cap evenly spaced values from the smallest to the largest
// (each the previous plus (largest - smallest) / (cap - 1); a cap of 1 keeps
// the smallest). A negative cap stops the run (code 6) naming key.
std::vector<scalar> ThresholdList(std::vector<scalar> values, int cap, const char *key);

// Major thresholds of a graph method: the node values and 0 for the
// methods that try majors (MajorMinor...), 0 alone for the others.
// Minor thresholds: the values of the edges, and 0 when some pair of nodes
// has no edge (or there is no edge at all): the same list as if every pair
// were listed, at the cost of the edges only.
struct t_Graph;
std::vector<scalar> MajorThresholds(const t_Graph *graph, int nodes, int method, int cap,
                                    const char *key);
std::vector<scalar> MinorThresholds(const t_Graph *graph, int cap, const char *key);

// ---------------------------------------------------------------------------
// Scoring by a learner over the folds of a partition

// A data set cut into subsets, and how a selection of it is scored.
struct t_FoldScoring {
  const t_Parameters *p;  // "Votes evaluator classifier", "Performance measure",
                          // "Cross-validate hyper-parameters"
  scalar **data;
  const int *labels;
  int instances;
  int inputs;
  int **index;            // sparse index lists of the rows, or absent
  const int *partition;   // subset of each instance, 0 .. n_subsets-1
  int n_subsets;
  int classes;
  int minority;
  int folds;              // F; 0: the size of each subset (leave-one-out in it)
  bool margin_allowed;    // else "Performance measure: Margin" stops (code 1)
  // With sparse rows, a fold that trains stops the run (code 1) with this
  // message when given; otherwise the rows' index lists go to the learner.
  const char *sparse_training_stop;
};

// Checks what every scoring needs: a learner kind, a partition of
// n_subsets >= 1 subsets holding every instance, folds >= 0 (code 6).
void CheckFoldScoring(const t_FoldScoring &s, const char *where);

// Performance of the learner trained on the kept instances: for each subset
// s (its instances in order, c of them) and each fold f < F, the validation
// block is positions [f·c/F, (f+1)·c/F) of the subset (an empty block is
// skipped); the training set is the kept instances of the subset outside it,
// from the end of the block cyclically round to its start (with F = 1, the
// kept instances of the whole subset); a fold whose training set is empty is
// skipped. "Cross-validate hyper-parameters" tunes the learner on the
// training set first (the minority class as such). Each validation instance
// is classified into a confusion matrix [true][predicted], or with "Margin"
// its margin is summed. kept: one flag per instance, absent for all; mask:
// the learner's input mask, absent for all.
scalar ScoreWithFolds(const t_FoldScoring &s, const int *mask, const int *kept);

// The performance of a confusion matrix [true][predicted] by measure, with
// instances the number of instances of the whole data set (an instance no
// fold could classify counts as an error): "Accuracy" trace / instances;
// "GMean" sqrt of the rates of the minority class p and of class (p+1) mod 2
// (a rate whose denominator is at most 1e-6 is 0); "Kappa" (instances·trace
// - Σ row·column) / (instances² - Σ row·column), 0 when that denominator is
// at most 1e-6; "RecallMacro" the mean recall of the classes (0 for an empty
// row); "RecallMacroGMean" the classes-th root of their product; "Margin"
// margin_sum / instances. "auROC" and "auPRC" stop the run (code 1,
// "auROC/auPRC evaluation for thresholds"); other measures give 0.
scalar ConfusionPerformance(int measure, const std::vector<long> &confusion, int classes,
                            int instances, int minority, scalar margin_sum);

// ---------------------------------------------------------------------------
// Coefficients and the table of pairs

// Coefficient of performance P and reduction R with weights a (performance)
// and b (reduction): geometric (P^a R^b)^(1/(a+b)), 0 when P or R is below
// 0; harmonic (a + b) / (b/R + a/P) when both are above 1e-6, else 0;
// otherwise arithmetic (R·b + P·a) / (a + b).
scalar ThresholdCoefficient(scalar P, scalar R, scalar a, scalar b, bool geometric, bool harmonic);
// Stops the run (code 6) when the two weights sum to 0 or less.
void CheckThresholdWeights(const t_Parameters *p, const char *where);

// Every pair of thresholds an evaluation tried, in loop order (majors the
// outer loop). Entry [i][j] is at i * minor.size() + j.
struct t_ThresholdTable {
  std::vector<scalar> major;
  std::vector<scalar> minor;
  std::vector<scalar> performance;
  std::vector<scalar> reduction;
  std::vector<scalar> coefficient;
  std::vector<int> selected;  // nodes each pair selects
  int best_major = -1;        // indexes of the chosen pair, -1 when none
  int best_minor = -1;
  scalar best_coefficient = 0;
  int hits = 0;               // pairs whose selection was scored before
};


// One graph method's evaluation, as the feature (democ_feat) and instance
// (democ_inst) evaluations run it. For each major (outer loop, ascending)
// and minor threshold (inner loop, ascending): select with the method
// (SelectWithSortedGraph on a graph sorted once with "Select with sorted
// graph", else SelectWithGraph); the reduction is 1 - selected / nodes (with
// exponential_reduction tanh((1 - n/N)·10·e^(-0.025 N)) / tanh(10·e^(-0.025
// N)), the plain reduction where that denominator vanishes); the
// performance, with "Threshold evaluation accuracy weight" above 1e-6, is
// score(S) once per distinct selection (a table of scored selections keyed
// by their 0/1 text lives for the call), else 0. The first pair's
// performance is the reference of "Classification performance as
// percentage". A minimised evaluation turns every reduction r into 1 - r.
// Then the coefficient of every pair, the best pair (the last of equal
// coefficients in loop order) and the report to the output file.
struct t_Graph;
struct t_GraphEvaluation {
  const t_Parameters *p;
  const t_Graph *graph;
  int nodes;
  int method;                 // t_GraphSelection, not AllGraphs
  int cap;                    // maximum number of thresholds per list (0: all)
  const char *cap_key;        // its key, for the refusal of a negative cap
  bool minimised;
  bool exponential_reduction;
  // The instance evaluation's rules: the best is the last pair whose
  // coefficient is >= the best so far, starting at -1, and none may be taken;
  // progress lines of the minor loop end with a newline; the report's header
  // names "Instances". Otherwise the best starts at -1e21 (1e21 when
  // minimised) and finding none stops the run (code 9, "Major/minor
  // threshold -1").
  bool instance_rules;
  std::function<scalar(const int *S)> score;
};

// Fills the table and returns the best coefficient.
scalar EvaluateGraphThresholds(const t_GraphEvaluation &e, t_ThresholdTable *table);

#endif
