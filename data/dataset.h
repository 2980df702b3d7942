#ifndef DATA_DATASET_H
#define DATA_DATASET_H

#include <cstddef>
#include <cstdio>

#include "core/parameters.h"
#include "core/types.h"

// Dataset arrays of one multi-label file, n instances, d features, L labels:
//   data      n rows; dense storage: d values each; sparse storage: the stored
//             values in ascending feature order (absent when none is stored)
//   in_index  sparse storage only: n rows of ascending 1-based feature numbers
//             ending with -1
//   labels    n ascending 0-based label lists (absent when empty)
//   n_labels  n label-list lengths
// Every array is allocated by the reader and released by its caller.

// Values below this magnitude are zero for sparse storage.
#define SPARSE_ZERO 1e-6

// Reads one multi-label file into dense storage, or into sparse storage when
// p->sparse_format is set (then *in_index is filled). n, d and L are replaced
// by the file's header values; instances without labels are dropped, the
// others keep their file order. Training files are read so; test files keep
// every instance (ReadMultiLabelInstances).
void ReadMultiLabelData(const t_Parameters *p, scalar ***data, int ***labels, int **n_labels,
                        int *n, int *d, int *L, const char *path, int ***in_index);
// The same without dropping anything: every instance of the file, in order.
// first_line (when given) receives the file's line number of instance 0;
// instance i stands on line *first_line + i.
void ReadMultiLabelInstances(const t_Parameters *p, scalar ***data, int ***labels,
                             int **n_labels, int *n, int *d, int *L, const char *path,
                             int ***in_index, long *first_line = NULL);

// Parse one instance line (changed in place) into a dense row of d values and
// a label list of the flags that are set. Malformed lines end the run.
void ReadNextInstanceDenseFormat(char *line, scalar **row, int **labels, int *n_labels, int d,
                                 int L);
void ReadNextInstanceSparseFormat(char *line, scalar **row, int **labels, int *n_labels, int d,
                                  int L);

// Compacts a dense row of d values to its stored values; *index receives the
// 1-based feature numbers and -1. A row that keeps nothing becomes absent.
void ConvertToSparseFormat(scalar **row, int **index, int d);

// Drops every instance with no label; the others keep their order. in_index
// may be NULL (dense storage).
void RemoveInstancesWithNoLabels(scalar ***data, int ***labels, int **n_labels, int *n,
                                 int ***in_index);

// Releases the arrays of one set, whichever of its rows are present; in_index
// may be NULL or point to an absent array.
void FreeMultiLabelData(scalar ***data, int ***labels, int **n_labels, int n, int ***in_index);

// Bytes the driver estimates for both storages of a set.
size_t SparseStorageBytes(int **in_index, int n);
size_t DenseStorageBytes(int n, int d);
// Whether a training set read in sparse storage keeps it: only when that is
// strictly smaller than dense storage. Otherwise sparse_format is cleared and
// the caller reads the set again, dense. True when the set is dense already.
bool KeepSparseStorage(t_Parameters *p, int **in_index, int n, int d);

// Label statistics of the first set followed by the second (n2 may be 0 with
// labels2 and n_labels2 NULL). ir_lbl has L entries; counts may be NULL; out
// may be NULL for no report.
void MLDatasetInfo(int n1, int **labels1, const int *n_labels1, int n2, int **labels2,
                   const int *n_labels2, int L, scalar *cardinality, scalar *density,
                   int *diversity, scalar *proportion, FILE *out, scalar *mean_ir,
                   scalar *ir_lbl, scalar *cvir, int *counts, int d);

// Writes the selected training instances as a multi-label file; an instance of
// multiplicity m is written m times. selection NULL writes every instance once;
// in_index NULL writes dense rows.
void SaveSelectedDataset(scalar **data, int **labels, int n, int d, const int *n_labels, int L,
                         int **in_index, const int *selection, const char *path);

// Standardisation with statistics of the training rows, applied to both sets.
// Constant features (deviation at most CONSTANT_DEVIATION) are left alone.
#define CONSTANT_DEVIATION 1e-6
// The statistics alone: d column means and deviations (divisor n) of n rows.
void TypifyStatistics(scalar **train, int n, int d, scalar *mean, scalar *sigma);
// (x - mean) / sigma in every column whose deviation is not constant.
void TypifyRows(scalar **rows, int m, int d, const scalar *mean, const scalar *sigma);
void TypifyInputData(scalar **train, scalar **test, int n, int m, int d);
void TypifySparseData(scalar **train, scalar **test, int n, int m, int d, int **train_index,
                      int **test_index);

#endif
