/*
 * Tests DataPartition, which deals a set into S strata of bounded size by one of several methods,
 * and the two stratified sampling helpers. t_Set builds a tie-free dense or sparse set and
 * t_Strata allocates the strata arrays the way a caller does. Partition joins both in one
 * DataPartition call, after which ExpectSoundStrata, ClassSpread and Sizes check placement, class
 * balance and the size profile. Further tests cover value-ordered splits, instance numbering and
 * reproducibility, fatal stops for requests that cannot be met, and the class quotas of stratified
 * samples.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "core/catalogue.h"
#include "core/memory.h"
#include "core/random.h"
#include "data/partition.h"
#include "numeric_sets.h"
#include "test_util.h"

namespace {

// n instances of d inputs without ties, classes dealt as given by class_of;
// with sparse set, every third input of each row is zero and the rows are
// also kept in sparse form.
struct t_Set {
  t_Matrix x;
  std::vector<int> labels;
  int classes;
  // In sparse form each row keeps its nonzero values in stored and their inputs, numbered from 1,
  // in lists; sparse_rows and index point into these vectors, so they must not be resized
  // afterwards.
  std::vector<std::vector<scalar>> stored;
  std::vector<std::vector<int>> lists;
  std::vector<scalar *> sparse_rows;
  std::vector<int *> index;

  t_Set(int n, int d, int c, bool sparse = false) : x(n, d), labels(n), classes(c)
  {
    for (int i = 0; i < n; i++) {
      for (int j = 0; j < d; j++)
        x.values[i][j] = (sparse && (i + j) % 3 == 0) ? 0 : 10 * sin(1.3 * i + 2.1 * j + 0.7 * i * j);
      // Classes are interleaved along the rows; with c = 2, rows 0 to 4 get 0, 1, 0, 0, 1.
      labels[i] = (i * 7 + i / 3) % c;
    }
    x.Point();
    if (!sparse)
      return;
    stored.resize(n);
    lists.resize(n);
    for (int i = 0; i < n; i++) {
      for (int j = 0; j < d; j++)
        if (x.values[i][j] != 0) {
          stored[i].push_back(x.values[i][j]);
          lists[i].push_back(j + 1);
        }
      // Each sparse row ends with a stored 0 and an index of -1, so the row length needs no
      // separate count.
      stored[i].push_back(0);
      lists[i].push_back(-1);
      sparse_rows.push_back(stored[i].data());
      index.push_back(lists[i].data());
    }
  }
  // Only the sparse constructor fills index, so any set built dense reads as dense.
  bool sparse() const { return !index.empty(); }
  scalar **rows() { return sparse() ? sparse_rows.data() : x.r(); }
  // A dense set passes a null index list to DataPartition.
  int **idx() { return sparse() ? index.data() : nullptr; }
  int n() const { return x.n(); }
};

// Strata arrays as a caller allocates them: S strata of max_size entries.
struct t_Strata {
  int S, max_size;
  // For stratum s and slot j: data holds the row pointer, labels the class, list the instance
  // number, index the sparse index list and selection a flag; instances holds each stratum's fill.
  scalar ***data;
  int *instances, **labels, **list, ***index, **selection;

  // Every array has S strata of max entries; DataPartition receives the addresses of these
  // pointers.
  t_Strata(int strata, int max) : S(strata), max_size(max)
  {
    data = (scalar ***)AllocateMemory(S, sizeof(scalar **), "test");
    instances = AllocateIntegerVector(S, "test");
    labels = (int **)AllocateMemory(S, sizeof(int *), "test");
    list = (int **)AllocateMemory(S, sizeof(int *), "test");
    index = (int ***)AllocateMemory(S, sizeof(int **), "test");
    selection = (int **)AllocateMemory(S, sizeof(int *), "test");
    for (int s = 0; s < S; s++) {
      data[s] = (scalar **)AllocateMemory(max, sizeof(scalar *), "test");
      labels[s] = AllocateIntegerVector(max, "test");
      list[s] = AllocateIntegerVector(max, "test");
      index[s] = (int **)AllocateMemory(max, sizeof(int *), "test");
      selection[s] = AllocateIntegerVector(max, "test");
    }
  }
  ~t_Strata()
  {
    for (int s = 0; s < S; s++) {
      FreeMemory((void **)&data[s]);
      FreeIntegerVector(&labels[s]);
      FreeIntegerVector(&list[s]);
      FreeMemory((void **)&index[s]);
      FreeIntegerVector(&selection[s]);
    }
    FreeMemory((void **)&data);
    FreeIntegerVector(&instances);
    FreeMemory((void **)&labels);
    FreeMemory((void **)&list);
    FreeMemory((void **)&index);
    FreeMemory((void **)&selection);
  }
  // The instance numbers in stratum s, limited to its fill.
  std::vector<int> Members(int s) const { return std::vector<int>(list[s], list[s] + instances[s]); }
};

struct t_Request {
  int method;
  bool stratified = false;
  bool use_pcs = false;
  // Left null, list entries are row positions; otherwise they come from this numbering, as the
  // numbering test below checks by subtracting its offset of 100.
  const int *numbering = nullptr;
};

t_Parameters Parameters(bool use_pcs)
{
  t_Parameters p = {};
  SetDefaultsParameterValues(&p);
  p.show_progress = 0;
  p.use_pcs = use_pcs;
  // No progress is shown and no output file is given to the call.
  p.out_file = nullptr;
  return p;
}

void Partition(t_Set &set, t_Strata &strata, const t_Request &r)
{
  t_Parameters p = Parameters(r.use_pcs);
  // S is passed by address, so DataPartition may change the stratum count; the capacity is passed
  // by value.
  DataPartition(&p, set.rows(), set.n(), set.labels.data(), r.numbering, &strata.S,
                &strata.data, &strata.instances, &strata.labels, set.classes, &strata.list,
                set.idx(), &strata.index, set.x.d(), strata.max_size,
                r.method, r.stratified, &strata.selection);
}

// Every instance lies in exactly one stratum, within capacity, with its row,
// label, index list and a selection of 1.
void ExpectSoundStrata(t_Set &set, const t_Strata &strata)
{
  std::vector<int> seen(set.n(), 0);
  for (int s = 0; s < strata.S; s++) {
    ASSERT_LE(strata.instances[s], strata.max_size) << "stratum " << s;
    for (int j = 0; j < strata.instances[s]; j++) {
      int i = strata.list[s][j];
      ASSERT_TRUE(i >= 0 && i < set.n()) << i;
      seen[i]++;
      // Pointer equality: strata refer to the caller's rows rather than copies of them.
      EXPECT_EQ(strata.data[s][j], set.rows()[i]);
      EXPECT_EQ(strata.labels[s][j], set.labels[i]);
      EXPECT_EQ(strata.selection[s][j], 1);
      if (set.sparse()) {
        EXPECT_EQ(strata.index[s][j], set.index[i]);
      }
    }
  }
  EXPECT_EQ(seen, std::vector<int>(set.n(), 1));
}

// Largest difference between the strata in the count of any one class.
int ClassSpread(const t_Set &set, const t_Strata &strata)
{
  int spread = 0;
  for (int c = 0; c < set.classes; c++) {
    // low starts at n, above any count a stratum can hold.
    int low = set.n(), high = 0;
    for (int s = 0; s < strata.S; s++) {
      int k = (int)std::count(strata.labels[s], strata.labels[s] + strata.instances[s], c);
      low = std::min(low, k);
      high = std::max(high, k);
    }
    // Class counts of 3, 4 and 4 across three strata give a spread of 1 for that class; the result
    // is the largest over classes.
    spread = std::max(spread, high - low);
  }
  return spread;
}

std::vector<int> Sizes(const t_Strata &strata)
{
  // Sorted, so expectations do not depend on which stratum received which share.
  std::vector<int> sizes(strata.instances, strata.instances + strata.S);
  std::sort(sizes.begin(), sizes.end());
  return sizes;
}

}  // namespace

TEST(DataPartition, EveryMethodPlacesEveryInstanceOnceWithinCapacity)
{
  struct t_Case {
    const char *name;
    int method;
    bool stratified, use_pcs, sparse;
    int n, d, classes, S, max_size;
    std::vector<int> sizes;  // sorted stratum sizes, when fixed
    // For example, 30 instances of 3 classes dealt to 4 strata give sizes 7, 7, 8, 8 with no class
    // differing by more than 1 between strata.
    int class_spread;        // bound on a class's count difference between strata, or -1
  } cases[] = {
      {"Random", pRANDOM, false, false, false, 10, 3, 2, 3, 4, {3, 3, 4}, -1},
      {"Random stratified", pRANDOM, true, false, false, 30, 3, 3, 4, 8, {7, 7, 8, 8}, 1},
      {"Random sparse", pRANDOM, false, false, true, 17, 4, 2, 5, 4, {}, -1},
      {"single stratum", pEQUAL, false, false, true, 9, 3, 2, 1, 9, {9}, -1},
      {"Equal", pEQUAL, false, false, false, 32, 3, 2, 8, 4, {4, 4, 4, 4, 4, 4, 4, 4}, -1},
      {"Equal with PCs", pEQUAL, false, true, false, 32, 4, 2, 4, 8, {8, 8, 8, 8}, -1},
      {"Equal, more levels than inputs", pEQUAL, false, false, false, 32, 1, 2, 8, 4,
       {4, 4, 4, 4, 4, 4, 4, 4}, -1},
      {"Equal, strata no power of two", pEQUAL, false, false, false, 32, 3, 2, 6, 6, {}, -1},
      {"Equal stratified", pEQUAL, true, false, false, 40, 3, 2, 4, 10, {}, 2},
      {"Equal sparse with PCs", pEQUAL, false, true, true, 24, 5, 2, 4, 6, {6, 6, 6, 6}, -1},
      {"Board", pBOARD, false, false, false, 32, 3, 2, 4, 8, {8, 8, 8, 8}, -1},
      {"Board stratified", pBOARD, true, false, false, 30, 3, 3, 3, 12, {}, -1},
      {"RProtos", pRPROTOS, false, false, false, 30, 3, 2, 4, 8, {}, -1},
      {"RProtos sparse", pRPROTOS, false, false, true, 30, 6, 2, 4, 8, {}, -1},
      {"OneInput", pOneInput, false, false, false, 22, 3, 2, 4, 6, {}, -1},
      {"OneInput stratified", pOneInput, true, false, true, 40, 4, 2, 4, 12, {}, -1},
      {"GrandTour", pGrandTour, false, false, false, 25, 4, 2, 5, 5, {5, 5, 5, 5, 5}, -1},
      {"GrandTour with PCs", pGrandTour, false, true, false, 25, 4, 2, 5, 5, {5, 5, 5, 5, 5}, -1},
      {"GrandTour sparse", pGrandTour, false, false, true, 25, 4, 2, 5, 6, {}, -1},
      {"GrandTour stratified", pGrandTour, true, false, false, 30, 4, 3, 3, 12, {}, -1},
      {"2DGrandTour", p2DGrandTour, false, false, false, 45, 4, 2, 9, 6, {}, -1},
      {"2DGrandTour, strata no square", p2DGrandTour, false, false, true, 40, 4, 2, 7, 8, {}, -1},
      {"2DGrandTour stratified", p2DGrandTour, true, false, false, 40, 4, 2, 4, 12, {}, -1},
      {"kMeans", pkMeans, false, false, false, 30, 2, 2, 3, 5, {}, -1},
      {"kMeans sparse", pkMeans, true, false, true, 30, 4, 2, 2, 7, {}, -1},
      {"kMeans, more strata than instances", pkMeans, false, false, false, 4, 2, 2, 9, 4, {1, 1, 1, 1}, -1},
  };
  for (auto &c : cases) {
    SCOPED_TRACE(c.name);
    // A fixed seed makes the random methods repeatable across runs of the test.
    SeedRandomGenerator(17);
    t_Set set(c.n, c.d, c.classes, c.sparse);
    // Copies are taken before the call so any change to the caller's dense or sparse values is
    // caught.
    t_Matrix original = set.x;
    auto original_stored = set.stored;
    t_Strata strata(c.S, c.max_size);
    Partition(set, strata, {c.method, c.stratified, c.use_pcs});
    ExpectSoundStrata(set, strata);
    if (!c.sizes.empty()) {
      EXPECT_EQ(Sizes(strata), c.sizes);
    }
    if (c.class_spread >= 0) {
      EXPECT_LE(ClassSpread(set, strata), c.class_spread);
    }
    EXPECT_EQ(set.x.values, original.values) << "the caller's data changed";
    EXPECT_EQ(set.stored, original_stored) << "the caller's data changed";
  }
}

TEST(DataPartition, MedianAndBlockSplitsFollowTheSortedInput)
{
  // One input: the sort order is the value order, so the strata are ranges.
  t_Set set(24, 1, 2);
  std::vector<scalar> values(24);
  // Gives the lowest and highest input value among a stratum's members.
  auto range = [&](const t_Strata &strata, int s) {
    std::vector<scalar> v;
    for (int i : strata.Members(s))
      v.push_back(set.x.values[i][0]);
    std::sort(v.begin(), v.end());
    return std::make_pair(v.front(), v.back());
  };
  // Equal over 2 levels: the upper half goes to cell 1, then the upper half of
  // each cell to cell + 2, so the quarters in value order are cells 0, 2, 1, 3.
  // Board moves the lower halves instead: 3, 1, 2, 0.
  // OneInput cuts the sorted order into blocks 0, 1, 2, 3.
  struct t_Case {
    int method;
    std::vector<int> order;
  } cases[] = {{pEQUAL, {0, 2, 1, 3}}, {pBOARD, {3, 1, 2, 0}}, {pOneInput, {0, 1, 2, 3}}};
  for (auto &c : cases) {
    SCOPED_TRACE(c.method);
    t_Strata strata(4, 6);
    Partition(set, strata, {c.method});
    EXPECT_EQ(Sizes(strata), (std::vector<int>{6, 6, 6, 6}));
    // Each stratum in the expected order must lie wholly below the next one in value.
    for (int k = 0; k + 1 < 4; k++)
      EXPECT_LT(range(strata, c.order[k]).second, range(strata, c.order[k + 1]).first);
  }
}

TEST(DataPartition, NumberingAndReproducibility)
{
  t_Set set(12, 2, 3);
  std::vector<int> numbering(12);
  // The offset of 100 makes numbered entries differ from row positions, so a mix-up shows at once.
  for (int i = 0; i < 12; i++)
    numbering[i] = 100 + i;
  std::vector<std::vector<int>> first;
  for (int run = 0; run < 2; run++) {
    // Both runs use the same seed, so the stratified random deal must place the same instances in
    // the same slots.
    SeedRandomGenerator(99);
    t_Strata strata(3, 5);
    Partition(set, strata, {pRANDOM, true, false, numbering.data()});
    std::vector<std::vector<int>> members;
    for (int s = 0; s < 3; s++) {
      members.push_back(strata.Members(s));
      for (int j = 0; j < strata.instances[s]; j++)
        EXPECT_EQ(strata.data[s][j], set.x.r()[strata.list[s][j] - 100]);
    }
    if (run == 0)
      first = members;
    else
      EXPECT_EQ(members, first);
  }
}

TEST(DataPartition, RequestsThatCannotBeMetStop)
{
  struct t_Case {
    const char *name;
    int method;
    bool stratified;
    int n, S, max_size, classes;
    int code;
    const char *message;
  } cases[] = {
      {"stratum below n / S", pRANDOM, false, 10, 3, 2, 2, 9, "Unexpected result: Stratum size exceeded"},
      {"strata too small together", pRANDOM, false, 10, 3, 3, 2, 9,
       "DataPartition: 10 instances do not fit in 3 strata of at most 3"},
      {"stratified round-robin", pRANDOM, true, 10, 3, 3, 2, 9, "do not fit in 3 strata"},
      {"single stratum", pEQUAL, false, 10, 1, 9, 2, 9, "Stratum size exceeded"},
      {"median splits", pEQUAL, false, 10, 4, 2, 2, 9, "do not fit in 4 strata"},
      {"Bagging", pBagging, false, 10, 3, 5, 2, 1,
       "Not yet implemented: Bagging/k Clustering/Decoupled partitions"},
      {"kClustering", pkClustering, false, 10, 3, 5, 2, 1, "Bagging/k Clustering/Decoupled partitions"},
      {"Decoupled", pDecoupled, false, 10, 3, 5, 2, 1, "Bagging/k Clustering/Decoupled partitions"},
      {"no strata", pRANDOM, false, 10, 0, 5, 2, 6, "DataPartition: 0 strata"},
      {"label outside the classes", pOneInput, true, 10, 2, 5, 1, 6, "outside 0..0"},
      {"k-means clusters of no instance", pkMeans, false, 10, 2, 0, 2, 6,
       "maximum cluster size below 1"},
  };
  for (auto &c : cases) {
    SCOPED_TRACE(c.name);
    t_Set set(c.n, 2, 2);
    set.classes = c.classes;
    // At least one stratum of one entry is allocated, then max_size is set back to the case's
    // value; S is copied so a count of 0 still reaches DataPartition.
    t_Strata strata(std::max(c.S, 1), std::max(c.max_size, 1));
    strata.max_size = c.max_size;
    int S = c.S;
    t_Parameters p = Parameters(false);
    EXPECT_FATAL(DataPartition(&p, set.rows(), c.n, set.labels.data(), nullptr, &S, &strata.data,
                               &strata.instances, &strata.labels, set.classes, &strata.list,
                               nullptr, nullptr, 2, c.max_size, c.method, c.stratified, nullptr),
                 c.code, c.message);
  }
}

TEST(StratifiedRandomSample, QuotasFollowTheClassShares)
{
  struct t_Case {
    std::vector<int> class_sizes;
    int m;
    // Lists every per-class count a correct draw may give, since a quota that falls on a half can
    // round either way.
    std::vector<std::vector<int>> allowed;  // per-class counts the draw may give
  } cases[] = {
      {{50, 30, 20}, 10, {{5, 3, 2}}},
      {{55, 45}, 10, {{6, 4}, {5, 5}}},
      {{3, 1}, 4, {{3, 1}}},
      {{7}, 0, {{0}}},
  };
  for (auto &c : cases) {
    std::vector<int> labels;
    for (int k = 0; k < (int)c.class_sizes.size(); k++)
      labels.insert(labels.end(), c.class_sizes[k], k);
    int n = (int)labels.size(), classes = (int)c.class_sizes.size();
    // Rotating by n / 3 moves a block of labels to the end, so classes no longer start at position
    // 0; for {3, 1} the labels 0, 0, 0, 1 become 0, 0, 1, 0.
    std::rotate(labels.begin(), labels.begin() + n / 3, labels.end());  // classes interleaved
    t_Matrix x(n, 1);
    for (int seed = 1; seed <= 5; seed++) {
      SeedRandomGenerator(seed);
      scalar **s_data;
      int *s_labels, *list;
      StratifiedRandomSample(x.r(), n, labels.data(), &s_data, &s_labels, c.m, classes, &list,
                             nullptr, nullptr);
      std::vector<int> counts(classes, 0), members(list, list + c.m);
      for (int k = 0; k < c.m; k++) {
        counts[s_labels[k]]++;
        EXPECT_EQ(s_labels[k], labels[list[k]]);
        EXPECT_EQ(s_data[k], x.r()[list[k]]);
        // Sampled labels may not decrease, so the sample holds the classes one after the other.
        EXPECT_TRUE(k == 0 || s_labels[k] >= s_labels[k - 1]) << "classes one after the other";
      }
      std::sort(members.begin(), members.end());
      // After sorting, std::unique leaving the end unchanged means no instance appears twice.
      EXPECT_EQ(std::unique(members.begin(), members.end()), members.end()) << "drawn twice";
      EXPECT_NE(std::find(c.allowed.begin(), c.allowed.end(), counts), c.allowed.end())
          << counts[0];

      // The caller-owned form makes the same draw.
      SeedRandomGenerator(seed);
      std::vector<scalar *> rows(c.m);
      std::vector<int> row_labels(c.m);
      StratifiedSample(x.r(), n, labels.data(), rows.data(), row_labels.data(), c.m, classes);
      EXPECT_EQ(rows, std::vector<scalar *>(s_data, s_data + c.m));
      EXPECT_EQ(row_labels, std::vector<int>(s_labels, s_labels + c.m));
      // StratifiedRandomSample allocates its three outputs, which the caller frees.
      FreeMemory((void **)&s_data);
      FreeIntegerVector(&s_labels);
      FreeIntegerVector(&list);
    }
  }
}

TEST(StratifiedRandomSample, SampleLargerThanTheSetStops)
{
  t_Matrix x(3, 1);
  std::vector<int> labels = {0, 1, 0};
  scalar **s_data;
  int *s_labels;
  // Asking for more instances than exist stops with exit code 9, naming both counts.
  EXPECT_FATAL(StratifiedRandomSample(x.r(), 3, labels.data(), &s_data, &s_labels, 4, 2, nullptr,
                                      nullptr, nullptr),
               9, "StratifiedRandomSample: a sample of 4 from 3 instances");
  EXPECT_FATAL(StratifiedSample(x.r(), 0, labels.data(), &s_data[0], labels.data(), 1, 2), 9,
               "StratifiedSample: a sample of 1 from 0 instances");
}
