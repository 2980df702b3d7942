/*
 * Fills a parameter record with the catalogue's defaults. SetDefaultsParameterValues clears the
 * record except its three file handles and sets the fields no row reads. It then takes each row in
 * order: PreparedRow runs the row's prepare hook on a copy, so a default may depend on fields
 * stored by earlier rows. StoreDefault writes that default at the row's offset in the form its
 * type needs, and the row's apply hook then runs with the same default.
 */
#include "catalogue.h"

#include <cstring>

t_CatalogueRow PreparedRow(const t_CatalogueRow *row, const t_Parameters *p)
{
  t_CatalogueRow prepared = *row;
  if (prepared.prepare != NULL)
    prepared.prepare(p, &prepared);
  return prepared;
}

static void StoreDefault(const t_CatalogueRow *row, t_Parameters *p)
{
  if (row->field == NO_FIELD)
    return;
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
  case ptBoolean: {
    bool v = row->default_value != 0;
    memcpy(field, &v, sizeof v);
    break;
  }
  case ptString:
    // At most capacity - 1 characters are copied, and the last byte is always set to the
    // terminator, so a long default is cut short.
    strncpy(field, row->default_text, row->capacity - 1);
    field[row->capacity - 1] = '\0';
    break;
  }
}

static void SetUnreadDefaults(t_Parameters *p)
{
  p->show_all_progress = false;
  p->graph_selection = 0;
  p->ga_classifier = clC45;
  p->knn_folds = 10;
  p->use_g_mean = false;
  p->c45_confidence = 0.25;
}

// Walks the catalogue as a reading of an empty file would, so defaults taken
// from earlier readings and settings read twice end as they would after loading.
void SetDefaultsParameterValues(t_Parameters *p)
{
  // The three file handles are saved before the memset and put back after it, so a caller may open
  // its output file before asking for defaults.
  FILE *out = p->out_file, *comp1 = p->comp_file1, *comp2 = p->comp_file2;
  memset(p, 0, sizeof *p);
  p->out_file = out;
  p->comp_file1 = comp1;
  p->comp_file2 = comp2;
  SetUnreadDefaults(p);
  for (int i = 0; i < catalogue_size; i++) {
    t_CatalogueRow row = PreparedRow(&catalogue[i], p);
    StoreDefault(&row, p);
    if (row.apply != NULL)
      row.apply(p, row.default_value);
  }
}
