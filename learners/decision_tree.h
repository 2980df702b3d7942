#ifndef LEARNERS_DECISION_TREE_H
#define LEARNERS_DECISION_TREE_H

#include "core/parameters.h"
#include "core/types.h"

// A node of the binary tree of the DT and IBT learners. Every node keeps the
// majority class and class shares of its training instances; an internal
// node sends an instance left when its value of feat is at most cut_point.
struct dt_node {
  bool leaf;
  int depth;          // the root has 0
  int feat;           // tested input; -1 in a leaf
  int class_id;       // first class with the most training instances
  scalar cut_point;   // 0 in a leaf
  scalar score;       // score of the chosen split, the reference of the children
  scalar *probabilities;  // share of each class among the training instances
  scalar alpha;       // vote weight of the node (1 in a DT tree)
  dt_node *left, *right;
  // Set in the root of an IBT tree from its training's settings, which its
  // votes follow: leaves alone ("IBT do not use internal nodes") and class
  // shares in place of the node's class ("IBT predict with probabilities").
  bool vote_leaf_only;
  bool vote_probabilities;
};
typedef dt_node *t_DTree;

// Grows a tree on the selected instances (all when selection is absent) over
// the inputs whose mask entry is non-zero (all when absent). ibt grows the
// internally boosted variant: instance weights passed from node to node and a
// vote weight per node. index: sparse index lists of the rows, or absent.
t_DTree DecisionTreeTrain(const t_Parameters *p, scalar **x, int n, const int *labels, int d,
                          const int *selection, const int *mask, int classes, bool ibt,
                          int **index);

// Value of input f of a row; for a sparse row (index list given) its stored
// value, or 0 when the input is not stored.
scalar InstanceValue(const scalar *row, const int *row_index, int f);

// Class of the leaf the instance reaches; output, when given, receives that
// leaf's class shares.
int DecisionTreeClassify(const dt_node *root, const scalar *instance, scalar *output, int classes,
                         const int *instance_index);
// Class with the largest vote over the nodes of the instance's path, each
// adding its alpha to its class (or alpha times its class shares with
// probabilities). Without internal nodes, the leaf's class as a DT tree
// gives it. votes, when given, receives the per-class votes; show prints one
// line with the true and predicted classes and the votes.
int IBTClassify(const dt_node *root, const scalar *instance, scalar *votes, int classes,
                int true_label, bool no_internal_nodes, bool probabilities, bool show);
// The IBT votes (ibt) or the reached leaf's shares, for the true class
// against the best other class.
scalar DecisionTreeMargin(const dt_node *root, const scalar *instance, int true_label, int classes,
                          bool ibt, bool no_internal_nodes, bool probabilities,
                          const int *instance_index);

void FreeDecisionTree(t_DTree *root);
// Internal nodes and leaves.
int CountDTNodes(const dt_node *root);
// A rule of length box-drawing horizontal lines (U+2500).
void PrintRule(FILE *out, int length);
// The tree, one node a line in pre-order, between two rules.
void PrintDecisionTree(FILE *out, const dt_node *root, int measure, bool ibt);

// Boosting inside an IBT tree, by the IBT settings. The vote weight of a node
// of class node_class whose n instances carry the weights w:
scalar GetAlpha(const t_Parameters *p, bool ibt, const scalar *w, const int *instances, int n,
                const int *labels, int node_class);
// The weights handed from a node of class node_class to one of its sides: w
// holds the side's s weights as they were at the node; the result is a new
// array of their updated weights.
scalar *AllocateCopyAndUpdateInstanceWeights(const t_Parameters *p, const scalar *w,
                                             const int *instances, int s, const int *labels,
                                             int node_class);

#endif
