/*
 * Computes pseudo-inverses through the GSL singular value decomposition, and the eigenvectors of a
 * correlation matrix for principal components. The pseudo-inverse routines first install a handler
 * that turns GSL failures into OnErrorExit. For principal components the matrix passes through
 * TridiagonalizeHH, then EigenValuesVectors on the same diagonal and off-diagonal arrays with the
 * transformation left in the matrix, then SortEigenPairs.
 */
#include "linear_algebra.h"

#include <cmath>
#include <cstdio>
#include <utility>

#include <gsl/gsl_blas.h>
#include <gsl/gsl_errno.h>
#include <gsl/gsl_linalg.h>
#include <gsl/gsl_vector.h>

#include "errors.h"
#include "memory.h"
#include "vectors.h"

static void GSLErrorHandler(const char *reason, const char *file, int line, int gsl_errno)
{
  char message[512];
  snprintf(message, sizeof message, "GSLErrorHandler: %s (%s:%d)", reason, file, line);
  int code = NUMERICAL_ERROR;
  if (gsl_errno == GSL_ENOMEM)
    code = MEMORY_ERROR;
  else if (gsl_errno == GSL_EINVAL || gsl_errno == GSL_EBADLEN || gsl_errno == GSL_ENOTSQR)
    code = INVALID_ARGUMENTS;
  OnErrorExit(code, message);
}

void InstallGSLErrorHandler(void)
{
  // A function-local static is initialised once, even by concurrent callers.
  static const bool installed = (gsl_set_error_handler(&GSLErrorHandler), true);
  (void)installed;
}

gsl_matrix *moore_penrose_pinv(gsl_matrix *a, const scalar rtol)
{
  InstallGSLErrorHandler();
  // The decomposition needs at least as many rows as columns: a wide matrix
  // is inverted through its transpose.
  bool transposed = a->size1 < a->size2;
  // u aliases a when no transpose is needed, so the decomposition overwrites the caller's matrix,
  // and only a transposed copy is freed below.
  gsl_matrix *u = a;
  if (transposed) {
    u = gsl_matrix_alloc(a->size2, a->size1);
    gsl_matrix_transpose_memcpy(u, a);
  }
  size_t r = u->size1, c = u->size2;
  gsl_matrix *v = gsl_matrix_alloc(c, c);
  gsl_vector *s = gsl_vector_alloc(c), *work = gsl_vector_alloc(c);
  // SV_decomp replaces u by U, fills v with V and s with the singular values, so that the matrix
  // equals U diag(s) V^T.
  gsl_linalg_SV_decomp(u, v, s, work);

  // V S+ by scaling the columns of V; the thin U (r x c) then gives the same
  // product as U padded to r x r, whose extra columns meet zero rows of S+.
  scalar threshold = rtol * gsl_vector_max(s);
  for (size_t i = 0; i < c; i++) {
    scalar si = gsl_vector_get(s, i);
    gsl_vector_view column = gsl_matrix_column(v, i);
    gsl_vector_scale(&column.vector, si > threshold ? 1 / si : 0);
  }
  gsl_matrix *pinv;
  // For a wide matrix the decomposition was of its transpose, U S V^T, so its pseudo-inverse is U
  // S+ V^T: a 2 x 5 matrix gives u 5 x 2, v 2 x 2 and a 5 x 2 result.
  if (transposed) {
    pinv = gsl_matrix_alloc(r, c);
    gsl_blas_dgemm(CblasNoTrans, CblasTrans, 1.0, u, v, 0.0, pinv);
    gsl_matrix_free(u);
  } else {
    pinv = gsl_matrix_alloc(c, r);
    gsl_blas_dgemm(CblasNoTrans, CblasTrans, 1.0, v, u, 0.0, pinv);
  }
  gsl_matrix_free(v);
  gsl_vector_free(s);
  gsl_vector_free(work);
  return pinv;
}

void MoorePenroseGeneralizedInverse(scalar **a, scalar **p, int r, int c)
{
  // GSL refuses matrices without cells.
  if (r < 1 || c < 1)
    return;
  InstallGSLErrorHandler();
  // Copying into a GSL matrix keeps the caller's a intact, since moore_penrose_pinv destroys its
  // input.
  gsl_matrix *ga = gsl_matrix_alloc(r, c);
  for (int i = 0; i < r; i++)
    for (int j = 0; j < c; j++)
      gsl_matrix_set(ga, i, j, a[i][j]);
  gsl_matrix *gp = moore_penrose_pinv(ga, 1e-15);
  for (int i = 0; i < c; i++)
    for (int j = 0; j < r; j++)
      p[i][j] = gsl_matrix_get(gp, i, j);
  gsl_matrix_free(ga);
  gsl_matrix_free(gp);
}

void TridiagonalizeHH(scalar **a, scalar *diagonal, scalar *off_diagonal, int d)
{
  scalar *w = diagonal, *e = off_diagonal;
  for (int j = 0; j < d; j++)
    w[j] = a[d - 1][j];
  // Rows are reduced from the last upward, and w[0..i-1] holds row i's part left of the diagonal.
  for (int i = d - 1; i > 0; i--) {
    // Scaling the row keeps the Householder vector clear of under- and overflow.
    scalar scale = 0, h = 0;
    for (int k = 0; k < i; k++)
      scale += fabs(w[k]);
    // A row already zero left of the diagonal needs no reflection, and h stays 0, which later
    // makes the accumulation skip this step.
    if (scale == 0) {
      e[i] = w[i - 1];
      for (int j = 0; j < i; j++) {
        w[j] = a[i - 1][j];
        a[i][j] = 0;
        a[j][i] = 0;
      }
    } else {
      for (int k = 0; k < i; k++) {
        w[k] /= scale;
        h += w[k] * w[k];
      }
      scalar f = w[i - 1];
      // g takes the sign opposite to f, so f - g adds magnitudes instead of cancelling.
      scalar g = f > 0 ? -sqrt(h) : sqrt(h);
      e[i] = scale * g;
      h -= f * g;
      w[i - 1] = f - g;
      for (int j = 0; j < i; j++)
        e[j] = 0;
      for (int j = 0; j < i; j++) {
        f = w[j];
        a[j][i] = f;
        g = e[j] + a[j][j] * f;
        for (int k = j + 1; k <= i - 1; k++) {
          g += a[k][j] * w[k];
          e[k] += a[k][j] * f;
        }
        e[j] = g;
      }
      f = 0;
      for (int j = 0; j < i; j++) {
        e[j] /= h;
        f += e[j] * w[j];
      }
      scalar hh = f / (h + h);
      for (int j = 0; j < i; j++)
        e[j] -= hh * w[j];
      for (int j = 0; j < i; j++) {
        f = w[j];
        g = e[j];
        // The rank-two update touches only the lower triangle, which is all the reduction reads.
        for (int k = j; k <= i - 1; k++)
          a[k][j] -= f * e[k] + g * w[k];
        w[j] = a[i - 1][j];
        a[i][j] = 0;
      }
    }
    // w[i] keeps h for the accumulation loop, where a zero h skips that transformation.
    w[i] = h;
  }
  // Accumulate the transformations into a.
  for (int i = 0; i < d - 1; i++) {
    // The last row holds the diagonal element for now because w still holds h values, and the
    // final loop moves it into diagonal.
    a[d - 1][i] = a[i][i];
    a[i][i] = 1;
    scalar h = w[i + 1];
    if (h != 0) {
      for (int k = 0; k <= i; k++)
        w[k] = a[k][i + 1] / h;
      for (int j = 0; j <= i; j++) {
        scalar g = 0;
        for (int k = 0; k <= i; k++)
          g += a[k][i + 1] * a[k][j];
        for (int k = 0; k <= i; k++)
          a[k][j] -= g * w[k];
      }
    }
    for (int k = 0; k <= i; k++)
      a[k][i + 1] = 0;
  }
  for (int j = 0; j < d; j++) {
    w[j] = a[d - 1][j];
    a[d - 1][j] = 0;
  }
  a[d - 1][d - 1] = 1;
  e[0] = 0;
}

void EigenValuesVectors(scalar *diagonal, scalar *off_diagonal, int d, scalar **z, int *failure)
{
  scalar *w = diagonal, *e = off_diagonal;
  *failure = 0;
  // Shifting off_diagonal down one place makes e[i] the element between rows i and i+1, and the
  // last slot is zeroed.
  for (int i = 1; i < d; i++)
    e[i - 1] = e[i];
  if (d > 0)
    e[d - 1] = 0;
  scalar f = 0, largest = 0;
  const scalar eps = ldexp(1.0, -52);
  for (int l = 0; l < d; l++) {
    // Split off a block at the first negligible off-diagonal element.
    largest = fmax(largest, fabs(w[l]) + fabs(e[l]));
    int m = l;
    // m stops at the first off-diagonal element that is negligible against the largest row norm
    // seen so far, and m == l means w[l] is already an eigenvalue.
    while (m < d - 1 && fabs(e[m]) > eps * largest)
      m++;
    if (m > l) {
      int iterations = 0;
      do {
        if (++iterations > 30) {
          *failure = 1;
          return;
        }
        scalar g = w[l];
        // r takes the sign of p, so p + r never cancels. h = g - w[l] is the shift: it is taken
        // from the rest of the block and gathered in f.
        scalar p = (w[l + 1] - g) / (2 * e[l]);
        scalar r = hypot(p, 1.0);
        if (p < 0)
          r = -r;
        w[l] = e[l] / (p + r);
        w[l + 1] = e[l] * (p + r);
        scalar w_l1 = w[l + 1];
        scalar h = g - w[l];
        for (int i = l + 2; i < d; i++)
          w[i] -= h;
        f += h;
        p = w[m];
        scalar c = 1, c2 = 1, c3 = 1, s = 0, s2 = 0;
        scalar e_l1 = e[l + 1];
        // Givens rotations run from m-1 up to l, and each also rotates columns i and i+1 of z, so
        // z ends holding the eigenvectors.
        for (int i = m - 1; i >= l; i--) {
          c3 = c2;
          c2 = c;
          s2 = s;
          g = c * e[i];
          h = c * p;
          r = hypot(p, e[i]);
          e[i + 1] = s * r;
          s = e[i] / r;
          c = p / r;
          p = c * w[i] - s * g;
          w[i + 1] = h + s * (c * g + s * w[i]);
          for (int k = 0; k < d; k++) {
            h = z[k][i + 1];
            z[k][i + 1] = s * z[k][i] + c * h;
            z[k][i] = c * z[k][i] - s * h;
          }
        }
        p = -s * s2 * c3 * e_l1 * e[l] / w_l1;
        e[l] = s * p;
        w[l] = c * p;
      } while (fabs(e[l]) > eps * largest);
    }
    // f holds the sum of all shifts so far, and adding it back gives the eigenvalue of the matrix
    // as passed in.
    w[l] += f;
    e[l] = 0;
  }
}

// Decreasing eigenvalues by passes of adjacent swaps; each swap also
// exchanges the two eigenvector columns.
static void SortEigenPairs(scalar *values, scalar **vectors, int d)
{
  bool swapped = true;
  while (swapped) {
    swapped = false;
    for (int i = 0; i + 1 < d; i++)
      if (values[i] < values[i + 1]) {
        std::swap(values[i], values[i + 1]);
        for (int k = 0; k < d; k++)
          std::swap(vectors[k][i], vectors[k][i + 1]);
        swapped = true;
      }
  }
}

void PrincipalComponentsAnalysis(scalar **data, int n, int d, int m, scalar ***data_cp,
                                 scalar **components)
{
  if (n < 2)
    OnErrorExit(INVALID_ARGUMENTS, "PrincipalComponentsAnalysis: fewer than 2 instances");
  if (m < 1 || m > d)
    OnErrorExit(INVALID_ARGUMENTS,
                "PrincipalComponentsAnalysis: number of components outside 1..features");
  scalar **cor, **variance, **products;
  AllocateNamedScalarMatrix(&cor, d, d, "PrincipalComponentsAnalysis: cor",
                            "PrincipalComponentsAnalysis: cor[i]");
  AllocateNamedScalarMatrix(&variance, d, d, "PrincipalComponentsAnalysis: variance",
                            "PrincipalComponentsAnalysis: variance[i]");
  AllocateNamedScalarMatrix(&products, d, d, "PrincipalComponentsAnalysis: products",
                            "PrincipalComponentsAnalysis: products[i]");
  scalar *values = AllocateScalarVector(d, "PrincipalComponentsAnalysis: d");
  scalar *e = AllocateScalarVector(d, "PrincipalComponentsAnalysis: e");

  // The data are centred in place before the variance and the cross-products are taken from them.
  MeanCorrect(data, data, n, d);
  Variance(data, variance, n, d);
  ZeroMatrix(products, NULL, d, d);
  // Only the upper triangle j >= i is accumulated, and the correlation loop mirrors it into both
  // halves.
  for (int k = 0; k < n; k++)
    for (int i = 0; i < d; i++) {
      scalar x = data[k][i];
      for (int j = i; j < d; j++)
        products[i][j] += x * data[k][j];
    }
  // The cross-products were taken before this rescaling, while the projection below uses the
  // scaled data.
  TypifyData(data, data, variance, n, d);
  for (int i = 0; i < d; i++)
    for (int j = i; j < d; j++)
      cor[i][j] = cor[j][i] = products[i][j] * variance[i][i] * variance[j][j] / (n - 1);

  int failure;
  TridiagonalizeHH(cor, values, e, d);
  EigenValuesVectors(values, e, d, cor, &failure);
  if (failure) {
    // The run goes on after the warning with whatever the stopped iteration left in values and
    // cor.
    printf("WARNING: PrincipalComponentsAnalysis: eigenvalue iteration did not converge\n");
    fflush(stdout);
  }
  SortEigenPairs(values, cor, d);

  if (data_cp != NULL) {
    AllocateNamedScalarMatrix(data_cp, n, m, "PrincipalComponentsAnalysis: *data_cp",
                              "PrincipalComponentsAnalysis: (*data_cp)[i]");
    for (int i = 0; i < n; i++)
      for (int k = 0; k < m; k++) {
        scalar sum = 0;
        for (int l = 0; l < d; l++)
          sum += cor[l][k] * data[i][l];
        (*data_cp)[i][k] = sum;
      }
  } else {
    // Row i of components is column i of cor, the eigenvector of the i-th largest eigenvalue.
    for (int i = 0; i < m; i++)
      for (int j = 0; j < d; j++)
        components[i][j] = cor[j][i];
  }
  FreeScalarMatrix(&cor, d);
  FreeScalarMatrix(&variance, d);
  FreeScalarMatrix(&products, d);
  FreeScalarVector(&values);
  FreeScalarVector(&e);
}
