// Growing, querying and printing C4.5 trees.
#include <algorithm>
#include <cmath>

#include "core/errors.h"
#include "core/memory.h"
#include "core/neighbour_slots.h"
#include "core/vectors.h"
#include "learners/c45.h"
#include "learners/learner_helpers.h"
#include "learners/split_measures.h"

// Fewest instances on either side of a split.
static const int MINOBJS = 2;
// Tolerance shared by the splits and the stopping rule: a cut's gain must beat -EPSILON to be
// kept, its split information must exceed EPSILON, and a subtree must remove more than EPSILON
// training errors to survive.
static const scalar EPSILON = 1e-3;

// The best threshold of one input: its gain (less the cost of choosing among
// the candidate thresholds) and split information.
struct t_Cut {
  // possible holds only when the penalised gain is positive and the split information exceeds
  // EPSILON; only such cuts enter ChooseInput's average.
  bool possible;
  scalar gain, info, cut;
};

// dist is cleared first, so a reused buffer gives fresh totals; labels must lie in 0 .. classes -
// 1.
static void ClassTotals(const t_C45Data *data, const std::vector<int> &items, scalar *dist)
{
  for (int c = 0; c < data->classes; c++)
    dist[c] = 0;
  for (int i : items)
    dist[data->labels[i]] += 1;
}

void SortedValues(const t_C45Data *data, const std::vector<int> &items, int a,
                  std::vector<t_Valued> *sorted)
{
  sorted->resize(items.size());
  for (size_t j = 0; j < items.size(); j++)
    (*sorted)[j] = {data->x[items[j]][a], data->labels[items[j]]};
  // The stable sort keeps equal values in the order of items, so the same items always give the
  // same sequence.
  std::stable_sort(sorted->begin(), sorted->end(),
                   [](const t_Valued &u, const t_Valued &v) { return u.value < v.value; });
}

static t_Cut EvaluateInput(const t_C45Data *data, const std::vector<int> &items, int a,
                           std::vector<t_Valued> *sorted)
{
  t_Cut result = {false, 0, 0, 0};
  int N = (int)items.size(), classes = data->classes;
  // Each side must hold a tenth of an average class, between MINOBJS and 25.
  scalar min_split = 0.10 * N / classes;
  min_split = min_split <= MINOBJS ? MINOBJS : (min_split > 25 ? 25 : min_split);
  // Fewer than 2 * min_split instances cannot put min_split on both sides.
  if (N < 2 * min_split)
    return result;
  SortedValues(data, items, a, sorted);
  const t_Valued *s = sorted->data();
  std::vector<scalar> left(classes, 0), right(classes, 0);
  for (int j = 0; j < N; j++)
    right[s[j].label] += 1;
  // All N instances start on the right, so right holds the node's class totals and base is its
  // entropy.
  scalar base = DTClassEntropy(right.data(), classes, N);
  scalar best = -EPSILON;
  int tries = 0, best_j = -1;
  for (int j = 0; j < N - 1; j++) {
    left[s[j].label] += 1;
    right[s[j].label] -= 1;
    // After step j the left side holds j + 1 instances; equal neighbouring values cannot be
    // separated by a cut, and either side below min_split is refused.
    if (s[j].value == s[j + 1].value || j + 1 < min_split || N - j - 1 < min_split)
      continue;
    tries++;
    scalar gain = InformationGain(N, classes, left.data(), right.data(), j + 1, base);
    if (gain > best) {
      best = gain;
      best_j = j;
    }
  }
  if (tries == 0 || best_j < 0)
    return result;
  // The cost of choosing among the thresholds: with 8 tries over 40 instances, log2(8) / 40 =
  // 0.075 is subtracted from the gain.
  result.gain = best - log2((scalar)tries) / N;
  result.info = SplitInformation(best_j + 1, N);
  // Midpoint of the two values around the cut, e.g. 2 and 3 give 2.5; GrowC45Tree sends values <=
  // cut left, which are exactly the best_j + 1 instances counted here.
  result.cut = (s[best_j].value + s[best_j + 1].value) / 2;
  result.possible = result.gain > 0 && result.info > EPSILON;
  return result;
}

// Of the inputs whose gain is at least the average gain of the possible
// ones, the first with the largest gain ratio; -1 when none.
static int ChooseInput(const t_C45Data *data, const std::vector<int> &items, scalar *cut)
{
  // One buffer serves every input; EvaluateInput overwrites it each time.
  std::vector<t_Valued> sorted;
  std::vector<t_Cut> cuts;
  scalar total = 0;
  int possible = 0;
  for (int a : data->inputs) {
    cuts.push_back(EvaluateInput(data, items, a, &sorted));
    if (cuts.back().possible) {
      total += cuts.back().gain;
      possible++;
    }
  }
  if (possible == 0)
    return -1;
  // Only possible inputs make up the average. Example: gains 0.2 and 0.1 average 0.15, so the 0.1
  // input is passed over even when its gain ratio is larger.
  scalar average = total / possible, best = -1;
  int chosen = -1;
  for (size_t q = 0; q < cuts.size(); q++) {
    const t_Cut &c = cuts[q];
    if (!c.possible || c.gain < average - EPSILON)
      continue;
    // The strict comparison keeps the first input among equal gain ratios.
    if (chosen < 0 || c.gain / c.info > best) {
      best = c.gain / c.info;
      chosen = data->inputs[q];
      *cut = c.cut;
    }
  }
  return chosen;
}

static t_C45Node *NewLeaf(const t_C45Data *data, const std::vector<int> &items)
{
  // Children start NULL, which is where FreeC45Node stops.
  t_C45Node *node = (t_C45Node *)AllocateMemory(1, sizeof(t_C45Node), "GrowC45Tree: node");
  *node = t_C45Node{true, -1, 0, 0, 0, 0, 0, NULL, NULL, NULL};
  node->class_dist = AllocateScalarVector(data->classes, "GrowC45Tree: node->class_dist");
  ClassTotals(data, items, node->class_dist);
  node->items = (scalar)items.size();
  node->best_class = MaxVectorIndex(node->class_dist, NULL, data->classes);
  return node;
}

static scalar LeafErrors(const t_C45Node *node)
{
  // Instances not of the node's class, e.g. totals {7, 3} over 10 items give 3.
  return node->items - node->class_dist[node->best_class];
}

static scalar TrainingErrors(const t_C45Node *node)
{
  if (node->leaf)
    return LeafErrors(node);
  return TrainingErrors(node->left) + TrainingErrors(node->right);
}

void MakeC45Leaf(t_C45Node *node)
{
  FreeC45Node(&node->left);
  FreeC45Node(&node->right);
  node->leaf = true;
  node->attribute = -1;
  node->cut = node->lower = node->upper = 0;
}

// A node becomes a leaf when fewer than 2 MINOBJS instances reach it, when
// they share one class, when no input splits them with a positive gain, or
// when its subtree makes no fewer training errors than the leaf would.
t_C45Node *GrowC45Tree(const t_C45Data *data, const std::vector<int> &items)
{
  t_C45Node *node = NewLeaf(data, items);
  // Fewer than 4 instances, or a node without training errors, stays a leaf.
  if (node->items < 2 * MINOBJS || LeafErrors(node) == 0)
    return node;
  scalar cut = 0;
  int a = ChooseInput(data, items, &cut);
  if (a < 0)
    return node;
  std::vector<int> left, right;
  // The same test as in pruning and softening: values <= cut go left.
  for (int i : items)
    (data->x[i][a] <= cut ? left : right).push_back(i);
  node->leaf = false;
  node->attribute = a;
  node->cut = node->lower = node->upper = cut;
  node->left = GrowC45Tree(data, left);
  node->right = GrowC45Tree(data, right);
  // Runs after both children are grown: a subtree that removes no more than EPSILON training
  // errors is freed. Example: leaf errors 3, subtree errors 3 gives a leaf.
  if (TrainingErrors(node) >= LeafErrors(node) - EPSILON)
    MakeC45Leaf(node);
  return node;
}

// Share of an instance that goes left: all of it outside the soft band, else
// falling linearly from 1 at lower through 1/2 at cut to 0 at upper.
static scalar LeftShare(const t_C45Node *node, scalar v)
{
  // With a hard threshold lower == cut == upper, so every value returns 1 here or falls through to
  // 0, and neither division runs with a zero width.
  if (v <= node->lower)
    return 1;
  if (v <= node->cut)
    return 1 - 0.5 * (v - node->lower) / (node->cut - node->lower);
  // Example: lower 1, cut 2, upper 4 and v = 3 give 0.5 - 0.5 * 1 / 2 = 0.25 left.
  if (v < node->upper)
    return 0.5 - 0.5 * (v - node->cut) / (node->upper - node->cut);
  return 0;
}

static void AddClassWeights(const t_C45Node *node, const scalar *instance, scalar share,
                            int classes, scalar *weights)
{
  if (node->leaf) {
    // A leaf that no training instance reached after pruning gives the whole share to its
    // best_class; otherwise the share spreads by the leaf's class proportions.
    if (node->items > 0)
      for (int c = 0; c < classes; c++)
        weights[c] += share * node->class_dist[c] / node->items;
    else
      weights[node->best_class] += share;
    return;
  }
  scalar left = LeftShare(node, instance[node->attribute]);
  // A branch is visited only when it receives a positive share, so the shares reaching leaves sum
  // to the starting share.
  if (left > 0)
    AddClassWeights(node->left, instance, share * left, classes, weights);
  if (left < 1)
    AddClassWeights(node->right, instance, share * (1 - left), classes, weights);
}

int C45OutputValues(const t_C45Tree *tree, const scalar *instance, const int *mask, int d,
                    scalar *weights)
{
  (void)mask;  // the tree tests only inputs of its training mask
  (void)d;
  // AddClassWeights only adds, so the weights are cleared first.
  for (int c = 0; c < tree->classes; c++)
    weights[c] = 0;
  AddClassWeights(tree->root, instance, 1, tree->classes, weights);
  return MaxVectorIndex(weights, NULL, tree->classes);
}

int C45Output(const t_C45Tree *tree, const scalar *instance, const int *mask, int d)
{
  t_Scratch<scalar> weights(tree->classes);
  return C45OutputValues(tree, instance, mask, d, weights.data);
}

scalar C45Margin(const t_C45Tree *tree, const scalar *instance, const int *mask, int d,
                 int true_label)
{
  t_Scratch<scalar> weights(tree->classes);
  C45OutputValues(tree, instance, mask, d, weights.data);
  return MarginOfScores(weights.data, tree->classes, true_label);
}

void FreeC45Node(t_C45Node **node)
{
  // A NULL node is a no-op, which lets MakeC45Leaf and subtree raising free nodes whose children
  // are already detached.
  if (*node == NULL)
    return;
  FreeC45Node(&(*node)->left);
  FreeC45Node(&(*node)->right);
  FreeScalarVector(&(*node)->class_dist);
  FreeMemory((void **)node);
}

void FreeC45Tree(Tree *tree)
{
  FreeC45Node(&(*tree)->root);
  FreeMemory((void **)tree);
}

static int NodeCount(const t_C45Node *node)
{
  return node->leaf ? 1 : 1 + NodeCount(node->left) + NodeCount(node->right);
}

int TreeSize(const t_C45Tree *tree)
{
  return NodeCount(tree->root);
}

static void PrintNode(FILE *out, const t_C45Node *node, int depth, bool soft)
{
  for (int i = 0; i < depth; i++)
    fputs("|   ", out);
  if (node->leaf) {
    // Class and input numbers are printed from 1; the parenthesised numbers are the node's
    // instances and its training errors.
    fprintf(out, "Class %d (%.1lf/%.1lf)\n", node->best_class + 1, node->items,
            LeafErrors(node));
    return;
  }
  fprintf(out, "Input %d <= %lf", node->attribute + 1, node->cut);
  // The soft band appears only for trees trained with softened thresholds.
  if (soft)
    fprintf(out, " [%lf, %lf]", node->lower, node->upper);
  fputs("\n", out);
  PrintNode(out, node->left, depth + 1, soft);
  PrintNode(out, node->right, depth + 1, soft);
}

void PrintTree(FILE *out, const t_C45Tree *tree)
{
  PrintNode(out, tree->root, 0, tree->soft);
}
