#ifndef LEARNERS_SPLIT_MEASURES_H
#define LEARNERS_SPLIT_MEASURES_H

#include "core/types.h"

// Impurity and gain of class totals (counts or weight sums). Classes whose
// total is at most 1e-6 take no part in an entropy.

// -sum (c_k/n) log2(c_k/n).
scalar DTClassEntropy(const scalar *counts, int classes, scalar n);
// H - (L/n) H_left - ((n-L)/n) H_right, each side's entropy over its own
// count (L on the left, n - L on the right); an empty side adds nothing.
scalar InformationGain(scalar n, int classes, const scalar *left, const scalar *right, int L,
                       scalar H);
// -(L/n) log2(L/n) - ((n-L)/n) log2((n-L)/n); 0 when a side is empty.
scalar SplitInformation(scalar L, scalar n);
// 1 - sum (c_k/n)^2.
scalar Gini(scalar n, int classes, const scalar *counts);
// Weighted Gini of the two sides, with L the integer part of the left
// total; 1e21 when L is 0 or n.
scalar GiniSplit(scalar n, int classes, const scalar *left, const scalar *right);

#endif
