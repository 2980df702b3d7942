#ifndef MODULES_KCV_MODULE_PARAMETERS_H
#define MODULES_KCV_MODULE_PARAMETERS_H

#include <cstdio>

// Settings record of the programs that link kcv_module: the settings of the
// k-ensemble cross-validation and the output stream, in their own layout. It
// has a name of its own, so that a program holding the module and the core
// links one definition of each record.
struct t_kCVParameters {
  FILE *out_file;   // receives "@Best CV k"
  int min_k;        // smallest k tried, at least 1
  int max_k;        // largest k tried; -1: no range, the search returns min_k
  int knn_folds;    // folds, at least 1; 1 scores every instance against all prototypes
  bool use_g_mean;  // score by the G-mean of the true positive and true negative rates
};

#endif
