#ifndef DATA_SINGLE_LABEL_DATA_H
#define DATA_SINGLE_LABEL_DATA_H

#include "core/parameters.h"
#include "core/types.h"

// A single-label data set in the multi-label text format: the label part of
// every line holds exactly one flag, the class (one-of-c). Reads it into rows
// (dense, or sparse with *index filled when p->sparse_format is set), one class
// per instance in 0..classes-1; classes is the file's label count. A line
// whose flags are not exactly one ends the run (code 3).
void ReadSingleLabelData(const t_Parameters *p, const char *path, scalar ***x, int **labels,
                         int *n, int *d, int *classes, int ***index);
// The same for a training set, whose sparse storage is kept only when it is
// strictly smaller than dense storage (KeepSparseStorage, which then clears
// p->sparse_format); otherwise the file is read again, dense.
void ReadSingleLabelTrainingSet(t_Parameters *p, const char *path, scalar ***x, int **labels,
                                int *n, int *d, int *classes, int ***index);
// Releases what ReadSingleLabelData allocated; index may be absent.
void FreeSingleLabelData(scalar ***x, int **labels, int n, int ***index);

#endif
