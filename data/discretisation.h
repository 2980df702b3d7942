#ifndef DATA_DISCRETISATION_H
#define DATA_DISCRETISATION_H

#include "core/types.h"

// Discretisers of continuous inputs. Each writes, per input j, the number of
// intervals intervals[j] and the sorted cut points limits[j] (reallocated
// here; an entry may come in absent). Rows are dense, or sparse when index
// gives their index lists.

// A value of one input with the class of its instance.
struct t_ValueClass {
  scalar value;
  int label;
};

// qsort comparator of t_ValueClass by value: -1, 0 or 1.
int CompareInfo(const void *a, const void *b);
// Value of input j (0-based) of a sparse row: 0 when its list lacks feature j + 1.
scalar SparseFeature(const scalar *values, const int *index, int j);

// Number of intervals of the weighted proportional method for n values: the
// truncation of sqrt(n + 225) - 15 (t intervals of s values with s t = n and
// s - t = 30), at least 2.
int WPKIDIntervals(int n);
// Equal-frequency limits over all n instances: limits[j][k] is the sorted
// value at position (k + 1) * (n / t) for k < t, the last one the largest
// value. No instances end the run (code 6).
void WPKIDMethod(scalar **x, int n, int d, scalar **limits, int *intervals, int **index);

// Supervised cuts of the selected instances (all when selection is absent)
// by class information entropy, each kept when it passes the
// minimum-description-length test; the first cut of an input is kept
// without the test, at 0 when no two neighbouring values differ in class.
// limits[j] holds intervals[j] - 1 ascending cut points.
void FayyadAndIraniMDLMethod(scalar **x, int n, int classes, const int *labels, int d,
                             scalar **limits, int *intervals, const int *selection, int **index);
// Recursive cut of N pairs sorted by value; cuts are appended to *limits in
// the order found, *intervals counting them plus one.
void DiscretizeFeature(t_ValueClass *pairs, int N, int classes, int *intervals, scalar **limits);
// Class information entropy E = w1 + w2 of the cut T: S1 is the leading run
// of pairs with value <= T, S2 the rest; w1 and w2 are the part entropies
// weighted by the parts' shares, k1 and k2 the numbers of classes present.
scalar EvaluateCutPointCIF(const t_ValueClass *pairs, int N, int classes, int *k1, int *k2,
                           scalar *w1, scalar T, scalar *w2);
// Whether a cut of entropy E passes the MDL test on the N pairs.
bool EvaluateMDLCriterion(const t_ValueClass *pairs, int N, int classes, int k1, int k2, scalar E,
                          scalar w1, scalar w2);

#endif
