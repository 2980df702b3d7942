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
};

extern const t_CatalogueRow catalogue[];
extern const int catalogue_size;

extern const t_NameTable multi_label_methods_table;
extern const t_NameTable ml_instance_selection_table;

// Built-in defaults of every field, those that no key reads included.
void SetDefaultsParameterValues(t_Parameters *p);
// Corrections and refusals applied once every key has been read.
void ApplyConsistencyRules(t_Parameters *p);

#endif
