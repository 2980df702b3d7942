#ifndef CORE_CATALOGUE_H
#define CORE_CATALOGUE_H

#include <cstddef>

#include "parameters.h"

enum t_ParameterType { ptInteger, ptReal, ptBoolean, ptEnumeration, ptString };

struct t_NameTable {
  const char *const *names;
  int count;
};

#define NO_FIELD ((size_t)-1)

// One reading of the parameter file: the loader walks these rows in order.
struct t_CatalogueRow {
  const char *key;
  t_ParameterType type;
  scalar default_value;      // integer, real, boolean or enumeration index
  const char *default_text;  // string default
  const t_NameTable *table;  // enumeration names
  size_t field;              // offsetof the setting in t_Parameters, or NO_FIELD
  size_t capacity;           // size of a string setting
  // Adjusts a copy of the row before it is read: defaults taken from earlier
  // readings, keys read in place of others.
  void (*prepare)(const t_Parameters *p, t_CatalogueRow *row);
  // Runs after the reading with the value used: couplings and process-wide settings.
  void (*apply)(t_Parameters *p, scalar value);
  // Key and default that prepare may read in this row's place. A prepare
  // hook without an alternative works the default out of earlier settings.
  const char *alternative_key;
  scalar alternative_default;
  // What the template file says of this reading, or NULL.
  const char *note;
};

extern const t_CatalogueRow catalogue[];
extern const int catalogue_size;

// Themes of the catalogue: each starts at the first reading of its key.
struct t_CatalogueGroup {
  const char *first_key;
  const char *title;
};

extern const t_CatalogueGroup catalogue_groups[];
extern const int catalogue_groups_size;

// The row as the loader reads it after the settings loaded so far: its
// prepare hook run on a copy.
t_CatalogueRow PreparedRow(const t_CatalogueRow *row, const t_Parameters *p);

// Name tables of the enumerated settings; the enumerations of
// core/parameter_enums.h follow their order.
extern const t_NameTable multi_label_methods_table;
extern const t_NameTable ml_instance_selection_table;
extern const t_NameTable ml_data_partition_table;
extern const t_NameTable ml_ensemble_methods_table;
extern const t_NameTable ml_class_imbalance_table;
extern const t_NameTable k_per_label_methods_table;
extern const t_NameTable merge_methods_table;
extern const t_NameTable evolutionary_schemes_table;
extern const t_NameTable learners_table;
extern const t_NameTable performance_measures_table;
extern const t_NameTable ensemble_methods_table;
extern const t_NameTable instance_selection_algorithms_table;
extern const t_NameTable feature_selection_algorithms_table;
extern const t_NameTable is_fs_algorithms_table;
extern const t_NameTable feature_ranking_table;
extern const t_NameTable threshold_methods_table;
extern const t_NameTable graph_subset_evaluation_table;
extern const t_NameTable graph_selection_table;
extern const t_NameTable partitions_table;
extern const t_NameTable heuristic_searches_table;
extern const t_NameTable boosting_resampling_table;
extern const t_NameTable ensemble_implementations_table;
extern const t_NameTable votes_recording_table;
extern const t_NameTable discretizers_table;
extern const t_NameTable nbc_intervals_table;
extern const t_NameTable cv_sampling_table;
extern const t_NameTable transfer_functions_table;
extern const t_NameTable proximity_graphs_table;
extern const t_NameTable class_imbalance_table;
extern const t_NameTable split_measures_table;
extern const t_NameTable error_estimation_table;
extern const t_NameTable margins_table;
extern const t_NameTable undersampling_table;

// Built-in defaults of every field, those that no key reads included.
void SetDefaultsParameterValues(t_Parameters *p);
// Corrections and refusals applied once every key has been read.
void ApplyConsistencyRules(t_Parameters *p);
// The rules that need the size n of the training set, applied by the driver
// once it has read that set and before any stage runs: no more neighbours
// than instances, a per-label k range that covers the global one, and no
// table of remembered scores when the k range holds more than one k. Each
// correction writes the value used and why to the output file.
void ApplyTrainingSetRules(t_Parameters *p, int n);

#endif
