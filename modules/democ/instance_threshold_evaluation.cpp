// The instance threshold evaluation: the pair of thresholds whose instance
// subset trains the best learner for the fewest instances.
#include "modules/democ/democ_inst.h"

#include <cstdio>

#include "core/errors.h"

// Names the public entry point in the error messages of CheckThresholdWeights and
// CheckFoldScoring, even when ISGraphThresholdTable raises them.
static const char *const where = "ISGraphDemocraticThresholdEvaluationForSelectionMethod";

// Validates the arguments, builds the fold scoring over all features and runs
// EvaluateGraphThresholds with instance rules, so S from each selection becomes the mask of kept
// instances. Fills the table and returns its best coefficient.
scalar ISGraphThresholdTable(const t_Parameters *parm, scalar **data, const int *labels,
                             int instances, int inputs, const int *partition, int n_subsets,
                             const t_Graph *graph_votes, int minority, int classes,
                             int graph_selection_method, int **index, t_ThresholdTable *table)
{
  CheckThresholdWeights(parm, where);
  // The selection S is read as a kept flag per instance in ScoreWithFolds, so the graph must have
  // exactly one node per instance.
  if (instances < 1 || graph_votes->nodes != instances)
    OnErrorExit(INVALID_ARGUMENTS,
                "ISGraphDemocraticThresholdEvaluationForSelectionMethod: the vote graph must "
                "hold one node per instance");
  // Only real methods below AllGraphs are accepted; ISGraphDemocraticThresholdEvaluation loops
  // over them when AllGraphs is asked for.
  if (graph_selection_method < 0 || graph_selection_method >= AllGraphs)
    OnErrorExit(UNSPECIFIED_ERROR, "I should not be here...");
  int evaluation = parm->graph_feature_subset_evaluation;
  // The estimators from gsMfdr to gsRiic in enum order are refused for instance selection.
  if (evaluation >= gsMfdr && evaluation <= gsRiic)
    OnErrorExit(INVALID_ARGUMENTS, "Bad estimator for graph instance selection");
  int kind = parm->votes_evaluator_classifier;
  if (index != NULL && (kind == clSVM || kind == clC45))
    OnErrorExit(NOT_IMPLEMENTED, "Sparse format for C4.5/SVM");
  // With eval_folds 0 the fold count is the number of instances, which is at least the size of
  // each subset. ScoreWithFolds then gives every member its own block, which is leave-one-out
  // within each subset.
  t_FoldScoring folds = {parm, data, labels, instances, inputs, index, partition, n_subsets,
                         classes, minority, parm->eval_folds > 0 ? parm->eval_folds : instances,
                         false, NULL};
  // A negative fold count is kept negative so that CheckFoldScoring stops the run. That check only
  // runs when a learner will actually score, that is with gsClassModel and an accuracy weight
  // above 1e-6.
  if (parm->eval_folds < 0)
    folds.folds = -1;
  if (evaluation == gsClassModel && parm->alpha_ok > 1e-6)
    CheckFoldScoring(folds, where);

  t_GraphEvaluation e;
  e.p = parm;
  e.graph = graph_votes;
  e.nodes = instances;
  e.method = graph_selection_method;
  e.cap = parm->max_isel_thresholds;
  e.cap_key = "Maximum instance selection thresholds";
  e.minimised = false;
  e.exponential_reduction = false;
  e.instance_rules = true;
  // Only gsClassModel trains learners, on all features (mask NULL) and only on kept instances. Any
  // other estimator scores 0, so the reduction alone decides.
  e.score = [&](const int *S) {
    return evaluation == gsClassModel ? ScoreWithFolds(folds, NULL, S) : 0.0;
  };
  return EvaluateGraphThresholds(e, table);
}

// Returns the best coefficient of the method and writes the thresholds of its best pair. Each
// threshold is -1 when ChooseBest picked no pair.
scalar ISGraphDemocraticThresholdEvaluationForSelectionMethod(
  const t_Parameters *parm, scalar **data, const int *labels, int instances, int inputs,
  const int *partition, int n_subsets, const t_Graph *graph_votes, int minority, int classes,
  scalar *major_threshold, scalar *minor_threshold, int graph_selection_method, int **index)
{
  t_ThresholdTable table;
  scalar best = ISGraphThresholdTable(parm, data, labels, instances, inputs, partition, n_subsets,
                                      graph_votes, minority, classes, graph_selection_method,
                                      index, &table);
  *major_threshold = table.best_major >= 0 ? table.major[table.best_major] : -1;
  *minor_threshold = table.best_minor >= 0 ? table.minor[table.best_minor] : -1;
  return best;
}

t_GraphSelection ISGraphDemocraticThresholdEvaluation(const t_Parameters *parm, scalar **data,
                                                      const int *labels, int instances, int inputs,
                                                      const int *partition, int n_subsets,
                                                      const t_Graph *graph_votes, int minority,
                                                      int classes, scalar *major_threshold,
                                                      scalar *minor_threshold, int **index)
{
  auto evaluate = [&](int method, scalar *major, scalar *minor) {
    return ISGraphDemocraticThresholdEvaluationForSelectionMethod(
      parm, data, labels, instances, inputs, partition, n_subsets, graph_votes, minority, classes,
      major, minor, method, index);
  };
  // For AllGraphs every method is tried. A later method wins only with a strictly larger
  // coefficient, so on ties the earlier method is kept; for example, MinorThreshold tying
  // MajorMinorThreshold leaves MajorMinorThreshold.
  if (parm->graph_selection != AllGraphs) {
    evaluate(parm->graph_selection, major_threshold, minor_threshold);
    return (t_GraphSelection)parm->graph_selection;
  }
  int best_method = MajorMinorThreshold;
  scalar best = evaluate(MajorMinorThreshold, major_threshold, minor_threshold);
  for (int method = MinorThreshold; method < AllGraphs; method++) {
    // The method's thresholds go to temporaries, so the caller's outputs change only when that
    // method wins.
    scalar major, minor;
    scalar coefficient = evaluate(method, &major, &minor);
    if (coefficient > best) {
      best = coefficient;
      best_method = method;
      *major_threshold = major;
      *minor_threshold = minor;
    }
  }
  if (parm->out_file != NULL)
    fprintf(parm->out_file, "Best selection method: %s\n", GraphSelectionName(best_method));
  return (t_GraphSelection)best_method;
}
