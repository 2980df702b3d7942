#ifndef CORE_RUN_CLEANUP_H
#define CORE_RUN_CLEANUP_H

#include <string>
#include <sys/types.h>

// What a stopped run must not leave behind: the outside program it waits for
// and the temporary files written for it. After StopCleanlyOnSignals, SIGINT
// or SIGTERM stops that program (SIGTERM, then waits for it), removes the
// files and ends the process by the same signal; a fatal stop (OnErrorExit)
// removes the files as well. Calls come from one thread at a time.

void StopCleanlyOnSignals();

// Files that go when the run stops before ForgetTemporaryFiles (the caller
// removes or keeps them itself when all goes well).
void RegisterTemporaryFile(const std::string &path);
void ForgetTemporaryFiles();
// Removes the registered files now (safe inside a signal handler).
void RemoveTemporaryFiles();

// The outside program being waited for, 0 when none; signals are held back
// between its start and this call by HoldStopSignals / ReleaseStopSignals.
void SetRunningChild(pid_t child);
void HoldStopSignals();
void ReleaseStopSignals();

#endif
