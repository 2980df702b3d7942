#ifndef LEARNERS_INSTANCE_SUBSET_H
#define LEARNERS_INSTANCE_SUBSET_H

#include <vector>

#include "core/types.h"

// Instances taken from a data set: their rows, labels and index lists (the
// lists only for sparse rows), with the selection that still applies to them.
struct t_InstanceSubset {
  std::vector<scalar *> x;
  std::vector<int> labels;
  std::vector<int *> index;
  bool sparse = false;
  const int *selection = nullptr;

  int n() const { return (int)x.size(); }
  int **Index() { return sparse ? index.data() : nullptr; }
  void Add(scalar **rows, const int *row_labels, int **row_index, int i)
  {
    x.push_back(rows[i]);
    labels.push_back(row_labels[i]);
    if (row_index != nullptr)
      index.push_back(row_index[i]);
  }
  void Clear(bool is_sparse)
  {
    x.clear();
    labels.clear();
    index.clear();
    sparse = is_sparse;
    selection = nullptr;
  }
};

#endif
