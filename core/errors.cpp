#include "errors.h"

#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <new>
#include <unistd.h>

#include "run_cleanup.h"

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

// The last character that reached standard output through the stream that
// InstallFailureHandlers puts in its place; '\n' before anything was written.
static volatile char last_output_character = '\n';
static bool output_tracked = false;

static ssize_t WriteStandardOutput(void *, const char *buffer, size_t size)
{
  size_t done = 0;
  while (done < size) {
    ssize_t written = write(STDOUT_FILENO, buffer + done, size - done);
    if (written < 0 && errno == EINTR)
      continue;
    if (written <= 0)
      break;
    done += (size_t)written;
  }
  if (done > 0)
    last_output_character = buffer[done - 1];
  // A failed write is an error for the stream, as on the plain descriptor.
  return done == 0 && size > 0 ? -1 : (ssize_t)done;
}

static void OutOfMemory()
{
  OnErrorExit(MEMORY_ERROR, "operator new: out of memory");
}

void InstallFailureHandlers()
{
  std::set_new_handler(OutOfMemory);
  if (output_tracked)
    return;
  cookie_io_functions_t functions = {NULL, WriteStandardOutput, NULL, NULL};
  FILE *tracked = fopencookie(NULL, "w", functions);
  if (tracked == NULL)
    return;
  fflush(stdout);
  // The buffering that the C library gives standard output.
  setvbuf(tracked, NULL, isatty(STDOUT_FILENO) ? _IOLBF : _IOFBF, BUFSIZ);
  stdout = tracked;
  output_tracked = true;
}

void OnErrorExit(int code, const char *message)
{
  if (error_handler != NULL)
    error_handler(code, message);
  if (output_tracked) {
    fflush(stdout);
    if (last_output_character != '\n')
      putchar('\n');
  }
  printf("%s: %s\n", ErrorCodeName(code), message);
  fflush(NULL);
  RemoveTemporaryFiles();
  // _Exit after the flush: a failure inside a parallel region must not run
  // static destructors while other threads still use them.
  _Exit(code);
}

static t_WarningHandler warning_handler = NULL;

t_WarningHandler SetWarningHandler(t_WarningHandler handler)
{
  t_WarningHandler previous = warning_handler;
  warning_handler = handler;
  return previous;
}

void Warning(const std::string &text)
{
  if (warning_handler != NULL) {
    warning_handler(text.c_str());
    return;
  }
  fprintf(stderr, "Warning: %s\n", text.c_str());
}

std::string QuotedInput(const char *text, size_t length, size_t limit)
{
  std::string quoted = "\"";
  size_t shown = length < limit ? length : limit;
  for (size_t i = 0; i < shown; i++) {
    unsigned char c = (unsigned char)text[i];
    quoted += c < 32 || c == 127 ? '?' : (char)c;
  }
  quoted += '"';
  if (shown < length)
    quoted += "...";
  return quoted;
}

std::string QuotedInput(const std::string &text, size_t limit)
{
  return QuotedInput(text.data(), text.size(), limit);
}

void OnErrorExitFormat(int code, const char *format, ...)
{
  char message[1024];
  va_list arguments;
  va_start(arguments, format);
  vsnprintf(message, sizeof message, format, arguments);
  va_end(arguments);
  OnErrorExit(code, message);
}
