// The folds every hyper-parameter search of the learners validates on.
#include <algorithm>
#include <cmath>
#include <vector>

#include "core/memory.h"
#include "data/partition.h"
#include "learners/cross_validation_sets.h"

// A total order of values, NaN last.
static int CompareValues(scalar a, scalar b)
{
  if (std::isnan(a) || std::isnan(b))
    return std::isnan(a) - std::isnan(b);
  return a < b ? -1 : (b < a ? 1 : 0);
}

// Rows compared input by input; sparse rows by their (feature, value) lists.
static int CompareRows(const scalar *a, const scalar *b, const int *index_a, const int *index_b,
                       int d)
{
  if (index_a == NULL || index_b == NULL) {
    for (int j = 0; j < d; j++)
      if (int c = CompareValues(a[j], b[j]))
        return c;
    return 0;
  }
  int k = 0;
  for (; index_a[k] != -1 && index_b[k] != -1; k++) {
    if (index_a[k] != index_b[k])
      return index_a[k] < index_b[k] ? -1 : 1;
    if (int c = CompareValues(a[k], b[k]))
      return c;
  }
  return (index_a[k] != -1) - (index_b[k] != -1);
}

// The instances by class, then by their values: an order that does not
// depend on the order of the file.
static std::vector<int> ContentOrder(scalar **x, int **index, const int *labels, int n, int d)
{
  std::vector<int> order(n);
  for (int i = 0; i < n; i++)
    order[i] = i;
  std::stable_sort(order.begin(), order.end(), [&](int a, int b) {
    if (labels[a] != labels[b])
      return labels[a] < labels[b];
    return CompareRows(x[a], x[b], index != NULL ? index[a] : NULL,
                       index != NULL ? index[b] : NULL, d) < 0;
  });
  return order;
}

t_Folds CrossValidationFolds(const t_Parameters *p, scalar **x, int **index, const int *labels,
                             int n, int d, int classes, int folds)
{
  // Files are often sorted by class: consecutive blocks would leave whole
  // classes out of a fold, so the folds are a class-stratified random
  // partition, whose fold sizes differ by at most one. It is dealt over the
  // instances in an order of their own (class, then values), and the
  // training sets follow that order, so that the same instances in another
  // order are searched alike.
  std::vector<int> order = ContentOrder(x, index, labels, n, d);
  std::vector<int> ordered_labels(n);
  for (int j = 0; j < n; j++)
    ordered_labels[j] = labels[order[j]];
  int S = folds, room = (n + folds - 1) / folds;
  std::vector<scalar *> rows(n, nullptr);
  scalar ***data = (scalar ***)AllocateMemory(S, sizeof(scalar **), "CrossValidationFolds: data");
  int **fold_labels = (int **)AllocateMemory(S, sizeof(int *), "CrossValidationFolds: labels");
  int **members = (int **)AllocateMemory(S, sizeof(int *), "CrossValidationFolds: list");
  int *sizes = AllocateIntegerVector(S, "CrossValidationFolds: sizes");
  for (int s = 0; s < S; s++) {
    data[s] = (scalar **)AllocateMemory(room, sizeof(scalar *), "CrossValidationFolds: data[s]");
    fold_labels[s] = AllocateIntegerVector(room, "CrossValidationFolds: labels[s]");
    members[s] = AllocateIntegerVector(room, "CrossValidationFolds: list[s]");
  }
  DataPartition(p, rows.data(), n, ordered_labels.data(), NULL, &S, &data, &sizes, &fold_labels,
                classes, &members, NULL, NULL, 0, room, pRANDOM, true, NULL);
  std::vector<int> fold(n, 0);
  for (int s = 0; s < S; s++) {
    for (int j = 0; j < sizes[s]; j++)
      fold[order[members[s][j]]] = s;
    FreeMemory((void **)&data[s]);
    FreeIntegerVector(&fold_labels[s]);
    FreeIntegerVector(&members[s]);
  }
  FreeMemory((void **)&data);
  FreeMemory((void **)&fold_labels);
  FreeMemory((void **)&members);
  FreeIntegerVector(&sizes);
  return t_Folds{fold, order};
}

std::vector<int> FoldMembers(const t_Folds &folds, int f)
{
  std::vector<int> members;
  for (int i : folds.order)
    if (folds.fold[i] == f)
      members.push_back(i);
  return members;
}

void GatherTrainingFold(t_InstanceSubset *w, const t_Folds &folds, int f,
                        t_InstanceSubset *training)
{
  training->Clear(w->sparse);
  for (int i : folds.order)
    if (folds.fold[i] != f && (w->selection == NULL || w->selection[i] != 0))
      training->Add(w->x.data(), w->labels.data(), w->Index(), i);
}
