#ifndef CORE_ERRORS_H
#define CORE_ERRORS_H

// Error codes of the toolkit; the process exit status equals the code.
enum t_ErrorCode {
  NO_ERROR = 0,
  NOT_IMPLEMENTED = 1,
  UNSPECIFIED_ERROR = 2,
  FILE_ERROR = 3,
  MEMORY_ERROR = 4,
  READ_FAILED = 5,
  INVALID_ARGUMENTS = 6,
  PVM_ERROR = 7,
  NUMERICAL_ERROR = 8,
  UNEXPECTED_RESULT = 9,
  DEPRECATED = 10,
  MPI_ERROR = 11
};

// Name printed for an error code ("Memory error"); "Unknown error" outside the table.
const char *ErrorCodeName(int code);

// Prints "<code name>: <message>\n" on standard output, flushes every stream
// and ends the process with the code as exit status. With a handler installed
// it hands the code and message to the handler instead.
[[noreturn]] void OnErrorExit(int code, const char *message);

// A handler takes over fatal stops (a fuzzer or a Python binding observes them
// without the process ending). It must not return: it throws or jumps. If it
// does return, OnErrorExit prints and exits as without it.
typedef void (*t_ErrorHandler)(int code, const char *message);

// Installs a handler for the calling process and returns the previous one;
// NULL restores the default (print, flush, exit).
t_ErrorHandler SetErrorHandler(t_ErrorHandler handler);

#endif
