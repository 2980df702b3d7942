#ifndef DATA_PARTITION_H
#define DATA_PARTITION_H

#include "core/parameters.h"
#include "core/types.h"

// Splits n instances (rows of d values; sparse rows when index is given) into
// *S strata by method (t_Partition), class-stratified when stratified is set.
// The strata arrays have *S entries and each stratum room for max_size
// instances, all allocated by the caller:
//   (*stratum_data)[s]      rows (pointers into data)
//   (*stratum_instances)[s] number of instances of the stratum
//   (*stratum_labels)[s]    labels
//   (*stratum_list)[s]      instance numbers (numbering[i] when numbering is given)
//   (*stratum_index)[s]     index lists (pointers into index), when both are given
//   (*stratum_selection)[s] 1 for every member, when stratum_selection is given
// "kMeans" may change *S; the arrays given are then resized to the new *S,
// new strata getting room for max_size instances. A request whose strata cannot
// hold every instance ends the run (code 9); "kClustering", "Decoupled" and
// "Bagging" end it with code 1.
void DataPartition(const t_Parameters *p, scalar **data, int n, const int *labels,
                   const int *numbering, int *S, scalar ****stratum_data, int **stratum_instances,
                   int ***stratum_labels, int classes, int ***stratum_list, int **index,
                   int ****stratum_index, int d, int max_size, int method, bool stratified,
                   int ***stratum_selection);

// A class-stratified random sample of m of the n instances (m <= n): class c
// keeps trunc(count_c * m / n) instances, topped up one at a time by randomly
// drawn classes until m. *s_data (pointers into data) and *s_labels are new
// arrays of m entries; so are *list (instance numbers) and *s_index (index
// lists) when asked for.
void StratifiedRandomSample(scalar **data, int n, const int *labels, scalar ***s_data,
                            int **s_labels, int m, int classes, int **list, int **index,
                            int ***s_index);
// The same draw into s_data and s_labels of m entries given by the caller.
void StratifiedSample(scalar **data, int n, const int *labels, scalar **s_data, int *s_labels,
                      int m, int classes);

#endif
