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
// and ends the process with the code as exit status.
[[noreturn]] void OnErrorExit(int code, const char *message);

#endif
