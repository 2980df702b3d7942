#ifndef CORE_PARAM_LOADER_H
#define CORE_PARAM_LOADER_H

#include <cstdio>

#include "catalogue.h"
#include "parameters.h"

// Fills the record from the parameter file, echoing every reading to
// p->out_file, then applies the consistency rules. Failures are fatal.
void LoadGlobalParameters(t_Parameters *p, const char *path, const char *program);

// Typed readers: each rewinds the file, takes the first line that begins with
// the key and a colon (case-insensitive), echoes the value used and returns it.
int LoadInteger(FILE *f, const char *key, int default_value, FILE *echo);
bool LoadBoolean(FILE *f, const char *key, bool default_value, FILE *echo);
scalar LoadReal(FILE *f, const char *key, scalar default_value, FILE *echo);
int LoadEnumerate(FILE *f, const char *key, const char *const *names, int count,
                  int default_index, FILE *echo);
void LoadString(FILE *f, const char *key, const char *default_text, char *destination,
                size_t capacity, FILE *echo);

// Reads one catalogue row into its setting.
void LoadCatalogueRow(FILE *f, const t_CatalogueRow *row, t_Parameters *p);

#endif
