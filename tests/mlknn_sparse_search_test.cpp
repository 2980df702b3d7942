#include <gtest/gtest.h>
#include <omp.h>

#include <cstdint>
#include <cstring>
#include <vector>

#include "core/distances.h"
#include "core/memory.h"
#include "core/param_loader.h"
#include "multilabel/ml_classifier.h"
#include "multilabel/mlknn.h"
#include "multilabel/sparse_columns.h"
#include "selection/neighbours_cache.h"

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

// Training without a cache, through the distance matrix, the exact columns or
// the k-best search of large sets, and with 1 or 2 threads, gives the model
// that the complete neighbours cache (each row fully sorted) gives. 6000
// instances pass the size of the distance matrix.
TEST(MLkNNSparseSearch, TrainingWithoutACacheEqualsTrainingThroughTheFullCache)
{
  const int L = 4, k = 10;
  t_Parameters p = {};
  SetDefaultsParameterValues(&p);
  int threads = omp_get_max_threads();
  for (int n : {300, 6000})
    for (bool integer : {true, false}) {
      t_GeneratedSparseSet set(n, 60, L, integer, 77 + n);
      cachecell **cache;
      ConstructAllNeighborsCache(set.rows.x.data(), n, 60, nullptr, &cache, set.rows.index.data(),
                                 nullptr, nullptr, false);
      t_MLkNN reference;
      CreateMLkNNClassifier(&reference, L, k);
      TrainMultiLabelkNearestNeighbors(&p, &set.train, nullptr, cache, &reference, nullptr);
      FreeCacheMatrix(&cache, n);
      for (int t : {1, 2}) {
        omp_set_num_threads(t);
        t_MLkNN model;
        CreateMLkNNClassifier(&model, L, k);
        TrainMultiLabelkNearestNeighbors(&p, &set.train, nullptr, nullptr, &model, nullptr);
        std::string what = "n " + std::to_string(n) + (integer ? " integer" : " real") +
                           ", threads " + std::to_string(t);
        ExpectSameTables(reference, model, L, what.c_str());
        FreeMLkNN(&model, L);
      }
      omp_set_num_threads(threads);
      FreeMLkNN(&reference, L);
    }
}

// Classifying sparse rows, through the exact columns or the k-best search and
// with 1 or 2 threads, gives each row the scores that the plain search over
// merged distances gives.
TEST(MLkNNSparseSearch, ClassifiedRowsEqualThePlainSearchOverMergedDistances)
{
  const int L = 4, k = 10, n = 400, m = 90;
  t_Parameters p = {};
  SetDefaultsParameterValues(&p);
  int threads = omp_get_max_threads();
  for (bool integer : {true, false}) {
    t_GeneratedSparseSet set(n, 50, L, integer, 5);
    t_GeneratedSparseSet test(m, 50, L, integer, 6);
    t_MLClassifier c;
    CreateMultiLabelClassifier(&p, &c, mlMLkNN, L, k);
    TrainMultiLabelClassifier(&p, &c, &set.train, nullptr, nullptr, nullptr);

    std::vector<std::vector<scalar>> scores(m, std::vector<scalar>(L));
    std::vector<std::vector<int>> predicted(m, std::vector<int>(L));
    std::vector<int> n_predicted(m);
    std::vector<scalar> merged(n);
    for (int i = 0; i < m; i++) {
      for (int j = 0; j < n; j++)
        merged[j] = SquaredEuclideanDistanceSparse(test.rows.x[i], set.rows.x[j],
                                                   test.rows.index[i], set.rows.index[j]);
      MultiLabelkNearestNeighbors(&p, test.rows.x[i], &set.train, predicted[i].data(),
                                  &n_predicted[i], nullptr, scores[i].data(), test.rows.index[i],
                                  nullptr, i, &c.mlknn, nullptr, nullptr, merged.data());
    }
    t_MLInstances rows = {test.rows.x.data(), test.rows.index.data(), m};
    for (int t : {1, 2}) {
      omp_set_num_threads(t);
      t_MLPrediction out = PredictionScratch(m, L);
      ClassifyDataset(&p, &c, &rows, &set.train, nullptr, nullptr, nullptr, &out);
      for (int i = 0; i < m; i++) {
        ASSERT_EQ(out.n_predicted[i], n_predicted[i]) << "row " << i << ", threads " << t;
        for (int l = 0; l < L; l++)
          EXPECT_EQ(Bits(out.scores[i][l]), Bits(scores[i][l])) << "row " << i << " label " << l;
        for (int s = 0; s < n_predicted[i]; s++)
          EXPECT_EQ(out.predicted[i][s], predicted[i][s]);
      }
    }
    omp_set_num_threads(threads);
    FreeMLClassifier(&c, L);
  }
}
