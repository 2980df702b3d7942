/*
 * Reads single-label data sets stored in the multi-label text format and releases them.
 * ReadSingleLabelData lets ReadMultiLabelInstances parse the file, then turns each instance's
 * label list into one class number and frees the lists. ReadSingleLabelTrainingSet reads once,
 * asks KeepSparseStorage whether the sparse rows may stay, and otherwise frees everything with
 * FreeSingleLabelData and reads the file again.
 */
#include "data/single_label_data.h"

#include <string>

#include "core/errors.h"
#include "core/memory.h"
#include "data/dataset.h"

void ReadSingleLabelData(const t_Parameters *p, const char *path, scalar ***x, int **labels,
                         int *n, int *d, int *classes, int ***index)
{
  // NULL start values keep the releases at the end from touching unset pointers when the file
  // holds no instances.
  int **lists = NULL, *counts = NULL;
  *index = NULL;
  long first_line = 0;
  ReadMultiLabelInstances(p, x, &lists, &counts, n, d, classes, path, index, &first_line);
  *labels = *n > 0 ? AllocateIntegerVector(*n, "ReadSingleLabelData: *labels") : NULL;
  for (int i = 0; i < *n; i++) {
    // first_line plus i is the file line of instance i, named in the message.
    if (counts[i] != 1) {
      std::string message = std::string("ReadSingleLabelData: ") + path + ", line " +
                            std::to_string(first_line + i) + ": " +
                            std::to_string(counts[i]) + " class flags set, exactly one expected";
      OnErrorExit(FILE_ERROR, message.c_str());
    }
    (*labels)[i] = lists[i][0];
    FreeIntegerVector(&lists[i]);
  }
  if (lists != NULL)
    FreeMemory((void **)&lists);
  if (counts != NULL)
    FreeIntegerVector(&counts);
}

void FreeSingleLabelData(scalar ***x, int **labels, int n, int ***index)
{
  for (int i = 0; i < n; i++) {
    if ((*x)[i] != NULL)
      FreeScalarVector(&(*x)[i]);
    if (*index != NULL)
      FreeIntegerVector(&(*index)[i]);
  }
  if (*x != NULL)
    FreeMemory((void **)x);
  if (*labels != NULL)
    FreeIntegerVector(labels);
  if (*index != NULL)
    FreeMemory((void **)index);
}

void ReadSingleLabelTrainingSet(t_Parameters *p, const char *path, scalar ***x, int **labels,
                                int *n, int *d, int *classes, int ***index)
{
  ReadSingleLabelData(p, path, x, labels, n, d, classes, index);
  // When sparse storage is refused, the second read comes back dense, since KeepSparseStorage has
  // cleared p->sparse_format.
  if (KeepSparseStorage(p, *index, *n, *d))
    return;
  FreeSingleLabelData(x, labels, *n, index);
  ReadSingleLabelData(p, path, x, labels, n, d, classes, index);
}
