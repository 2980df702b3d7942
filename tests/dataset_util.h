/*
 * Reads a data file through ReadMultiLabelData in the chosen format, captures what the reader
 * prints, copies rows and label lists into vectors, then frees the reader's arrays. Sparse rows
 * are checked and expanded to d values first, so tests compare dense rows whatever the stored
 * format.
 */
#ifndef TESTS_DATASET_UTIL_H
#define TESTS_DATASET_UTIL_H

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "core/parameters.h"
#include "data/dataset.h"

// A data set read by ReadMultiLabelData, every row expanded to d values.
struct t_Loaded {
  // Counts as the reader reports them; rows then holds n rows of d values and labels n lists.
  int n, d, L;
  std::vector<std::vector<double>> rows;
  std::vector<std::vector<int>> labels;
  std::string output;  // what the reader printed
};

// Checks the sparse encoding of one row and expands it.
inline std::vector<double> ExpandSparseRow(const scalar *row, const int *index, int d)
{
  std::vector<double> dense(d, 0.0);
  int previous = 0;
  int k = 0;
  // Feature numbers start at 1 and the list ends at -1; each must exceed the one before, so 2 then
  // 5 fills dense[1] and dense[4].
  for (; index[k] != -1; k++) {
    EXPECT_GT(index[k], previous) << "feature numbers must ascend";
    EXPECT_LE(index[k], d);
    EXPECT_GE(std::fabs(row[k]), SPARSE_ZERO) << "near-zero value stored";
    dense[index[k] - 1] = row[k];
    previous = index[k];
  }
  // An empty index list must come with a null value pointer.
  if (k == 0) {
    EXPECT_EQ(row, nullptr) << "a row storing nothing must be absent";
  }
  return dense;
}

inline t_Loaded Load(const std::string &path, bool sparse)
{
  t_Parameters p = {};
  p.sparse_format = sparse;
  scalar **data = NULL;
  int **labels = NULL, *n_labels = NULL, **in_index = NULL;
  t_Loaded set = {};
  testing::internal::CaptureStdout();
  ReadMultiLabelData(&p, &data, &labels, &n_labels, &set.n, &set.d, &set.L, path.c_str(),
                     &in_index);
  // Flushing before the capture is read brings in output still held in the stdio buffer.
  fflush(stdout);
  set.output = testing::internal::GetCapturedStdout();
  if (!sparse) {
    EXPECT_EQ(in_index, nullptr);
  }
  for (int i = 0; i < set.n; i++) {
    if (sparse)
      set.rows.push_back(ExpandSparseRow(data[i], in_index[i], set.d));
    else
      set.rows.emplace_back(data[i], data[i] + set.d);
    set.labels.emplace_back(labels[i], labels[i] + n_labels[i]);
  }
  FreeMultiLabelData(&data, &labels, &n_labels, set.n, sparse ? &in_index : NULL);
  return set;
}

#endif
