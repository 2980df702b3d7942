#ifndef MODULES_STRATA_FARM_STRATA_OF_SET_H
#define MODULES_STRATA_FARM_STRATA_OF_SET_H

#include <string>

#include "core/parameters.h"
#include "core/types.h"
#include "modules/strata_farm/strata_job.h"

// What the drivers of strata selection (strata_farm_run, democ_run) share:
// the strata of a training set and the parameter file their workers read.

// The strata and, for each of their instances, its number in the training set.
struct t_StrataOfSet {
  t_Strata strata;
  int **list;    // per stratum, the training set number of each instance
  int max_size;  // room of every stratum
};

// Cuts the n rows of the set (sparse index lists, or NULL for dense rows)
// into strata of at most "Internal subset size" instances (one stratum when
// it is 0) with DataPartition's method and stratification; the strata point
// into the rows, which the caller keeps. Minority class and ratio of the jobs
// are the set's smallest class and "Random selection ratio".
void BuildStrataOfSet(const t_Parameters *p, scalar **x, int n, const int *labels, int classes,
                      int **index, int d, int method, bool stratified, t_StrataOfSet *built);
void FreeStrataOfSet(t_StrataOfSet *built);

// A copy of the parameter file at path, written to <output>.worker.params,
// whose first setting line is "Seed: <seed>" (the loader takes the first line
// of a key), so that the workers seed their jobs as the master does. Returns
// the copy's path; the caller removes it.
std::string SeededParameterFile(const char *path, const std::string &output, int seed);

#endif
