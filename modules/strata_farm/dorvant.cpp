// dorvant: the worker of the strata farm. Started by the farm's master
// through PVM with
//
//   dorvant <parameter file> none <master's working directory> <thread>
//
// it selects the instances (and features) of every job the master sends,
// with the "Instance selection algorithm" of the parameter file, and answers
// with the selections, until the master ends.
#include "core/errors.h"
#include "core/program_usage.h"
#include "modules/strata_farm/farm_worker.h"

static const t_ProgramUsage usage = {
  "dorvant", "dorvant <parameter file> none <master's working directory> <thread>\n",
  "The worker of the strata farm: selects on the strata that the farm's master sends\n"
  "over PVM. The master starts it; it is not run by hand.",
  "  <parameter file>                 the master's, read from its working directory\n"
  "  none                             kept for the master's call\n"
  "  <master's working directory>     where the worker works\n"
  "  <thread>                         the worker's number in the farm\n",
  "Selection on strata across processes and machines: strata_farm_run", 4, 4};

int main(int argc, char **argv)
{
  InstallFailureHandlers();
  CheckProgramArguments(argc, argv, &usage);
  return RunWorker(argc, argv);
}
