// The metrics record and the two report blocks written to the output file.
#include <algorithm>

#include "core/errors.h"
#include "core/memory.h"
#include "metrics/ml_metrics.h"

// Member pointers in the order of t_MLMetricIndex, so an enumerator picks the field at the same
// position of t_MLMetrics. A new field needs an entry here at its position and a matching
// ML_METRICS_COUNT.
static scalar t_MLMetrics::*const metric_fields[ML_METRICS_COUNT] = {
  &t_MLMetrics::subset_accuracy, &t_MLMetrics::hamming_loss, &t_MLMetrics::accuracy,
  &t_MLMetrics::precision, &t_MLMetrics::recall, &t_MLMetrics::f1,
  &t_MLMetrics::accuracy_macro, &t_MLMetrics::precision_macro, &t_MLMetrics::recall_macro,
  &t_MLMetrics::f1_macro, &t_MLMetrics::accuracy_micro, &t_MLMetrics::precision_micro,
  &t_MLMetrics::recall_micro, &t_MLMetrics::f1_micro, &t_MLMetrics::f1_instance,
  &t_MLMetrics::one_error, &t_MLMetrics::coverage, &t_MLMetrics::ranking_loss,
  &t_MLMetrics::average_precision, &t_MLMetrics::auc_macro, &t_MLMetrics::auc_micro,
  &t_MLMetrics::auc_instance};

// There is no range check, so index must lie in 0 .. ML_METRICS_COUNT - 1.
scalar MLMetricValue(const t_MLMetrics *m, int index)
{
  return m->*metric_fields[index];
}

// Returns a pointer to the same field as MLMetricValue, so a caller can write it by index.
scalar *MLMetricField(t_MLMetrics *m, int index)
{
  return &(m->*metric_fields[index]);
}

// Equal neighbours fail the test. Empty and one-element lists pass.
static bool StrictlyAscending(const int *list, int count)
{
  for (int k = 1; k < count; k++)
    if (list[k] <= list[k - 1])
      return false;
  return true;
}

// Without check_order, the caller's predicted arrays are sorted in place. The actual lists are
// neither checked nor sorted here, so they must already be ascending for the merge-based metrics.
static void CheckOrSortLists(const int *const *actual, const int *n_actual, int **predicted,
                             const int *n_predicted, int n, bool check_order)
{
  if (!check_order) {
    for (int i = 0; i < n; i++)
      std::sort(predicted[i], predicted[i] + n_predicted[i]);
    return;
  }
  for (int i = 0; i < n; i++)
    if (!StrictlyAscending(predicted[i], n_predicted[i]))
      OnErrorExit(UNEXPECTED_RESULT, "Predicted labels unsorted");
  for (int i = 0; i < n; i++)
    if (!StrictlyAscending(actual[i], n_actual[i]))
      OnErrorExit(UNEXPECTED_RESULT, "Actual labels unsorted");
}

// BinaryPerformancePerLabel fills the four L-entry count vectors once, all eight label-based
// metrics share them, and they are freed before returning.
static void LabelBasedMetrics(t_MLMetrics *m, const int *const *actual, const int *n_actual,
                              const int *const *predicted, const int *n_predicted, int n, int L)
{
  scalar *TP = AllocateScalarVector(L, "PrintClassificationMetrics: TP");
  scalar *FP = AllocateScalarVector(L, "PrintClassificationMetrics: FP");
  scalar *TN = AllocateScalarVector(L, "PrintClassificationMetrics: TN");
  scalar *FN = AllocateScalarVector(L, "PrintClassificationMetrics: FN");
  BinaryPerformancePerLabel(actual, n_actual, predicted, n_predicted, n, L, TP, FP, TN, FN);
  m->accuracy_macro = AccuracyMacro(TP, TN, L, n);
  m->precision_macro = PrecisionMacro(TP, FP, L);
  m->recall_macro = RecallMacro(TP, FN, L);
  m->f1_macro = F1Macro(TP, FN, FP, L);
  m->accuracy_micro = AccuracyMicro(TP, TN, FP, FN, n, L);
  m->precision_micro = PrecisionMicro(TP, FP, L);
  m->recall_micro = RecallMicro(TP, FN, L);
  m->f1_micro = F1Micro(TP, FN, FP, L);
  FreeScalarVector(&FN);
  FreeScalarVector(&TN);
  FreeScalarVector(&FP);
  FreeScalarVector(&TP);
}

// The check or sort must come before every metric, since all of them walk the lists as ascending
// sequences. The values are stored in m whether or not print is set.
void PrintClassificationMetrics(t_MLMetrics *m, const int *const *actual, const int *n_actual,
                                int **predicted, const int *n_predicted, int n, int L,
                                bool check_order, FILE *out, const char *name, bool print)
{
  CheckOrSortLists(actual, n_actual, predicted, n_predicted, n, check_order);
  m->subset_accuracy = SubsetAccuracy(actual, n_actual, predicted, n_predicted, n);
  m->hamming_loss = HammingLoss(actual, n_actual, predicted, n_predicted, n, L);
  ExampleBased(actual, n_actual, predicted, n_predicted, n, &m->accuracy, &m->precision,
               &m->recall, &m->f1);
  m->f1_instance = F1Instance(actual, n_actual, predicted, n_predicted, n);
  if (print) {
    fprintf(out, "CLASSIFICATION PERFORMANCE METRICS\n");
    fprintf(out, "@%s Subset Accuracy (+): %lf\n", name, m->subset_accuracy);
    fprintf(out, "@%s Hamming Loss (-): %lf\n", name, m->hamming_loss);
    fprintf(out, "@%s Accuracy (example based, +): %lf\n", name, m->accuracy);
    fprintf(out, "@%s Precision (example based, +): %lf\n", name, m->precision);
    fprintf(out, "@%s Recall (example based, +): %lf\n", name, m->recall);
    fprintf(out, "@%s F1 (example based, +): %lf\n", name, m->f1);
    fprintf(out, "@%s F1 alternative (example based, +): %lf\n", name, m->f1_instance);
  }
  // The label-based metrics are computed only after the example-based block is printed, so the two
  // blocks appear in that order in the output.
  LabelBasedMetrics(m, actual, n_actual, predicted, n_predicted, n, L);
  if (print) {
    fprintf(out, "@%s Accuracy macro average (label based, +): %lf\n", name, m->accuracy_macro);
    fprintf(out, "@%s Precision macro average (label based, +): %lf\n", name,
            m->precision_macro);
    fprintf(out, "@%s Recall macro average (label based, +): %lf\n", name, m->recall_macro);
    fprintf(out, "@%s F1 macro average (label based, +): %lf\n", name, m->f1_macro);
    fprintf(out, "@%s Accuracy micro average (label based, +): %lf\n", name, m->accuracy_micro);
    fprintf(out, "@%s Precision micro average (label based, +): %lf\n", name,
            m->precision_micro);
    fprintf(out, "@%s Recall micro average (label based, +): %lf\n", name, m->recall_micro);
    fprintf(out, "@%s F1 micro average (label based, +): %lf\n", name, m->f1_micro);
  }
}

// All seven ranking metrics are stored in m before the print test. The optimal and relative
// coverage are only printed, never stored.
void PrintRankingMetrics(t_MLMetrics *m, const int *const *actual, const int *n_actual,
                         const scalar *const *scores, int n, int L, FILE *out, const char *name,
                         bool print)
{
  scalar optimal_coverage;
  m->one_error = OneError(actual, n_actual, scores, n, L);
  m->coverage = Coverage(actual, n_actual, scores, n, L, &optimal_coverage);
  m->ranking_loss = RankingLoss(actual, n_actual, scores, n, L);
  m->average_precision = AveragePrecision(actual, n_actual, scores, n, L);
  m->auc_macro = AUCMacro(actual, n_actual, scores, n, L);
  m->auc_instance = AUCInstance(actual, n_actual, scores, n, L);
  m->auc_micro = AUCMicro(actual, n_actual, scores, n, L);
  if (!print)
    return;
  // Optimal over achieved coverage: an optimum of 1.5 against a coverage of 3 prints 0.5. A
  // coverage of 0, or one that is not a number, fails the test and prints 0 instead of dividing.
  scalar relative_coverage = m->coverage > 0.0 ? optimal_coverage / m->coverage : 0.0;
  fprintf(out, "RANKING PERFORMANCE METRICS\n");
  fprintf(out, "@%s One-error (-): %lf\n", name, m->one_error);
  fprintf(out, "@%s Coverage (-): %lf\n", name, m->coverage);
  fprintf(out, "@%s Optimal coverage: %lf\n", name, optimal_coverage);
  fprintf(out, "@%s Relative coverage (+): %lf\n", name, relative_coverage);
  fprintf(out, "@%s Ranking loss (-): %lf\n", name, m->ranking_loss);
  fprintf(out, "@%s Average precision (+): %lf\n", name, m->average_precision);
  fprintf(out, "@%s AUC macro (+): %lf\n", name, m->auc_macro);
  fprintf(out, "@%s AUC (example based, +): %lf\n", name, m->auc_instance);
  fprintf(out, "@%s AUC micro (+): %lf\n", name, m->auc_micro);
}
