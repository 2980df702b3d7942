/*
 * Declarations of the array helpers. They cover qsort comparators returning -1, 0 or 1, and sums,
 * averages and maxima where (v, iv) means a scalar array or, when v is NULL, an int array. They
 * also cover sorted-list membership and complement, and the centring and scaling of row-pointer
 * matrices.
 */
#ifndef CORE_VECTORS_H
#define CORE_VECTORS_H

#include "types.h"

// qsort comparators: -1, 0 or 1.
int CompareDouble(const void *a, const void *b);
int CompareFloat(const void *a, const void *b);
int CompareInt(const void *a, const void *b);
// t_IndexValue records by value, descending.
int Compare(const void *a, const void *b);

scalar VectorSum(const scalar *v, const int *iv, int n);
scalar SumVector(const scalar *v, const int *iv, int n);
scalar AverageScalarVector(const scalar *v, int n);
scalar AverageIntegerVector(const int *v, int n);
scalar AverageIntegerMatrix(int **m, int rows, int columns);
scalar SumColumn(scalar **m, int rows, int column);
scalar Maximum(const scalar *v, int n, int *index);
int MaxVectorIndex(const scalar *v, const int *iv, int n);
int ValueInVector(int key, const int *v, int n);
int LabelInList(int label, const int *list, int n);
int OrderOfValue(const scalar *v, int n, scalar x);
// s holds ascending indices below n; out receives the others, and their count is returned.
int ComplementVector(const int *s, int s_length, int *out, int n);

void MeanCorrect(scalar **data, scalar **out, int rows, int columns);
void Variance(scalar **data, scalar **out, int rows, int d);
void TypifyData(scalar **data, scalar **out, scalar **covariance, int rows, int d);

#endif
