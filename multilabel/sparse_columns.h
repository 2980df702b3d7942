#ifndef MULTILABEL_SPARSE_COLUMNS_H
#define MULTILABEL_SPARSE_COLUMNS_H

#include <cstddef>
#include <vector>

#include "core/types.h"

// A sparse training set by feature: for feature f (1-based), the rows that
// hold it and their values, start[f-1]..start[f]-1; and each row's squared
// norm. exact says whether every value is a small integer and every norm
// small enough that all the sums of a squared distance are exact integers:
// then the distance from any query of the same kind is norm_a + norm_b -
// 2 a.b, summed in any order, and equals the feature-by-feature sum to the
// last bit. A query then costs one visit per shared feature instead of a
// walk through every training row.
struct t_SparseColumns {
  int n;
  std::vector<size_t> start;
  std::vector<int> rows;
  std::vector<scalar> values;
  std::vector<scalar> norms;
  bool exact;
};

void BuildSparseColumns(scalar *const *x, int *const *index, int n, t_SparseColumns *columns);

// Squared distances from the sparse query (x, index) to every training row,
// into out (n cells). Returns false, leaving out undefined, when the columns
// or the query are not exact.
bool ExactSparseDistances(const t_SparseColumns *columns, const scalar *x, const int *index,
                          scalar *out);

#endif
