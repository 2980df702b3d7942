#include "catalogue.h"

#include <cstring>

#include "errors.h"

static const char *const multi_label_method_names[] = {"ML-kNN", "BR", "CC", "LAML-kNN",
                                                       "ML-ksNN", "LAML-ksNN"};
const t_NameTable multi_label_methods_table = {multi_label_method_names, 6};

static const char *const ml_instance_selection_names[] = {
  "None", "CooperativeCoevolution", "CHCIS", "LAML-kNNIS", "DEIS"};
const t_NameTable ml_instance_selection_table = {ml_instance_selection_names, 5};

static void SparseDefaultFromForce(const t_Parameters *p, t_CatalogueRow *row)
{
  row->default_value = p->force_sparse_format;
}

#define FIELD(name) offsetof(t_Parameters, name)
#define INTEGER(key, def, name) {key, ptInteger, def, NULL, NULL, FIELD(name), 0, NULL, NULL}
#define REAL(key, def, name) {key, ptReal, def, NULL, NULL, FIELD(name), 0, NULL, NULL}
#define BOOLEAN(key, def, name) {key, ptBoolean, def, NULL, NULL, FIELD(name), 0, NULL, NULL}
#define ENUMERATION(key, def, table, name) \
  {key, ptEnumeration, def, NULL, &table, FIELD(name), 0, NULL, NULL}
#define STRING(key, def, name) \
  {key, ptString, 0, def, NULL, FIELD(name), sizeof(((t_Parameters *)0)->name), NULL, NULL}

const t_CatalogueRow catalogue[] = {
  STRING("Data directory", "Data/MachineLearning/Classification", datad),
  BOOLEAN("Save outputs", false, save_outputs),
  INTEGER("Seed", 0, seed),
  INTEGER("Show progress", 0, show_progress),
  BOOLEAN("Force sparse format", false, force_sparse_format),
  {"Sparse format", ptBoolean, 0, NULL, NULL, FIELD(sparse_format), 0, SparseDefaultFromForce,
   NULL},
  BOOLEAN("Typify", true, typify),
  BOOLEAN("Evaluate training error", false, evaluate_training_error),
  BOOLEAN("Save selection", false, save_selection),
  ENUMERATION("Multi-Label method", mlMLkNN, multi_label_methods_table, multi_label_method),
  BOOLEAN("Evaluate ML with ML-kNN", false, evaluate_ml_knn),
  INTEGER("ML-kNN k", 10, ml_knn_k),
  REAL("ML-kNN s", 1, ml_knn_s),
  INTEGER("LAML-kNN maximum number of clusters", 10, laml_knn_max_clusters),
  ENUMERATION("ML instance selection algorithm", misNone, ml_instance_selection_table,
              ml_instance_selection),
  BOOLEAN("ML Use hash table", false, ml_use_hash_table),
  INTEGER("ML-kNN minimum k", 1, ml_knn_min_k),
  INTEGER("ML-kNN maximum k", 100, ml_knn_max_k),
  INTEGER("ML-k'sNN minimum k", 1, ml_ksnn_min_k),
  INTEGER("ML-k'sNN maximum k", 100, ml_ksnn_max_k),
};
const int catalogue_size = sizeof(catalogue) / sizeof(catalogue[0]);

void SetDefaultsParameterValues(t_Parameters *p)
{
  FILE *out = p->out_file, *comp1 = p->comp_file1, *comp2 = p->comp_file2;
  memset(p, 0, sizeof *p);
  p->out_file = out;
  p->comp_file1 = comp1;
  p->comp_file2 = comp2;
  for (int i = 0; i < catalogue_size; i++) {
    const t_CatalogueRow *row = &catalogue[i];
    if (row->field == NO_FIELD || row->prepare != NULL)
      continue;
    char *field = (char *)p + row->field;
    switch (row->type) {
    case ptInteger:
    case ptEnumeration: {
      int v = (int)row->default_value;
      memcpy(field, &v, sizeof v);
      break;
    }
    case ptReal:
      memcpy(field, &row->default_value, sizeof(scalar));
      break;
    case ptBoolean:
      *field = row->default_value != 0;
      break;
    case ptString:
      strncpy(field, row->default_text, row->capacity - 1);
      break;
    }
  }
  p->sparse_format = p->force_sparse_format;
}

void ApplyConsistencyRules(t_Parameters *p)
{
  if (p->ml_knn_k <= 0)
    OnErrorExit(INVALID_ARGUMENTS, "ML-kNN k <= 0");
}
