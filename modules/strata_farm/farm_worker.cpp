// The worker's side of the strata farm: jobs in, selections out.
#include "modules/strata_farm/farm_worker.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>
#include <unistd.h>
#include <vector>

#include <omp.h>
#include <pvm3.h>

#include "core/errors.h"
#include "core/memory.h"
#include "core/param_loader.h"
#include "modules/strata_farm/pvm_spawn.h"
#include "modules/strata_farm/strata_farm.h"
#include "modules/strata_farm/strata_job.h"

// Each step depends on the one before: the directory change lets a relative parameter file name
// resolve, and PVM is joined only after the parameters loaded. Any failure ends the process
// instead of returning.
void StartWorker(int argc, char **argv, t_Parameters *p, t_WorkerLink *link)
{
  // argv[1], argv[3] and argv[4] are read below, so fewer than five entries stop the worker before
  // any is touched.
  if (argc < 5)
    OnErrorExit(INVALID_ARGUMENTS, "worker: arguments are <parameter file> none <directory> "
                                   "<thread>; a worker is started by the strata farm");
  char *end;
  errno = 0;
  // The whole argument must be a decimal number: "3x" leaves end on 'x', and a value past long
  // sets errno, so both are refused, as are numbers above FARM_MAX_THREAD.
  long thread = strtol(argv[4], &end, 10);
  if (errno != 0 || *end != '\0' || thread < 0 || thread > FARM_MAX_THREAD)
    OnErrorExitFormat(INVALID_ARGUMENTS, "worker: thread \"%s\" is not a number in 0..%d", argv[4],
          FARM_MAX_THREAD);
  // The master passes its own working directory, so the parameter file name in argv[1] is read
  // from there.
  if (chdir(argv[3]) != 0)
    OnErrorExitFormat(FILE_ERROR, "worker: Cannot enter the master's directory %s: %s", argv[3],
          strerror(errno));
  *p = t_Parameters{};
  // The loader echoes the parameters into out_file; /dev/null swallows that echo, and standard
  // output takes its place only after loading.
  p->out_file = fopen("/dev/null", "w");
  if (p->out_file == NULL)
    OnErrorExit(FILE_ERROR, "worker: Cannot open /dev/null");
  LoadGlobalParameters(p, argv[1], "multi-label");
  fclose(p->out_file);
  p->out_file = stdout;
  // A value set by the user in OMP_NUM_THREADS is left to OpenMP.
  if (getenv("OMP_NUM_THREADS") == NULL)
    omp_set_num_threads(1);

  // The first PVM call enrolls this process as a task; a negative id means no daemon could be
  // reached.
  if (pvm_mytid() < 0)
    OnErrorExit(PVM_ERROR, "worker: no PVM daemon answers");
  // libpvm's own error printing is switched off; each failing call below reports itself with what
  // it was reading or sending.
  pvm_setopt(PvmAutoErr, 0);
  link->parent = pvm_parent();
  link->thread = (int)thread;
  if (link->parent < 0)
    OnErrorExit(PVM_ERROR, "worker: it has no master: the strata farm starts it");
  // PVM will send a message tagged FarmMasterExitTag(thread) when the master ends; ReceiveJob
  // treats that tag as the end of work.
  if (pvm_notify(PvmTaskExit, FarmMasterExitTag(link->thread), 1, &link->parent) < 0)
    OnErrorExit(PVM_ERROR, "worker: PVM cannot watch the master");
}

static void Unpack(int info, const char *what)
{
  // Negative PVM codes are failures; a job that cannot be read ends the worker.
  if (info >= 0)
    return;
  pvm_perror(const_cast<char *>(what));
  OnErrorExitFormat(UNEXPECTED_RESULT, "worker: the job cannot be read (%s: %s)", what, PvmErrorText(info));
}

static void UnpackInts(int *values, int count, const char *what)
{
  // A count of zero skips the PVM call, mirroring the master, which packs nothing for empty
  // arrays.
  if (count > 0)
    Unpack(pvm_upkint(values, count, 1), what);
}

static void UnpackDoubles(scalar *values, int count, const char *what)
{
  if (count > 0)
    Unpack(pvm_upkdouble(values, count, 1), what);
}

static void CheckJobHeader(const t_ReceivedJob *job)
{
  // Checked before anything is allocated with these counts, so a negative instance count never
  // reaches AllocateMemory and a minority class always names a real class.
  if (job->instances < 0 || job->inputs < 0 || job->classes < 1 || job->minority < 0 ||
      job->minority >= job->classes)
    OnErrorExitFormat(UNEXPECTED_RESULT,
          "worker: job of stratum %d subspace %d with %d instances, %d inputs, %d classes and "
          "minority class %d",
          job->stratum, job->subspace, job->instances, job->inputs, job->classes,
          job->minority);
}

// A sparse row's count and index list: features ascending within 1..inputs.
static void CheckIndexList(const t_ReceivedJob *job, int i, int count)
{
  // The list holds count entries and then its -1 end: with inputs 5, {2, 5, -1} passes, while {5,
  // 2, -1} or {0, 3, -1} stops the worker.
  const int *list = job->index[i];
  for (int k = 0; k < count; k++)
    if (list[k] < 1 || list[k] > job->inputs || (k > 0 && list[k] <= list[k - 1]))
      OnErrorExitFormat(UNEXPECTED_RESULT, "worker: index list of instance %d is not ascending in 1..%d", i,
            job->inputs);
  if (list[count] != -1)
    OnErrorExitFormat(UNEXPECTED_RESULT, "worker: index list of instance %d does not end with -1", i);
}

static void UnpackRows(t_ReceivedJob *job, bool sparse)
{
  int n = job->instances;
  // Dense rows hold inputs values each; sparse rows hold only count values with an index list of
  // count + 1 entries. The unpacking order, count, index list, values, follows the master's
  // packing.
  job->x = (scalar **)AllocateMemory(n, sizeof(scalar *), "worker: x");
  job->index = sparse ? (int **)AllocateMemory(n, sizeof(int *), "worker: index") : NULL;
  for (int i = 0; i < n; i++) {
    if (!sparse) {
      job->x[i] = AllocateScalarVector(job->inputs, "worker: x[i]");
      UnpackDoubles(job->x[i], job->inputs, "Received by slave: data[i]");
      continue;
    }
    int count;
    UnpackInts(&count, 1, "Received by slave: count");
    // Bounding count before allocating keeps a garbled count from requesting a huge or negative
    // vector.
    if (count < 0 || count > job->inputs)
      OnErrorExitFormat(UNEXPECTED_RESULT, "worker: instance %d stores %d of %d values", i, count,
            job->inputs);
    // One extra slot for the -1 that closes the list.
    job->index[i] = AllocateIntegerVector(count + 1, "worker: index[i]");
    job->x[i] = AllocateScalarVector(count, "worker: x[i]");
    UnpackInts(job->index[i], count + 1, "Received by slave: index[i]");
    UnpackDoubles(job->x[i], count, "Received by slave: data[i]");
    CheckIndexList(job, i, count);
  }
}

static void UnpackJob(t_ReceivedJob *job)
{
  // Fields must be unpacked in exactly the order SendDataToSlaveSubspace packs them; any
  // reordering reads one field as another.
  UnpackInts(&job->stratum, 1, "Received by slave: stratum");
  UnpackInts(&job->subspace, 1, "Received by slave: subspace");
  UnpackInts(&job->instances, 1, "Received by slave: instances");
  UnpackInts(&job->inputs, 1, "Received by slave: inputs");
  UnpackInts(&job->classes, 1, "Received by slave: classes");
  UnpackInts(&job->minority, 1, "Received by slave: minority");
  UnpackDoubles(&job->ratio, 1, "Received by slave: ratio");
  CheckJobHeader(job);
  job->labels = AllocateIntegerVector(job->instances, "worker: labels");
  UnpackInts(job->labels, job->instances, "Received by slave: labels");
  // Every label is checked so the selection can index per-class arrays with it.
  for (int i = 0; i < job->instances; i++)
    if (job->labels[i] < 0 || job->labels[i] >= job->classes)
      OnErrorExitFormat(UNEXPECTED_RESULT, "worker: class %d of instance %d is outside 0..%d",
            job->labels[i], i, job->classes - 1);
  int use_index;
  UnpackInts(&use_index, 1, "Received by slave: use_index");
  // Any value other than 0 or 1 shows a message out of step with the expected layout.
  if (use_index != 0 && use_index != 1)
    OnErrorExitFormat(UNEXPECTED_RESULT, "worker: use_index is %d", use_index);
  UnpackRows(job, use_index == 1);
}

bool ReceiveJob(const t_WorkerLink *link, t_ReceivedJob *job)
{
  // pvm_recv(-1, -1) takes the next message of any tag from any task; messages that are neither
  // the master's exit notice nor a job from the master for this thread are dropped and the wait
  // goes on.
  for (;;) {
    int buffer = pvm_recv(-1, -1);
    // A negative buffer means the daemon is gone, which also ends the loop.
    if (buffer < 0)
      return false;
    int bytes, tag, sender;
    pvm_bufinfo(buffer, &bytes, &tag, &sender);
    if (tag == FarmMasterExitTag(link->thread))
      return false;
    if (tag != FarmJobTag(link->thread) || sender != link->parent)
      continue;
    *job = t_ReceivedJob{};
    UnpackJob(job);
    return true;
  }
}

void FreeReceivedJob(t_ReceivedJob *job)
{
  // Runs over the row arrays, so it expects a job filled by ReceiveJob; index is NULL only for
  // dense rows.
  for (int i = 0; i < job->instances; i++) {
    FreeScalarVector(&job->x[i]);
    if (job->index != NULL)
      FreeIntegerVector(&job->index[i]);
  }
  FreeMemory((void **)&job->x);
  if (job->index != NULL)
    FreeMemory((void **)&job->index);
  FreeIntegerVector(&job->labels);
}

// The selection's view shares the received arrays without copying them, so the job is freed only
// after its result is sent.
t_StratumJob JobToSelect(const t_ReceivedJob *job)
{
  return t_StratumJob{job->stratum, job->subspace, job->x,     job->instances, job->inputs,
                      job->labels,  job->classes,  job->index, job->minority,  job->ratio};
}

int SendResult(const t_WorkerLink *link, int stratum, int subspace, int instances, int inputs,
               const int *is_selection, const int *fs_selection, int seconds)
{
  // Packs the four-int header, the instance flags, the feature flags and the seconds, in the order
  // ReceiveSelection unpacks them; empty arrays are skipped as the master skips them. Each call
  // runs only while the ones before succeeded, so info keeps the first failure.
  int info = pvm_initsend(PvmDataDefault);
  int header[4] = {stratum, subspace, instances, inputs};
  if (info >= 0)
    info = pvm_pkint(header, 4, 1);
  if (info >= 0 && instances > 0)
    info = pvm_pkint(const_cast<int *>(is_selection), instances, 1);
  if (info >= 0 && inputs > 0)
    info = pvm_pkint(const_cast<int *>(fs_selection), inputs, 1);
  if (info >= 0)
    info = pvm_pkint(&seconds, 1, 1);
  if (info >= 0)
    info = pvm_send(link->parent, FarmResultTag(link->thread));
  if (info < 0)
    pvm_perror(const_cast<char *>("Sent by slave: result"));
  return info < 0 ? info : 0;
}

int RunWorker(int argc, char **argv)
{
  t_Parameters p;
  t_WorkerLink link;
  StartWorker(argc, argv, &p, &link);
  t_ReceivedJob job;
  // Runs jobs one at a time until the master ends or the daemon can no longer be reached.
  while (ReceiveJob(&link, &job)) {
    time_t start = time(NULL);
    t_StratumJob work = JobToSelect(&job);
    // One entry more than the counts; only the first instances and inputs entries are sent back.
    std::vector<int> is_selection(job.instances + 1), fs_selection(job.inputs + 1);
    int kept = RunStrataJob(&p, &work, is_selection.data(), fs_selection.data());
    // Wall-clock time in whole seconds, as time() gives it; the master adds it to its per-stratum
    // times.
    int seconds = (int)(time(NULL) - start);
    if (p.show_progress > 1)
      printf("Stratum %d subspace %d: %d of %d instances kept in %d s\n", job.stratum,
             job.subspace, kept, job.instances, seconds);
    int failure = SendResult(&link, job.stratum, job.subspace, job.instances, job.inputs,
                             is_selection.data(), fs_selection.data(), seconds);
    // Freed before the failure check, so the memory is released on both paths.
    FreeReceivedJob(&job);
    if (failure != 0)
      OnErrorExitFormat(PVM_ERROR, "worker: the result cannot be sent: %s", PvmErrorText(failure));
    // Standard output is caught by the master; flushing after each job lets its lines appear as
    // jobs finish.
    fflush(stdout);
  }
  // Leaves the virtual machine before exiting.
  pvm_exit();
  return 0;
}
