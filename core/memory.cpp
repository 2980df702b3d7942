/*
 * Wraps malloc, realloc and free so that any failure ends the run with the caller's message, and
 * checks requests of 256 MB or more against the memory the system reports before making them.
 * Matrices are arrays of row pointers built by AllocateRows, each row a separate block, and they
 * are freed row by row before the pointer array. Every free routine but FreeCacheMatrix ends the
 * run on an absent pointer.
 */
#include "memory.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <sys/resource.h>
#include <unistd.h>

#include "errors.h"

size_t AllocationSize(size_t count, size_t size)
{
  size_t bytes;
  // An overflowing count * size yields SIZE_MAX, which callers treat as failure without asking the
  // allocator. A 3 x 2 request becomes 10 bytes, so a zero count never reaches malloc as zero.
  if (__builtin_mul_overflow(count, size, &bytes))
    return SIZE_MAX;
  return bytes < 10 ? 10 : bytes;
}

// A field of /proc/meminfo in bytes, or -1.
static double MemoryInformation(const char *field)
{
  FILE *f = fopen("/proc/meminfo", "r");
  if (f == NULL)
    return -1;
  char line[256];
  double value = -1;
  size_t length = strlen(field);
  while (fgets(line, sizeof line, f) != NULL)
    if (strncmp(line, field, length) == 0 && line[length] == ':') {
      value = strtod(line + length + 1, NULL) * 1024;
      break;
    }
  fclose(f);
  return value;
}

double AvailableMemory()
{
  double available = MemoryInformation("MemAvailable");
  // Without /proc/meminfo or the field, free physical pages times the page size are used instead.
  if (available < 0)
    available = (double)sysconf(_SC_AVPHYS_PAGES) * (double)sysconf(_SC_PAGESIZE);
  double swap = MemoryInformation("SwapFree");
  if (swap > 0)
    available += swap;
  // Under an address-space limit, what the process does not map yet.
  struct rlimit limit;
  if (getrlimit(RLIMIT_AS, &limit) == 0 && limit.rlim_cur != RLIM_INFINITY) {
    double mapped = 0;
    FILE *f = fopen("/proc/self/statm", "r");
    if (f != NULL) {
      long pages;
      // The first field of statm is the total program size in pages.
      if (fscanf(f, "%ld", &pages) == 1)
        mapped = (double)pages * (double)sysconf(_SC_PAGESIZE);
      fclose(f);
    }
    double left = (double)limit.rlim_cur - mapped;
    // Only a tighter limit lowers the figure, and never below 0.
    if (left < available)
      available = left > 0 ? left : 0;
  }
  return available;
}

static std::string Megabytes(double bytes)
{
  // Adding 0.5 before truncation rounds to the nearest megabyte, so 1.5 MB prints as "2 MB".
  return std::to_string((long long)(bytes / (1024.0 * 1024.0) + 0.5)) + " MB";
}

void CheckMemoryRequest(double bytes, const char *what)
{
  double available = AvailableMemory();
  if (bytes <= available)
    return;
  std::string message = std::string(what) + ": needs " + Megabytes(bytes) + ", more than the " +
                        Megabytes(available) + " available";
  OnErrorExit(MEMORY_ERROR, message.c_str());
}

// Below this a request is left to the allocator: the check reads a system file.
static const size_t checked_request = (size_t)256 << 20;

void *AllocateMemory(size_t count, size_t size, const char *message)
{
  size_t bytes = AllocationSize(count, size);
  // SIZE_MAX marks an overflowed request, which skips the check and fails with the plain message.
  // 40000 x 1000 doubles is 320000000 bytes, above 268435456, and is checked, while 1000 x 1000 is
  // not.
  if (bytes >= checked_request && bytes != SIZE_MAX)
    CheckMemoryRequest((double)bytes, message);
  void *p = bytes == SIZE_MAX ? NULL : malloc(bytes);
  if (p == NULL)
    OnErrorExit(MEMORY_ERROR, message);
  return p;
}

void FreeMemory(void **p)
{
  if (*p == NULL)
    OnErrorExit(MEMORY_ERROR, "Attempt to free NULL pointer");
  // Resetting *p makes a second release through the same variable end the run rather than free
  // twice.
  free(*p);
  *p = NULL;
}

void *ResizeMemory(void *block, size_t count, size_t size, const char *message)
{
  size_t bytes = AllocationSize(count, size);
  if (bytes >= checked_request && bytes != SIZE_MAX)
    CheckMemoryRequest((double)bytes, message);
  void *p = bytes == SIZE_MAX ? NULL : realloc(block, bytes);
  if (p == NULL)
    OnErrorExit(MEMORY_ERROR, message);
  return p;
}

scalar *AllocateScalarVector(size_t count, const char *message)
{
  return (scalar *)AllocateMemory(count, sizeof(scalar), message);
}

int *AllocateIntegerVector(size_t count, const char *message)
{
  return (int *)AllocateMemory(count, sizeof(int), message);
}

void FreeScalarVector(scalar **v) { FreeMemory((void **)v); }
void FreeIntegerVector(int **v) { FreeMemory((void **)v); }

// Rows of one matrix are separate blocks so that they may differ in length.
static void **AllocateRows(int rows, int columns, size_t cell, const char *top_message,
                           const char *row_message)
{
  if (rows <= 0)
    return NULL;
  // The rows together, before the first of them is allocated.
  double bytes = (double)rows * (columns > 0 ? (double)columns * (double)cell : 0);
  if (bytes >= (double)checked_request)
    CheckMemoryRequest(bytes, row_message);
  void **m = (void **)AllocateMemory(rows, sizeof(void *), top_message);
  for (int i = 0; i < rows; i++)
    m[i] = columns > 0 ? AllocateMemory(columns, cell, row_message) : NULL;
  return m;
}

static void FreeRows(void ***m, int rows)
{
  if (*m == NULL)
    OnErrorExit(MEMORY_ERROR, "Attempt to free NULL pointer");
  for (int i = 0; i < rows; i++)
    FreeMemory(&(*m)[i]);
  FreeMemory((void **)m);
}

void AllocateScalarMatrix(scalar ***m, int rows, int columns)
{
  *m = (scalar **)AllocateRows(rows, columns, sizeof(scalar), "AllocateScalarMatrix: *m",
                               "AllocateScalarMatrix: (*m)[i]");
}

void AllocateNamedScalarMatrix(scalar ***m, int rows, int columns, const char *top_message,
                               const char *row_message)
{
  *m = (scalar **)AllocateRows(rows, columns, sizeof(scalar), top_message, row_message);
}

void AllocateIntegerMatrix(int ***m, int rows, int columns)
{
  *m = (int **)AllocateRows(rows, columns, sizeof(int), "AllocateIntegerMatrix: *m",
                            "AllocateIntegerMatrix: (*m)[i]");
}

void AllocateCacheMatrix(cachecell ***m, int rows, int columns)
{
  *m = (cachecell **)AllocateRows(rows, columns, sizeof(cachecell), "AllocateCacheMatrix: *m",
                                  "AllocateCacheMatrix: (*m)[i]");
}

void Allocate3DIntegerMatrix(int ****m, int outer, int middle, int inner)
{
  if (outer <= 0) {
    *m = NULL;
    return;
  }
  *m = (int ***)AllocateMemory(outer, sizeof(int **), "Allocate3DIntegerMatrix: *m");
  for (int i = 0; i < outer; i++)
    (*m)[i] = (int **)AllocateRows(middle, inner, sizeof(int), "Allocate3DIntegerMatrix: (*m)[i]",
                                   "Allocate3DIntegerMatrix: (*m)[i][j]");
}

void FreeScalarMatrix(scalar ***m, int rows) { FreeRows((void ***)m, rows); }
void FreeIntegerMatrix(int ***m, int rows) { FreeRows((void ***)m, rows); }

void FreeCacheMatrix(cachecell ***m, int rows)
{
  // Unlike the other free routines, this one accepts an absent matrix and leaves it as it is.
  if (*m != NULL)
    FreeRows((void ***)m, rows);
}

void Free3DIntegerMatrix(int ****m, int outer, int middle)
{
  if (*m == NULL)
    OnErrorExit(MEMORY_ERROR, "Attempt to free NULL pointer");
  for (int i = 0; i < outer; i++)
    FreeRows((void ***)&(*m)[i], middle);
  FreeMemory((void **)m);
}

void ZeroVector(scalar *v, int *iv, int n)
{
  if (n <= 0)
    return;
  // A non-NULL scalar vector takes precedence, and iv is cleared only when v is NULL.
  if (v != NULL)
    memset(v, 0, n * sizeof(scalar));
  else
    memset(iv, 0, n * sizeof(int));
}

void ZeroMatrix(scalar **m, int **im, int rows, int columns)
{
  (void)im;  // every caller passes no integer matrix
  if (columns > 0)
    for (int i = 0; i < rows; i++)
      memset(m[i], 0, columns * sizeof(scalar));
}

void ZeroIntegerMatrix(int **m, int rows, int columns)
{
  if (columns > 0)
    for (int i = 0; i < rows; i++)
      memset(m[i], 0, columns * sizeof(int));
}

void CopyScalarVector(const scalar *source, scalar *destination, int n)
{
  if (n > 0)
    memcpy(destination, source, n * sizeof(scalar));
}

void CopyIntegerVector(const int *source, int *destination, int n)
{
  if (n > 0)
    memcpy(destination, source, n * sizeof(int));
}
