#include "errors.h"

#include <cstdio>
#include <cstdlib>

static const char *const error_names[] = {
  "No error", "Not yet implemented", "Unspecified error", "File error",
  "Memory error", "Read failed", "Invalid arguments", "PVM error",
  "Numerical error", "Unexpected result", "Deprecated", "MPI error"
};

const char *ErrorCodeName(int code)
{
  if (code < 0 || code > MPI_ERROR)
    return "Unknown error";
  return error_names[code];
}

static t_ErrorHandler error_handler = NULL;

t_ErrorHandler SetErrorHandler(t_ErrorHandler handler)
{
  t_ErrorHandler previous = error_handler;
  error_handler = handler;
  return previous;
}

void OnErrorExit(int code, const char *message)
{
  if (error_handler != NULL)
    error_handler(code, message);
  printf("%s: %s\n", ErrorCodeName(code), message);
  fflush(NULL);
  // _Exit after the flush: a failure inside a parallel region must not run
  // static destructors while other threads still use them.
  _Exit(code);
}
