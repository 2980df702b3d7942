// The C4.5 learner: training with trials over windows of the training set,
// and the cross-validation of its pruning confidence.
#include "learners/c45.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "core/errors.h"
#include "core/memory.h"
#include "core/random.h"
#include "learners/cross_validation_sets.h"
#include "learners/learner_helpers.h"

// The returned root belongs to the caller, who frees it with FreeC45Node; pruning uses the
// confidence passed in, which lets cross-validation try values other than the parameter's own.
static t_C45Node *GrowTree(const t_Parameters *p, const t_C45Data *data,
                           const std::vector<int> &items, scalar confidence)
{
  t_C45Node *root = GrowC45Tree(data, items);
  if (p->prune_tree)
    PruneC45Tree(data, &root, items, confidence);
  if (p->soften_thresholds)
    SoftenC45Thresholds(data, root, items);
  return root;
}

static bool Misclassified(const t_C45Data *data, const t_C45Tree *tree, int i)
{
  return C45Output(tree, data->x[i], NULL, 0) != data->labels[i];
}

static int CountErrors(const t_C45Data *data, const t_C45Tree *tree, const std::vector<int> &items)
{
  int errors = 0;
  for (int i : items)
    errors += Misclassified(data, tree, i);
  return errors;
}

// One trial: a tree grown from a random window of the instances, grown again
// with misclassified instances from outside the window added (a fifth of the
// first window, or half of them when more, at a time) until it classifies
// every instance outside the window right.
static t_C45Node *WindowedTree(const t_Parameters *p, const t_C45Data *data,
                               const std::vector<int> &items)
{
  int N = (int)items.size();
  std::vector<int> order = items;
  // A Fisher–Yates shuffle, so the window is a uniformly random subset of the items.
  for (int j = N - 1; j > 0; j--)
    std::swap(order[j], order[RandomIndex(j + 1)]);
  // The window starts at the larger of 2√N and N/5, capped at N: for N = 100 both give 20, for N =
  // 10000 N/5 gives 2000, and for N = 4 the window is all four items.
  int size = std::min(N, std::max((int)(2 * sqrt((scalar)N)), N / 5));
  int increment = std::max(size / 5, 1);
  std::vector<int> window(order.begin(), order.begin() + size), wrong;
  // Flags are indexed by position in order, not by instance number; the window is the first size
  // positions.
  std::vector<char> in_window(N, 0);
  for (int j = 0; j < size; j++)
    in_window[j] = 1;
  for (;;) {
    t_C45Tree tree = {GrowTree(p, data, window, p->c45_confidence), data->classes,
                      p->soften_thresholds};
    wrong.clear();
    for (int j = 0; j < N; j++)
      if (!in_window[j] && Misclassified(data, &tree, order[j]))
        wrong.push_back(j);
    // The loop ends: each round with errors moves at least one outside item into the window, so at
    // worst the window becomes every item and nothing outside can be wrong.
    if (wrong.empty())
      return tree.root;
    FreeC45Node(&tree.root);
    // With size 20 the increment is 4: 30 wrong items add 15, 6 add 4, and 3 add all 3, as the
    // loop bound stops at the end of the list.
    int add = std::max(increment, (int)wrong.size() / 2);
    for (int q = 0; q < add && q < (int)wrong.size(); q++) {
      in_window[wrong[q]] = 1;
      window.push_back(order[wrong[q]]);
    }
  }
}

// The data of a tree, and its training instances: those the selection keeps.
static std::vector<int> Prepare(t_C45Data *data, scalar **x, const int *labels, int classes,
                                const int *mask, int d, int n, const int *selection)
{
  data->x = x;
  data->labels = labels;
  data->classes = classes;
  data->inputs.clear();
  for (int a = 0; a < d; a++)
    if (mask == NULL || mask[a] != 0)
      data->inputs.push_back(a);
  std::vector<int> items;
  for (int i = 0; i < n; i++)
    if (selection == NULL || selection[i] != 0)
      items.push_back(i);
  return items;
}

Tree TrainC45(const t_Parameters *p, scalar **x, const int *mask, int n, const int *labels, int d,
              bool release, const int *selection, int classes)
{
  (void)release;
  t_C45Data data;
  std::vector<int> items = Prepare(&data, x, labels, classes, mask, d, n, selection);
  Tree tree = (Tree)AllocateMemory(1, sizeof(t_C45Tree), "TrainC45: tree");
  *tree = t_C45Tree{NULL, classes, p->soften_thresholds};
  // Trials are skipped when at most one is asked for or no instance is selected; a single tree is
  // grown from all items.
  if (p->c45_trials <= 1 || items.empty()) {
    tree->root = GrowTree(p, &data, items, p->c45_confidence);
    return tree;
  }
  // Starting above the largest possible count makes the first trial win; a later trial replaces
  // the best only with strictly fewer training errors.
  int fewest = (int)items.size() + 1;
  for (int t = 0; t < p->c45_trials; t++) {
    t_C45Tree trial = {WindowedTree(p, &data, items), classes, tree->soft};
    int errors = CountErrors(&data, &trial, items);
    if (errors < fewest) {
      fewest = errors;
      // The root is NULL until the first trial is kept.
      if (tree->root != NULL)
        FreeC45Node(&tree->root);
      tree->root = trial.root;
    } else {
      FreeC45Node(&trial.root);
    }
  }
  return tree;
}

scalar CrossValidatedParametersC45(const t_Parameters *p, scalar **x, int n, const int *labels,
                                  const int *mask, int d, int classes, int minority,
                                  const int *selection, int **index)
{
  (void)minority;
  if (index != NULL)
    OnErrorExit(NOT_IMPLEMENTED, "Sparse data for C4.5");
  if (!p->prune_tree)
    return p->c45_confidence;  // the confidence only matters to pruning
  static const scalar grid[] = {0.05, 0.10, 0.25, 0.50};
  const int G = sizeof grid / sizeof grid[0];
  t_C45Data data;
  std::vector<int> items = Prepare(&data, x, labels, classes, mask, d, n, selection);
  // CheckFoldCount checks F folds against the N selected items before they are split.
  int N = (int)items.size(), F = p->cv_folds;
  CheckFoldCount(F, N);
  // Folds are built over the selected rows alone, so a fold's position j maps back to instance
  // items[j] in the loop below.
  std::vector<scalar *> item_rows(N);
  std::vector<int> item_labels(N);
  for (int j = 0; j < N; j++) {
    item_rows[j] = x[items[j]];
    item_labels[j] = labels[items[j]];
  }
  t_Folds folds =
    CrossValidationFolds(p, item_rows.data(), NULL, item_labels.data(), N, d, classes, F);
  int hits[G] = {0};
  std::vector<int> training, validation;
  for (int f = 0; f < F; f++) {
    training.clear();
    validation.clear();
    for (int j : folds.order)
      (folds.fold[j] == f ? validation : training).push_back(items[j]);
    // hits[q] sums the correct validation predictions of grid value q over all F folds.
    for (int q = 0; q < G; q++) {
      t_C45Tree tree = {GrowTree(p, &data, training, grid[q]), classes, p->soften_thresholds};
      for (int i : validation)
        hits[q] += !Misclassified(&data, &tree, i);
      FreeC45Node(&tree.root);
    }
  }
  // Only a strictly higher count replaces the best, so ties go to the lower confidence, earlier in
  // the grid.
  int best = 0;
  for (int q = 1; q < G; q++)
    if (hits[q] > hits[best])
      best = q;
  if (p->verbose >= 2)
    fprintf(p->out_file, "Best C4.5 pruning confidence: %.2lf (from cross-validation)\n",
            grid[best]);
  return grid[best];
}
