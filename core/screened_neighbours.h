#ifndef CORE_SCREENED_NEIGHBOURS_H
#define CORE_SCREENED_NEIGHBOURS_H

#include <vector>

#include "types.h"

// The K nearest dense rows of many queries, found in two steps: dot products
// in single precision, cheap and with a known bound on their error, leave
// only the rows that may be among the K nearest, and only those get the
// squared Euclidean distance of SquaredEuclideanDistance. The lists are
// therefore those of a search over exact distances, ties by index.
//
// The rows are kept SCREEN_ROWS at a time, feature by feature, as floats:
// feature f of row c of panel p at cells[(p * d + f) * SCREEN_ROWS + c].
#define SCREEN_ROWS 16
// Queries met by one panel at once: enough sums in flight to keep the
// multiply and add units busy, few enough to stay in registers.
#define SCREEN_QUERIES 6
// Queries per call for callers that share them among threads: a whole
// number of SCREEN_QUERIES, few enough that the threads share evenly.
#define SCREEN_BLOCK (8 * SCREEN_QUERIES)

struct t_ScreeningPanels {
  int n;
  int d;
  int count;
  std::vector<float> cells;
  std::vector<scalar> norms;  // squared norm of each row
  bool usable;                // every value in ScreenableValue's range
};

// Whether a value keeps the error bound of the screen: finite, no larger
// than 2^50 (no float sum of products overflows) and zero or no smaller than
// 2^-60 (no product falls below the normal floats).
bool ScreenableValue(scalar v);

// Whether every value of the m rows of d is screenable.
bool ScreenableRows(scalar *const *x, int m, int d);

void BuildScreeningPanels(scalar *const *x, int n, int d, t_ScreeningPanels *panels);

// For queries 0..q-1, the K nearest of the n rows (the rows the panels were
// built from) by (squared distance, index): lists[r * K + s] the index of the
// s-th nearest of query r and, unless distances is NULL, distances[r * K + s]
// its squared distance; -1 and HUGE_VAL past n. False, with nothing written,
// when the panels or a query hold a value out of the screen's range.
bool ScreenedNearest(scalar *const *queries, int q, scalar *const *rows,
                     const t_ScreeningPanels *panels, int K, int *lists, scalar *distances);

// The float dot products of the queries with every row of the panels, with
// the instructions of one set (0 plain, 1 AVX2, 2 AVX-512): dots[r * n + j].
// False when the processor lacks them. Lets the copies be compared.
bool ScreeningDotsWith(int instruction_set, scalar *const *queries, int q,
                       const t_ScreeningPanels *panels, float *dots);

#endif
