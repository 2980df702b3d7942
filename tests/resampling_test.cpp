#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <set>
#include <vector>

#include "core/catalogue.h"
#include "core/memory.h"
#include "core/random.h"
#include "data/resampling.h"
#include "data/single_label_data.h"
#include "single_label_sets.h"
#include "test_util.h"

namespace {

// A set whose rows are allocations of their own, as the in-place operations
// need: released with the reader's release.
struct t_HeapSet {
  scalar **x = nullptr;
  int *labels = nullptr;
  int n = 0, d = 0;

  t_HeapSet(const std::vector<std::vector<scalar>> &rows, const std::vector<int> &l)
  {
    n = (int)rows.size();
    d = n > 0 ? (int)rows[0].size() : 0;
    x = (scalar **)AllocateMemory(n, sizeof(scalar *), "test rows");
    labels = AllocateIntegerVector(n, "test labels");
    for (int i = 0; i < n; i++) {
      x[i] = AllocateScalarVector(d, "test row");
      std::copy(rows[i].begin(), rows[i].end(), x[i]);
      labels[i] = l[i];
    }
  }
  ~t_HeapSet()
  {
    int **index = nullptr;
    FreeSingleLabelData(&x, &labels, n, &index);
  }
  int Count(int c) const { return (int)std::count(labels, labels + n, c); }
};

// m instances of class minority (values 1000, 1001, ...) after M of the
// other class (values 0, 1, ...), one input each.
t_HeapSet TwoClasses(int m, int M, int minority = 1)
{
  std::vector<std::vector<scalar>> rows;
  std::vector<int> labels;
  for (int i = 0; i < M; i++) {
    rows.push_back({(scalar)i});
    labels.push_back(1 - minority);
  }
  for (int i = 0; i < m; i++) {
    rows.push_back({1000.0 + i});
    labels.push_back(minority);
  }
  return t_HeapSet(rows, labels);
}

TEST(UndersampleData, GroupsOfOneMinorityAndRatioMajorityInstances)
{
  SeedRandomGenerator(3);
  struct {
    int m, M, ratio;
    bool changed;
  } cases[] = {
    {10, 25, 3, false},  // 30 > 25
    {10, 40, 3, true},
    {0, 12, 1, false},   // a class absent
    {5, 5, 1, true},     // equal counts: class 1 is the minority
  };
  for (auto &c : cases) {
    t_HeapSet set = TwoClasses(c.m, c.M);
    scalar **before = set.x;
    UndersampleData(&set.x, &set.n, 1, 2, &set.labels, c.ratio);
    if (!c.changed) {
      EXPECT_EQ(set.x, before);
      EXPECT_EQ(set.n, c.m + c.M);
      continue;
    }
    ASSERT_EQ(set.n, c.m * (c.ratio + 1)) << c.m << " " << c.M;
    std::set<scalar> majority;
    for (int g = 0; g < c.m; g++) {
      int first = g * (c.ratio + 1);
      EXPECT_EQ(set.labels[first], 1);
      EXPECT_EQ(set.x[first][0], 1000.0 + g);  // minority in instance order
      for (int r = 1; r <= c.ratio; r++) {
        EXPECT_EQ(set.labels[first + r], 0);
        majority.insert(set.x[first + r][0]);
      }
    }
    EXPECT_EQ((int)majority.size(), c.m * c.ratio);  // drawn without repetition
  }
  t_HeapSet set = TwoClasses(4, 20);
  EXPECT_FATAL(UndersampleData(&set.x, &set.n, 1, 2, &set.labels, 0), 6,
               "UndersampleData: ratio 0 below 1 would remove every majority instance");
  EXPECT_FATAL(UndersampleData(&set.x, &set.n, 1, 3, &set.labels, 1), 5,
               "Undersampling not valid for more than two classes");
}

TEST(TemporalUndersampleDataForTraining, ViewIntoTheCallersRows)
{
  SeedRandomGenerator(5);
  t_HeapSet set = TwoClasses(10, 40, 0);
  scalar **view;
  int *labels, n;
  TemporalUndersampleDataForTraining(set.x, set.n, 2, set.labels, 2, &view, &labels, &n, 0);
  ASSERT_EQ(n, 30);
  std::set<scalar *> others;
  for (int g = 0; g < 10; g++) {
    EXPECT_EQ(view[3 * g], set.x[40 + g]);
    EXPECT_EQ(labels[3 * g], 0);
    for (int r = 1; r <= 2; r++) {
      EXPECT_EQ(labels[3 * g + r], 1);
      others.insert(view[3 * g + r]);
    }
  }
  EXPECT_EQ(others.size(), 20u);
  EXPECT_EQ(set.n, 50);
  EXPECT_EQ(set.x[0][0], 0);
  FreeMemory((void **)&view);
  FreeIntegerVector(&labels);
  // Kept class absent, or the other class not larger than ratio times the
  // kept one: the view holds every instance.
  for (int kept : {1, 0}) {
    int ratio = kept == 1 ? 1 : 4;
    TemporalUndersampleDataForTraining(set.x, 40, 2, set.labels, ratio, &view, &labels, &n, kept);
    ASSERT_EQ(n, 40);
    EXPECT_TRUE(std::equal(view, view + 40, set.x));
    EXPECT_TRUE(std::equal(labels, labels + 40, set.labels));
    FreeMemory((void **)&view);
    FreeIntegerVector(&labels);
  }
  TemporalUndersampleDataForTraining(set.x, 0, 2, set.labels, 1, &view, &labels, &n, 0);
  EXPECT_EQ(view, nullptr);
  EXPECT_EQ(labels, nullptr);
  EXPECT_EQ(n, 0);
  EXPECT_FATAL(TemporalUndersampleDataForTraining(set.x, 50, 3, set.labels, 1, &view, &labels, &n,
                                                  0),
               6, "Undersampling not valid for more than two classes");
}

TEST(OversampleData, MinorityGrowsToRatioTimesTheMajority)
{
  SeedRandomGenerator(7);
  struct {
    int m, M;
    scalar ratio;
    int added;
  } cases[] = {
    {10, 30, 1.0, 20}, {10, 30, 0.5, 5},
    {10, 30, 0.2, 0},  // the target 36 lies below the 40 instances
    {0, 30, 1.0, 0},   // no minority instance to copy
  };
  for (auto &c : cases) {
    t_HeapSet set = TwoClasses(c.m, c.M);
    OversampleData(&set.x, &set.n, 1, 2, &set.labels, c.ratio);
    ASSERT_EQ(set.n, c.m + c.M + c.added) << c.ratio;
    for (int i = c.m + c.M; i < set.n; i++) {
      EXPECT_EQ(set.labels[i], 1);
      EXPECT_GE(set.x[i][0], 1000);
      EXPECT_LT(set.x[i][0], 1000 + c.m);
    }
  }
  // Equal counts: class 0 is the one copied.
  t_HeapSet equal = TwoClasses(5, 5);
  OversampleData(&equal.x, &equal.n, 1, 2, &equal.labels, 2.0);
  EXPECT_EQ(equal.Count(0), 10);
  EXPECT_EQ(equal.Count(1), 5);
}

TEST(GetkNearestNeighbours, PositiveDistancesLaterFirstOnTies)
{
  t_Rows rows({{0}, {0}, {1}, {-1}, {2}, {1}});
  scalar q = 0;
  int slots[5];
  EXPECT_EQ(GetkNearestNeighbours(&q, nullptr, rows.rows.data(), 6, 1, 3, slots), 3);
  EXPECT_EQ(std::vector<int>(slots, slots + 3), (std::vector<int>{5, 3, 2}));
  EXPECT_EQ(GetkNearestNeighbours(&q, nullptr, rows.rows.data(), 6, 1, 5, slots), 4);
  EXPECT_EQ(std::vector<int>(slots, slots + 5), (std::vector<int>{5, 3, 2, 4, -1}));
  int candidates[] = {0, 1, 4};
  EXPECT_EQ(GetkNearestNeighbours(&q, candidates, rows.rows.data(), 3, 1, 2, slots), 1);
  EXPECT_EQ(std::vector<int>(slots, slots + 2), (std::vector<int>{4, -1}));
}

// Whether v lies between a and b.
bool Between(scalar v, scalar a, scalar b)
{
  return std::min(a, b) <= v && v <= std::max(a, b);
}

TEST(SMOTEOverSampling, SyntheticInstancesLieBetweenAnInstanceAndANeighbour)
{
  SeedRandomGenerator(11);
  // Minority class 1: three copies of one point, so that it has a single
  // neighbour at a positive distance, and five scattered points.
  std::vector<std::vector<scalar>> rows = {{0, 0}, {0, 0}, {0, 0}, {3, 1}, {1, 4},
                                           {-2, 2}, {5, -1}, {2, 2}};
  std::vector<int> labels(8, 1);
  for (int i = 0; i < 20; i++) {
    rows.push_back({10.0 + i, 10.0 - i});
    labels.push_back(0);
  }
  t_HeapSet set(rows, labels);
  int N = 3, k = 3;
  SMOTEOverSampling(&set.x, &set.n, 2, 2, &set.labels, N, k);
  ASSERT_EQ(set.n, 28 + N * 8);
  EXPECT_EQ(set.Count(1), 8 * (N + 1));
  EXPECT_EQ(set.Count(0), 20);
  for (int m = 0; m < 8; m++) {
    // The k nearest other minority points at a positive distance, ties broken
    // either way: every point within the k-th smallest distance qualifies.
    std::vector<std::pair<scalar, int>> by_distance;
    for (int o = 0; o < 8; o++) {
      scalar dx = rows[o][0] - rows[m][0], dy = rows[o][1] - rows[m][1];
      if (dx * dx + dy * dy > 0)
        by_distance.push_back({dx * dx + dy * dy, o});
    }
    std::sort(by_distance.begin(), by_distance.end());
    scalar reach = by_distance[std::min<size_t>(k, by_distance.size()) - 1].first;
    for (int t = 0; t < N; t++) {
      const scalar *s = set.x[28 + m * N + t];
      EXPECT_EQ(set.labels[28 + m * N + t], 1);
      bool inside = false;
      for (auto &candidate : by_distance)
        if (candidate.first <= reach) {
          const std::vector<scalar> &z = rows[candidate.second];
          inside |= Between(s[0], rows[m][0], z[0]) && Between(s[1], rows[m][1], z[1]);
        }
      EXPECT_TRUE(inside) << "instance " << m << " synthetic " << t;
    }
  }
  t_HeapSet few = TwoClasses(3, 10);
  EXPECT_FATAL(SMOTEOverSampling(&few.x, &few.n, 1, 2, &few.labels, 2, 3), 1,
               "Cannot apply SMOTE with k greater than minority samples");
  EXPECT_FATAL(SMOTEOverSampling(&few.x, &few.n, 1, 3, &few.labels, 2, 1), 5,
               "SMOTE not valid for more than two classes");
}

TEST(MulticlassUndersampleData, SmallestPresentClassSetsTheShare)
{
  SeedRandomGenerator(13);
  // Classes 0, 1 and 3 with 6, 2 and 9 instances; class 2 has none.
  std::vector<std::vector<scalar>> rows;
  std::vector<int> labels;
  int counts[] = {6, 2, 0, 9};
  for (int c = 0; c < 4; c++)
    for (int i = 0; i < counts[c]; i++) {
      rows.push_back({100.0 * c + i});
      labels.push_back(c);
    }
  t_HeapSet set(rows, labels);
  MulticlassUndersampleData(&set.x, &set.n, 1, 4, &set.labels, 2);
  ASSERT_EQ(set.n, 10);
  EXPECT_EQ(set.Count(0), 4);
  EXPECT_EQ(set.Count(1), 2);  // all of a class with fewer than 2 x 2
  EXPECT_EQ(set.Count(3), 4);
  std::set<scalar> values;
  for (int i = 0; i < set.n; i++) {
    values.insert(set.x[i][0]);
    EXPECT_EQ((int)(set.x[i][0] / 100), set.labels[i]);
  }
  EXPECT_EQ(values.size(), 10u);
  EXPECT_FATAL(MulticlassUndersampleData(&set.x, &set.n, 1, 4, &set.labels, 0), 6,
               "ratio 0 below 1");
}

TEST(BalancedSubsampling, ListsNeverPassTheSampleNorTheSet)
{
  SeedRandomGenerator(17);
  struct {
    int own, other;  // instances of class c = 1 and of class 0
    scalar ratio;
    int listed, of_other;
  } cases[] = {
    {5, 5, 0.5, 5, 3},   // odd sample: other, c, other, c, other
    {9, 1, 0.8, 8, 1},   // the other class runs out; class c fills the rest
    {1, 4, 0.6, 3, 2},   // class c short of half: all of it, the rest from the other
    {2, 2, 3.0, 4, 2},   // the sample cannot pass the set
  };
  for (auto &c : cases) {
    int n = c.own + c.other;
    std::vector<int> labels(n, 0);
    std::fill(labels.begin(), labels.begin() + c.own, 1);
    int counts[2] = {c.other, c.own};
    std::vector<int> list(n + 1, -7);
    int listed = ClassImbalanceRandomSubsampling(n, labels.data(), 1, counts, list.data(), c.ratio);
    EXPECT_EQ(listed, c.listed);
    EXPECT_EQ(list[listed], -7);
    std::set<int> distinct(list.begin(), list.begin() + listed);
    EXPECT_EQ((int)distinct.size(), listed);
    int of_other = 0;
    for (int i = 0; i < listed; i++)
      of_other += labels[list[i]] == 0;
    EXPECT_EQ(of_other, c.of_other) << c.own << " " << c.other;
  }
  std::vector<int> labels = {1, 1, 0, 0, 0};
  std::vector<int> list(5);
  ASSERT_EQ(ClassImbalanceRandomSubsampling(5, labels.data(), 1, nullptr, list.data(), 0.8), 4);
  for (int i = 0; i < 4; i++)
    EXPECT_EQ(labels[list[i]], i % 2 == 0 ? 0 : 1);  // pairs: other class first
}

TEST(BalancedSubsampling, FlagsCountWhatIsFlagged)
{
  SeedRandomGenerator(19);
  std::vector<int> flags(6, 9);
  // All weight of class 1 on instance 1, of class 0 on instance 4: a sample
  // of 6 draws flags just those two.
  int labels[] = {1, 1, 1, 0, 0, 0};
  scalar weights[] = {0, 1, 0, 0, 2, 0};
  EXPECT_EQ(ClassImbalanceSubsampling(6, labels, 1, nullptr, flags.data(), weights, 1.0), 2);
  EXPECT_EQ(flags, (std::vector<int>{0, 1, 0, 0, 1, 0}));
  // Class c absent: only the other class's share is drawn.
  int others[] = {0, 0, 0, 0, 0, 0};
  scalar uniform[] = {1, 1, 1, 1, 1, 1};
  int flagged = ClassImbalanceSubsampling(6, others, 1, nullptr, flags.data(), uniform, 1.0);
  EXPECT_EQ(flagged, (int)std::count(flags.begin(), flags.end(), 1));
  EXPECT_GE(flagged, 1);
  EXPECT_LE(flagged, 3);
}

class ClassImbalanceMethod : public DefaultParameters {};

TEST_F(ClassImbalanceMethod, DispatchesAndReportsTheChangeOfSize)
{
  SeedRandomGenerator(23);
  struct {
    int method;
    int n;
    const char *line;
  } cases[] = {
    {ciNone, 40, "CI None method: 40 -> 40 instances\n"},
    {ciOversampling, 60, "CI Oversampling method: 40 -> 60 instances\n"},
    {ciUndersampling, 20, "CI Undersampling method: 40 -> 20 instances\n"},
    {ciSMOTE, 60, "CI SMOTE method: 40 -> 60 instances\n"},
  };
  for (auto &c : cases) {
    t_HeapSet set = TwoClasses(10, 30);
    p.class_imbalance_method = c.method;
    fflush(p.out_file);
    long start = ftell(p.out_file);
    ClassImbalanceMethodFor2Class(&p, &set.x, &set.n, 1, 2, &set.labels);
    EXPECT_EQ(set.n, c.n);
    std::string out = ReadStream(p.out_file).substr(start);
    fseek(p.out_file, 0, SEEK_END);
    EXPECT_EQ(out, c.line);
  }
  t_HeapSet set = TwoClasses(10, 30);
  p.class_imbalance_method = ciUndersampling;
  p.random_undersampling_ratio = 0.5;
  EXPECT_FATAL(ClassImbalanceMethodFor2Class(&p, &set.x, &set.n, 1, 2, &set.labels), 6,
               "Random undersampling ratio 0.5 below 1 would remove every majority instance");
  EXPECT_FATAL(ClassImbalanceMethodFor2Class(&p, &set.x, &set.n, 1, 3, &set.labels), 6,
               "Class-imbalance method not suitable for more than 2 classes");
}

}  // namespace
