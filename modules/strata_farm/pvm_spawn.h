#ifndef MODULES_STRATA_FARM_PVM_SPAWN_H
#define MODULES_STRATA_FARM_PVM_SPAWN_H

// Starts count tasks of program (a name the daemons look up on their search
// path, by default $HOME/pvm3/bin/$PVM_ARCH, or a path) with the argument
// vector args (ending with an absent entry; the program name is not part of
// it) and PVM spawn flag flag (0: PVM chooses the hosts). tids receives the
// task ids of the started tasks first, then, for those that did not start,
// PVM's negative error codes. Returns how many started. When output names a
// file, what the started tasks print is appended to it, each line after
// its task id ("[t40002] ..."), until StopCatchingWorkerOutput. With
// show_progress above 2 every task started is printed; every task that did
// not start is reported on standard error with PVM's reason.
int PVMSpawn(int count, const char *program, int *tids, char **args, int flag,
             const char *output, int show_progress);

// PVM's text for an error code ("No such file"), or "PVM error <code>".
const char *PvmErrorText(int code);

// Ends the catching of the tasks' output begun by PVMSpawn and closes its
// file; does nothing when none is caught.
void StopCatchingWorkerOutput(void);

#endif
