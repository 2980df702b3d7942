#include <gtest/gtest.h>
#include <omp.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "core/distances.h"
#include "core/memory.h"
#include "core/param_loader.h"
#include "multilabel/ml_classifier.h"
#include "multilabel/mlknn.h"
#include "multilabel/sparse_columns.h"
#include "core/neighbours_cache.h"

static uint64_t Bits(scalar v)
{
  uint64_t b;
  memcpy(&b, &v, sizeof b);
  return b;
}

// Sparse rows given as (feature, value) pairs, with the -1 ended index lists
// the toolkit reads; an empty row has no values.
struct t_SparseRows {
  std::vector<std::vector<scalar>> values;
  std::vector<std::vector<int>> indices;
  std::vector<scalar *> x;
  std::vector<int *> index;

  void Add(const std::vector<std::pair<int, scalar>> &row)
  {
    values.emplace_back();
    indices.emplace_back();
    for (const auto &fv : row) {
      indices.back().push_back(fv.first);
      values.back().push_back(fv.second);
    }
    indices.back().push_back(-1);
  }
  void Finish()
  {
    x.clear();
    index.clear();
    for (size_t i = 0; i < values.size(); i++) {
      x.push_back(values[i].empty() ? nullptr : values[i].data());
      index.push_back(indices[i].data());
    }
  }
};

// Distances through the feature columns are the merge's to the last bit, or
// refused when an integer sum could round.
TEST(SparseColumns, ExactDistancesEqualTheMergedSumOrAreRefused)
{
  t_SparseRows train;
  train.Add({{1, 1}, {3, 2}, {7, -3}});
  train.Add({});
  train.Add({{2, 5}, {3, 2}});
  train.Add({{1, 1}, {3, 2}, {7, -3}});
  train.Add({{4, 0}, {7, 1}});
  train.Finish();
  t_SparseColumns columns;
  BuildSparseColumns(train.x.data(), train.index.data(), 5, &columns);
  ASSERT_TRUE(columns.exact);

  struct t_Query {
    std::vector<std::pair<int, scalar>> row;
    bool exact;
  };
  const std::vector<t_Query> queries = {
    {{{1, 1}, {3, 2}, {7, -3}}, true},        // equal to rows 0 and 3: +0
    {{}, true},                               // the empty row
    {{{2, -4}, {5, 9}, {9, 1}}, true},        // features 5 and 9 beyond every training row
    {{{1, 1}, {3, 2.5}}, false},              // not an integer
    {{{2, 33554432.0}}, false},               // an integer too large to square exactly
  };
  for (size_t q = 0; q < queries.size(); q++) {
    t_SparseRows query;
    query.Add(queries[q].row);
    query.Finish();
    std::vector<scalar> out(5);
    ASSERT_EQ(ExactSparseDistances(&columns, query.x[0], query.index[0], out.data()),
              queries[q].exact) << "query " << q;
    if (!queries[q].exact)
      continue;
    for (int i = 0; i < 5; i++)
      EXPECT_EQ(Bits(out[i]), Bits(SquaredEuclideanDistanceSparse(query.x[0], train.x[i],
                                                                  query.index[0], train.index[i])))
          << "query " << q << " row " << i;
  }

  // One training value that is not an integer makes every query fall back.
  train.Add({{2, 0.5}});
  train.Finish();
  BuildSparseColumns(train.x.data(), train.index.data(), 6, &columns);
  EXPECT_FALSE(columns.exact);
  std::vector<scalar> out(6);
  EXPECT_FALSE(ExactSparseDistances(&columns, train.x[0], train.index[0], out.data()));
}

// A text-like sparse multi-label set: few of d features per row, drawn from a
// fixed generator; integer counts (many equal distances) or real values.
struct t_GeneratedSparseSet {
  t_SparseRows rows;
  std::vector<std::vector<int>> label_lists;
  std::vector<int *> labels;
  std::vector<int> n_labels;
  t_MLTrainingSet train = {};

  t_GeneratedSparseSet(int n, int d, int L, bool integer, unsigned seed)
  {
    unsigned state = seed;
    auto next = [&state](int range) {
      state = state * 1103515245u + 12345u;
      return (int)((state >> 8) % (unsigned)range);
    };
    for (int i = 0; i < n; i++) {
      std::vector<std::pair<int, scalar>> row;
      for (int f = 1; f <= d; f++)
        if (next(d) < 4)
          row.push_back({f, integer ? (scalar)(1 + next(2)) : (scalar)(1 + next(1000)) / 7.0});
      rows.Add(row);
      std::vector<int> list;
      for (int l = 0; l < L; l++)
        if (next(3) == 0 || (!row.empty() && row[0].first % L == l))
          list.push_back(l);
      label_lists.push_back(list);
    }
    rows.Finish();
    for (int i = 0; i < n; i++) {
      labels.push_back(label_lists[i].data());
      n_labels.push_back((int)label_lists[i].size());
    }
    train = {rows.x.data(), rows.index.data(), labels.data(), n_labels.data(), n, d, L};
  }
};

static void ExpectSameTables(const t_MLkNN &a, const t_MLkNN &b, int L, const char *what)
{
  for (int l = 0; l < L; l++) {
    EXPECT_EQ(Bits(a.prior[l]), Bits(b.prior[l])) << what;
    for (int e = 0; e <= a.k; e++) {
      EXPECT_EQ(Bits(a.post_0[l][e]), Bits(b.post_0[l][e])) << what << " label " << l;
      EXPECT_EQ(Bits(a.post_1[l][e]), Bits(b.post_1[l][e])) << what << " label " << l;
    }
  }
}

// Training without a cache, through the exact columns (integer values), the
// distance matrix (real values) or, past the size of the matrix (5800
// instances), the k-best search, and with 1 or 2 threads, gives the model that
// the complete neighbours cache (each row fully sorted) gives, with and
// without a selection of multiplicities 0 to 2.
TEST(MLkNNSparseSearch, TrainingWithoutACacheEqualsTrainingThroughTheFullCache)
{
  const int L = 4, k = 10;
  t_Parameters p = {};
  SetDefaultsParameterValues(&p);
  int threads = omp_get_max_threads();
  const std::pair<int, bool> cases[] = {{300, true}, {300, false}, {5800, false}};
  for (const auto &instances_integer : cases) {
    int n = instances_integer.first;
    bool integer = instances_integer.second;
    t_GeneratedSparseSet set(n, 60, L, integer, 77 + n);
    std::vector<int> selection(n);
    for (int i = 0; i < n; i++)
      selection[i] = (i * 7) % 3;
    cachecell **cache;
    ConstructAllNeighborsCache(set.rows.x.data(), n, 60, nullptr, &cache, set.rows.index.data(),
                               nullptr, nullptr, false);
    for (const int *sel : {(const int *)nullptr, (const int *)selection.data()}) {
      t_MLkNN reference;
      CreateMLkNNClassifier(&reference, L, k);
      TrainMultiLabelkNearestNeighbors(&p, &set.train, sel, cache, &reference, nullptr);
      for (int t : {1, 2}) {
        omp_set_num_threads(t);
        t_MLkNN model;
        CreateMLkNNClassifier(&model, L, k);
        TrainMultiLabelkNearestNeighbors(&p, &set.train, sel, nullptr, &model, nullptr);
        std::string what = "n " + std::to_string(n) + (integer ? " integer" : " real") +
                           (sel != nullptr ? " selected" : "") + ", threads " +
                           std::to_string(t);
        ExpectSameTables(reference, model, L, what.c_str());
        FreeMLkNN(&model, L);
      }
      omp_set_num_threads(threads);
      FreeMLkNN(&reference, L);
    }
    FreeCacheMatrix(&cache, n);
  }
}

// Classifying sparse rows, through the exact columns or the k-best search and
// with 1 or 2 threads, gives each row what a full sort of the merged distances
// (ties by index) and the model's rule give: its k nearest carry label l c
// times, and l scores prior post_1[c] / (prior post_1[c] + (1 - prior) post_0[c]).
TEST(MLkNNSparseSearch, ClassifiedRowsEqualAFullSortOfMergedDistances)
{
  const int L = 4, k = 10, n = 400, m = 90;
  t_Parameters p = {};
  SetDefaultsParameterValues(&p);
  int threads = omp_get_max_threads();
  for (bool integer : {true, false}) {
    t_GeneratedSparseSet set(n, 30, L, integer, 5);
    t_GeneratedSparseSet test(m, 30, L, integer, 6);
    t_MLClassifier c;
    CreateMultiLabelClassifier(&p, &c, mlMLkNN, L, k);
    TrainMultiLabelClassifier(&p, &c, &set.train, nullptr, nullptr, nullptr);
    const t_MLkNN &model = c.mlknn;

    std::vector<std::vector<scalar>> scores(m, std::vector<scalar>(L));
    for (int i = 0; i < m; i++) {
      std::vector<std::pair<scalar, int>> order(n);
      for (int j = 0; j < n; j++)
        order[j] = {SquaredEuclideanDistanceSparse(test.rows.x[i], set.rows.x[j],
                                                   test.rows.index[i], set.rows.index[j]), j};
      std::sort(order.begin(), order.end());
      std::vector<int> counts(L, 0);
      for (int s = 0; s < k; s++)
        for (int l : set.label_lists[order[s].second])
          counts[l]++;
      for (int l = 0; l < L; l++) {
        scalar p1 = model.prior[l] * model.post_1[l][counts[l]];
        scalar p0 = (1 - model.prior[l]) * model.post_0[l][counts[l]];
        scores[i][l] = p1 / (p0 + p1);
      }
    }
    t_MLInstances rows = {test.rows.x.data(), test.rows.index.data(), m};
    for (int t : {1, 2}) {
      omp_set_num_threads(t);
      t_MLPrediction out = PredictionScratch(m, L);
      ClassifyDataset(&p, &c, &rows, &set.train, nullptr, nullptr, nullptr, &out);
      for (int i = 0; i < m; i++)
        for (int l = 0; l < L; l++)
          ASSERT_EQ(Bits(out.scores[i][l]), Bits(scores[i][l]))
              << (integer ? "integer" : "real") << " row " << i << " label " << l << ", threads "
              << t;
    }
    omp_set_num_threads(threads);
    FreeMLClassifier(&c, L);
  }
}
