#ifndef LEARNERS_C45_H
#define LEARNERS_C45_H

#include <cstdio>
#include <vector>

#include "core/parameters.h"
#include "core/types.h"

// A node of a C4.5 tree. An internal node tests one input against cut (left
// when the value is at most cut); with softened thresholds, values inside
// (lower, upper) go both ways in proportion. Every node keeps the class
// totals of the training instances that reach it.
struct t_C45Node {
  bool leaf;
  int attribute;       // tested input; -1 in a leaf
  scalar cut;
  scalar lower, upper;  // the soft band around cut; both equal cut when hard
  int best_class;       // first class with the largest total
  scalar items;         // training instances that reach the node
  scalar *class_dist;   // their number per class
  t_C45Node *left, *right;
};

struct t_C45Tree {
  t_C45Node *root;
  int classes;
  bool soft;  // thresholds softened
};
typedef t_C45Tree *Tree;

// Trains on the selected instances (all when selection is absent) over the
// inputs whose mask entry is non-zero: gain-ratio splits at midpoints,
// pruning by "Prune tree" with the confidence of the parameter record,
// softened thresholds by "Soften thresholds", and with "Trials" above 1 that
// many trees grown from windows, the one of fewest training errors kept.
// Nothing of the training set is kept, so release has no copy to drop.
Tree TrainC45(const t_Parameters *p, scalar **x, const int *mask, int n, const int *labels, int d,
              bool release, const int *selection, int classes);
// Class of an instance, the first with the largest class weight.
int C45Output(const t_C45Tree *tree, const scalar *instance, const int *mask, int d);
// The class weights of an instance (they sum to 1) into weights, and its class.
int C45OutputValues(const t_C45Tree *tree, const scalar *instance, const int *mask, int d,
                    scalar *weights);
// Class weight of the true class minus the largest of another class.
scalar C45Margin(const t_C45Tree *tree, const scalar *instance, const int *mask, int d,
                 int true_label);
void FreeC45Tree(Tree *tree);
// Nodes, internal and leaves.
int TreeSize(const t_C45Tree *tree);
// The tree as indented text, one node a line: a test "Input j <= cut", or a
// leaf "Class c (instances/errors)".
void PrintTree(FILE *out, const t_C45Tree *tree);
// Chooses the pruning confidence among 0.05, 0.10, 0.25 and 0.50 by "CV folds"
// cross-validation over blocks of the selected instances (the first of the
// best accuracy) and returns it; without pruning, the record's confidence.
scalar CrossValidatedParametersC45(const t_Parameters *p, scalar **x, int n, const int *labels,
                                  const int *mask, int d, int classes, int minority,
                                  const int *selection, int **index);

// Building blocks of the training: the training instances of a tree are a
// list of instance numbers into the rows x with their labels.
struct t_C45Data {
  scalar **x;
  const int *labels;
  int classes;
  std::vector<int> inputs;  // inputs the tree may test
};
t_C45Node *GrowC45Tree(const t_C45Data *data, const std::vector<int> &items);
// The items' values of input a with their labels, ascending by value.
struct t_Valued {
  scalar value;
  int label;
};
void SortedValues(const t_C45Data *data, const std::vector<int> &items, int a,
                  std::vector<t_Valued> *sorted);
// Drops the node's subtrees and test.
void MakeC45Leaf(t_C45Node *node);
// Error-based pruning with subtree raising at the given confidence; leaves
// take the class totals of the instances that reach them afterwards.
void PruneC45Tree(const t_C45Data *data, t_C45Node **root, const std::vector<int> &items,
                  scalar confidence);
// Sets the soft band of every test from the instances that reach it.
void SoftenC45Thresholds(const t_C45Data *data, t_C45Node *root, const std::vector<int> &items);
void FreeC45Node(t_C45Node **node);
// Pessimistic extra errors of a leaf with e errors among N instances: the
// upper limit of the binomial error rate at the confidence, times N, minus e.
scalar AddErrs(scalar N, scalar e, scalar confidence);

#endif
