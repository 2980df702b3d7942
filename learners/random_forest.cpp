// Random forest: trees grown on the whole training table in random order,
// each split chosen by Gini impurity among a random subset of the inputs.
//
// Every draw is the toolkit's index draw, so the run's seed fixes the forest.
#include "learners/random_forest.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "core/digit_width.h"
#include "core/errors.h"
#include "core/memory.h"
#include "core/neighbour_slots.h"
#include "core/random.h"
#include "learners/learner_helpers.h"

// The training table (rows of inputs + 1 floats, the label last) and the
// settings of the trees grown on it.
struct t_Forest {
  std::vector<float> table;
  int rows, columns;
  int max_depth, min_size, features;
};

static float Label(const t_Forest *f, int row)
{
  return f->table[(size_t)row * f->columns + f->columns - 1];
}

static float Cell(const float *table, int columns, int row, int column)
{
  return table[(size_t)row * columns + column];
}

// Sum over the non-empty groups of (size / N)(1 - sum of squared shares).
static float GroupsGini(const int *left, int left_n, const int *right, int right_n, int classes)
{
  float N = (float)(left_n + right_n), gini = 0.0f;
  const int *counts[2] = {left, right};
  int sizes[2] = {left_n, right_n};
  for (int g = 0; g < 2; g++) {
    if (sizes[g] == 0)
      continue;
    float size = (float)sizes[g], score = 0.0f;
    for (int c = 0; c < classes; c++) {
      float share = (float)counts[g][c] / size;
      score += share * share;
    }
    gini += (1.0f - score) * (size / N);
  }
  return gini;
}

// Position of every row's label in the node's class set (distinct labels in
// order of first appearance); returns the size of the set.
static int ClassSlots(const float *table, int columns, const int *rows, int n, int *slot)
{
  std::vector<float> set;
  for (int j = 0; j < n; j++) {
    float label = Cell(table, columns, rows[j], columns - 1);
    size_t s = std::find(set.begin(), set.end(), label) - set.begin();
    if (s == set.size())
      set.push_back(label);
    slot[j] = (int)s;
  }
  return (int)set.size();
}

// The rows of one value have one threshold and so one impurity: sorting the
// values and sweeping them gives every row's impurity with running counts,
// the same as splitting the group anew for each row.
void RandomForestBestSplit(const float *table, int columns, const int *rows, int n,
                           const int *inputs, int F, int *index, float *value)
{
  std::vector<int> slot(n), order(n), total, left;
  std::vector<float> gini(n), values(n);
  int classes = ClassSlots(table, columns, rows, n, slot.data());
  total.assign(classes, 0);
  for (int j = 0; j < n; j++)
    total[slot[j]]++;
  float best = 2147483648.0f;
  *index = inputs[0];
  *value = 0;
  std::vector<int> right(classes);
  for (int q = 0; q < F; q++) {
    int f = inputs[q];
    for (int j = 0; j < n; j++) {
      order[j] = j;
      values[j] = Cell(table, columns, rows[j], f);
    }
    std::sort(order.begin(), order.end(), [&](int a, int b) { return values[a] < values[b]; });
    left.assign(classes, 0);
    for (int s = 0; s < n;) {
      float v = values[order[s]];
      for (int c = 0; c < classes; c++)
        right[c] = total[c] - left[c];
      float g = GroupsGini(left.data(), s, right.data(), n - s, classes);
      int e = s;
      for (; e < n && values[order[e]] == v; e++)
        gini[order[e]] = g;
      for (; s < e; s++)
        left[slot[order[s]]]++;
    }
    for (int j = 0; j < n; j++)
      if (gini[j] < best) {
        best = gini[j];
        *index = f;
        *value = values[j];
      }
  }
}

// Draws F distinct inputs in order of drawing, a repeated draw drawn again.
static void DrawInputs(const t_Forest *f, std::vector<int> *inputs)
{
  int d = f->columns - 1;
  std::vector<char> chosen(d, 0);
  inputs->clear();
  while ((int)inputs->size() < f->features) {
    int input = RandomIndex(d);
    if (!chosen[input]) {
      chosen[input] = 1;
      inputs->push_back(input);
    }
  }
}

// A node holding the best split of the group, and the group's two parts.
static rf_node *SplitNode(const t_Forest *f, const std::vector<int> &group,
                          std::vector<int> *left, std::vector<int> *right)
{
  std::vector<int> inputs;
  DrawInputs(f, &inputs);
  rf_node *node = (rf_node *)AllocateMemory(1, sizeof(rf_node), "TrainRandomForest: node");
  *node = rf_node{0, 0, NULL, NULL, -1, -1};
  RandomForestBestSplit(f->table.data(), f->columns, group.data(), (int)group.size(),
                        inputs.data(), f->features, &node->index, &node->value);
  for (int row : group)
    (Cell(f->table.data(), f->columns, row, node->index) < node->value ? left : right)
      ->push_back(row);
  return node;
}

// First class with the most rows, counting classes 0 .. max(1, largest label).
static float Majority(const t_Forest *f, const std::vector<int> &a, const std::vector<int> &b)
{
  int largest = 1;
  for (const auto *group : {&a, &b})
    for (int row : *group)
      largest = std::max(largest, (int)Label(f, row));
  std::vector<int> count(largest + 1, 0);
  for (const auto *group : {&a, &b})
    for (int row : *group)
      count[(int)Label(f, row)]++;
  int best = 0;
  for (int c = 1; c <= largest; c++)
    if (count[c] > count[best])
      best = c;
  return (float)best;
}

static void Grow(const t_Forest *f, rf_node *node, std::vector<int> &L, std::vector<int> &R,
                 int depth)
{
  static const std::vector<int> none;
  if (L.empty() || R.empty()) {
    node->left_class = node->right_class = Majority(f, L, R);
    return;
  }
  if (depth >= f->max_depth) {
    node->left_class = Majority(f, L, none);
    node->right_class = Majority(f, R, none);
    return;
  }
  std::vector<int> *sides[2] = {&L, &R};
  for (int side = 0; side < 2; side++) {
    std::vector<int> &group = *sides[side];
    if ((int)group.size() > f->min_size) {
      std::vector<int> left, right;
      rf_node *child = SplitNode(f, group, &left, &right);
      (side == 0 ? node->left : node->right) = child;
      group = std::vector<int>();
      Grow(f, child, left, right, depth + 1);
    } else {
      (side == 0 ? node->left_class : node->right_class) = Majority(f, group, none);
    }
  }
}

// The whole table in random order: each row drawn uniformly, drawn again
// while already taken.
static std::vector<int> Subsample(int rows)
{
  std::vector<int> sample;
  std::vector<char> taken(rows, 0);
  while ((int)sample.size() < rows) {
    int row = RandomIndex(rows);
    if (!taken[row]) {
      taken[row] = 1;
      sample.push_back(row);
    }
  }
  return sample;
}

static rf_node *BuildTree(const t_Forest *f)
{
  std::vector<int> sample = Subsample(f->rows), left, right;
  rf_node *root = SplitNode(f, sample, &left, &right);
  sample = std::vector<int>();
  Grow(f, root, left, right, 1);
  return root;
}

// One table row: the instance's inputs, masked-out ones 0 (for a sparse
// row, the stored inputs whose mask entry is non-zero; the others 0).
static void TableRow(const scalar *instance, const int *instance_index, int d, const int *mask,
                     float *row)
{
  if (instance_index == NULL) {
    for (int j = 0; j < d; j++)
      row[j] = (float)(mask != NULL ? instance[j] * mask[j] : instance[j]);
    return;
  }
  for (int j = 0; j < d; j++)
    row[j] = 0;
  for (int s = 0; instance_index[s] != -1; s++) {
    int j = instance_index[s] - 1;
    if (mask == NULL || mask[j] != 0)
      row[j] = (float)instance[s];
  }
}

rf_node **TrainRandomForest(const t_Parameters *p, scalar **x, const int *mask, int n,
                            const int *labels, int d, const int *selection, int **index)
{
  int used = 0;
  for (int j = 0; j < d; j++)
    used += mask == NULL || mask[j] != 0;
  t_Forest f;
  f.columns = d + 1;
  f.rows = 0;
  for (int i = 0; i < n; i++)
    f.rows += selection == NULL || selection[i] != 0;
  if (n == 0 || used == 0 || f.rows == 0)
    return NULL;
  f.table.resize((size_t)f.rows * f.columns);
  int next = 0;
  for (int i = 0; i < n; i++) {
    if (selection != NULL && selection[i] == 0)
      continue;
    float *row = &f.table[(size_t)next * f.columns];
    TableRow(x[i], index != NULL ? index[i] : NULL, d, mask, row);
    row[d] = (float)labels[i];
    next++;
  }
  // Each split needs at least one input and can draw at most d distinct ones.
  scalar wanted = d * p->rf_features_percent;
  f.features = !(wanted >= 1) ? 1 : (wanted >= d ? d : (int)wanted);
  f.max_depth = p->dt_max_depth;
  f.min_size = p->dt_min_samples_split;
  int T = std::max(0, p->rf_trees);
  rf_node **forest =
    (rf_node **)AllocateMemory(T + 1, sizeof(rf_node *), "TrainRandomForest: forest");
  for (int t = 0; t < T; t++) {
    if (p->show_progress > 0) {
      printf("Fitting %*d/%d tree\n", WIDTH(T), t + 1, T);
      fflush(stdout);
    }
    forest[t] = BuildTree(&f);
  }
  forest[T] = NULL;
  return forest;
}

static int Predict(const rf_node *node, const float *row)
{
  for (;;) {
    bool left = node->value > row[node->index];
    const rf_node *child = left ? node->left : node->right;
    if (child == NULL)
      return (int)(left ? node->left_class : node->right_class);
    node = child;
  }
}

static void CountVotes(rf_node *const *forest, const scalar *instance, const int *instance_index,
                       int d, const int *mask, int trees, int classes, scalar *votes)
{
  if (forest == NULL)
    OnErrorExit(INVALID_ARGUMENTS,
                "RandomForestClassify: no forest (no used input or no training instance)");
  t_Scratch<float> row(d);
  TableRow(instance, instance_index, d, mask, row.data);
  for (int c = 0; c < classes; c++)
    votes[c] = 0;
  for (int t = 0; t < trees && forest[t] != NULL; t++) {
    int c = Predict(forest[t], row.data);
    if (c >= 0 && c < classes)
      votes[c] += 1;
  }
}

int RandomForestClassify(rf_node *const *forest, const scalar *instance, const int *instance_index,
                         int d, const int *mask, int trees, int classes, scalar *votes)
{
  t_Scratch<scalar> own(votes == NULL ? classes : 0);
  scalar *v = votes != NULL ? votes : own.data;
  CountVotes(forest, instance, instance_index, d, mask, trees, classes, v);
  return PredictedClass(v, classes);
}

scalar RandomForestMargin(rf_node *const *forest, const scalar *instance, int true_label,
                          int classes, int d, const int *mask, const int *instance_index,
                          int trees)
{
  t_Scratch<scalar> votes(classes);
  CountVotes(forest, instance, instance_index, d, mask, trees, classes, votes.data);
  return MarginOfScores(votes.data, classes, true_label);
}

static void FreeTree(rf_node **node)
{
  if ((*node)->left != NULL)
    FreeTree(&(*node)->left);
  if ((*node)->right != NULL)
    FreeTree(&(*node)->right);
  FreeMemory((void **)node);
}

void FreeRandomForest(rf_node ***forest)
{
  for (int t = 0; (*forest)[t] != NULL; t++)
    FreeTree(&(*forest)[t]);
  FreeMemory((void **)forest);
}
