// The files that the external learner programs read: the value table, the
// LIBSVM format (dense and sparse rows) and the table of `ranger`. Values are
// written with every digit ("%.17g"), so that a program reads the very
// values the toolkit's own learners see.
#include <cstdio>

#include "core/errors.h"
#include "learners/external_learners.h"

static FILE *CreateFile(const char *path, const char *message)
{
  FILE *f = fopen(path, "w");
  if (f == NULL)
    OnErrorExit(FILE_ERROR, message);
  return f;
}

// A file that could not be written whole is as unusable as one not created.
static void CloseFile(FILE *f, const char *message)
{
  bool failed = ferror(f) != 0;
  if (fclose(f) != 0 || failed)
    OnErrorExit(FILE_ERROR, message);
}

static bool Selected(const int *selection, int i)
{
  return selection == NULL || selection[i] != 0;
}

static bool Used(const int *mask, int j)
{
  return mask == NULL || mask[j] != 0;
}

void SaveCSVFormat(scalar **x, int n, int d, const int *labels, const int *mask,
                   const int *selection, const char *path)
{
  const char *message = "Cannot create training file for XGBoost";
  FILE *f = CreateFile(path, message);
  for (int i = 0; i < n; i++) {
    if (!Selected(selection, i))
      continue;
    // A left-out input keeps its column as a plain 0 (not -0 from a product).
    for (int j = 0; j < d; j++)
      fprintf(f, "%.17g ", Used(mask, j) ? x[i][j] * (mask != NULL ? mask[j] : 1) : 0.0);
    fprintf(f, "%d\n", labels[i]);
  }
  CloseFile(f, message);
}

void SaveLIBsvmFormat(scalar **x, int n, int d, const int *labels, const int *mask,
                      const int *selection, const char *path)
{
  const char *message = "Cannot create training file in LIBsvm format";
  FILE *f = CreateFile(path, message);
  for (int i = 0; i < n; i++) {
    if (!Selected(selection, i))
      continue;
    // Every used input, zeros included: a reader such as XGBoost takes an
    // absent entry for a missing value, not for 0.
    fprintf(f, "%d ", labels[i]);
    for (int j = 0; j < d; j++)
      if (Used(mask, j))
        fprintf(f, "%d:%.17g ", j + 1, x[i][j]);
    fprintf(f, "\n");
  }
  CloseFile(f, message);
}

void SaveLibSVMData(scalar **x, int **index, const int *labels, int n, const char *path)
{
  const char *message = "Cannot open file for sparse data inm libSVM format";
  FILE *f = CreateFile(path, message);
  for (int i = 0; i < n; i++) {
    fprintf(f, "%d", labels[i]);
    for (int k = 0; index[i][k] != -1; k++)
      fprintf(f, " %d:%.17g", index[i][k], x[i][k]);
    fprintf(f, "\n");
  }
  CloseFile(f, message);
}

void SaveRangerTable(scalar **x, int n, int d, const int *labels, const int *mask,
                     const int *selection, const char *path)
{
  const char *message = "Cannot create training file for rotation forest";
  FILE *f = CreateFile(path, message);
  for (int j = 0; j < d; j++)
    if (Used(mask, j))
      fprintf(f, "x%d ", j + 1);
  fprintf(f, "Class\n");
  for (int i = 0; i < n; i++) {
    if (!Selected(selection, i))
      continue;
    for (int j = 0; j < d; j++)
      if (Used(mask, j))
        fprintf(f, "%.17g ", x[i][j]);
    fprintf(f, "%d\n", labels[i] + 1);
  }
  CloseFile(f, message);
}
