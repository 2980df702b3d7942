/*
 * Opens, checks and closes output files so that a failed open, write, flush or close ends the run
 * through OnErrorExit with a message naming the path. stdio buffers writes, so a failure may only
 * surface at fflush; CheckOutputFile and CloseOutputFile flush and then test the stream's error
 * flag, and FinishRunOutputFile places the final marker line between the two.
 */
#include "output_files.h"

#include <cerrno>
#include <cstring>
#include <string>
#include <sys/stat.h>

#include "errors.h"

// Matches by device and inode, so another spelling of the parameter file's path or a hard link to
// it is caught; a path that does not exist yet never matches.
static bool SameFile(const char *a, const char *b)
{
  struct stat sa, sb;
  return stat(a, &sa) == 0 && stat(b, &sb) == 0 && sa.st_dev == sb.st_dev &&
         sa.st_ino == sb.st_ino;
}

FILE *OpenRunOutputFile(const char *program, const char *path, const char *parameter_file)
{
  if (parameter_file != NULL && SameFile(path, parameter_file)) {
    std::string message = std::string(program) + ": the output file " + path +
                          " is the parameter file";
    OnErrorExit(INVALID_ARGUMENTS, message.c_str());
  }
  FILE *f = fopen(path, "w");
  if (f == NULL) {
    std::string message = std::string(program) + ": Cannot open output file " + path + ": " +
                          strerror(errno);
    OnErrorExit(FILE_ERROR, message.c_str());
  }
  return f;
}

FILE *CreateOutputFile(const char *path)
{
  FILE *f = fopen(path, "w");
  if (f == NULL) {
    std::string message = std::string("Cannot open output file ") + path + ": " + strerror(errno);
    OnErrorExit(FILE_ERROR, message.c_str());
  }
  return f;
}

[[noreturn]] static void WriteFailed(const char *path, int error)
{
  std::string message = std::string("Cannot write ") + path;
  if (error != 0)
    message += std::string(": ") + strerror(error);
  OnErrorExit(FILE_ERROR, message.c_str());
}

void CheckOutputFile(FILE *f, const char *path)
{
  errno = 0;
  if (fflush(f) != 0 || ferror(f))
    WriteFailed(path, errno);
}

void CloseOutputFile(FILE *f, const char *path)
{
  errno = 0;
  bool failed = fflush(f) != 0 || ferror(f);
  int error = errno;
  // When the flush already failed, its errno is kept; fclose's errno is reported only if fclose
  // alone failed.
  if (fclose(f) != 0 && !failed) {
    failed = true;
    error = errno;
  }
  if (failed)
    WriteFailed(path, error);
}

void FinishRunOutputFile(FILE *f, const char *path)
{
  CheckOutputFile(f, path);
  fprintf(f, "@Ok\n");
  CloseOutputFile(f, path);
}

void WriteOutputText(const char *path, const std::string &text)
{
  FILE *f = CreateOutputFile(path);
  fwrite(text.data(), 1, text.size(), f);
  CloseOutputFile(f, path);
}
