#ifndef DATA_ML_SPLIT_H
#define DATA_ML_SPLIT_H

#include <vector>

// Splits of a multi-label data set into k parts with the given shares of the
// instances (summing to 1). part receives, for each instance, the number of
// its part (0 .. k-1). Every draw is the toolkit's UniformDraw, so a seed
// gives the same split on every machine.

// Iterative stratification: the labels are served rarest first (fewest
// instances not yet placed; ties drawn); each instance of the label served
// goes to the part that most lacks that label, then the part that most lacks
// instances, then a drawn one; it counts against every label it carries.
// Instances without labels are served as though they carried a label of
// their own, so that each part gets its share of them. labels holds each
// instance's labels (0 .. L-1).
void IterativeStratification(const std::vector<std::vector<int>> &labels, int L,
                             const std::vector<double> &shares, std::vector<int> *part);

// A plain random split: a uniform shuffle of the instances, cut into parts of
// the shares' sizes (rounded).
void RandomSplit(int n, const std::vector<double> &shares, std::vector<int> *part);

#endif
