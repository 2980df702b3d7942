#ifndef CORE_PARAMETERS_H
#define CORE_PARAMETERS_H

#include <cstddef>
#include <cstdio>

#include "types.h"

#define DIRECTORY_LENGTH 4096
#define K_VALUES_LENGTH 31268

// Multi-label classification methods, in the order of their name table.
enum t_MultiLabelMethod { mlMLkNN, mlBR, mlCC, mlLAMLkNN, mlMLksNN, mlLAMLksNN };

// Multi-label instance selection algorithms.
enum t_MLInstanceSelection { misNone, misCooperativeCoevolution, misCHCIS, misLAMLkNNIS, misDEIS };

// The one parameter record of a run. Filled by LoadGlobalParameters from the
// catalogue of settings; every stage reads it.
struct t_Parameters {
  FILE *out_file;
  FILE *comp_file1;
  FILE *comp_file2;

  char datad[DIRECTORY_LENGTH];
  bool save_outputs;
  int seed;
  int show_progress;
  bool force_sparse_format;
  bool sparse_format;
  bool typify;
  bool evaluate_training_error;
  bool save_selection;

  int multi_label_method;
  int ml_instance_selection;
  bool evaluate_ml_knn;
  int ml_knn_k;
  scalar ml_knn_s;
  int laml_knn_max_clusters;
  bool ml_use_hash_table;
  int ml_knn_min_k;
  int ml_knn_max_k;
  int ml_ksnn_min_k;
  int ml_ksnn_max_k;
};

#endif
