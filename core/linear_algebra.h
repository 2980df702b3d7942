#ifndef CORE_LINEAR_ALGEBRA_H
#define CORE_LINEAR_ALGEBRA_H

#include <gsl/gsl_matrix.h>

#include "types.h"

// Makes every GSL error end the run through OnErrorExit instead of aborting
// the process: code 4 for allocation failures, 6 for invalid arguments and
// mismatched sizes, 8 for the others.
// Safe to call any number of times and from several threads.
void InstallGSLErrorHandler(void);

// Writes into p (c rows of r values, allocated by the caller) the
// Moore-Penrose pseudo-inverse of a (r rows of c values); a is not changed.
// Singular values up to 1e-15 times the largest count as zero. With r or c
// below 1 nothing is written.
void MoorePenroseGeneralizedInverse(scalar **a, scalar **p, int r, int c);
// A new GSL matrix (the caller releases it) holding the pseudo-inverse of a,
// with singular values up to rtol times the largest taken as zero. The
// contents of a are destroyed.
gsl_matrix *moore_penrose_pinv(gsl_matrix *a, const scalar rtol);

// Principal components of data (n rows of d values, n >= 2, 1 <= m <= d).
// The data are centred and scaled to unit variance in place (constant columns
// keep their centred values); then, when data_cp is given, *data_cp receives a
// new n x m matrix of the scaled instances projected on the first m
// components; otherwise components (m rows of d values, allocated by the
// caller) receives the first m unit eigenvectors of the correlation matrix,
// by decreasing eigenvalue. A warning on standard output reports an
// eigenvalue whose iteration did not converge.
void PrincipalComponentsAnalysis(scalar **data, int n, int d, int m, scalar ***data_cp,
                                 scalar **components);
// Householder reduction of the symmetric d x d matrix a to tridiagonal form:
// diagonal into diagonal, sub-diagonal into off_diagonal[1..d-1]
// (off_diagonal[0] = 0); a is replaced by the orthogonal transformation.
void TridiagonalizeHH(scalar **a, scalar *diagonal, scalar *off_diagonal, int d);
// Implicit QL with shifts on the tridiagonal matrix: diagonal receives the
// eigenvalues and column k of z its eigenvector (z enters holding the
// transformation of TridiagonalizeHH, or the identity). off_diagonal is
// destroyed. *failure is set to 1, and the routine returns at once, when an
// eigenvalue needs more than 30 iterations; else 0.
void EigenValuesVectors(scalar *diagonal, scalar *off_diagonal, int d, scalar **z, int *failure);

#endif
