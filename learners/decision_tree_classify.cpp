// Classification, margins, printing and release of DT and IBT trees.
#include <cstdio>
#include <string>

#include "core/errors.h"
#include "core/memory.h"
#include "core/neighbour_slots.h"
#include "learners/decision_tree.h"
#include "learners/learner_helpers.h"

// An instance goes left when its value of the node's input is at most the cut point. A sparse row
// reads 0 for an input it does not store, so it goes left whenever the cut point is 0 or more.
static const dt_node *NextNode(const dt_node *node, const scalar *instance,
                               const int *instance_index)
{
  return InstanceValue(instance, instance_index, node->feat) <= node->cut_point ? node->left
                                                                               : node->right;
}

int DecisionTreeClassify(const dt_node *root, const scalar *instance, scalar *output, int classes,
                         const int *instance_index)
{
  const dt_node *node = root;
  // The walk follows NextNode with no null check, so every internal node needs both children.
  while (!node->leaf)
    node = NextNode(node, instance, instance_index);
  // Copies the classes shares of the reached leaf, so output must hold at least classes values.
  if (output != NULL)
    for (int c = 0; c < classes; c++)
      output[c] = node->probabilities[c];
  return node->class_id;
}

// One line per classified instance: true and predicted class (from 1), a
// star when they differ, and the votes. Written at once, so that lines of
// instances classified in parallel do not mix.
static void ShowVotes(int true_label, int predicted, const scalar *votes, int classes)
{
  char cell[64];
  snprintf(cell, sizeof cell, "%2d --> %2d  %c  [", true_label + 1, predicted + 1,
           true_label == predicted ? ' ' : '*');
  std::string line = cell;
  for (int c = 0; c < classes; c++) {
    snprintf(cell, sizeof cell, "%6.4lf ", votes[c]);
    line += cell;
  }
  line += "]\n";
  fputs(line.c_str(), stdout);
}

int IBTClassify(const dt_node *root, const scalar *instance, scalar *votes, int classes,
                int true_label, bool no_internal_nodes, bool probabilities, bool show)
{
  // With no internal nodes there is no alpha vote: votes receives the leaf's class shares, the
  // index list is absent and show prints nothing.
  if (no_internal_nodes)
    return DecisionTreeClassify(root, instance, votes, classes, NULL);
  // The scratch array holds classes values only when the caller gives no votes array, and 0 values
  // otherwise.
  t_Scratch<scalar> own(votes == NULL ? classes : 0);
  scalar *v = votes != NULL ? votes : own.data;
  for (int c = 0; c < classes; c++)
    v[c] = 0;
  // Each node on the path votes, from the root down to the leaf. The break comes after the vote,
  // so the leaf counts too. Example: a root of class 1 with alpha 0.5 and a leaf of class 0 with
  // alpha 0.8 give v = [0.8, 0.5]. The walk passes no index list, so it reads the instance as a
  // dense row.
  for (const dt_node *node = root;; node = NextNode(node, instance, NULL)) {
    if (probabilities)
      for (int c = 0; c < classes; c++)
        v[c] += node->alpha * node->probabilities[c];
    else
      v[node->class_id] += node->alpha;
    if (node->leaf)
      break;
  }
  int predicted = PredictedClass(v, classes);
  if (show)
    ShowVotes(true_label, predicted, v, classes);
  return predicted;
}

scalar DecisionTreeMargin(const dt_node *root, const scalar *instance, int true_label, int classes,
                          bool ibt, bool no_internal_nodes, bool probabilities,
                          const int *instance_index)
{
  // In the IBT case instance_index is not passed on, so the path uses the dense row.
  t_Scratch<scalar> v(classes);
  if (ibt)
    IBTClassify(root, instance, v.data, classes, true_label, no_internal_nodes, probabilities,
                false);
  else
    DecisionTreeClassify(root, instance, v.data, classes, instance_index);
  return MarginOfScores(v.data, classes, true_label);
}

void FreeDecisionTree(t_DTree *root)
{
  // Children are freed before their node, so the recursion never reads a released node. root must
  // point to a non-null tree.
  dt_node *node = *root;
  if (node->left != NULL)
    FreeDecisionTree(&node->left);
  if (node->right != NULL)
    FreeDecisionTree(&node->right);
  FreeScalarVector(&node->probabilities);
  FreeMemory((void **)root);
}

int CountDTNodes(const dt_node *root)
{
  if (root == NULL)
    return 0;
  return 1 + CountDTNodes(root->left) + CountDTNodes(root->right);
}

void PrintRule(FILE *out, int length)
{
  for (int i = 0; i < length; i++)
    fputs("─", out);
}

static void PrintNode(FILE *out, const dt_node *node, bool ibt)
{
  // Each level adds one bar column. Classes and inputs are printed counting from 1.
  for (int i = 0; i < node->depth; i++)
    fprintf(out, "%2c   ", '|');
  fprintf(out, "%2d\t", node->depth);
  if (node->leaf) {
    fprintf(out, "Class: %2d", node->class_id + 1);
    if (ibt)
      fprintf(out, "\tAlpha: %6.4lf\n", node->alpha);
    else
      fprintf(out, "\n");
    return;
  }
  fprintf(out, "===>\tFeat: %3d (<= %lf)", node->feat + 1, node->cut_point);
  if (ibt)
    fprintf(out, "\tClass: %2d\tAlpha: %6.4lf\n", node->class_id + 1, node->alpha);
  else
    fprintf(out, "\n");
  // Both children are printed with no null check, as in the classification walk.
  PrintNode(out, node->left, ibt);
  PrintNode(out, node->right, ibt);
}

void PrintDecisionTree(FILE *out, const dt_node *root, int measure, bool ibt)
{
  // Every label is 9 characters wide. The header then spans 20 + 16 + 9 + 19 = 64 characters, the
  // width of the closing rule. measure indexes this table, so it must be from 0 to 3.
  static const char *const labels[] = {"Accuracy ", "CART ────", "C4.5 ────", "ID3 ─────"};
  PrintRule(out, 20);
  fprintf(out, " DECISION TREE: %s", labels[measure]);
  PrintRule(out, 19);
  fprintf(out, "\n");
  PrintNode(out, root, ibt);
  PrintRule(out, 64);
  fprintf(out, "\n");
}
