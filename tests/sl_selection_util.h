/*
 * Test helpers for single-label instance selection. They load a scikit-learn set as standardised
 * train and test halves, wrap a set for the selection routines, and score a selection by 1-NN
 * accuracy on the test half. t_HeapSet copies a set into heap storage and passes pointers to it
 * into InstanceSelectionAlgorithm, so the run may replace rows, labels and count; Selection reads
 * the flags afterwards. OneNNAccuracy calls NearestSelectedClass once per test row.
 */
#ifndef TESTS_SL_SELECTION_UTIL_H
#define TESTS_SL_SELECTION_UTIL_H

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "core/memory.h"
#include "selection/single_label/sl_selection.h"
#include "single_label_sets.h"

// The training half of one of scikit-learn's sets, standardised, with its
// test half.
struct t_NamedSet {
  std::string name;
  t_ClassSet train, test;
};

inline t_NamedSet LoadNamedSet(const std::string &name)
{
  t_NamedSet s;
  s.name = name;
  // The name "wine" maps to wine_data.csv; any other name loads name + ".csv".
  SplitAndStandardise(LoadSklearnCsv(name == "wine" ? "wine_data.csv" : name + ".csv"), &s.train,
                      &s.test);
  s.train.X();
  s.test.X();
  return s;
}

inline t_SLSet SLSetOf(t_ClassSet &set)
{
  return t_SLSet{set.X(), set.n(), set.d, set.Labels(), set.classes, NULL, NULL, NULL, NULL};
}

// A heap copy of a set that the dispatcher may replace (SMOTE releases and
// reallocates rows).
struct t_HeapSet {
  scalar **x = nullptr;
  int *labels = nullptr;
  int *selection = nullptr;
  int n = 0, d = 0, classes = 0;
  explicit t_HeapSet(const t_ClassSet &set) : n(set.n()), d(set.d), classes(set.classes)
  {
    x = (scalar **)AllocateMemory(n, sizeof(scalar *), "t_HeapSet");
    labels = AllocateIntegerVector(n, "t_HeapSet");
    selection = AllocateIntegerVector(n, "t_HeapSet");
    // Each row gets its own vector of d scalars; selection is allocated here but filled only by
    // Run.
    for (int i = 0; i < n; i++) {
      x[i] = AllocateScalarVector(d, "t_HeapSet");
      std::copy(set.rows[i].begin(), set.rows[i].end(), x[i]);
      labels[i] = set.labels[i];
    }
  }
  ~t_HeapSet()
  {
    // Uses the current n, which Run may have changed, and frees the rows before the array that
    // holds them.
    for (int i = 0; i < n; i++)
      FreeScalarVector(&x[i]);
    if (x != nullptr)
      FreeMemory((void **)&x);
    if (labels != nullptr)
      FreeIntegerVector(&labels);
    if (selection != nullptr)
      FreeIntegerVector(&selection);
  }
  t_HeapSet(const t_HeapSet &) = delete;
  t_HeapSet &operator=(const t_HeapSet &) = delete;
  int Run(t_Parameters *p, int algorithm, scalar ratio, int minority, int minority_start)
  {
    // Addresses of selection, x, n and labels go in so the algorithm can reallocate them; its
    // return value is passed back unchanged.
    return InstanceSelectionAlgorithm(p, algorithm, &selection, &x, &n, d, ratio, &labels,
                                      classes, NULL, NULL, NULL, minority, minority_start, NULL);
  }
  // Copies n flags, so call it after Run.
  std::vector<int> Selection() const { return std::vector<int>(selection, selection + n); }
};

inline int SmallestClass(const t_ClassSet &set)
{
  std::vector<int> counts(set.classes, 0);
  for (int c : set.labels)
    counts[c]++;
  // min_element returns the first minimum, so ties go to the lowest class: counts {5, 3, 3} give
  // 1.
  return (int)(std::min_element(counts.begin(), counts.end()) - counts.begin());
}

inline double SquaredDistance(const std::vector<scalar> &a, const std::vector<scalar> &b)
{
  double s = 0;
  // Iterates over a's length only, so b must have at least as many features.
  for (size_t i = 0; i < a.size(); i++)
    s += (a[i] - b[i]) * (a[i] - b[i]);
  return s;
}

// Class of the nearest selected row of `reference` to row, by brute force
// (-1 when nothing is selected); exclude: an index of reference to skip.
inline int NearestSelectedClass(const t_ClassSet &reference, const std::vector<int> &selection,
                                const std::vector<scalar> &row, int exclude = -1)
{
  int best = -1;
  double nearest = 0;
  for (int j = 0; j < reference.n(); j++) {
    if (selection[j] == 0 || j == exclude)
      continue;
    double d = SquaredDistance(row, reference.rows[j]);
    // The strict < keeps the earliest of equally distant rows.
    if (best < 0 || d < nearest) {
      best = j;
      nearest = d;
    }
  }
  return best < 0 ? -1 : reference.labels[best];
}

// Accuracy of 1-NN over the selected training instances on the test set.
inline double OneNNAccuracy(const t_ClassSet &train, const std::vector<int> &selection,
                            const t_ClassSet &test)
{
  int right = 0;
  // A row with no selected neighbour gets -1, which counts as wrong whenever labels are
  // non-negative.
  for (int i = 0; i < test.n(); i++)
    right += NearestSelectedClass(train, selection, test.rows[i]) == test.labels[i];
  return (double)right / test.n();
}

#endif
