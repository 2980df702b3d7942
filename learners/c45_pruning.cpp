// Error-based pruning and softened thresholds of C4.5 trees.
#include <algorithm>
#include <cmath>
#include <vector>

#include <gsl/gsl_cdf.h>

#include "core/memory.h"
#include "core/vectors.h"
#include "learners/c45.h"

scalar AddErrs(scalar N, scalar e, scalar confidence)
{
  if (N < 1e-6)
    return 0;
  if (e < 1e-6)
    return N * (1 - exp(log(confidence) / N));
  if (e < 0.9999) {
    // Between no error and one error, linearly.
    scalar none = N * (1 - exp(log(confidence) / N));
    return none + e * (AddErrs(N, 1.0, confidence) - none);
  }
  if (e + 0.5 >= N)
    return 0.67 * (N - e);
  // Upper limit of the normal approximation with continuity correction.
  scalar z = gsl_cdf_ugaussian_Qinv(confidence), z2 = z * z;
  scalar f = e + 0.5;
  scalar upper = (f + z2 / 2 + sqrt(z2 * (f * (1 - f / N) + z2 / 4))) / (N + z2);
  return N * upper - e;
}

static void Route(const t_C45Data *data, const t_C45Node *node, const std::vector<int> &items,
                  std::vector<int> *left, std::vector<int> *right)
{
  for (int i : items)
    (data->x[i][node->attribute] <= node->cut ? left : right)->push_back(i);
}

// Estimated errors of the subtree on the items. With update, the subtree is
// pruned on the way: a node becomes a leaf when the leaf's estimate is no
// worse than its subtree's and its largest branch's, or its largest branch
// replaces it when that branch is no worse than the subtree; every node takes
// the class totals of the items that reach it.
static scalar EstimateErrors(const t_C45Data *data, t_C45Node **at, const std::vector<int> &items,
                             scalar confidence, bool update)
{
  t_C45Node *node = *at;
  int classes = data->classes;
  std::vector<scalar> dist(classes, 0);
  for (int i : items)
    dist[data->labels[i]] += 1;
  scalar N = (scalar)items.size();
  int best = N > 0 ? MaxVectorIndex(dist.data(), NULL, classes) : node->best_class;
  if (update) {
    node->items = N;
    CopyScalarVector(dist.data(), node->class_dist, classes);
    node->best_class = best;
  }
  if (node->leaf) {
    scalar errors = N - dist[node->best_class];
    return errors + AddErrs(N, errors, confidence);
  }
  std::vector<int> left, right;
  Route(data, node, items, &left, &right);
  scalar tree = EstimateErrors(data, &node->left, left, confidence, update) +
                EstimateErrors(data, &node->right, right, confidence, update);
  if (!update)
    return tree;
  scalar leaf_errors = N - dist[best];
  scalar leaf = leaf_errors + AddErrs(N, leaf_errors, confidence);
  t_C45Node **largest = left.size() >= right.size() ? &node->left : &node->right;
  scalar branch = EstimateErrors(data, largest, items, confidence, false);
  if (leaf <= branch + 0.1 && leaf <= tree + 0.1) {
    MakeC45Leaf(node);
    return leaf;
  }
  if (branch <= tree + 0.1) {
    t_C45Node *raised = *largest;
    *largest = NULL;
    FreeC45Node(at);
    *at = raised;
    return EstimateErrors(data, at, items, confidence, true);
  }
  return tree;
}

void PruneC45Tree(const t_C45Data *data, t_C45Node **root, const std::vector<int> &items,
                  scalar confidence)
{
  EstimateErrors(data, root, items, confidence, true);
}

// Training errors when the threshold lies after each sorted position (each
// side voting its majority); NAN where the next value is the same.
static std::vector<scalar> ThresholdErrors(const std::vector<t_Valued> &s, int classes)
{
  int N = (int)s.size();
  std::vector<scalar> left(classes, 0), right(classes, 0), errors(N, NAN);
  for (const t_Valued &v : s)
    right[v.label] += 1;
  for (int j = 0; j < N - 1; j++) {
    left[s[j].label] += 1;
    right[s[j].label] -= 1;
    if (s[j].value != s[j + 1].value)
      errors[j] = N - left[MaxVectorIndex(left.data(), NULL, classes)] -
                  right[MaxVectorIndex(right.data(), NULL, classes)];
  }
  return errors;
}

// The band reaches down and up from the cut over the thresholds whose
// training errors stay within one standard error of the cut's.
static void SoftenNode(const t_C45Data *data, t_C45Node *node, const std::vector<int> &items)
{
  int N = (int)items.size();
  std::vector<t_Valued> s;
  SortedValues(data, items, node->attribute, &s);
  int k = 0;
  while (k < N && s[k].value <= node->cut)
    k++;
  node->lower = node->upper = node->cut;
  if (k == 0 || k == N)
    return;
  std::vector<scalar> errors = ThresholdErrors(s, data->classes);
  scalar base = errors[k - 1];
  scalar spread = N - base - 0.5 > 0 ? sqrt((base + 0.5) * (N - base - 0.5) / N) : 0;
  scalar limit = base + spread;
  scalar lower = s[k - 1].value, upper = s[k].value;
  for (int j = k - 2; j >= 0; j--) {
    if (std::isnan(errors[j]))
      continue;
    if (errors[j] > limit)
      break;
    lower = s[j].value;
  }
  for (int j = k; j < N - 1; j++) {
    if (std::isnan(errors[j]))
      continue;
    if (errors[j] > limit)
      break;
    upper = s[j + 1].value;
  }
  node->lower = std::min(lower, node->cut);
  node->upper = std::max(upper, node->cut);
}

void SoftenC45Thresholds(const t_C45Data *data, t_C45Node *root, const std::vector<int> &items)
{
  if (root->leaf)
    return;
  SoftenNode(data, root, items);
  std::vector<int> left, right;
  Route(data, root, items, &left, &right);
  SoftenC45Thresholds(data, root->left, left);
  SoftenC45Thresholds(data, root->right, right);
}
