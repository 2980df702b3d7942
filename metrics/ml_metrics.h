#ifndef METRICS_ML_METRICS_H
#define METRICS_ML_METRICS_H

#include <cstdio>

#include "core/types.h"

// Label lists are ascending 0-based label numbers with their lengths beside
// them; scores hold one row of L values per instance, higher meaning more
// confident that the label applies.

#define ML_METRICS_COUNT 22

// Values of one evaluation, in the order that reference records index them.
struct t_MLMetrics {
  scalar subset_accuracy;
  scalar hamming_loss;
  scalar accuracy;  // example based
  scalar precision;
  scalar recall;
  scalar f1;
  scalar accuracy_macro;
  scalar precision_macro;
  scalar recall_macro;
  scalar f1_macro;
  scalar accuracy_micro;
  scalar precision_micro;
  scalar recall_micro;
  scalar f1_micro;
  scalar f1_instance;  // the alternative example-based F1
  scalar one_error;
  scalar coverage;
  scalar ranking_loss;
  scalar average_precision;
  scalar auc_macro;
  scalar auc_micro;
  scalar auc_instance;  // example based
};

// Positions of the fields of t_MLMetrics.
enum t_MLMetricIndex {
  mmSubsetAccuracy, mmHammingLoss, mmAccuracy, mmPrecision, mmRecall, mmF1,
  mmAccuracyMacro, mmPrecisionMacro, mmRecallMacro, mmF1Macro,
  mmAccuracyMicro, mmPrecisionMicro, mmRecallMicro, mmF1Micro,
  mmF1Instance, mmOneError, mmCoverage, mmRankingLoss, mmAveragePrecision,
  mmAUCMacro, mmAUCMicro, mmAUCInstance
};

// The field at position index (0 .. ML_METRICS_COUNT - 1).
scalar MLMetricValue(const t_MLMetrics *m, int index);
scalar *MLMetricField(t_MLMetrics *m, int index);

// Set sizes of an actual list A (a labels) and a predicted list P (p labels).
int IntersectionCardinality(const int *actual, int a, const int *predicted, int p);
int UnionCardinality(const int *actual, int a, const int *predicted, int p);
int HammingDistanceListOfIntegers(const int *actual, int a, const int *predicted, int p);

// Example-based metrics: means over the n instances.
scalar SubsetAccuracy(const int *const *actual, const int *n_actual, const int *const *predicted,
                      const int *n_predicted, int n);
scalar HammingLoss(const int *const *actual, const int *n_actual, const int *const *predicted,
                   const int *n_predicted, int n, int L);
scalar ExampleBasedAccuracy(const int *const *actual, const int *n_actual,
                            const int *const *predicted, const int *n_predicted, int n);
scalar ExampleBasedPrecision(const int *const *actual, const int *n_actual,
                             const int *const *predicted, const int *n_predicted, int n);
scalar ExampleBasedRecall(const int *const *actual, const int *n_actual,
                          const int *const *predicted, const int *n_predicted, int n);
// F1 of a precision and a recall; a negative one is computed from the lists.
scalar ExampleBasedF1(const int *const *actual, const int *n_actual, const int *const *predicted,
                      const int *n_predicted, int n, scalar precision, scalar recall);
void ExampleBased(const int *const *actual, const int *n_actual, const int *const *predicted,
                  const int *n_predicted, int n, scalar *accuracy, scalar *precision,
                  scalar *recall, scalar *f1);
scalar F1Instance(const int *const *actual, const int *n_actual, const int *const *predicted,
                  const int *n_predicted, int n);
// 1 minus the mean of |x - y| / max(x, y); two zero counts agree fully.
scalar AverageNumberOfPredictedLabelsDifference(const int *x, const int *y, int n);

// Per-label confusion counts (L entries each), summed over the instances.
void BinaryPerformancePerLabel(const int *const *actual, const int *n_actual,
                               const int *const *predicted, const int *n_predicted, int n, int L,
                               scalar *TP, scalar *FP, scalar *TN, scalar *FN);
scalar AccuracyMacro(const scalar *TP, const scalar *TN, int L, int n);
scalar PrecisionMacro(const scalar *TP, const scalar *FP, int L);
scalar RecallMacro(const scalar *TP, const scalar *FN, int L);
scalar F1Macro(const scalar *TP, const scalar *FN, const scalar *FP, int L);
scalar AccuracyMicro(const scalar *TP, const scalar *TN, const scalar *FP, const scalar *FN, int n,
                     int L);
scalar PrecisionMicro(const scalar *TP, const scalar *FP, int L);
scalar RecallMicro(const scalar *TP, const scalar *FN, int L);
scalar F1Micro(const scalar *TP, const scalar *FN, const scalar *FP, int L);

// Ranking metrics of the scores against the actual lists. One-error,
// coverage (and its optimum), ranking loss, average precision and the
// example-based AUC are means over the instances that have at least one
// label (not a number when none has); the label-based AUCs take every
// instance.
scalar OneError(const int *const *actual, const int *n_actual, const scalar *const *scores, int n,
                int L);
// Also returns the optimal coverage, the mean of a - 1.
scalar Coverage(const int *const *actual, const int *n_actual, const scalar *const *scores, int n,
                int L, scalar *optimal_coverage);
scalar RankingLoss(const int *const *actual, const int *n_actual, const scalar *const *scores,
                   int n, int L);
scalar AveragePrecision(const int *const *actual, const int *n_actual,
                        const scalar *const *scores, int n, int L);
scalar AUCMacro(const int *const *actual, const int *n_actual, const scalar *const *scores, int n,
                int L);
scalar AUCInstance(const int *const *actual, const int *n_actual, const scalar *const *scores,
                   int n, int L);
scalar AUCMicro(const int *const *actual, const int *n_actual, const scalar *const *scores, int n,
                int L);

// Computes the example-based and label-based metrics into m and, when print
// is set, writes them to out under the name. With check_order every list must
// be strictly ascending (code 9); without it the predicted lists are sorted.
void PrintClassificationMetrics(t_MLMetrics *m, const int *const *actual, const int *n_actual,
                                int **predicted, const int *n_predicted, int n, int L,
                                bool check_order, FILE *out, const char *name, bool print);
// Computes the ranking metrics into m and, when print is set, writes them.
void PrintRankingMetrics(t_MLMetrics *m, const int *const *actual, const int *n_actual,
                         const scalar *const *scores, int n, int L, FILE *out, const char *name,
                         bool print);

#endif
