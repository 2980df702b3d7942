#ifndef SELECTION_SINGLE_LABEL_LOCAL_K_H
#define SELECTION_SINGLE_LABEL_LOCAL_K_H

#include "core/parameters.h"
#include "core/types.h"

// A neighbour count per prototype: a query is classified with the count of
// its nearest selected training instance. For each selected instance u the
// counts in ["Minimum local k", "Maximum local k"] are tried on the instances
// in whose neighbourhood u lies and the best is written into local_k[u];
// "Local k lambda" (or a cross-validated k) where nothing can be measured.
// selection: n multiplicities or absent (all selected once). use_store keeps
// neighbour lists across calls (rebuilt with first_call or when the data
// differ); the store is shared by the process and calls are serialised.
void OptimalLocalK(t_Parameters *p, int *local_k, scalar **x, int n, const int *labels,
                   bool use_store, int d, int classes, int minority, const int *selection,
                   bool first_call, const scalar *scales, int **index);

#endif
