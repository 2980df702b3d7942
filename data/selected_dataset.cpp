// The training instances kept by instance selection, written as a multi-label
// file that reads back as the training set the classifiers saw.
#include <charconv>
#include <cstdio>

#include "core/errors.h"
#include "data/dataset.h"

// Shortest text that reads back as the same value, in the style of %g (which
// itself keeps only six digits and would change the data).
static void WriteValue(FILE *f, scalar v)
{
  char text[64];
  std::to_chars_result end = std::to_chars(text, text + sizeof text, v, std::chars_format::general);
  fwrite(text, 1, end.ptr - text, f);
}

static void WriteInstance(FILE *f, const scalar *row, const int *index, int d, const int *labels,
                          int n_labels, int L)
{
  if (index != NULL) {
    for (int k = 0; index[k] != -1; k++) {
      fprintf(f, "%d:", index[k]);
      WriteValue(f, row[k]);
      fputc(' ', f);
    }
  } else {
    for (int j = 0; j < d; j++) {
      WriteValue(f, row[j]);
      fputc(' ', f);
    }
  }
  fprintf(f, "[ ");
  int next = 0;
  for (int l = 0; l < L; l++) {
    bool carried = next < n_labels && labels[next] == l;
    if (carried)
      next++;
    fprintf(f, "%d ", carried ? 1 : 0);
  }
  fprintf(f, " ]\n");
}

// An instance of multiplicity m stands m times in the file, as it stands m
// times in the training set of the classifiers.
static int Multiplicity(const int *selection, int i)
{
  if (selection == NULL)
    return 1;
  return selection[i] > 0 ? selection[i] : 0;
}

void SaveSelectedDataset(scalar **data, int **labels, int n, int d, const int *n_labels, int L,
                         int **in_index, const int *selection, const char *path)
{
  FILE *f = fopen(path, "w");
  if (f == NULL)
    OnErrorExit(FILE_ERROR, "Cannot open selected instances file");
  long total = 0;
  for (int i = 0; i < n; i++)
    total += Multiplicity(selection, i);
  fprintf(f, "[MULTILABEL, %s]\n", in_index != NULL ? "sparse" : "dense");
  fprintf(f, "$ %ld\n$ %d\n$ %d\n", total, d, L);
  for (int i = 0; i < n; i++)
    for (int copy = 0; copy < Multiplicity(selection, i); copy++)
      WriteInstance(f, data[i], in_index != NULL ? in_index[i] : NULL, d, labels[i], n_labels[i],
                    L);
  // A full disk shows only here; a silently short file would lose instances.
  if (ferror(f) || fclose(f) != 0)
    OnErrorExit(FILE_ERROR, "Cannot write selected instances file");
}
