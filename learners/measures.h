#ifndef LEARNERS_MEASURES_H
#define LEARNERS_MEASURES_H

#include <cstdio>

#include "core/types.h"

// The measures of a single-label learner's confusion matrix ([true][predicted]
// counts): the multi-class set, the two-class set of four counts, and the
// areas under the ROC and precision-recall curves (0 when not computed), then
// the exact ROC area and the average precision (0 when not computed, NaN
// when the test set cannot define them).
struct t_Measures {
  // multi-class
  scalar average_accuracy;
  scalar error_rate;
  scalar precision_micro;
  scalar recall_micro;
  scalar f1_micro;
  scalar precision_macro;
  scalar recall_macro;
  scalar f1_macro;
  scalar accuracy;
  scalar recall_macro_gmean;
  scalar kappa;
  scalar cen;
  scalar mcc;
  // two-class
  scalar specificity;
  scalar sensitivity;
  scalar precision;
  scalar fn_rate;
  scalar ccr;
  scalar mcc_2class;
  scalar recall;
  scalar tp_rate;
  scalar tn_rate;
  scalar poc;
  scalar f_measure;
  scalar f1_score;
  scalar ppv;
  scalar npv;
  scalar fp_rate;
  scalar fall_out;
  scalar fdr;
  scalar acp;
  scalar tp;
  scalar tn;
  scalar fp;
  scalar fn;
  scalar g_mean;
  scalar bac;
  scalar cc;
  scalar informedness;
  scalar markedness;
  scalar ac;
  // areas
  scalar auroc;
  scalar auprc;
  // exact areas: Mann-Whitney area under the ROC curve and average precision
  scalar exact_auroc;
  scalar average_precision;
};

// Fills the multi-class measures of a classes x classes matrix over n
// instances; with a file and a title also writes their "@" lines and the
// contingency table. A ratio over an empty set is 0.
void PrintMulticlassMeasures(int **confusion, int classes, int n, FILE *out, const char *title,
                             t_Measures *m);
// Fills the two-class measures of the four counts; with a file and a title
// also writes their "@" lines. A ratio whose denominator is at most 1e-6 is 0.
void PrintTwoClassMeasures(FILE *out, const char *title, t_Measures *m, scalar tp, scalar tn,
                           scalar fp, scalar fn);
// Confusion entropy; a class that neither occurs nor is predicted adds
// nothing, and a single class has none.
scalar ConfusionEntropy(int **confusion, int classes);

#endif
