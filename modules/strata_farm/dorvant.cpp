// dorvant: the worker of the strata farm. Started by the farm's master
// through PVM with
//
//   dorvant <parameter file> none <master's working directory> <thread>
//
// it selects the instances (and features) of every job the master sends,
// with the "Instance selection algorithm" of the parameter file, and answers
// with the selections, until the master ends.
#include "modules/strata_farm/farm_worker.h"

int main(int argc, char **argv)
{
  return RunWorker(argc, argv);
}
