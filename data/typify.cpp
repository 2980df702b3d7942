// Standardisation of the inputs with statistics of the training set only, so
// that the test set is transformed exactly as the training set was.
#include <cmath>

#include "core/memory.h"
#include "data/dataset.h"

// Deviations are computed around the mean in a second pass: the shortcut
// sqrt(E[x^2] - mean^2) loses every digit on features with a large mean.
void TypifyStatistics(scalar **train, int n, int d, scalar *mean, scalar *sigma)
{
  for (int j = 0; j < d; j++) {
    scalar sum = 0;
    for (int i = 0; i < n; i++)
      sum += train[i][j];
    mean[j] = sum / n;
    scalar squares = 0;
    for (int i = 0; i < n; i++)
      squares += (train[i][j] - mean[j]) * (train[i][j] - mean[j]);
    sigma[j] = sqrt(squares / n);
  }
}

void TypifyRows(scalar **rows, int m, int d, const scalar *mean, const scalar *sigma)
{
  for (int j = 0; j < d; j++) {
    if (!(sigma[j] > CONSTANT_DEVIATION))
      continue;
    for (int i = 0; i < m; i++)
      rows[i][j] = (rows[i][j] - mean[j]) / sigma[j];
  }
}

void TypifyInputData(scalar **train, scalar **test, int n, int m, int d)
{
  if (d <= 0)
    return;
  scalar *mean = AllocateScalarVector(d, "TypifyInputData: mean");
  scalar *sigma = AllocateScalarVector(d, "TypifyInputData: sigma");
  TypifyStatistics(train, n, d, mean, sigma);
  TypifyRows(train, n, d, mean, sigma);
  TypifyRows(test, m, d, mean, sigma);
  FreeScalarVector(&mean);
  FreeScalarVector(&sigma);
}

// Divides every stored value of feature f by sigma[f - 1] where it is not constant.
static void ScaleStoredValues(scalar **rows, int **index, int n, const scalar *sigma)
{
  for (int i = 0; i < n; i++)
    for (int k = 0; index[i][k] != -1; k++) {
      scalar s = sigma[index[i][k] - 1];
      if (s > CONSTANT_DEVIATION)
        rows[i][k] /= s;
    }
}

// Sparse features are scaled only: centring would store every absent zero.
void TypifySparseData(scalar **train, scalar **test, int n, int m, int d, int **train_index,
                      int **test_index)
{
  if (d <= 0)
    return;
  scalar *sigma = AllocateScalarVector(d, "TypifySparseData: sigma");
  int *count = AllocateIntegerVector(d, "TypifySparseData: count");
  scalar *mean = AllocateScalarVector(d, "TypifySparseData: mean");
  ZeroVector(sigma, NULL, d);
  ZeroVector(mean, NULL, d);
  ZeroVector(NULL, count, d);
  for (int i = 0; i < n; i++)
    for (int k = 0; train_index[i][k] != -1; k++) {
      int j = train_index[i][k] - 1;
      count[j]++;
      mean[j] += train[i][k];
    }
  for (int j = 0; j < d; j++)
    if (count[j] > 0)
      mean[j] /= count[j];
  for (int i = 0; i < n; i++)
    for (int k = 0; train_index[i][k] != -1; k++) {
      int j = train_index[i][k] - 1;
      sigma[j] += (train[i][k] - mean[j]) * (train[i][k] - mean[j]);
    }
  for (int j = 0; j < d; j++)
    sigma[j] = count[j] > 0 ? sqrt(sigma[j] / count[j]) : 0;
  ScaleStoredValues(train, train_index, n, sigma);
  ScaleStoredValues(test, test_index, m, sigma);
  FreeScalarVector(&sigma);
  FreeIntegerVector(&count);
  FreeScalarVector(&mean);
}
