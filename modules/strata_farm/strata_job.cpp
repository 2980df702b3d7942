// Jobs of strata selection: their rows and their work.
#include "modules/strata_farm/strata_job.h"

#include <algorithm>
#include <vector>

#include "core/errors.h"
#include "core/memory.h"
#include "core/random.h"
#include "modules/featmargin/featmargin.h"
#include "modules/strata_farm/feature_partition.h"

// Cuts the inputs features into n_sub subspaces and sizes their lists; FeaturePartition then fills
// each subspace's size and feature numbers, which are 0-based since they index rows directly.
void BuildSubspaces(const t_Parameters *p, int inputs, t_Subspaces *subspaces)
{
  int limit = p->internal_subspace_size;
  // A limit of 0 or less keeps all features in one subspace; otherwise n_sub is the ceiling of
  // inputs / limit, e.g. 10 inputs with limit 4 give 3 subspaces.
  int n_sub = limit > 0 ? (inputs + limit - 1) / limit : 1;
  // With 0 inputs and a positive limit the division gives 0, so one empty subspace is kept and
  // every stratum still has a job.
  n_sub = std::max(n_sub, 1);
  subspaces->n_sub = n_sub;
  // The widest subspace, the ceiling of inputs / n_sub (10 over 3 gives 4); job row buffers are
  // allocated at this width.
  subspaces->max_size = (inputs + n_sub - 1) / n_sub;
  subspaces->size = AllocateIntegerVector(n_sub, "ParallelInstanceFeatureSelectionForAllStrata "
                                                 "subspace_size");
  subspaces->features = (int **)AllocateMemory(n_sub, sizeof(int *),
                                               "ParallelInstanceFeatureSelectionForAllStrata "
                                               "subspaces");
  for (int u = 0; u < n_sub; u++)
    subspaces->features[u] = AllocateIntegerVector(subspaces->max_size,
                                                   "ParallelInstanceFeatureSelectionForAllStrata "
                                                   "subspaces[i][j]");
  FeaturePartition(inputs, n_sub, subspaces->size, subspaces->features);
}

// Relies on n_sub still matching the count BuildSubspaces allocated.
void FreeSubspaces(t_Subspaces *subspaces)
{
  for (int u = 0; u < subspaces->n_sub; u++)
    FreeIntegerVector(&subspaces->features[u]);
  FreeMemory((void **)&subspaces->features);
  FreeIntegerVector(&subspaces->size);
}

// Returns 0 when there are no strata; the result sizes the job row buffers that every job reuses.
int LargestStratum(const t_Strata *strata)
{
  int largest = 0;
  for (int s = 0; s < strata->n_strata; s++)
    largest = std::max(largest, strata->instances[s]);
  return largest;
}

// The buffers are reused for jobs of any stratum and subspace, so rows and inputs must be the
// largest of both. Each sparse index row holds inputs + 1 entries, so a row that keeps every
// feature still has room for its closing -1.
void AllocateJobRows(t_JobRows *job, int rows, int inputs, bool sparse, const char *message,
                     const char *row_message)
{
  job->rows = rows;
  job->inputs = inputs;
  job->x = (scalar **)AllocateMemory(rows, sizeof(scalar *), message);
  job->index = sparse ? (int **)AllocateMemory(rows, sizeof(int *), message) : NULL;
  for (int i = 0; i < rows; i++) {
    job->x[i] = AllocateScalarVector(inputs, row_message);
    if (sparse)
      job->index[i] = AllocateIntegerVector(inputs + 1, row_message);
  }
}

// A NULL index marks dense buffers, which have no index rows to free.
void FreeJobRows(t_JobRows *job)
{
  for (int i = 0; i < job->rows; i++) {
    FreeScalarVector(&job->x[i]);
    if (job->index != NULL)
      FreeIntegerVector(&job->index[i]);
  }
  FreeMemory((void **)&job->x);
  if (job->index != NULL)
    FreeMemory((void **)&job->index);
}

// Writes stratum s restricted to subspace u into the buffers, overwriting whatever job they held
// before. Sparse rows keep their 1-based index lists ending with -1, renumbered to places in the
// subspace: with features {2, 5}, a row indexed {3, 6, -1} becomes {1, 2, -1}.
void FillJobRows(t_JobRows *job, const t_Strata *strata, const t_Subspaces *subspaces, int s,
                 int u)
{
  scalar **rows = strata->data[s];
  int n = strata->instances[s], size = subspaces->size[u];
  const int *features = subspaces->features[u];
  if (strata->index == NULL) {
    for (int i = 0; i < n; i++)
      for (int j = 0; j < size; j++)
        job->x[i][j] = rows[i][features[j]];
    return;
  }
  // Place in the subspace (1-based) of every feature, 0 outside it.
  std::vector<int> place(strata->inputs, 0);
  for (int j = 0; j < size; j++)
    place[features[j]] = j + 1;
  int **index = strata->index[s];
  for (int i = 0; i < n; i++) {
    // The number of stored values of row i that fall inside the subspace, which is also where its
    // closing -1 goes.
    int kept = 0;
    for (int k = 0; index[i][k] != -1; k++) {
      int f = index[i][k] - 1;
      if (place[f] == 0)
        continue;
      job->index[i][kept] = place[f];
      job->x[i][kept++] = rows[i][k];
    }
    job->index[i][kept] = -1;
  }
}

// The job points into the buffers rather than copying them, so it is only valid until they are
// filled again.
t_StratumJob StratumJob(const t_Strata *strata, const t_Subspaces *subspaces,
                        const t_JobRows *job, int s, int u)
{
  return t_StratumJob{s,
                      u,
                      job->x,
                      strata->instances[s],
                      subspaces->size[u],
                      strata->labels[s],
                      strata->classes,
                      strata->index != NULL ? job->index : NULL,
                      strata->minority,
                      strata->ratio};
}

// The job's rows as dense rows of its d features.
static std::vector<std::vector<scalar>> DenseJobRows(const t_StratumJob *job)
{
  // Sparse values go to their 1-based positions; features a row does not store stay 0.
  std::vector<std::vector<scalar>> rows(job->n, std::vector<scalar>(job->d, 0));
  for (int i = 0; i < job->n; i++)
    if (job->index == NULL)
      std::copy(job->x[i], job->x[i] + job->d, rows[i].begin());
    else
      for (int k = 0; job->index[i][k] != -1; k++)
        rows[i][job->index[i][k] - 1] = job->x[i][k];
  return rows;
}

// When feature selection is off or the job has no rows or no features, every flag is set to 1 and
// all d features count as kept.
int SelectJobFeatures(const t_Parameters *p, const t_StratumJob *job, const int *is_selection,
                      int *fs_selection)
{
  (void)is_selection;
  if (!p->feature_selection || job->n == 0 || job->d == 0) {
    std::fill(fs_selection, fs_selection + job->d, 1);
    return job->d;
  }
  std::vector<std::vector<scalar>> dense = DenseJobRows(job);
  std::vector<scalar *> rows(job->n);
  for (int i = 0; i < job->n; i++)
    rows[i] = dense[i].data();
  // The selection's own lines ("@Feature ranking time") would land, in any
  // order, in the caller's output file when jobs run in threads: they go
  // nowhere, on a copy of the record for this job.
  t_Parameters q = *p;
  q.out_file = fopen("/dev/null", "w");
  if (q.out_file == NULL)
    OnErrorExit(FILE_ERROR, "SelectJobFeatures: Cannot open /dev/null");
  // A generator of the job's own, apart from that of its instance selection,
  // so the job selects alike in any thread, process or order.
  t_RandomStream stream;
  // Subspace u maps to -1 - u, a negative number (u = 0 gives -1) that no subspace index takes.
  SeedRandomStream(&stream, JobSeed(p->seed, job->stratum, -1 - job->subspace));
  // The previous stream is put back afterwards, so the caller's draws continue as if this call had
  // made none.
  t_RandomStream *before = UseRandomStream(&stream);
  int kept = SelectFeaturesByMarginUnseeded(&q, rows.data(), job->n, job->labels, job->d,
                                            job->classes, NULL, 0, fs_selection);
  UseRandomStream(before);
  fclose(q.out_file);
  return kept;
}

// Returns only the instance count; the kept-feature count is dropped, and the flags reach the
// caller through fs_selection.
int RunStrataJob(const t_Parameters *p, const t_StratumJob *job, int *is_selection,
                 int *fs_selection)
{
  int kept = SelectStratumInstances(p, job, is_selection);
  SelectJobFeatures(p, job, is_selection, fs_selection);
  return kept;
}

// Runs every job in OpenMP threads, then merges serially: is_isel[s][i] counts the subspaces whose
// job kept instance i (kept by 2 of 3 gives 2), and is_fsel takes each feature's flag from the
// subspace holding it.
void SelectStrataInProcess(const t_Parameters *p, const t_Strata *strata, int **is_isel,
                           int **is_fsel)
{
  t_Subspaces subspaces;
  BuildSubspaces(p, strata->inputs, &subspaces);
  int n_sub = subspaces.n_sub, jobs = strata->n_strata * n_sub;
  int largest = LargestStratum(strata);
  std::vector<std::vector<int>> is_selection(jobs), fs_selection(jobs);
#pragma omp parallel
  {
    // Each thread gets its own buffers, because FillJobRows overwrites them for every job.
    t_JobRows rows;
    AllocateJobRows(&rows, largest, subspaces.max_size, strata->index != NULL,
                    "SelectStrataInProcess: data", "SelectStrataInProcess: data[i]");
#pragma omp for schedule(dynamic)
    for (int job = 0; job < jobs; job++) {
      int s = job / n_sub, u = job % n_sub;
      FillJobRows(&rows, strata, &subspaces, s, u);
      t_StratumJob work = StratumJob(strata, &subspaces, &rows, s, u);
      // Every job writes only its own result vectors, so the threads never write to shared
      // storage.
      is_selection[job].resize(work.n);
      fs_selection[job].resize(work.d);
      RunStrataJob(p, &work, is_selection[job].data(), fs_selection[job].data());
    }
    FreeJobRows(&rows);
  }
  // Votes are added up below, so the counts start at 0.
  for (int s = 0; s < strata->n_strata; s++)
    std::fill(is_isel[s], is_isel[s] + strata->instances[s], 0);
  for (int job = 0; job < jobs; job++) {
    int s = job / n_sub, u = job % n_sub;
    for (int i = 0; i < strata->instances[s]; i++)
      is_isel[s][i] += is_selection[job][i];
    for (int j = 0; j < subspaces.size[u]; j++)
      is_fsel[s][subspaces.features[u][j]] = fs_selection[job][j];
  }
  FreeSubspaces(&subspaces);
}
