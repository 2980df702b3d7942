#ifndef CORE_DISTANCES_H
#define CORE_DISTANCES_H

#include "types.h"

// Euclidean distances; none normalises. Sparse index lists hold ascending
// 1-based feature numbers terminated by -1.
scalar EuclideanDistance(const scalar *a, const scalar *b, int n);
scalar EuclideanDistanceSubspace(const scalar *a, const scalar *b, int n, const int *mask);
scalar EuclideanDistanceSparseData(const scalar *a, const scalar *b, int n, const int *index_a,
                                   const int *index_b);
scalar EuclideanDistanceSparseDataSubspace(const scalar *a, const scalar *b, int n,
                                           const int *index_a, const int *index_b,
                                           const int *weights);
// Its square: every term weight * difference², in ascending feature order.
scalar SquaredEuclideanDistanceSparseDataSubspace(const scalar *a, const scalar *b, int n,
                                                  const int *index_a, const int *index_b,
                                                  const int *weights);
// Squared dense distance, the inner loop of every dense neighbour search.
scalar SquaredEuclideanDistance(const scalar *a, const scalar *b, int n);
// The same value when it is at most bound; otherwise some value above bound,
// found without summing every term.
scalar SquaredEuclideanDistanceBounded(const scalar *a, const scalar *b, int n, scalar bound);
scalar SquaredEuclideanDistanceSparse(const scalar *a, const scalar *b, const int *index_a,
                                      const int *index_b);

// Many distances from one sparse instance a: ScatterSparseRow spreads a into
// zeroed dense arrays of the feature count (its values, and 1 where present),
// SquaredEuclideanDistanceScattered then gives exactly the value of
// SquaredEuclideanDistanceSparse(a, b, ...), using present_b (zeroed, left
// zeroed) as scratch, and ClearScatteredRow zeroes the arrays again.
void ScatterSparseRow(const scalar *a, const int *index_a, scalar *dense, scalar *present);
void ClearScatteredRow(const int *index_a, scalar *dense, scalar *present);
scalar SquaredEuclideanDistanceScattered(const scalar *a, const int *index_a, const scalar *dense_a,
                                         const scalar *present_a, const scalar *b,
                                         const int *index_b, scalar *present_b);
// The same value when it is at most bound; otherwise some value above bound,
// found without summing every term.
scalar SquaredEuclideanDistanceScatteredBounded(const scalar *a, const int *index_a,
                                                const scalar *dense_a, const scalar *present_a,
                                                const scalar *b, const int *index_b,
                                                scalar *present_b, scalar bound);

#endif
