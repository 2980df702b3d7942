/*
 * Small numeric helpers over plain arrays and row-pointer matrices: qsort comparators, sums and
 * averages, arg-maxima, membership tests and set complements. It also holds the steps that centre
 * columns and scale them by a per-column spread. Several take either a scalar or an int array and
 * read whichever is not NULL.
 */
#include "vectors.h"

#include <cmath>

#include "errors.h"
#include "memory.h"

int CompareDouble(const void *a, const void *b)
{
  scalar x = *(const scalar *)a, y = *(const scalar *)b;
  return x < y ? -1 : (x > y ? 1 : 0);
}

int CompareFloat(const void *a, const void *b)
{
  float x = *(const float *)a, y = *(const float *)b;
  return x < y ? -1 : (x > y ? 1 : 0);
}

int CompareInt(const void *a, const void *b)
{
  int x = *(const int *)a, y = *(const int *)b;
  return x < y ? -1 : (x > y ? 1 : 0);
}

// The sense is reversed from the other comparators: a larger value sorts first, so qsort over
// t_IndexValue gives descending order. Equal values return 0 and leave their order to qsort.
int Compare(const void *a, const void *b)
{
  scalar x = ((const t_IndexValue *)a)->value, y = ((const t_IndexValue *)b)->value;
  return y > x ? 1 : (y < x ? -1 : 0);
}

scalar VectorSum(const scalar *v, const int *iv, int n)
{
  scalar sum = 0;
  for (int i = 0; i < n; i++)
    sum += v != NULL ? v[i] : iv[i];
  return sum;
}

scalar SumVector(const scalar *v, const int *iv, int n)
{
  return VectorSum(v, iv, n);
}

scalar AverageScalarVector(const scalar *v, int n)
{
  return VectorSum(v, NULL, n) / n;
}

scalar AverageIntegerVector(const int *v, int n)
{
  return VectorSum(NULL, v, n) / n;
}

scalar AverageIntegerMatrix(int **m, int rows, int columns)
{
  scalar sum = 0;
  for (int i = 0; i < rows; i++)
    sum += VectorSum(NULL, m[i], columns);
  return sum / ((scalar)rows * columns);
}

scalar SumColumn(scalar **m, int rows, int column)
{
  scalar sum = 0;
  for (int i = 0; i < rows; i++)
    sum += m[i][column];
  return sum;
}

scalar Maximum(const scalar *v, int n, int *index)
{
  *index = 0;
  for (int i = 1; i < n; i++)
    if (v[i] > v[*index])
      *index = i;
  return v[*index];
}

int MaxVectorIndex(const scalar *v, const int *iv, int n)
{
  int best = 0;
  for (int i = 1; i < n; i++)
    if (v != NULL ? v[i] > v[best] : iv[i] > iv[best])
      best = i;
  return best;
}

int ValueInVector(int key, const int *v, int n)
{
  for (int i = 0; i < n; i++)
    if (v[i] == key)
      return 1;
  return 0;
}

int LabelInList(int label, const int *list, int n)
{
  // list must be ascending, because the loop stops at the first entry above label. For list {2, 5,
  // 9} and label 4, it stops at 5 and returns 0.
  for (int i = 0; i < n && list[i] <= label; i++)
    if (list[i] == label)
      return 1;
  return 0;
}

int OrderOfValue(const scalar *v, int n, scalar x)
{
  int greater = 0;
  for (int i = 0; i < n; i++)
    if (v[i] > x)
      greater++;
  return greater;
}

int ComplementVector(const int *s, int s_length, int *out, int n)
{
  int count = 0, j = 0;
  for (int k = 0; k < n; k++) {
    // s must be ascending, since j only moves forward. For n 5 and s {1, 3}, the output is 0, 2, 4
    // and the count is 3.
    while (j < s_length && s[j] < k)
      j++;
    if (j < s_length && s[j] == k)
      continue;
    out[count++] = k;
  }
  return count;
}

void MeanCorrect(scalar **data, scalar **out, int rows, int columns)
{
  scalar *cent = AllocateScalarVector(columns, "MeanCorrect: cent");
  for (int j = 0; j < columns; j++)
    cent[j] = SumColumn(data, rows, j) / rows;
  for (int i = 0; i < rows; i++)
    for (int j = 0; j < columns; j++)
      out[i][j] -= cent[j];
  FreeScalarVector(&cent);
}

void Variance(scalar **data, scalar **out, int rows, int d)
{
  ZeroMatrix(out, NULL, d, d);
  for (int j = 0; j < d; j++) {
    scalar sum = 0;
    for (int i = 0; i < rows; i++)
      sum += data[i][j] * data[i][j];
    out[j][j] = sum / (rows - 1);
  }
}

void TypifyData(scalar **data, scalar **out, scalar **covariance, int rows, int d)
{
  for (int j = 0; j < d; j++) {
    scalar c = covariance[j][j];
    // The covariance diagonal is overwritten in place with the scale factor: 1/sqrt(variance), or
    // 1 for variances under 1e-6. A variance of 4 gives 0.5.
    covariance[j][j] = c < 1e-6 ? 1 : 1 / sqrt(c);
  }
  for (int k = 0; k < rows; k++)
    for (int j = 0; j < d; j++)
      out[k][j] = data[k][j] * covariance[j][j];
}
