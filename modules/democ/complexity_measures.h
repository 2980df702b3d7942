#ifndef MODULES_DEMOC_COMPLEXITY_MEASURES_H
#define MODULES_DEMOC_COMPLEXITY_MEASURES_H

// Data complexity measures of a feature subset (library democ_feat), as the
// feature threshold evaluation scores subsets without training a learner.
// Rows: data holds instances rows of inputs values (dense, except where an
// index is given), labels one class per instance. S holds one int per input,
// 0 leaves the input out; absent, every input counts. Variances are those of
// the population (divided by the class size). A class pair with a class
// that has no instance is measured over the instances there are, as below.

#include "core/types.h"

// F1, the maximum Fisher's discriminant ratio over the inputs of S. Two
// classes: (mu_0 - mu_1)^2 / (var_0 + var_1). More classes: the
// generalisation sum_{i<j} p_i p_j (mu_i - mu_j)^2 / sum_i p_i var_i over the
// classes with instances, p_i their shares. An input whose within-class
// variance is 0 scores +infinity when its class means differ, 0 otherwise.
// Fewer than two classes with instances, or no input in S: 0.
scalar MaximumFishersDiscriminantRatio(scalar **data, const int *labels, int instances, int inputs,
                                       int classes, const int *S);

// F2, the volume of the overlap region of classes i and j: the product over
// the inputs of S of max(0, min(max_i, max_j) - max(min_i, min_j)) /
// (max(max_i, max_j) - min(min_i, min_j)), an input on which both classes
// hold one single equal value counting 1. 0 when one of the classes has no
// instance; 1 for no input in S. Lower is easier.
scalar VolumeOfOverlapRegion(scalar **data, int instances, const int *labels, int class_i,
                             int class_j, int inputs, const int *S);

// F3, the maximum feature efficiency of classes i and j: over the inputs of
// S, the largest share of the instances of the two classes whose value lies
// outside the overlap interval [max(min_i, min_j), min(max_i, max_j)] (all
// of them when the interval is empty). 1 when one class has no instance, 0
// when neither has or for no input in S. Higher is easier.
scalar MaximumFeatureEfficiency(scalar **data, int instances, const int *labels, int class_i,
                                int class_j, const int *S, int inputs);

// The leave-one-out error of the 1-NN rule over the inputs of S: the share of
// the instances whose nearest other instance (Euclidean distance, the first
// of equal distances) is of another class; an instance alone in the set
// counts as an error. index: sparse index lists of the rows, or absent for
// dense rows. Lower is easier.
scalar RIICComplexityMeasure(scalar **data, int instances, const int *labels, int inputs,
                             int **index, const int *S);

#endif
