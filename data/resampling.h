#ifndef DATA_RESAMPLING_H
#define DATA_RESAMPLING_H

#include "core/parameters.h"
#include "core/types.h"

// Resampling of single-label data sets whose classes differ in size. A set is
// dense rows of d values (each its own allocation), an int label per
// instance and the count. The two-class operations take labels 0 and 1 only.
//
// The in-place operations leave a new set in place of (*x, *n, *labels): new
// rows are copies, rows that leave the set are released. A set they cannot
// rebalance (a class absent, nothing to add) is left unchanged. An int ratio
// below 1 would remove the whole majority and ends the run (code 6).

// The minority class (the smaller; class 1 on equal counts) with r majority
// instances after each of its instances, the majority ones drawn at random
// without repetition. Unchanged when r times the minority count exceeds the
// majority count.
void UndersampleData(scalar ***x, int *n, int d, int classes, int **labels, int ratio);
// The same as a temporary view keeping class kept: *new_x (pointers into x)
// and *new_labels are new arrays that the caller releases; the rows stay the
// caller's. When kept's class cannot be undersampled the view holds every
// instance; an empty set gives absent arrays and count 0.
void TemporalUndersampleDataForTraining(scalar **x, int n, int classes, const int *labels,
                                        int ratio, scalar ***new_x, int **new_labels, int *new_n,
                                        int kept);
// Appends copies of randomly drawn minority instances (class 1 when it is the
// smaller, else class 0) until the minority reaches ratio times the majority.
void OversampleData(scalar ***x, int *n, int d, int classes, int **labels, scalar ratio);
// Appends N synthetic instances per minority instance, grouped by it, each on
// the segment between it and one of its k nearest minority neighbours at a
// positive distance (a fresh draw per input). An instance whose neighbours
// are all duplicates of it is copied.
void SMOTEOverSampling(scalar ***x, int *n, int d, int classes, int **labels, int N, int k);
// The k nearest of the candidates (instance numbers, or 0..count-1 when
// candidates is absent) at a positive Euclidean distance from instance, by
// ascending distance, the later of equal distances first; unfilled slots are
// -1. Returns the number found.
int GetkNearestNeighbours(const scalar *instance, const int *candidates, scalar **x, int count,
                          int d, int k, int *neighbours);
// Keeps ratio times the smallest class count of every class (all of a class
// with fewer), drawn at random, in random order.
void MulticlassUndersampleData(scalar ***x, int *n, int d, int classes, int **labels, int ratio);

// Balanced draws of trunc(n * ratio) instances (at most n) of a two-class
// set: class c against the other class. counts holds the caller's class
// counts; the draws count the labels themselves.
// List of instance numbers: pairs of an other-class instance and a class-c
// one, or, when class c cannot fill half the sample, all of class c topped
// up from the other class and shuffled. Returns the number listed, short of
// the sample size only when the set runs out.
int ClassImbalanceRandomSubsampling(int n, const int *labels, int c, const int *counts, int *list,
                                    scalar ratio);
// Flags half the sample from class c and the rest from the other class, each
// drawn with replacement in proportion to the instance weights. Returns the
// number of instances flagged.
int ClassImbalanceSubsampling(int n, const int *labels, int c, const int *counts, int *flags,
                              const scalar *weights, scalar ratio);

// Rebalances a two-class training set in place by "Class-imbalance method"
// and writes the change of size to the output file.
void ClassImbalanceMethodFor2Class(const t_Parameters *p, scalar ***x, int *n, int d, int classes,
                                   int **labels);

#endif
