#ifndef TESTS_ML_TEST_SETS_H
#define TESTS_ML_TEST_SETS_H

#include <vector>

#include "core/memory.h"
#include "multilabel/ml_classifier.h"
#include "multilabel/mlknn.h"
#include "selection/fitness.h"
#include "core/neighbours_cache.h"

// A multi-label training set backed by vectors, with its leave-one-out cache.
struct t_OwnedSet {
  std::vector<std::vector<scalar>> rows;
  std::vector<std::vector<int>> label_lists;
  std::vector<scalar *> x;
  std::vector<int *> labels;
  std::vector<int> n_labels;
  t_MLTrainingSet train = {};
  cachecell **cache = nullptr;

  void Finish(int d, int L, bool leave_one_out)
  {
    int n = (int)rows.size();
    for (int i = 0; i < n; i++) {
      x.push_back(rows[i].data());
      labels.push_back(label_lists[i].data());
      n_labels.push_back((int)label_lists[i].size());
    }
    train = {x.data(), nullptr, labels.data(), n_labels.data(), n, d, L};
    ConstructAllNeighborsCache(x.data(), n, d, nullptr, &cache, nullptr, nullptr, nullptr,
                               leave_one_out);
  }
  ~t_OwnedSet()
  {
    if (cache != nullptr)
      FreeCacheMatrix(&cache, train.n);
  }
};

// Points in the unit square with three overlapping labels (or the first two
// of them); a fixed generator so that every run sees the same set.
inline void MakeGeneratedSet(t_OwnedSet *set, int n, unsigned seed = 12345, int L = 3)
{
  unsigned state = seed;
  auto next = [&state]() {
    state = state * 1103515245u + 12345u;
    return (scalar)((state >> 8) & 0xFFFF) / 65536.0;
  };
  for (int i = 0; i < n; i++) {
    scalar a = next(), b = next();
    std::vector<int> list;
    if (a > 0.4 || next() < 0.1)
      list.push_back(0);
    if (b > 0.5)
      list.push_back(1);
    if (L > 2 && (a + b < 0.7 || list.empty()))
      list.push_back(2);
    set->rows.push_back({a, b});
    set->label_lists.push_back(list);
  }
  set->Finish(2, L, true);
}

// Fitness and performance of a flat selection for ML-kNN with k neighbours,
// scored outside any search (no hash table, no reference).
inline scalar ScoreFlatSelection(const t_Parameters *p, const t_MLTrainingSet *train,
                                 cachecell **cache, const int *selection, int k,
                                 scalar *performance)
{
  t_MLClassifier c;
  CreateMultiLabelClassifier(p, &c, mlMLkNN, train->L, k);
  scalar fitness = EvaluateIndividualFitness(p, nullptr, train, selection, nullptr, cache, nullptr,
                                             performance, &c, nullptr);
  FreeMLClassifier(&c, train->L);
  return fitness;
}

#endif
