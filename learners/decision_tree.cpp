// Growing the binary tree of the DT and IBT learners.
#include "learners/decision_tree.h"

#include <algorithm>
#include <vector>

#include "core/errors.h"
#include "core/memory.h"
#include "core/vectors.h"
#include "learners/split_measures.h"

// What every node of one tree shares while it grows.
struct t_TreeGrowth {
  const t_Parameters *p;
  scalar **x;
  const int *labels;
  int **index;
  int classes;
  bool ibt;
  int measure;
  std::vector<int> inputs;  // candidate inputs, in index order
};

// The instances of one node, in the order of their parent, with their
// weights under IBT (summing to 1 below the root).
struct t_NodeSet {
  std::vector<int> instances;
  std::vector<scalar> w;
  int n() const { return (int)instances.size(); }
};

// One instance's value, label and weight at the node being split.
struct t_Entry {
  scalar value;
  int label;
  scalar weight;
};

static bool SmallerIsBetter(int measure)
{
  return measure == imGini;
}

static bool Better(int measure, scalar a, scalar b)
{
  return SmallerIsBetter(measure) ? a < b : a > b;
}

scalar InstanceValue(const scalar *row, const int *row_index, int f)
{
  if (row_index == NULL)
    return row[f];
  for (int j = 0; row_index[j] != -1; j++)
    if (row_index[j] == f + 1)
      return row[j];
  return 0;
}

static scalar Value(const t_TreeGrowth *g, int i, int f)
{
  return InstanceValue(g->x[i], g->index != NULL ? g->index[i] : NULL, f);
}

static scalar Sum(const scalar *v, int n)
{
  scalar sum = 0;
  for (int c = 0; c < n; c++)
    sum += v[c];
  return sum;
}

// The score of a cut from the class totals of its two sides.
static scalar CutScore(const t_TreeGrowth *g, int n, const scalar *left, const scalar *right,
                       scalar H)
{
  int classes = g->classes;
  switch (g->measure) {
  case imAccuracy: {
    scalar placed = left[MaxVectorIndex(left, NULL, classes)] +
                    right[MaxVectorIndex(right, NULL, classes)];
    return g->ibt ? placed : placed / n;
  }
  case imGini:
    return GiniSplit(n, classes, left, right);
  case imGainRatio: {
    int L = (int)Sum(left, classes);
    if (L <= 0 || L >= n)
      return -1e21;
    return InformationGain(n, classes, left, right, L, H) / SplitInformation(L, n);
  }
  default:
    return InformationGain(n, classes, left, right, (int)Sum(left, classes), H);
  }
}

// Best cut of input f over the node's instances: the candidates are the
// smallest value - 0.1, the midpoints of consecutive distinct values and the
// largest value + 0.1, swept with running class totals; ties keep the first.
static void GetBestCupPoint(const t_TreeGrowth *g, const t_NodeSet *node, int f,
                            std::vector<t_Entry> *entries, scalar *cut, scalar *score)
{
  int n = node->n(), classes = g->classes;
  // Accuracy sums the weights as they are; the other measures on the scale
  // of the counts, so that the integer part of a side's total means a count.
  scalar scale = g->measure == imAccuracy ? 1 : n;
  entries->resize(n);
  for (int j = 0; j < n; j++) {
    int i = node->instances[j];
    (*entries)[j] = {Value(g, i, f), g->labels[i], g->ibt ? scale * node->w[j] : 1};
  }
  std::stable_sort(entries->begin(), entries->end(),
                   [](const t_Entry &a, const t_Entry &b) { return a.value < b.value; });
  const t_Entry *e = entries->data();
  if (e[0].value == e[n - 1].value) {
    *cut = 0;
    *score = SmallerIsBetter(g->measure) ? 1e21 : 0;
    return;
  }
  std::vector<scalar> left(classes, 0), right(classes, 0);
  for (int j = 0; j < n; j++)
    right[e[j].label] += e[j].weight;
  scalar H = DTClassEntropy(right.data(), classes, n);
  scalar best = SmallerIsBetter(g->measure) ? 1e21 : -1e21, best_cut = 0;
  int moved = 0;
  for (int j = -1; j < n; j++) {
    // Candidate after sorted position j: below everything, between two
    // distinct values, or above everything.
    scalar candidate;
    if (j < 0)
      candidate = e[0].value - 0.1;
    else if (j == n - 1)
      candidate = e[n - 1].value + 0.1;
    else if (e[j].value != e[j + 1].value)
      candidate = (e[j].value + e[j + 1].value) / 2;
    else
      continue;
    for (; moved < n && e[moved].value <= candidate; moved++) {
      left[e[moved].label] += e[moved].weight;
      right[e[moved].label] -= e[moved].weight;
    }
    scalar s = CutScore(g, n, left.data(), right.data(), H);
    if (Better(g->measure, s, best)) {
      best = s;
      best_cut = candidate;
    }
  }
  *cut = best_cut;
  *score = best;
}

// Class counts, majority class and class shares of a node's instances.
static int NodeClass(const t_TreeGrowth *g, const t_NodeSet *node, scalar *shares)
{
  std::vector<scalar> counts(g->classes, 0);
  for (int i : node->instances)
    counts[g->labels[i]] += 1;
  int n = node->n();
  for (int c = 0; c < g->classes; c++)
    shares[c] = n > 0 ? counts[c] / n : 0;
  return MaxVectorIndex(counts.data(), NULL, g->classes);
}

static dt_node *NewNode(int classes, int depth, const char *message,
                        const char *probabilities_message)
{
  dt_node *node = (dt_node *)AllocateMemory(1, sizeof(dt_node), message);
  *node = dt_node{true, depth, -1, 0, 0, 0, NULL, 1, NULL, NULL, false, false};
  node->probabilities = AllocateScalarVector(classes, probabilities_message);
  return node;
}

static void SetNodeStatistics(const t_TreeGrowth *g, dt_node *node, const t_NodeSet *set)
{
  node->class_id = NodeClass(g, set, node->probabilities);
  node->alpha = GetAlpha(g->p, g->ibt, set->w.data(), set->instances.data(), set->n(), g->labels,
                         node->class_id);
}

static bool AllOneLabel(const t_TreeGrowth *g, const t_NodeSet *set)
{
  for (int i : set->instances)
    if (g->labels[i] != g->labels[set->instances[0]])
      return false;
  return true;
}

// The first candidate input with the best cut; feat -1 when there is none.
static void BestSplit(const t_TreeGrowth *g, const t_NodeSet *set, int *feat, scalar *cut,
                      scalar *score)
{
  std::vector<t_Entry> entries;
  *feat = -1;
  for (int f : g->inputs) {
    scalar c, s;
    GetBestCupPoint(g, set, f, &entries, &c, &s);
    if (*feat < 0 || Better(g->measure, s, *score)) {
      *feat = f;
      *cut = c;
      *score = s;
    }
  }
}

static bool SplitWanted(const t_TreeGrowth *g, scalar best, scalar reference)
{
  const t_Parameters *p = g->p;
  if ((g->ibt && p->ibt_do_not_stop_until_complete) || p->dt_grow_full_tree)
    return true;
  switch (g->measure) {
  case imGini: return best < reference;
  case imAccuracy: return best > reference;
  default: return best > 0;
  }
}

// The side's instances in the node's order, with their weights carried over.
static void TakeSide(const t_TreeGrowth *g, const t_NodeSet *set, int feat, scalar cut, bool left,
                     t_NodeSet *side)
{
  for (int j = 0; j < set->n(); j++) {
    int i = set->instances[j];
    if ((Value(g, i, feat) <= cut) == left) {
      side->instances.push_back(i);
      if (g->ibt)
        side->w.push_back(set->w[j]);
    }
  }
}

static void DecisionTreeBuild(const t_TreeGrowth *g, dt_node *node, t_NodeSet *set, int depth,
                              scalar reference);

static dt_node *BuildSide(const t_TreeGrowth *g, dt_node *parent, t_NodeSet *side,
                          const char *message, const char *probabilities_message)
{
  dt_node *child = NewNode(g->classes, parent->depth + 1, message, probabilities_message);
  if (g->ibt) {
    scalar *w = AllocateCopyAndUpdateInstanceWeights(g->p, side->w.data(), side->instances.data(),
                                                     side->n(), g->labels, parent->class_id);
    side->w.assign(w, w + side->n());
    FreeScalarVector(&w);
  }
  DecisionTreeBuild(g, child, side, parent->depth + 1, parent->score);
  return child;
}

// A node with n instances becomes a leaf when n <= 1, when its instances
// share one label, when n is below the minimum to split, below the depth
// limit, when no split is wanted, or when the chosen cut leaves a side empty
// (splitting it again would repeat the node).
static void DecisionTreeBuild(const t_TreeGrowth *g, dt_node *node, t_NodeSet *set, int depth,
                              scalar reference)
{
  const t_Parameters *p = g->p;
  int n = set->n();
  node->depth = depth;
  SetNodeStatistics(g, node, set);
  if (n <= 1 || AllOneLabel(g, set) || n < p->dt_min_samples_split ||
      (p->dt_max_depth != 0 && depth > p->dt_max_depth) || g->inputs.empty())
    return;
  int feat;
  scalar cut = 0, score = 0;
  BestSplit(g, set, &feat, &cut, &score);
  if (!SplitWanted(g, score, reference))
    return;
  t_NodeSet left, right;
  TakeSide(g, set, feat, cut, true, &left);
  TakeSide(g, set, feat, cut, false, &right);
  if (left.n() == 0 || right.n() == 0)
    return;
  node->leaf = false;
  node->feat = feat;
  node->cut_point = cut;
  node->score = score;
  node->left = BuildSide(g, node, &left, "DecisionTreeBuild: tree->left",
                         "DecisionTreeBuild: tree->left->probabilities");
  node->right = BuildSide(g, node, &right, "DecisionTreeBuild: tree->right",
                          "DecisionTreeBuild: tree->right->probabilities");
}

// The node statistic of the root: majority share, Gini impurity or entropy.
static scalar RootScore(const t_TreeGrowth *g, const t_NodeSet *set)
{
  std::vector<scalar> counts(g->classes, 0);
  for (int i : set->instances)
    counts[g->labels[i]] += 1;
  int m = set->n();
  if (m == 0)
    return 0;
  switch (g->measure) {
  case imAccuracy: return counts[MaxVectorIndex(counts.data(), NULL, g->classes)] / m;
  case imGini: return Gini(m, g->classes, counts.data());
  default: return DTClassEntropy(counts.data(), g->classes, m);
  }
}

t_DTree DecisionTreeTrain(const t_Parameters *p, scalar **x, int n, const int *labels, int d,
                          const int *selection, const int *mask, int classes, bool ibt,
                          int **index)
{
  t_TreeGrowth g = {p, x, labels, index, classes, ibt, p->dt_attribute_split_measure, {}};
  for (int f = 0; f < d; f++)
    if (mask == NULL || mask[f] != 0)
      g.inputs.push_back(f);
  t_NodeSet root_set;
  for (int i = 0; i < n; i++)
    if (selection == NULL || selection[i] != 0)
      root_set.instances.push_back(i);
  int m = root_set.n();
  if (ibt)
    root_set.w.assign(m, m > 0 ? 1.0 / m : 0);
  dt_node *root = NewNode(classes, 0, "DecisionTreeTrain: tree",
                          "DecisionTreeTrain: tree->probabilities");
  DecisionTreeBuild(&g, root, &root_set, 0, RootScore(&g, &root_set));
  if (ibt) {
    root->vote_leaf_only = p->ibt_do_not_use_internal_nodes;
    root->vote_probabilities = p->ibt_predict_with_probabilities;
  }
  if (p->dt_print_tree)
    PrintDecisionTree(p->out_file, root, g.measure, ibt);
  return root;
}
