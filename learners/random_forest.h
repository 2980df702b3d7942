#ifndef LEARNERS_RANDOM_FOREST_H
#define LEARNERS_RANDOM_FOREST_H

#include "core/parameters.h"
#include "core/types.h"

// A node of a forest tree: an instance goes left when its value of index is
// below value. Each side is a child node or, when the child is absent, a class.
struct rf_node {
  int index;
  float value;
  rf_node *left, *right;
  float left_class, right_class;  // -1 until set
};

// Grows "Random forest trees" trees on the selected instances (all when
// selection is absent), masked-out inputs read as 0. Returns the array of
// tree roots, ended by an absent root, or none when no input or no instance
// is used.
rf_node **TrainRandomForest(const t_Parameters *p, scalar **x, const int *mask, int n,
                            const int *labels, int d, const int *selection, int **index);
// Class with the most tree votes (the first on ties); votes, when given,
// receives the per-class counts. At most trees trees vote.
int RandomForestClassify(rf_node *const *forest, const scalar *instance, const int *instance_index,
                         int d, const int *mask, int trees, int classes, scalar *votes);
// Votes for the true class minus the most votes of another class.
scalar RandomForestMargin(rf_node *const *forest, const scalar *instance, int true_label,
                          int classes, int d, const int *mask, const int *instance_index,
                          int trees);
void FreeRandomForest(rf_node ***forest);

// The split search of one node: over the drawn inputs in order, every row's
// value as threshold (left: values below it), the smallest Gini impurity of
// the two groups, the first on ties. The impurity is summed in single
// precision over the non-empty groups, each adding (size / N) times
// (1 - sum of squared class shares) over the node's class set, the distinct
// labels in order of first appearance. table holds rows of columns floats, the
// label last; rows lists the node's rows.
void RandomForestBestSplit(const float *table, int columns, const int *rows, int n,
                           const int *inputs, int F, int *index, float *value);
#endif
