#ifndef MODULES_STRATA_FARM_SELECTION_AVERAGE_H
#define MODULES_STRATA_FARM_SELECTION_AVERAGE_H

#include "core/types.h"

// Running means of the selections received so far: with count selections
// already averaged, entry i of average_is (i < instances) becomes the mean of
// its count old values and 1 when is_selection[i] is non-zero (0 otherwise);
// average_fs likewise over the subspace_size entries of fs_selection. Either
// average may be absent. After the first selection (count 0) the averages
// equal it.
void AverageFeatureAndInstanceSelection(scalar *average_is, scalar *average_fs,
                                        const int *is_selection, const int *fs_selection,
                                        int instances, int subspace_size, int count);

#endif
