// The master of the strata farm: keeps every worker busy with jobs, merges
// each job's result once, and replaces workers that die.
#include "modules/strata_farm/strata_farm.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <unistd.h>

#include <pvm3.h>

#include "core/errors.h"
#include "core/memory.h"
#include "modules/strata_farm/pvm_spawn.h"
#include "modules/strata_farm/selection_average.h"

// Prefix of the farm's error messages, joined to them by string literal concatenation.
#define FARM "ParallelInstanceFeatureSelectionForAllStrata"

// Steady-clock seconds, so time differences do not jump when the system clock is set.
static double Now(void)
{
  return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch())
    .count();
}

// Decimal digits of a counter's largest value, within 1..10.
static int CounterWidth(long x)
{
  // 250 gives 3 digits; the cap at 10 keeps a runaway value from widening the printed counters
  // further.
  int digits = 1;
  while (x >= 10 && digits < 10) {
    x /= 10;
    digits++;
  }
  return digits;
}

// Reports a failed PVM call with the text; keeps its code in *failure.
static bool Done(int info, const char *text, int *failure)
{
  if (info >= 0)
    return true;
  pvm_perror(const_cast<char *>(text));
  *failure = info;
  return false;
}

// A count of zero packs nothing and counts as success; the worker skips the same empty arrays, so
// the two sides stay in step.
static bool PackInts(const int *values, int count, const char *text, int *failure)
{
  return count == 0 || Done(pvm_pkint(const_cast<int *>(values), count, 1), text, failure);
}

static bool PackDoubles(const scalar *values, int count, const char *text, int *failure)
{
  return count == 0 || Done(pvm_pkdouble(const_cast<scalar *>(values), count, 1), text, failure);
}

// Returns 0, or the code of the first PVM call that failed: the && chain and the loop stop at the
// first failure, so later calls never overwrite it.
int SendDataToSlaveSubspace(int tid, int stratum, int instances, int inputs, int classes,
                            int minority, scalar ratio, const int *labels, int **index,
                            scalar **data, int subspace, int thread)
{
  int failure = 0;
  if (!Done(pvm_initsend(PvmDataDefault), "Sent by master: INITSEND", &failure))
    return failure;
  int use_index = index != NULL;
  bool packed = PackInts(&stratum, 1, "Sent by master: stratum", &failure) &&
                PackInts(&subspace, 1, "Sent by master: subspace", &failure) &&
                PackInts(&instances, 1, "Sent by master: instances", &failure) &&
                PackInts(&inputs, 1, "Sent by master: inputs", &failure) &&
                PackInts(&classes, 1, "Sent by master: classes", &failure) &&
                PackInts(&minority, 1, "Sent by master: minority", &failure) &&
                PackDoubles(&ratio, 1, "Sent by master: ratio", &failure) &&
                PackInts(labels, instances, "Sent by master: labels", &failure) &&
                PackInts(&use_index, 1, "Sent by master: use_index", &failure);
  for (int i = 0; packed && i < instances; i++) {
    if (!use_index) {
      packed = PackDoubles(data[i], inputs, "Sent by master: data[i]", &failure);
      continue;
    }
    int count = 0;
    // A sparse row ends with -1: {3, 7, -1} gives count 2, and three ints are sent so the worker
    // can check the end marker.
    while (index[i][count] != -1)
      count++;
    packed = PackInts(&count, 1, "Sent by master: count", &failure) &&
             PackInts(index[i], count + 1, "Sent by master: index[i]", &failure) &&
             PackDoubles(data[i], count, "Sent by master: data[i]", &failure);
  }
  // The message is sent only when every field was packed.
  if (packed)
    Done(pvm_send(tid, FarmJobTag(thread)), "Sent by master: SEND", &failure);
  return failure;
}

static bool UnpackInts(int *values, int count, const char *text, int *failure)
{
  return count == 0 || Done(pvm_upkint(values, count, 1), text, failure);
}

int ReceiveSelection(int *received, int *stratum_received, int *subspace_received,
                     int *is_selection, int *fs_selection, const int *is_instances,
                     int n_strata, const int *subspace_size, int n_sub, double *tid_time,
                     int wait_seconds, int thread, bool *complete)
{
  *complete = false;
  // pvm_trecv waits at most wait_seconds and returns 0 when nothing came, which lets the caller
  // look for dead workers.
  struct timeval wait = {wait_seconds, 0};
  // Only results for this thread's tag are taken from any sender; messages with other tags stay
  // queued.
  int buffer = pvm_trecv(-1, FarmResultTag(thread), &wait);
  if (buffer < 0) {
    pvm_perror(const_cast<char *>("Received by master: RECEIVE"));
    return buffer;
  }
  if (buffer == 0)
    return 0;
  int failure = 0, stratum, subspace, instances, inputs, seconds;
  // A header that cannot be read returns the positive buffer with complete false, so the caller
  // sends that worker its job again.
  if (!(UnpackInts(&stratum, 1, "Received from slave: stratum_received", &failure) &&
        UnpackInts(&subspace, 1, "Received from slave: subspace_received", &failure) &&
        UnpackInts(&instances, 1, "Received from slave: stratum_received", &failure) &&
        UnpackInts(&inputs, 1, "Received from slave: subspace_received", &failure)))
    return buffer;
  // stratum and subspace index the caller's arrays, so a value outside range ends the program
  // instead of being used.
  if (stratum < 0 || stratum >= n_strata || subspace < 0 || subspace >= n_sub)
    OnErrorExitFormat(UNEXPECTED_RESULT,
          "ReceiveSelection: a result names stratum %d subspace %d, outside the %d strata "
          "and %d subspaces",
          stratum, subspace, n_strata, n_sub);
  if (instances != is_instances[stratum])
    OnErrorExit(UNEXPECTED_RESULT, "Instances count does not match");
  if (inputs != subspace_size[subspace])
    OnErrorExit(UNEXPECTED_RESULT, "Features count does not match");
  // The caller's selection buffers are filled directly; they must hold is_instances[stratum] and
  // subspace_size[subspace] entries.
  if (!(UnpackInts(is_selection, instances, "Received from slave: is_instances[stratum_received]",
                   &failure) &&
        UnpackInts(fs_selection, inputs,
                   "Received from slave: subspace_size[stratum_received][subspace_received]",
                   &failure) &&
        UnpackInts(&seconds, 1, "Received from slave: tid_time", &failure)))
    return buffer;
  *stratum_received = stratum;
  *subspace_received = subspace;
  // The farm passes NULL here, so per-stratum times are kept only by other callers.
  if (tid_time != NULL)
    tid_time[stratum] += seconds;
  (*received)++;
  *complete = true;
  return buffer;
}

// ---------------------------------------------------------------------------
// One farm run.

static void CheckFarmRequest(const t_Parameters *parm, int n_slaves, bool spawn, bool kill,
                             int thread, const t_Strata *strata)
{
  if (n_slaves < 1)
    OnErrorExitFormat(INVALID_ARGUMENTS, FARM ": the number of workers must be at least 1, not %d", n_slaves);
  if (parm->dead_worker_wait < 1)
    OnErrorExitFormat(INVALID_ARGUMENTS,
          FARM ": \"Seconds before looking for dead workers\" must be at least 1, not %d",
          parm->dead_worker_wait);
  if (thread < 0 || thread > FARM_MAX_THREAD)
    OnErrorExitFormat(INVALID_ARGUMENTS, FARM ": thread %d is outside 0..%d", thread, FARM_MAX_THREAD);
  if (!spawn)
    OnErrorExit(PVM_ERROR, "Slaves must be spawned every time");
  if (!kill)
    OnErrorExit(PVM_ERROR, "Slaves must be killed every time");
  for (int s = 0; s < strata->n_strata; s++) {
    // An internal_subset_size of 0 or less sets no limit on stratum size.
    if (parm->internal_subset_size > 0 && strata->instances[s] > parm->internal_subset_size)
      OnErrorExit(UNEXPECTED_RESULT, "Subset/subspace too big");
    // Labels are checked here, before any job is sent, so a wrong class is reported by the master
    // instead of by a worker.
    for (int i = 0; i < strata->instances[s]; i++)
      if (strata->labels[s][i] < 0 || strata->labels[s][i] >= strata->classes)
        OnErrorExitFormat(INVALID_ARGUMENTS, FARM ": class %d of instance %d of stratum %d is outside 0..%d",
              strata->labels[s][i], i, s, strata->classes - 1);
  }
}

static void JoinVirtualMachine(void)
{
  // libpvm itself would print a long notice and end the process.
  if (geteuid() == 0 && getenv("PVM_ALLOW_ROOT") == NULL)
    OnErrorExit(PVM_ERROR, FARM ": PVM does not run as root unless PVM_ALLOW_ROOT is set "
                           "(bash tools/pvm.sh env prints the settings of the toolkit's daemon)");
  // Enrolls the master as a PVM task; PVM_TMP only names the folder printed in the error.
  int tid = pvm_mytid();
  if (tid < 0) {
    const char *folder = getenv("PVM_TMP");
    OnErrorExitFormat(PVM_ERROR,
          FARM ": no PVM daemon answers (%s; its file is looked for in %s): start one with "
               "bash tools/pvm.sh start (then eval \"$(bash tools/pvm.sh env)\") or with the "
               "pvm console",
          PvmErrorText(tid), folder != NULL ? folder : "/tmp");
  }
  // Failures are reported by the farm, with what was being done.
  pvm_setopt(PvmAutoErr, 0);
}

// The texts stay in the farm so that the char pointers in args remain valid for every later spawn,
// including restarts; the NULL entry ends the vector as PVMSpawn requires. The four entries are
// the worker's argv[1] to argv[4].
static void WorkerArguments(const char *parameters, int thread, std::vector<std::string> *texts,
                            std::vector<char *> *args)
{
  // A working directory longer than the buffer makes getcwd fail and ends the farm.
  char directory[4096];
  if (getcwd(directory, sizeof directory) == NULL)
    OnErrorExit(FILE_ERROR, FARM ": Cannot read the working directory");
  *texts = {parameters, "none", directory, std::to_string(thread)};
  args->clear();
  for (std::string &text : *texts)
    args->push_back(&text[0]);
  args->push_back(NULL);
}

static void SendJob(t_Farm *farm, int slot, int job)
{
  double start = Now();
  const t_Strata *strata = farm->strata;
  // A job number is s * n_sub + u: with 3 subspaces, job 7 is stratum 2, subspace 1.
  int n_sub = farm->subspaces.n_sub, s = job / n_sub, u = job % n_sub, tid = farm->tids[slot];
  // farm->rows is one buffer reused by every send; it is handed to FillJobRows for (s, u) and then
  // packed.
  FillJobRows(&farm->rows, strata, &farm->subspaces, s, u);
  int failure = 0;
  // A failed send is retried once; a second failure ends the farm.
  for (int attempt = 0; attempt < 2; attempt++) {
    failure = SendDataToSlaveSubspace(tid, s, strata->instances[s], farm->subspaces.size[u],
                                      strata->classes, strata->minority, strata->ratio,
                                      strata->labels[s],
                                      strata->index != NULL ? farm->rows.index : NULL,
                                      farm->rows.x, u, farm->thread);
    if (failure == 0)
      break;
  }
  if (failure != 0)
    OnErrorExitFormat(PVM_ERROR, FARM ": sending stratum %d subspace %d to worker t%x failed twice: %s", s,
          u, tid, PvmErrorText(failure));
  // The slot's job is recorded only after a successful send; RestartDeadSlaves and HandleResult go
  // by it.
  farm->job[slot] = job;
  farm->sending_time += Now() - start;
  if (farm->parm->show_progress > 2)
    printf("\nSENT data to slave %d\n", tid);
}

// A given-up worker's task id and job are kept so that a result it still sends is recognised and
// can be merged.
static void Retire(t_Farm *farm, int tid, int job)
{
  farm->retired_tids.push_back(tid);
  farm->retired_jobs.push_back(job);
}

// Checks every slot that holds a job. A slot whose tid is not positive never started and takes its
// own error code as status; a real tid is asked of PVM.
int RestartDeadSlaves(t_Farm *farm)
{
  const t_Parameters *parm = farm->parm;
  int restarted = 0, n_sub = farm->subspaces.n_sub;
  for (size_t slot = 0; slot < farm->tids.size(); slot++) {
    int job = farm->job[slot], tid = farm->tids[slot];
    if (job < 0)
      continue;
    int status = tid > 0 ? pvm_pstat(tid) : tid;
    // PvmSysErr means the daemon itself is gone, so no worker can be restarted.
    if (status == PvmSysErr)
      OnErrorExit(PVM_ERROR, "RestartDeadSlaves: the PVM daemon cannot be reached any more");
    if (status >= 0)
      continue;
    if (tid > 0)
      Retire(farm, tid, job);
    // The job was already merged from a retired worker's late result, so the new worker takes the
    // next unsent job, or the slot is emptied when none is left.
    if (farm->merged[job]) {
      // Its result came from a worker given up before: the slot takes the next job.
      farm->job[slot] = -1;
      if (farm->next_job >= farm->jobs) {
        farm->tids[slot] = -1;
        continue;
      }
      job = farm->next_job++;
    } else if (++farm->losses[job] >= FARM_MAX_LOSSES) {
      OnErrorExitFormat(PVM_ERROR,
            "RestartDeadSlaves: %d workers died or could not be started for stratum %d "
            "subspace %d (what the workers printed is in %s)",
            farm->losses[job], job / n_sub, job % n_sub,
            farm->out_file != NULL && farm->out_file[0] != '\0' ? farm->out_file
                                                                 : "the daemon's log");
    }
    int new_tid;
    int started = PVMSpawn(1, parm->worker_program, &new_tid, farm->args.data(), 0,
                           farm->out_file, parm->show_progress);
    farm->tids[slot] = new_tid;
    farm->job[slot] = job;
    // A failed spawn leaves the job and a negative tid in the slot: the next check sees it as dead
    // again and counts another loss, so repeated failures end at FARM_MAX_LOSSES.
    if (started == 0)
      continue;
    restarted++;
    if (parm->show_progress > 0)
      printf("\nRestarted dead slave %d for performing instance selection\n", new_tid);
    SendJob(farm, (int)slot, job);
    // SendJob prints its own line above level 2, so this covers levels 1 and 2.
    if (parm->show_progress > 0 && parm->show_progress <= 2)
      printf("\nSENT data to slave %d\n", new_tid);
  }
  farm->restarted += restarted;
  return restarted;
}

static int StartWorkers(t_Farm *farm, int count)
{
  const t_Parameters *parm = farm->parm;
  farm->tids.assign(count, 0);
  // PVMSpawn puts started tids first; resizing drops the error codes behind them. When none
  // started, tids[0] holds the first error for the message.
  int started = PVMSpawn(count, parm->worker_program, farm->tids.data(), farm->args.data(), 0,
                         farm->out_file, parm->show_progress);
  if (started == 0)
    OnErrorExitFormat(PVM_ERROR,
          FARM ": no worker could be started: %s (\"Worker program\" is \"%s\": give its path, "
               "or install it where every daemon looks, $HOME/pvm3/bin/$PVM_ARCH or the ep= "
               "path of the hostfile)",
          PvmErrorText(farm->tids[0]), parm->worker_program);
  farm->tids.resize(started);
  // -1 marks a slot with no job.
  farm->job.assign(started, -1);
  return started;
}

// Linear search; -1 when the tid is not a current worker.
static int SlotOf(const std::vector<int> &tids, int tid)
{
  for (size_t i = 0; i < tids.size(); i++)
    if (tids[i] == tid)
      return (int)i;
  return -1;
}

// The buffers of the received selections and the averages to update.
struct t_Received {
  int *is_selection;
  int *fs_selection;
  // is_isel[s][i] counts the subspaces of stratum s whose selection kept instance i.
  int **is_isel;
  // is_fsel[s][f] is 1 when feature f was kept in its subspace for stratum s.
  int **is_fsel;
  scalar *average_is;
  scalar *average_fs;
  // Number of jobs merged so far; it is also the count given to the running averages.
  int merged;
};

static void Merge(t_Farm *farm, t_Received *r, int s, int u)
{
  const t_Strata *strata = farm->strata;
  const t_Subspaces *subspaces = &farm->subspaces;
  int instances = strata->instances[s], size = subspaces->size[u];
  // The averages take r->merged before it is raised, so the first merge sets them to that
  // selection.
  AverageFeatureAndInstanceSelection(r->average_is, r->average_fs, r->is_selection,
                                     r->fs_selection, instances, size, r->merged);
  int kept = 0, kept_features = 0;
  for (int i = 0; i < instances; i++) {
    // An instance kept in 2 of 3 subspaces ends with a count of 2.
    r->is_isel[s][i] += r->is_selection[i] != 0;
    kept += r->is_selection[i] != 0;
  }
  for (int j = 0; j < size; j++) {
    // The selection of subspace u is written back at the original feature numbers through
    // subspaces->features.
    r->is_fsel[s][subspaces->features[u][j]] = r->fs_selection[j] != 0;
    kept_features += r->fs_selection[j] != 0;
  }
  // Marks the job merged so later results for it are not counted again.
  farm->merged[s * subspaces->n_sub + u] = 1;
  r->merged++;
  if (farm->parm->show_progress > 2) {
    int n_strata = strata->n_strata;
    // The leading carriage return rewrites one progress line instead of printing one per job.
    printf("\rReceived subsets: %*d/%d (%*d/%*d) IS: %*d/%*d FS: %*d/%*d",
           CounterWidth(farm->jobs), r->merged, farm->jobs, CounterWidth(n_strata), s,
           CounterWidth(n_strata), n_strata, CounterWidth(instances), kept,
           CounterWidth(instances), instances,
           CounterWidth(size), kept_features, CounterWidth(size), size);
    fflush(stdout);
  }
}

// A result from task sender: merged when it is the first for its job, and
// the sender's slot gets the next job. A message that could not be unpacked
// sends the sender its job again.
static void HandleResult(t_Farm *farm, t_Received *r, int sender, bool complete, int s, int u)
{
  int slot = SlotOf(farm->tids, sender);
  // A job number exists only for a fully read result.
  int job = complete ? s * farm->subspaces.n_sub + u : -1;
  if (slot < 0) {
    int retired = SlotOf(farm->retired_tids, sender);
    if (retired < 0)
      OnErrorExitFormat(UNEXPECTED_RESULT, FARM ": a result came from task t%x, which is not a worker of "
                                    "this farm",
            sender);
    // A retired worker's result is merged only when it is for the job that worker carried and that
    // job is still unmerged; anything else from it is dropped.
    if (complete && farm->retired_jobs[retired] == job && !farm->merged[job])
      Merge(farm, r, s, u);
    return;
  }
  if (!complete) {
    int given = farm->job[slot];
    if (given < 0)
      return;
    // Unreadable results count against the job; FARM_MAX_LOSSES of them end the farm.
    if (++farm->garbled[given] >= FARM_MAX_LOSSES)
      OnErrorExitFormat(UNEXPECTED_RESULT, FARM ": %d results of stratum %d subspace %d could not be read",
            farm->garbled[given], given / farm->subspaces.n_sub, given % farm->subspaces.n_sub);
    SendJob(farm, slot, given);
    return;
  }
  // A readable result must be for the job recorded in the sender's slot.
  if (farm->job[slot] != job)
    OnErrorExitFormat(UNEXPECTED_RESULT,
          FARM ": worker t%x sent a result for stratum %d subspace %d, a job it was not given",
          sender, s, u);
  // A retired worker may have delivered this job first; then only the slot moves on.
  if (!farm->merged[job])
    Merge(farm, r, s, u);
  farm->job[slot] = -1;
  // The freed worker takes the next unsent job, or stays idle when none is left.
  if (farm->next_job < farm->jobs)
    SendJob(farm, slot, farm->next_job++);
}

static void ReceiveEveryResult(t_Farm *farm, t_Received *r)
{
  const t_Strata *strata = farm->strata;
  // failures counts consecutive failed receives; ten in a row end the farm.
  int wait = farm->parm->dead_worker_wait, received = 0, failures = 0;
  double last_check = Now();
  while (r->merged < farm->jobs) {
    bool complete;
    int s = -1, u = -1;
    int buffer = ReceiveSelection(&received, &s, &u, r->is_selection, r->fs_selection,
                                  strata->instances, strata->n_strata, farm->subspaces.size,
                                  farm->subspaces.n_sub, NULL, wait, farm->thread, &complete);
    if (buffer == PvmSysErr)
      OnErrorExit(PVM_ERROR, FARM ": the PVM daemon cannot be reached any more");
    if (buffer < 0 && ++failures >= 10)
      OnErrorExitFormat(PVM_ERROR, FARM ": receiving results keeps failing: %s", PvmErrorText(buffer));
    // A worker that dies while others keep answering is looked for too.
    if (buffer == 0 || Now() - last_check >= wait) {
      RestartDeadSlaves(farm);
      last_check = Now();
    }
    // Timeouts and failed receives carry no result to handle.
    if (buffer <= 0)
      continue;
    failures = 0;
    int bytes, tag, sender;
    // The sender's task id comes from the buffer and picks the slot.
    pvm_bufinfo(buffer, &bytes, &tag, &sender);
    HandleResult(farm, r, sender, complete, s, u);
  }
}

// Kills the workers and waits a little for their ends, so that what they
// printed last reaches the output file before it is closed.
static void EndWorkers(t_Farm *farm)
{
  std::vector<int> running;
  // Only workers that PVM still reports as running are killed and waited for.
  for (int tid : farm->tids)
    if (tid > 0 && pvm_pstat(tid) == PvmOk)
      running.push_back(tid);
  int tag = FarmMasterExitTag(farm->thread);
  // When PVM cannot watch their exits, no exit is waited for.
  if (!running.empty() && pvm_notify(PvmTaskExit, tag, (int)running.size(), running.data()) < 0)
    running.clear();
  for (int tid : running)
    pvm_kill(tid);
  // At most five seconds in total, polled in one-second waits; each exit notice counts one ending.
  double deadline = Now() + 5;
  for (size_t ended = 0; ended < running.size() && Now() < deadline;) {
    struct timeval wait = {1, 0};
    if (pvm_trecv(-1, tag, &wait) > 0)
      ended++;
  }
  // Results nobody waits for (a job done twice) would meet the next farm of
  // this process as results of strangers.
  while (pvm_nrecv(-1, FarmResultTag(farm->thread)) > 0)
    continue;
  StopCatchingWorkerOutput();
}

// Checks the request, splits the features, numbers the jobs stratum by stratum, then joins PVM,
// starts the workers, keeps them busy until every job is merged, and ends them. With no jobs PVM
// is never joined.
double RunStrataFarm(const t_Parameters *parm, int n_slaves, bool spawn, bool kill,
                     const char *parameters, const t_Strata *strata, int **is_isel,
                     int **is_fsel, const char *out_file, scalar *average_is,
                     scalar *average_fs, int thread, t_FarmReport *report)
{
  CheckFarmRequest(parm, n_slaves, spawn, kill, thread, strata);
  int n_strata = strata->n_strata;
  if (parm->show_progress > 0) {
    int width = CounterWidth(n_strata);
    // With 12 strata this prints "12/00/12".
    printf("Internal strata: %d/%0*d/%0*d\n", n_strata, width, 0, width, n_strata);
  }
  t_Farm farm;
  farm.parm = parm;
  farm.strata = strata;
  farm.thread = thread;
  farm.out_file = out_file;
  BuildSubspaces(parm, strata->inputs, &farm.subspaces);
  farm.jobs = n_strata * farm.subspaces.n_sub;
  farm.next_job = 0;
  farm.merged.assign(farm.jobs, 0);
  farm.losses.assign(farm.jobs, 0);
  farm.garbled.assign(farm.jobs, 0);
  farm.sending_time = 0;
  farm.restarted = 0;
  for (int s = 0; s < n_strata; s++)
    std::fill(is_isel[s], is_isel[s] + strata->instances[s], 0);
  int workers = 0;
  if (farm.jobs > 0) {
    JoinVirtualMachine();
    WorkerArguments(parameters, thread, &farm.arg_texts, &farm.args);
    // No more workers than jobs: 8 requested for 3 strata of 2 subspaces start 6.
    workers = std::min(n_slaves, farm.jobs);
    if (workers < n_slaves && parm->show_progress > 2)
      printf("Number of slaves adjusted to %d\n", workers);
    // Buffers are sized for the largest stratum and the widest subspace, so every job reuses them.
    int largest = LargestStratum(strata), widest = farm.subspaces.max_size;
    AllocateJobRows(&farm.rows, largest, widest, strata->index != NULL, FARM " data",
                    FARM " data[i]");
    t_Received r = {AllocateIntegerVector(largest, FARM " is_selection"),
                    AllocateIntegerVector(widest, FARM " fs_selection"),
                    is_isel, is_fsel, average_is, average_fs, 0};
    workers = StartWorkers(&farm, workers);
    if (parm->show_progress > 2)
      printf("Started %d slaves for performing instance selection\n", workers);
    // Each started worker gets one job, 0 to workers - 1; later jobs go out as results come back.
    for (int slot = 0; slot < workers; slot++)
      SendJob(&farm, slot, farm.next_job++);
    ReceiveEveryResult(&farm, &r);
    EndWorkers(&farm);
    FreeIntegerVector(&r.is_selection);
    FreeIntegerVector(&r.fs_selection);
    FreeJobRows(&farm.rows);
  }
  if (parm->show_progress > 2)
    printf("\n");
  if (parm->verbose > 1)
    fprintf(parm->out_file, "Restarted slaves: %d\n", farm.restarted);
  // workers is the number actually started, 0 when there were no jobs.
  if (report != NULL)
    *report = t_FarmReport{workers, farm.jobs, farm.subspaces.n_sub, farm.restarted,
                           farm.sending_time};
  FreeSubspaces(&farm.subspaces);
  // Returns the total seconds spent sending jobs.
  return farm.sending_time;
}

double ParallelInstanceFeatureSelectionForAllStrata(const t_Parameters *parm, int n_slaves,
                                                    bool spawn, bool kill, const char *parameters,
                                                    scalar ***is_data, int *is_instances,
                                                    int **is_labels, int **is_isel, int **is_fsel,
                                                    int ***is_index, int n_strata, int minority,
                                                    const char *out_file, int inputs, int classes,
                                                    scalar ratio, scalar *average_is,
                                                    scalar *average_fs, int thread)
{
  // Gathers the separate arguments into a t_Strata; no report is asked for.
  t_Strata strata = {is_data, is_instances, is_labels, is_index, n_strata,
                     inputs,  classes,      minority,  ratio};
  return RunStrataFarm(parm, n_slaves, spawn, kill, parameters, &strata, is_isel, is_fsel,
                       out_file, average_is, average_fs, thread, NULL);
}
