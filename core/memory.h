#ifndef CORE_MEMORY_H
#define CORE_MEMORY_H

#include <cstddef>

#include "types.h"

// Bytes asked of the allocator for count elements of the given size: never fewer than 10.
size_t AllocationSize(size_t count, size_t size);

// Bytes of memory that a request may use: what the system reports available
// (memory and swap), within the process's address-space limit.
double AvailableMemory();
// Ends the run (code 4) before a request of the given bytes that cannot fit in
// the available memory, with a message saying how much the request needs:
// "<what>: needs N MB, more than the M MB available". An allocation that the
// system would grant lazily and then fail to back is refused here instead.
void CheckMemoryRequest(double bytes, const char *what);

// Uninitialised block of count elements; failure ends the run (code 4) with the message.
// Requests of hundreds of megabytes are checked against the available memory first.
void *AllocateMemory(size_t count, size_t size, const char *message);
// Releases *p and sets it absent; an absent pointer ends the run (code 4).
void FreeMemory(void **p);
// Resizes a block to count elements (contents kept up to the smaller size);
// failure ends the run (code 4) with the message. An absent block is allocated.
void *ResizeMemory(void *block, size_t count, size_t size, const char *message);

scalar *AllocateScalarVector(size_t count, const char *message);
int *AllocateIntegerVector(size_t count, const char *message);
void FreeScalarVector(scalar **v);
void FreeIntegerVector(int **v);

void AllocateScalarMatrix(scalar ***m, int rows, int columns);
void AllocateIntegerMatrix(int ***m, int rows, int columns);
void AllocateCacheMatrix(cachecell ***m, int rows, int columns);
void Allocate3DIntegerMatrix(int ****m, int outer, int middle, int inner);
void FreeScalarMatrix(scalar ***m, int rows);
void FreeIntegerMatrix(int ***m, int rows);
void FreeCacheMatrix(cachecell ***m, int rows);
void Free3DIntegerMatrix(int ****m, int outer, int middle);
// AllocateScalarMatrix with the caller's messages for the pointer array and the rows.
void AllocateNamedScalarMatrix(scalar ***m, int rows, int columns, const char *top_message,
                               const char *row_message);

void ZeroVector(scalar *v, int *iv, int n);
void ZeroMatrix(scalar **m, int **im, int rows, int columns);
void ZeroIntegerMatrix(int **m, int rows, int columns);
void CopyScalarVector(const scalar *source, scalar *destination, int n);
void CopyIntegerVector(const int *source, int *destination, int n);

#endif
