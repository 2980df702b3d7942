#ifndef SELECTION_CLASS_IMBALANCE_H
#define SELECTION_CLASS_IMBALANCE_H

#include "core/parameters.h"
#include "core/types.h"

// Label rebalancing of a multi-label training set before instance selection.
// The set's arrays (reader encodings of data/dataset.h) grow in place: clones
// are appended after the instances read, each a copy with its own row, index
// list and label list, so the caller releases them like any other instance.
// in_index is NULL, or points to an absent array, in dense storage.
//
// ir_lbl, mean_ir and counts come in as the training set's label statistics
// (MLDatasetInfo) and go out recounted over the grown set.

// Runs the method of "ML Class-imbalance method" and reports the change of size
// to the output file.
void ClassImbalanceMethodMultiLabel(const t_Parameters *p, int *n, scalar ***data, int ***labels,
                                    int **n_labels, int L, int d, int ***in_index,
                                    scalar *ir_lbl, scalar *mean_ir, int *counts);

// Clones instances of the labels whose imbalance ratio is above the mean until
// each falls to the mean or trunc(n * ratio) passes are used up.
void MLRandomOversampling(const t_Parameters *p, int *n, scalar ***data, int ***labels,
                          int **n_labels, int L, scalar ratio, int d, int ***in_index,
                          scalar *ir_lbl, scalar *mean_ir, int *counts);

#endif
