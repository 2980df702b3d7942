#ifndef MODULES_STRATA_FARM_STRATA_FARM_H
#define MODULES_STRATA_FARM_STRATA_FARM_H

#include <string>
#include <vector>

#include "core/parameters.h"
#include "core/types.h"
#include "modules/strata_farm/strata_job.h"

// The strata farm: the jobs of strata selection (strata_job.h) done by worker
// processes started through PVM 3, on this machine or on the hosts of the
// virtual machine. A job travels to a worker on tag thread + 1; its result
// comes back on tag thread + 100000; thread keeps the traffic of masters that
// share a virtual machine apart. Messages use PVM's default (portable)
// encoding.
//
// Job, master to worker: stratum, subspace, instances, inputs (the
// subspace's size), classes, minority (ints), ratio (double), the labels
// (instances ints), use_index (int, 1 for sparse rows), then per instance
// either its row (inputs doubles) or, with use_index, its count of stored
// values (int), its index list with the -1 (count + 1 ints) and its values
// (count doubles).
// Result, worker to master: stratum, subspace, instances, inputs (ints), the
// instance selection (instances ints, non-zero kept), the feature selection
// (inputs ints) and the worker's seconds (int).
//
// Workers run the program "Worker program" with the arguments (parameter
// file, "none", the master's working directory, thread). libpvm is not
// thread-safe: one farm at a time per process.

inline int FarmJobTag(int thread) { return thread + 1; }
inline int FarmResultTag(int thread) { return thread + 100000; }
// Tag of the note PVM sends a worker when its master ends.
inline int FarmMasterExitTag(int thread) { return thread + 200000; }
// Largest thread number whose tags stay apart.
#define FARM_MAX_THREAD 99998
// Workers a job may lose before the run stops.
#define FARM_MAX_LOSSES 3

// What a farm run did besides its selections.
struct t_FarmReport {
  int workers;          // workers started at first
  int jobs;             // strata x subspaces
  int subspaces;
  int restarted;        // workers started again in place of dead ones
  double sending_time;  // seconds spent preparing and sending jobs
};

// Runs every job of the strata on n_slaves workers (fewer when there are
// fewer jobs) and returns the seconds spent preparing and sending jobs.
//   parm        "Internal subset size", "Internal subspace size", "Show
//               progress", "Verbose", "Seconds before looking for dead
//               workers", "Worker program"; "Restarted slaves: n" goes to its
//               output file when "Verbose" is above 1
//   spawn, kill must be true: the workers live for one call
//   parameters  the parameter file the workers read
//   is_isel     out: per stratum, per instance, the number of its subspaces'
//               jobs that kept the instance
//   is_fsel     out: per stratum, per feature, the feature selection of the
//               job whose subspace holds the feature
//   is_index    per stratum sparse index lists, or absent for dense rows
//   minority, ratio  handed to every job
//   out_file    file the workers' output is appended to ("" or NULL: none)
//   average_is, average_fs  out, may be absent: running means of the
//               instance selections (largest stratum entries) and feature
//               selections (largest subspace entries) in the order received
// Stops: n_slaves below 1, a dead-worker wait below 1 second or a thread
// outside 0..FARM_MAX_THREAD (code 6); spawn or kill false (code 7, before
// any work); a stratum larger than a non-zero "Internal subset size" (code 9);
// no daemon, running as root without PVM_ALLOW_ROOT, no worker started, a job
// that loses FARM_MAX_LOSSES workers, a send that fails twice (code 7); a
// result with wrong counts, numbers out of range, from a task that is not a
// worker of this run, or for a job its worker was not given (code 9).
double ParallelInstanceFeatureSelectionForAllStrata(const t_Parameters *parm, int n_slaves,
                                                    bool spawn, bool kill, const char *parameters,
                                                    scalar ***is_data, int *is_instances,
                                                    int **is_labels, int **is_isel, int **is_fsel,
                                                    int ***is_index, int n_strata, int minority,
                                                    const char *out_file, int inputs, int classes,
                                                    scalar ratio, scalar *average_is,
                                                    scalar *average_fs, int thread);

// The same over strata held in a record, filling report when given.
double RunStrataFarm(const t_Parameters *parm, int n_slaves, bool spawn, bool kill,
                     const char *parameters, const t_Strata *strata, int **is_isel,
                     int **is_fsel, const char *out_file, scalar *average_is,
                     scalar *average_fs, int thread, t_FarmReport *report);

// Packs one job (rows data of inputs values, or sparse rows with index) and
// sends it to task tid. Returns 0, or the PVM error of the pack or send that
// failed (reported with pvm_perror).
int SendDataToSlaveSubspace(int tid, int stratum, int instances, int inputs, int classes,
                            int minority, scalar ratio, const int *labels, int **index,
                            scalar **data, int subspace, int thread);

// Waits up to wait_seconds for one result. Returns 0 on time-out, PVM's
// negative code when the receive failed, else the buffer id: then *complete
// tells whether the whole result was unpacked (a message that ends early is
// reported with pvm_perror, not counted and not complete). A complete result
// adds 1 to *received and fills *stratum_received, *subspace_received,
// is_selection (the stratum's instances), fs_selection (the subspace's size)
// and, when tid_time is given, adds the worker's seconds to
// tid_time[stratum]. A stratum or subspace number out of range stops the run
// (code 9) before it is used, as do an instance count other than the
// stratum's ("Instances count does not match") and a feature count other
// than the subspace's ("Features count does not match").
int ReceiveSelection(int *received, int *stratum_received, int *subspace_received,
                     int *is_selection, int *fs_selection, const int *is_instances,
                     int n_strata, const int *subspace_size, int n_sub, double *tid_time,
                     int wait_seconds, int thread, bool *complete);

// The state of one farm run.
struct t_Farm {
  const t_Parameters *parm;
  const t_Strata *strata;
  t_Subspaces subspaces;
  int thread;
  const char *out_file;
  std::vector<std::string> arg_texts;
  std::vector<char *> args;        // the workers' arguments, ending with an absent entry
  // Worker table: one slot per worker. A slot's job is -1 when it has none
  // outstanding; its task id is negative while no worker of it runs.
  std::vector<int> tids;
  std::vector<int> job;
  // Workers given up for dead, with the job each had: a result they sent
  // before dying still counts once.
  std::vector<int> retired_tids;
  std::vector<int> retired_jobs;
  // Jobs: job j is stratum j / n_sub, subspace j % n_sub.
  int jobs;
  int next_job;
  std::vector<char> merged;
  std::vector<int> losses;         // workers that died with the job
  std::vector<int> garbled;        // results of the job that could not be unpacked
  t_JobRows rows;
  double sending_time;
  int restarted;
};

// Looks at the workers of slots that have a job outstanding: each one whose
// task is gone (or never started) is replaced by a new worker that gets the
// same job. Slots without a job outstanding are left as they are, and a job
// merged meanwhile is not sent again. Returns how many workers were started.
// Stops with code 7 when the daemon cannot be reached or a job has lost
// FARM_MAX_LOSSES workers.
int RestartDeadSlaves(t_Farm *farm);

#endif
