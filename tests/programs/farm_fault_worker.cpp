// A worker of the strata farm with faults, for the farm's tests. It does its
// jobs as dorvant does, apart from what the line "Fault: <mode>" of the
// parameter file asks:
//   die-once        the first worker to finish a job kills itself before it
//                   answers (a marker file of the master, in its directory,
//                   remembers)
//   die-always      every worker kills itself on every job
//   wrong-instances answers with one instance more than it was sent
//   wrong-features  answers with one feature more than it was sent
//   bad-stratum     answers for stratum 1000
//   truncated-once  the first answer ends after half its instance selection
//   idle-death      answers stratum 1 and ends; answers stratum 0 only after
//                   three waits of "Seconds before looking for dead workers"
//   stranger        its first job makes a task outside the farm send the
//                   master a well-formed result, and gets no answer
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <string>
#include <unistd.h>
#include <vector>

#include <pvm3.h>

#include "core/param_loader.h"
#include "modules/strata_farm/farm_worker.h"
#include "modules/strata_farm/strata_farm.h"
#include "modules/strata_farm/strata_job.h"

static std::string FaultOf(const char *parameter_file)
{
  char fault[64];
  FILE *f = fopen(parameter_file, "r"), *echo = fopen("/dev/null", "w");
  if (f == NULL || echo == NULL)
    return "none";
  LoadString(f, "Fault", "none", fault, sizeof fault, echo);
  fclose(f);
  fclose(echo);
  return fault;
}

// True for the one worker of the master that creates its marker file first.
// The file is the master's own: workers of an earlier run still busy with a
// job do not take the turn of a later run's.
static bool FirstTime(const t_WorkerLink *link)
{
  std::string marker = "farm_fault." + std::to_string(link->parent) + ".marker";
  int fd = open(marker.c_str(), O_CREAT | O_EXCL | O_WRONLY, 0600);
  if (fd < 0)
    return false;
  close(fd);
  return true;
}

static void SendTruncated(const t_WorkerLink *link, const t_ReceivedJob *job,
                          const int *is_selection)
{
  int header[4] = {job->stratum, job->subspace, job->instances, job->inputs};
  pvm_initsend(PvmDataDefault);
  pvm_pkint(header, 4, 1);
  if (job->instances / 2 > 0)
    pvm_pkint(const_cast<int *>(is_selection), job->instances / 2, 1);
  pvm_send(link->parent, FarmResultTag(link->thread));
}

// Starts this program as a task of its own that sends the master a result
// for the job.
static void SpawnStranger(char **argv, const t_WorkerLink *link, const t_ReceivedJob *job)
{
  char self[4096];
  ssize_t length = readlink("/proc/self/exe", self, sizeof self - 1);
  if (length <= 0)
    return;
  self[length] = '\0';
  std::vector<std::string> texts = {argv[1], "stranger", ".", std::to_string(link->thread),
                                    std::to_string(link->parent), std::to_string(job->stratum),
                                    std::to_string(job->subspace),
                                    std::to_string(job->instances),
                                    std::to_string(job->inputs)};
  std::vector<char *> args;
  for (std::string &text : texts)
    args.push_back(&text[0]);
  args.push_back(NULL);
  int tid;
  pvm_spawn(self, args.data(), PvmTaskDefault, const_cast<char *>(""), 1, &tid);
}

// The stranger: argv = (program, parameter file, "stranger", directory,
// thread, master, stratum, subspace, instances, inputs).
static int Stranger(int argc, char **argv)
{
  if (argc < 10 || pvm_mytid() < 0)
    return 1;
  t_WorkerLink link = {atoi(argv[5]), atoi(argv[4])};
  int instances = atoi(argv[8]), inputs = atoi(argv[9]);
  std::vector<int> is_selection(instances + 1, 1), fs_selection(inputs + 1, 1);
  SendResult(&link, atoi(argv[6]), atoi(argv[7]), instances, inputs, is_selection.data(),
             fs_selection.data(), 0);
  pvm_exit();
  return 0;
}

int main(int argc, char **argv)
{
  if (argc > 2 && strcmp(argv[2], "stranger") == 0)
    return Stranger(argc, argv);
  t_Parameters p;
  t_WorkerLink link;
  StartWorker(argc, argv, &p, &link);
  std::string fault = FaultOf(argv[1]);
  t_ReceivedJob job;
  while (ReceiveJob(&link, &job)) {
    t_StratumJob work = JobToSelect(&job);
    std::vector<int> is_selection(job.instances + 2), fs_selection(job.inputs + 2);
    RunStrataJob(&p, &work, is_selection.data(), fs_selection.data());
    int stratum = job.stratum, instances = job.instances, inputs = job.inputs;
    if (fault == "die-always" || (fault == "die-once" && FirstTime(&link)))
      raise(SIGKILL);
    if (fault == "wrong-instances")
      instances++;
    if (fault == "wrong-features")
      inputs++;
    if (fault == "bad-stratum")
      stratum = 1000;
    if (fault == "idle-death" && job.stratum == 0)
      sleep(3 * p.dead_worker_wait);
    if (fault == "stranger" && FirstTime(&link)) {
      // The master hears the stranger before any answer of this worker.
      SpawnStranger(argv, &link, &job);
      FreeReceivedJob(&job);
      continue;
    }
    if (fault == "truncated-once" && FirstTime(&link))
      SendTruncated(&link, &job, is_selection.data());
    else
      SendResult(&link, stratum, job.subspace, instances, inputs, is_selection.data(),
                 fs_selection.data(), 0);
    FreeReceivedJob(&job);
    if (fault == "idle-death" && job.stratum == 1)
      break;
  }
  pvm_exit();
  return 0;
}
