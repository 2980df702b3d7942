#ifndef MODULES_STRATA_FARM_FARM_WORKER_H
#define MODULES_STRATA_FARM_FARM_WORKER_H

#include "core/parameters.h"
#include "core/types.h"
#include "selection/single_label/stratum_selection.h"

// The worker's side of the strata farm (messages in strata_farm.h).

// A worker's link to the master that started it.
struct t_WorkerLink {
  int parent;  // the master's task id
  int thread;  // the master's thread number: the tags of its messages
};

// The start of a worker started as
//   <program> <parameter file> none <master's working directory> <thread>
// Moves into the master's directory, loads the parameter file (its echo is
// dropped: the master wrote it) and joins the virtual machine, asking PVM to
// say when the master ends. Without OMP_NUM_THREADS in its environment the
// worker computes on one thread: workers, not threads, share out the
// processors. Afterwards p->out_file is standard output, which the master
// catches. Stops the worker on wrong arguments (code 6), a directory it
// cannot enter (code 3), a parameter file it cannot load, no daemon or no
// master (code 7).
void StartWorker(int argc, char **argv, t_Parameters *p, t_WorkerLink *link);

// A job as received: rows of inputs values, or sparse rows with their index
// lists (numbered 1..inputs, ending with -1).
struct t_ReceivedJob {
  int stratum;
  int subspace;
  int instances;
  int inputs;
  int classes;
  int minority;
  scalar ratio;
  int *labels;
  scalar **x;
  int **index;  // absent for dense rows
};

// Waits for the next job of the master. Returns false when the master has
// ended or the daemon cannot be reached. A job that cannot be unpacked, or
// whose counts, classes or index lists are out of range, stops the worker
// (code 9): the master then gives the job to another worker.
bool ReceiveJob(const t_WorkerLink *link, t_ReceivedJob *job);
void FreeReceivedJob(t_ReceivedJob *job);

// The job as the selection sees it.
t_StratumJob JobToSelect(const t_ReceivedJob *job);

// Packs a result in wire order and sends it to the master; returns 0 or the
// PVM error of the call that failed.
int SendResult(const t_WorkerLink *link, int stratum, int subspace, int instances, int inputs,
               const int *is_selection, const int *fs_selection, int seconds);

// The worker program: every job through RunStrataJob and its result back,
// until the master ends. Returns the exit status.
int RunWorker(int argc, char **argv);

#endif
