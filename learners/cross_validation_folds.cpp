// The folds every hyper-parameter search of the learners validates on.
#include <vector>

#include "core/memory.h"
#include "data/partition.h"
#include "learners/cross_validation_sets.h"

std::vector<int> CrossValidationFolds(const t_Parameters *p, const int *labels, int n,
                                      int classes, int folds)
{
  // Files are often sorted by class: consecutive blocks would leave whole
  // classes out of a fold, so the folds are a class-stratified random
  // partition, whose fold sizes differ by at most one.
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
  DataPartition(p, rows.data(), n, labels, NULL, &S, &data, &sizes, &fold_labels, classes,
                &members, NULL, NULL, 0, room, pRANDOM, true, NULL);
  std::vector<int> fold(n, 0);
  for (int s = 0; s < S; s++) {
    for (int j = 0; j < sizes[s]; j++)
      fold[members[s][j]] = s;
    FreeMemory((void **)&data[s]);
    FreeIntegerVector(&fold_labels[s]);
    FreeIntegerVector(&members[s]);
  }
  FreeMemory((void **)&data);
  FreeMemory((void **)&fold_labels);
  FreeMemory((void **)&members);
  FreeIntegerVector(&sizes);
  return fold;
}

std::vector<int> FoldMembers(const std::vector<int> &fold, int f)
{
  std::vector<int> members;
  for (int i = 0; i < (int)fold.size(); i++)
    if (fold[i] == f)
      members.push_back(i);
  return members;
}

void GatherTrainingFold(t_InstanceSubset *w, const std::vector<int> &fold, int f,
                        t_InstanceSubset *training)
{
  training->Clear(w->sparse);
  for (int i = 0; i < w->n(); i++)
    if (fold[i] != f && (w->selection == NULL || w->selection[i] != 0))
      training->Add(w->x.data(), w->labels.data(), w->Index(), i);
}
