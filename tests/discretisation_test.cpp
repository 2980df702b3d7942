#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <set>
#include <vector>

#include "core/memory.h"
#include "data/discretisation.h"
#include "single_label_sets.h"
#include "test_util.h"

namespace {

// Limits and interval counts of d inputs, released on leaving.
struct t_Cuts {
  std::vector<scalar *> limits;
  std::vector<int> intervals;
  explicit t_Cuts(int d) : limits(d, nullptr), intervals(d, 0) {}
  ~t_Cuts()
  {
    for (scalar *&l : limits)
      if (l != nullptr)
        FreeScalarVector(&l);
  }
  std::vector<scalar> Of(int j, int count) const
  {
    return std::vector<scalar>(limits[j], limits[j] + count);
  }
};

TEST(WPKID, IntervalCountsAndEqualFrequencyLimits)
{
  struct {
    int n, t;
  } cases[] = {{400, 10}, {1000, 20}, {100, 3}, {50, 2}, {1, 2}};
  for (auto &c : cases) {
    EXPECT_EQ(WPKIDIntervals(c.n), c.t) << c.n;
    // Values n-1, ..., 0 in a dense input and its copy in sparse rows that
    // store only the non-zero values.
    std::vector<std::vector<scalar>> rows(c.n), stored(c.n);
    std::vector<std::vector<int>> lists(c.n);
    for (int i = 0; i < c.n; i++) {
      scalar v = c.n - 1 - i;
      rows[i] = {v, 2 * v};
      for (int j = 0; j < 2; j++)
        if (rows[i][j] != 0) {
          stored[i].push_back(rows[i][j]);
          lists[i].push_back(j + 1);
        }
      lists[i].push_back(-1);
    }
    std::vector<scalar *> x, sx;
    std::vector<int *> index;
    for (int i = 0; i < c.n; i++) {
      x.push_back(rows[i].data());
      sx.push_back(stored[i].data());
      index.push_back(lists[i].data());
    }
    t_Cuts dense(2), sparse(2);
    WPKIDMethod(x.data(), c.n, 2, dense.limits.data(), dense.intervals.data(), nullptr);
    WPKIDMethod(sx.data(), c.n, 2, sparse.limits.data(), sparse.intervals.data(), index.data());
    int s = c.n / c.t;
    for (int j = 0; j < 2; j++) {
      ASSERT_EQ(dense.intervals[j], c.t);
      for (int k = 0; k < c.t; k++) {
        // Sorted value at (k + 1) s; the last limit is the largest value.
        scalar expected = (j + 1) * std::min((k + 1) * s, c.n - 1);
        EXPECT_EQ(dense.limits[j][k], expected) << c.n << " " << j << " " << k;
      }
      EXPECT_EQ(sparse.Of(j, c.t), dense.Of(j, c.t));
    }
  }
  t_Cuts none(1);
  EXPECT_FATAL(WPKIDMethod(nullptr, 0, 1, none.limits.data(), none.intervals.data(), nullptr), 6,
               "WPKIDMethod: no instances to place interval limits at");
}

TEST(SparseFeature, StoredValueOrZero)
{
  scalar values[] = {1.5, -2};
  int index[] = {2, 5, -1};
  EXPECT_EQ(SparseFeature(values, index, 1), 1.5);
  EXPECT_EQ(SparseFeature(values, index, 4), -2);
  EXPECT_EQ(SparseFeature(values, index, 0), 0);
  EXPECT_EQ(SparseFeature(values, index, 3), 0);
  EXPECT_EQ(SparseFeature(values, index, 7), 0);
}

// Pairs of a value and a class, in order: value i for the i-th class given.
std::vector<t_ValueClass> Pairs(const std::vector<int> &classes)
{
  std::vector<t_ValueClass> pairs;
  for (size_t i = 0; i < classes.size(); i++)
    pairs.push_back({(scalar)i, classes[i]});
  return pairs;
}

// The stopping test worked by hand. The part entropies enter weighted by
// the parts' shares: with plain part entropies the last two cuts would fail.
TEST(FayyadIrani, MDLCriterionHandWorked)
{
  struct {
    std::vector<int> classes;
    int C;
    scalar T;
    bool accepted;
  } cases[] = {
    {{0, 0, 1, 1}, 2, 1.5, true},                       // gain 1 > 0.598
    {{0, 0, 0, 1, 0, 1, 1, 1}, 2, 3.5, false},          // gain 0.189 < 0.655
    {{1, 1, 1, 0, 0, 0, 0, 0, 1}, 2, 2.5, true},        // gain 0.558 > 0.521 (0.569 plain)
    {{0, 0, 0, 1, 1, 2, 2, 2}, 3, 3.5, true},           // gain 0.75 > 0.549 (0.752 plain)
  };
  for (auto &c : cases) {
    std::vector<t_ValueClass> pairs = Pairs(c.classes);
    int N = (int)pairs.size(), k1, k2;
    scalar w1, w2;
    scalar E = EvaluateCutPointCIF(pairs.data(), N, c.C, &k1, &k2, &w1, c.T, &w2);
    EXPECT_EQ(EvaluateMDLCriterion(pairs.data(), N, c.C, k1, k2, E, w1, w2), c.accepted) << c.T;
  }
  // The entropy of a split: 3 of class 0 and 1 of class 1 on the left of 4,
  // the rest on the right.
  std::vector<t_ValueClass> pairs = Pairs({0, 0, 0, 1, 0, 1, 1, 1});
  int k1, k2;
  scalar w1, w2;
  scalar E = EvaluateCutPointCIF(pairs.data(), 8, 2, &k1, &k2, &w1, 3.5, &w2);
  scalar half = 0.5 * (-0.75 * log2(0.75) - 0.25 * log2(0.25));
  EXPECT_DOUBLE_EQ(w1, half);
  EXPECT_DOUBLE_EQ(w2, half);
  EXPECT_DOUBLE_EQ(E, 2 * half);
  EXPECT_EQ(k1, 2);
  EXPECT_EQ(k2, 2);
  // A cut equal to a data value puts every pair of that value on the left.
  std::vector<t_ValueClass> ties = {{1, 0}, {2, 0}, {2, 1}, {2, 1}, {3, 1}};
  EvaluateCutPointCIF(ties.data(), 5, 2, &k1, &k2, &w1, 2, &w2);
  EXPECT_DOUBLE_EQ(w1, 0.8 * 1.0);  // 2 of each class among 4
  EXPECT_EQ(k2, 1);
  EXPECT_EQ(w2, 0);
}

// Cuts of one input of a line of (value, class) points.
std::vector<scalar> CutsOf(t_ClassSet &set, int *intervals, const int *selection = nullptr)
{
  t_Cuts cuts(1);
  FayyadAndIraniMDLMethod(set.X(), set.n(), set.classes, set.Labels(), 1, cuts.limits.data(),
                          cuts.intervals.data(), selection, nullptr);
  *intervals = cuts.intervals[0];
  return cuts.Of(0, cuts.intervals[0] - 1);
}

TEST(FayyadIrani, HandWorkedCuts)
{
  int intervals;
  // Two instances of different classes at 1 and 3.
  t_ClassSet two = Line({{1, 0}, {3, 1}});
  EXPECT_EQ(CutsOf(two, &intervals), std::vector<scalar>{2});
  EXPECT_EQ(intervals, 2);
  // One class: the first cut is kept anyway, at 0.
  t_ClassSet one = Line({{4, 1}, {5, 1}, {6, 1}});
  one.classes = 2;
  EXPECT_EQ(CutsOf(one, &intervals), std::vector<scalar>{0});
  EXPECT_EQ(intervals, 2);
  // Blocks of 20 values of classes 0, 1, 0, 1: the first cut is 59.5 (tied
  // with 19.5, the later wins), then 39.5 and 19.5 on its left; the limits
  // come out ascending.
  std::vector<std::pair<scalar, int>> points;
  for (int i = 0; i < 80; i++)
    points.push_back({(scalar)i, (i / 20) % 2});
  t_ClassSet blocks = Line(points);
  EXPECT_EQ(CutsOf(blocks, &intervals), (std::vector<scalar>{19.5, 39.5, 59.5}));
  EXPECT_EQ(intervals, 4);
  // A selection leaves the last block out: the cut at 59.5 goes with it.
  std::vector<int> selection(80, 1);
  std::fill(selection.begin() + 60, selection.end(), 0);
  EXPECT_EQ(CutsOf(blocks, &intervals, selection.data()), (std::vector<scalar>{19.5, 39.5}));
}

// On the scikit-learn sets every cut is the midpoint of two neighbouring
// values whose classes are not one and the same, and the cuts ascend.
TEST(FayyadIrani, CutsAreAscendingMidpointsOfClassBoundaries)
{
  if (!FileExists(sklearn_data + "iris.csv"))
    GTEST_SKIP() << "scikit-learn data absent";
  for (const char *file : {"iris.csv", "wine_data.csv", "breast_cancer.csv"}) {
    t_ClassSet set = LoadSklearnCsv(file);
    t_Cuts cuts(set.d);
    FayyadAndIraniMDLMethod(set.X(), set.n(), set.classes, set.Labels(), set.d,
                            cuts.limits.data(), cuts.intervals.data(), nullptr, nullptr);
    int total = 0;
    for (int j = 0; j < set.d; j++) {
      // Distinct values in order, each with the classes it occurs with.
      std::vector<std::pair<scalar, std::set<int>>> values;
      std::vector<std::pair<scalar, int>> column;
      for (int i = 0; i < set.n(); i++)
        column.push_back({set.rows[i][j], set.labels[i]});
      std::sort(column.begin(), column.end());
      for (auto &v : column) {
        if (values.empty() || values.back().first != v.first)
          values.push_back({v.first, {}});
        values.back().second.insert(v.second);
      }
      std::vector<scalar> found = cuts.Of(j, cuts.intervals[j] - 1);
      ASSERT_GE(found.size(), 1u);
      EXPECT_TRUE(std::is_sorted(found.begin(), found.end())) << file << " " << j;
      total += (int)found.size();
      for (scalar cut : found) {
        bool boundary = false;
        for (size_t v = 0; v < values.size() && !boundary; v++) {
          bool mixed = values[v].second.size() > 1;
          if (mixed && cut == values[v].first)
            boundary = true;
          if (v + 1 < values.size() && cut == (values[v].first + values[v + 1].first) / 2)
            boundary = mixed || values[v + 1].second.size() > 1 ||
                       values[v].second != values[v + 1].second;
        }
        EXPECT_TRUE(boundary) << file << " input " << j << " cut " << cut;
      }
    }
    // The supervised method cuts the informative inputs more than once.
    EXPECT_GT(total, set.d) << file;
  }
}

}  // namespace
