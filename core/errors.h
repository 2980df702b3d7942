#ifndef CORE_ERRORS_H
#define CORE_ERRORS_H

#include <cstddef>
#include <string>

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
// it hands the code and message to the handler instead. After
// InstallFailureHandlers the line starts on a line of its own even when a
// progress line ending in "\r" is still open.
[[noreturn]] void OnErrorExit(int code, const char *message);
// The same with a message formatted as printf formats (cut at 1023 bytes).
[[noreturn]] void OnErrorExitFormat(int code, const char *format, ...)
  __attribute__((format(printf, 2, 3)));

// A handler takes over fatal stops (a fuzzer or a Python binding observes them
// without the process ending). It must not return: it throws or jumps. If it
// does return, OnErrorExit prints and exits as without it.
typedef void (*t_ErrorHandler)(int code, const char *message);

// Installs a handler for the calling process and returns the previous one;
// NULL restores the default (print, flush, exit).
t_ErrorHandler SetErrorHandler(t_ErrorHandler handler);

// For a program's main, before anything else: an allocation that fails in the
// standard library (operator new) ends the run with code 4 and one line, as
// the toolkit's own allocations do, and standard output remembers its last
// character so that a stop message never continues a progress line.
void InstallFailureHandlers();

// A warning: something was read in a way the user may not expect, and the run
// goes on. Writes "Warning: <text>\n" on standard error, or hands the text to
// the handler installed (a fuzzer silences warnings, a binding may collect them).
void Warning(const std::string &text);
typedef void (*t_WarningHandler)(const char *text);
// Installs a handler and returns the previous one; NULL restores standard error.
t_WarningHandler SetWarningHandler(t_WarningHandler handler);

// Input text to quote in a message: in double quotes, cut after `limit`
// characters (then "..." follows the closing quote), so that a message never
// repeats a huge token; control characters are shown as '?'.
std::string QuotedInput(const char *text, size_t length, size_t limit = 40);
std::string QuotedInput(const std::string &text, size_t limit = 40);

#endif
