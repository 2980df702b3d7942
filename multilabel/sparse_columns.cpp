#include "multilabel/sparse_columns.h"

#include <algorithm>
#include <cmath>

// Integer values up to 2^24 square exactly; norms up to 2^50 keep every sum
// of squared differences of two rows, at most 2 (norm_a + norm_b), below 2^53.
static const scalar LARGEST_VALUE = 16777216.0;
static const scalar LARGEST_NORM = 1125899906842624.0;

static bool SmallInteger(scalar v)
{
  return std::fabs(v) <= LARGEST_VALUE && v == std::floor(v);
}

// The squared norm of a row, or -1 when the row is not exact.
static scalar ExactNorm(const scalar *x, const int *index)
{
  scalar norm = 0;
  for (int f = 0; index[f] != -1; f++) {
    if (!SmallInteger(x[f]))
      return -1;
    norm += x[f] * x[f];
  }
  return norm <= LARGEST_NORM ? norm : -1;
}

void BuildSparseColumns(scalar *const *x, int *const *index, int n, t_SparseColumns *columns)
{
  columns->n = n;
  columns->exact = true;
  columns->norms.assign(n, 0);
  size_t width = 0;
  for (int i = 0; i < n; i++) {
    columns->norms[i] = ExactNorm(x[i], index[i]);
    columns->exact = columns->exact && columns->norms[i] >= 0;
    for (int f = 0; index[i][f] != -1; f++)
      width = std::max(width, (size_t)index[i][f]);
  }
  columns->start.assign(width + 1, 0);
  columns->rows.clear();
  columns->values.clear();
  if (!columns->exact)
    return;
  for (int i = 0; i < n; i++)
    for (int f = 0; index[i][f] != -1; f++)
      columns->start[index[i][f]]++;
  for (size_t f = 1; f <= width; f++)
    columns->start[f] += columns->start[f - 1];
  columns->rows.resize(columns->start[width]);
  columns->values.resize(columns->start[width]);
  std::vector<size_t> next(columns->start.begin(), columns->start.end() - 1);
  for (int i = 0; i < n; i++)
    for (int f = 0; index[i][f] != -1; f++) {
      size_t at = next[index[i][f] - 1]++;
      columns->rows[at] = i;
      columns->values[at] = x[i][f];
    }
}

bool ExactSparseDistances(const t_SparseColumns *columns, const scalar *x, const int *index,
                          scalar *out)
{
  scalar norm = columns->exact ? ExactNorm(x, index) : -1;
  if (norm < 0)
    return false;
  int n = columns->n;
  size_t width = columns->start.size() - 1;
  for (int i = 0; i < n; i++)
    out[i] = 0;
  // The products a_f b_f, gathered feature by feature into each row's cell.
  for (int f = 0; index[f] != -1; f++) {
    size_t feature = (size_t)index[f];
    if (feature > width)
      continue;
    for (size_t at = columns->start[feature - 1]; at < columns->start[feature]; at++)
      out[columns->rows[at]] += x[f] * columns->values[at];
  }
  for (int i = 0; i < n; i++)
    out[i] = (norm + columns->norms[i]) - 2 * out[i];
  return true;
}
