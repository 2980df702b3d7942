/*
 * Updates each average in place by the incremental mean, so no sum of past selections is kept.
 */
#include "modules/strata_farm/selection_average.h"

static void RunningMean(scalar *average, const int *selection, int n, int count)
{
  if (average == nullptr)
    return;
  for (int i = 0; i < n; i++)
    average[i] += ((selection[i] != 0) - average[i]) / (count + 1);
}

void AverageFeatureAndInstanceSelection(scalar *average_is, scalar *average_fs,
                                        const int *is_selection, const int *fs_selection,
                                        int instances, int subspace_size, int count)
{
  RunningMean(average_is, is_selection, instances, count);
  RunningMean(average_fs, fs_selection, subspace_size, count);
}
