// The feature threshold evaluation: the pair of thresholds whose feature
// subset scores best for the least features.
#include "modules/democ/democ_feat.h"

#include <cmath>
#include <cstdio>

#include "core/errors.h"

static const char *const where = "FSGraphDemocraticThresholdEvaluationForSelectionMethod";

// True for the three measures where a lower score is better. Every other evaluation is maximised,
// both when thresholds are compared and when selection methods are compared.
bool MinimisedEvaluation(int evaluation)
{
  return evaluation == gsVoor || evaluation == gsLoor || evaluation == gsRiic;
}

// The score of a feature subset S by a data complexity measure.
static scalar ComplexityScore(int evaluation, scalar **data, const int *labels, int instances,
                              int inputs, int classes, const int *S)
{
  // Takes every unordered class pair (i > j) and combines the absolute overlap volumes. It
  // multiplies them from 1 when product is set and adds them from 0 otherwise. With fewer than two
  // classes there are no pairs, so the result is 1 or 0.
  auto voor = [&](bool product) {
    scalar v = product ? 1 : 0;
    for (int i = 0; i < classes; i++)
      for (int j = 0; j < i; j++) {
        scalar o = std::fabs(VolumeOfOverlapRegion(data, instances, labels, i, j, inputs, S));
        v = product ? v * o : v + o;
      }
    return v;
  };
  // The largest absolute feature efficiency over all class pairs. It stays -1 when there are fewer
  // than two classes.
  auto mfe = [&]() {
    scalar best = -1;
    for (int i = 0; i < classes; i++)
      for (int j = 0; j < i; j++) {
        scalar e = std::fabs(MaximumFeatureEfficiency(data, instances, labels, i, j, S, inputs));
        if (e > best)
          best = e;
      }
    return best;
  };
  switch (evaluation) {
  case gsMfdr:
    return MaximumFishersDiscriminantRatio(data, labels, instances, inputs, classes, S);
  case gsVoor:
    return voor(true);
  case gsMfe:
    return mfe();
  // Averages three terms: one minus the overlap product, the efficiency and the Fisher ratio. For
  // example, overlap 0.2, efficiency 0.8 and ratio 0.5 give (0.8 + 0.8 + 0.5) / 3 = 0.7.
  case gsCf:
    return (1 - voor(true) + mfe() +
            MaximumFishersDiscriminantRatio(data, labels, instances, inputs, classes, S)) /
           3;
  case gsLoor:
    return voor(false);
  case gsRiic:
    return RIICComplexityMeasure(data, instances, labels, inputs, NULL, S);
  // An unknown evaluation scores every subset 0.
  default:
    return 0;
  }
}

scalar FSGraphThresholdTable(const t_Parameters *parm, scalar **data, const int *labels,
                             int instances, int inputs, const int *partition, int n_subsets,
                             const t_Graph *graph_votes, int minority, int classes,
                             int graph_selection_method, t_ThresholdTable *table)
{
  CheckThresholdWeights(parm, where);
  if (inputs < 1 || graph_votes->nodes != inputs)
    OnErrorExit(INVALID_ARGUMENTS,
                "FSGraphDemocraticThresholdEvaluationForSelectionMethod: the vote graph must "
                "hold one node per input");
  if (graph_selection_method < 0 || graph_selection_method >= AllGraphs)
    OnErrorExit(UNSPECIFIED_ERROR, "I should not be here...");
  int evaluation = parm->graph_feature_subset_evaluation;
  // A positive eval_folds is the fold count. Otherwise the instance count is used, and a negative
  // eval_folds then overrides it with -1 below.
  t_FoldScoring folds = {parm, data, labels, instances, inputs, NULL, partition, n_subsets,
                         classes, minority, parm->eval_folds > 0 ? parm->eval_folds : instances,
                         true, NULL};
  if (parm->eval_folds < 0)
    folds.folds = -1;
  // The fold setup is checked only for the class-model evaluation with alpha_ok above 1e-6.
  if (evaluation == gsClassModel && parm->alpha_ok > 1e-6)
    CheckFoldScoring(folds, where);

  t_GraphEvaluation e;
  e.p = parm;
  e.graph = graph_votes;
  e.nodes = inputs;
  e.method = graph_selection_method;
  e.cap = parm->max_fsel_thresholds;
  e.cap_key = "Maximum feature selection thresholds";
  // Tells EvaluateGraphThresholds which direction counts as better.
  e.minimised = MinimisedEvaluation(evaluation);
  e.exponential_reduction = parm->eval_exp_redfeature;
  e.instance_rules = false;
  // Scores one candidate subset S. The class model goes through fold scoring, and every other
  // evaluation uses a complexity measure. folds and the arguments are captured by reference, so
  // they must outlive EvaluateGraphThresholds.
  e.score = [&](const int *S) {
    if (evaluation == gsClassModel)
      return ScoreWithFolds(folds, S, NULL);
    return ComplexityScore(evaluation, data, labels, instances, inputs, classes, S);
  };
  return EvaluateGraphThresholds(e, table);
}

scalar FSGraphDemocraticThresholdEvaluationForSelectionMethod(
  const t_Parameters *parm, scalar **data, const int *labels, int instances, int inputs,
  const int *partition, int n_subsets, const t_Graph *graph_votes, int minority, int classes,
  scalar *major_threshold, scalar *minor_threshold, int graph_selection_method)
{
  t_ThresholdTable table;
  // The table holds the candidate thresholds. Its best_major and best_minor indices pick the pair
  // returned through the pointers.
  scalar best = FSGraphThresholdTable(parm, data, labels, instances, inputs, partition, n_subsets,
                                      graph_votes, minority, classes, graph_selection_method,
                                      &table);
  *major_threshold = table.major[table.best_major];
  *minor_threshold = table.minor[table.best_minor];
  return best;
}

t_GraphSelection FSGraphDemocraticThresholdEvaluation(const t_Parameters *parm, scalar **data,
                                                      const int *labels, int instances, int inputs,
                                                      const int *partition, int n_subsets,
                                                      const t_Graph *graph_votes, int minority,
                                                      int classes, scalar *major_threshold,
                                                      scalar *minor_threshold)
{
  auto evaluate = [&](int method, scalar *major, scalar *minor) {
    return FSGraphDemocraticThresholdEvaluationForSelectionMethod(
      parm, data, labels, instances, inputs, partition, n_subsets, graph_votes, minority, classes,
      major, minor, method);
  };
  // A fixed selection method only sets the thresholds, and its score is discarded.
  if (parm->graph_selection != AllGraphs) {
    evaluate(parm->graph_selection, major_threshold, minor_threshold);
    return (t_GraphSelection)parm->graph_selection;
  }
  bool minimised = MinimisedEvaluation(parm->graph_feature_subset_evaluation);
  int best_method = MajorMinorThreshold;
  scalar best = evaluate(MajorMinorThreshold, major_threshold, minor_threshold);
  // Each remaining method is scored against the MajorMinorThreshold result. The strict comparison
  // keeps the earlier method on equal scores, and the thresholds are copied out only when a method
  // wins.
  for (int method = MinorThreshold; method < AllGraphs; method++) {
    scalar major, minor;
    scalar coefficient = evaluate(method, &major, &minor);
    if (minimised ? coefficient < best : coefficient > best) {
      best = coefficient;
      best_method = method;
      *major_threshold = major;
      *minor_threshold = minor;
    }
  }
  // The winning method is reported only when an output file is set.
  if (parm->out_file != NULL)
    fprintf(parm->out_file, "Best selection method: %s\n", GraphSelectionName(best_method));
  return (t_GraphSelection)best_method;
}
