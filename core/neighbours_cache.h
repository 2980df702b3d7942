#ifndef CORE_NEIGHBOURS_CACHE_H
#define CORE_NEIGHBOURS_CACHE_H

#include <cstdint>

#include "core/types.h"

// Bytes of a neighbours cache for n instances as the selection algorithms
// estimate it, n·(n+2)·4, in 64 bits.
int64_t NeighboursCacheBytes(int n);

// Builds or rebuilds, for each of the n instances, the list of all instances
// by increasing distance (ties by index). With leave-one-out an instance is
// the last entry of its own row. distance_cache, when given, receives the
// distances (diagonal 1e21 with leave-one-out, else 0). cached_size, when
// given, holds the number of rows the caches have and lets them be resized in
// place; it is updated.
void ConstructAllNeighborsCache(scalar **x, int n, int n_inputs, scalar ***distance_cache,
                                cachecell ***neighbours_cache, int **index, int *cached_size,
                                const int *weights, bool leave_one_out);

#endif
