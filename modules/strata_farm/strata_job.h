#ifndef MODULES_STRATA_FARM_STRATA_JOB_H
#define MODULES_STRATA_FARM_STRATA_JOB_H

#include "core/parameters.h"
#include "core/types.h"
#include "selection/single_label/stratum_selection.h"

// The jobs of strata selection: one job is a stratum restricted to one
// subspace of the features. The farm (strata_farm.h) sends jobs to worker
// processes; SelectStrataInProcess does them in the calling process. Both
// build a job's rows with FillJobRows and a worker does the job with
// RunStrataJob, so a job gives the same selections wherever it runs.

// The strata as the caller holds them.
struct t_Strata {
  scalar ***data;   // per stratum its rows: dense rows of inputs values, or the stored values
  int *instances;   // per stratum its number of instances
  int **labels;     // per stratum one class per instance, 0..classes-1
  int ***index;     // per stratum its sparse index lists (1-based, ending with -1); absent: dense
  int n_strata;
  int inputs;
  int classes;
  int minority;     // handed to every job
  scalar ratio;     // handed to every job
};

// The features cut into n_sub subspaces ("Internal subspace size" features at
// most each; one subspace of every feature when that setting is 0): size[u]
// features, features[u] their numbers (0-based, ascending).
struct t_Subspaces {
  int n_sub;
  int max_size;
  int *size;
  int **features;
};
void BuildSubspaces(const t_Parameters *p, int inputs, t_Subspaces *subspaces);
void FreeSubspaces(t_Subspaces *subspaces);

// The largest number of instances of a stratum.
int LargestStratum(const t_Strata *strata);

// Room for the rows of any job: rows rows of inputs values (with sparse
// lists of inputs entries and the -1 when sparse). message names the row
// array and row_message the rows on allocation failure (code 4).
struct t_JobRows {
  scalar **x;
  int **index;  // absent for dense rows
  int rows;
  int inputs;
};
void AllocateJobRows(t_JobRows *job, int rows, int inputs, bool sparse, const char *message,
                     const char *row_message);
void FreeJobRows(t_JobRows *job);

// The rows of stratum s restricted to the features of subspace u, in subspace
// order; sparse lists keep the stored features of the subspace, renumbered
// 1..size[u] by their place in it.
void FillJobRows(t_JobRows *job, const t_Strata *strata, const t_Subspaces *subspaces, int s,
                 int u);

// The job (s, u) on the rows filled into job.
t_StratumJob StratumJob(const t_Strata *strata, const t_Subspaces *subspaces,
                        const t_JobRows *job, int s, int u);

// The work of one job: the instance selection of SelectStratumInstances into
// is_selection (job->n entries, 1 kept), then the feature selection of
// SelectJobFeatures into fs_selection (job->d entries). Returns the number of
// instances kept.
int RunStrataJob(const t_Parameters *p, const t_StratumJob *job, int *is_selection,
                 int *fs_selection);

// The feature selection of a job: writes 1 for every feature kept into
// fs_selection (job->d entries) and returns how many. With "Feature
// selection" on, the margin-based selection of modules/featmargin over all
// the job's rows (its instance selection is not read), drawing from a
// generator of its own seeded with JobSeed(seed, stratum, -1 - subspace);
// otherwise every feature is kept.
int SelectJobFeatures(const t_Parameters *p, const t_StratumJob *job, const int *is_selection,
                      int *fs_selection);

// Every job in this process, jobs in parallel (OpenMP): is_isel[s][i] becomes
// the number of subspaces of stratum s whose job kept its instance i, and
// is_fsel[s][f] the feature selection of the job whose subspace holds
// feature f. The same as the farm gives for the same strata.
void SelectStrataInProcess(const t_Parameters *p, const t_Strata *strata, int **is_isel,
                           int **is_fsel);

#endif
