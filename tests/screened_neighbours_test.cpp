#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <random>
#include <vector>

#include "core/distances.h"
#include "core/screened_neighbours.h"

namespace {

enum { kNormal, kTies, kMagnitudes, kOffset, kFarOffset };

// Rows of one kind: standard normal values; small integers with copies of
// earlier rows (many equal distances, ties by index); values of magnitudes
// 2^-30..2^30 (norms dominated by a few features); values near 10, and near
// 1000 with differences of 1e-3 (the margin of the screen is wide against
// the distances, so many or all rows stay candidates).
std::vector<std::vector<scalar>> Rows(int n, int d, int kind, unsigned seed)
{
  std::mt19937_64 draw(seed);
  std::normal_distribution<double> normal;
  std::uniform_int_distribution<int> small(0, 2), exponent(-30, 30);
  std::vector<std::vector<scalar>> rows(n, std::vector<scalar>(d));
  for (int i = 0; i < n; i++)
    for (int f = 0; f < d; f++) {
      scalar &v = rows[i][f];
      if (kind == kTies)
        v = i % 3 == 2 ? rows[i / 2][f] : small(draw);
      else if (kind == kMagnitudes)
        v = normal(draw) * std::ldexp(1.0, exponent(draw));
      else if (kind == kOffset)
        v = 10 + normal(draw);
      else if (kind == kFarOffset)
        v = 1000 + 1e-3 * normal(draw);
      else
        v = normal(draw);
    }
  return rows;
}

std::vector<scalar *> Pointers(std::vector<std::vector<scalar>> &rows)
{
  std::vector<scalar *> x;
  for (auto &row : rows)
    x.push_back(row.data());
  return x;
}

bool SameBits(scalar a, scalar b)
{
  return std::memcmp(&a, &b, sizeof a) == 0;
}

// The K nearest by a full sort of every exact squared distance, ties by
// index; -1 and HUGE_VAL past the rows.
void BruteNearest(const scalar *query, const std::vector<scalar *> &rows, int d, int K,
                  int *list, scalar *distances)
{
  std::vector<std::pair<scalar, int>> order;
  for (int j = 0; j < (int)rows.size(); j++)
    order.push_back({SquaredEuclideanDistance(query, rows[j], d), j});
  std::sort(order.begin(), order.end());
  for (int s = 0; s < K; s++) {
    list[s] = s < (int)order.size() ? order[s].second : -1;
    distances[s] = s < (int)order.size() ? order[s].first : HUGE_VAL;
  }
}

}  // namespace

// The screened lists are those of a full sort of exact distances, bit for
// bit, for queries that are the rows themselves (each its own nearest) and
// for other queries; K of 1, around the row count and beyond it; feature
// counts of 0 to 294; row and query counts that are not whole panels or
// blocks of queries.
TEST(ScreenedNeighbours, ListsOfAFullSortOfExactDistances)
{
  struct { int n, d, K, kind; } table[] = {
      {1, 3, 1, kNormal},       {5, 0, 3, kNormal},         {17, 1, 4, kTies},
      {40, 103, 10, kNormal},   {100, 7, 1, kTies},         {33, 294, 12, kMagnitudes},
      {16, 5, 16, kOffset},     {20, 4, 25, kNormal},       {200, 20, 64, kTies},
      {150, 12, 10, kOffset},   {61, 30, 9, kFarOffset},    {300, 103, 10, kMagnitudes},
      {257, 2, 5, kTies}};
  for (auto &c : table) {
    auto train = Rows(c.n, c.d, c.kind, 31u * c.n + c.d);
    auto others = Rows(13, c.d, c.kind, 7u * c.n + c.d);
    std::vector<scalar *> x = Pointers(train), q = Pointers(others);
    t_ScreeningPanels panels;
    BuildScreeningPanels(x.data(), c.n, c.d, &panels);
    ASSERT_TRUE(panels.usable);
    for (const std::vector<scalar *> *queries : {&x, &q}) {
      int m = (int)queries->size();
      std::vector<int> lists((size_t)m * c.K, -7), expected_list(c.K);
      std::vector<scalar> distances((size_t)m * c.K), expected(c.K);
      ASSERT_TRUE(ScreenedNearest(queries->data(), m, x.data(), &panels, c.K, lists.data(),
                                  distances.data()));
      for (int r = 0; r < m; r++) {
        BruteNearest((*queries)[r], x, c.d, c.K, expected_list.data(), expected.data());
        for (int s = 0; s < c.K; s++) {
          ASSERT_EQ(lists[(size_t)r * c.K + s], expected_list[s])
              << "n " << c.n << " d " << c.d << " K " << c.K << " kind " << c.kind << " query "
              << r << (queries == &x ? " (a row)" : "") << " slot " << s;
          ASSERT_TRUE(SameBits(distances[(size_t)r * c.K + s], expected[s]));
        }
      }
    }
  }
}

// The same lists on 300 drawn cases (the distances not asked for): row counts
// 1..80, features 0..40, K 1..n+2, every kind of rows, queries among the rows
// and beside them.
TEST(ScreenedNeighbours, DrawnCasesEqualAFullSort)
{
  std::mt19937_64 draw(2027);
  for (int trial = 0; trial < 300; trial++) {
    int n = 1 + (int)(draw() % 80), d = (int)(draw() % 41), kind = (int)(draw() % 5);
    int K = 1 + (int)(draw() % (n + 2)), m = 1 + (int)(draw() % 20);
    auto train = Rows(n, d, kind, (unsigned)draw());
    auto others = Rows(m, d, kind, (unsigned)draw());
    for (int r = 0; r < m; r += 3)
      others[r] = train[draw() % n];  // a query equal to a row
    std::vector<scalar *> x = Pointers(train), q = Pointers(others);
    t_ScreeningPanels panels;
    BuildScreeningPanels(x.data(), n, d, &panels);
    std::vector<int> lists((size_t)m * K), expected_list(K);
    std::vector<scalar> expected(K);
    ASSERT_TRUE(ScreenedNearest(q.data(), m, x.data(), &panels, K, lists.data(), nullptr));
    for (int r = 0; r < m; r++) {
      BruteNearest(q[r], x, d, K, expected_list.data(), expected.data());
      for (int s = 0; s < K; s++)
        ASSERT_EQ(lists[(size_t)r * K + s], expected_list[s])
            << "trial " << trial << " n " << n << " d " << d << " K " << K << " kind " << kind
            << " query " << r << " slot " << s;
    }
  }
}

// A value that would break the bound on the estimates' error (beyond 2^50,
// below 2^-60 but not zero, infinite or NaN) makes the rows unusable and a
// query refused, with nothing written.
TEST(ScreenedNeighbours, ValuesOutOfRangeAreRefused)
{
  struct { scalar v; bool fits; } table[] = {
      {0, true},           {-0.0, true},       {0x1p50, true},   {-0x1p50, true},
      {0x1p-60, true},     {1e-3, true},       {0x1.0000000000001p50, false},
      {0x1.fffffffffffffp-61, false},          {1e-300, false},  {-1e300, false},
      {HUGE_VAL, false},   {-HUGE_VAL, false}, {NAN, false}};
  for (auto &c : table) {
    EXPECT_EQ(ScreenableValue(c.v), c.fits) << c.v;
    auto rows = Rows(20, 3, kNormal, 5);
    std::vector<scalar *> x = Pointers(rows);
    t_ScreeningPanels clean;
    BuildScreeningPanels(x.data(), 20, 3, &clean);
    ASSERT_TRUE(clean.usable);
    rows[11][1] = c.v;
    t_ScreeningPanels panels;
    BuildScreeningPanels(x.data(), 20, 3, &panels);
    EXPECT_EQ(panels.usable, c.fits) << c.v;
    std::vector<int> lists(8 * 2, -7);
    std::vector<scalar> distances(8 * 2, -7);
    std::vector<scalar *> queries(x.begin() + 4, x.begin() + 12);
    EXPECT_EQ(ScreenedNearest(queries.data(), 8, x.data(), &clean, 2, lists.data(),
                              distances.data()),
              c.fits)
        << c.v;
    if (!c.fits) {
      EXPECT_TRUE(std::all_of(lists.begin(), lists.end(), [](int i) { return i == -7; }));
    }
  }
}

// Every instruction set's dot products equal, bit for bit, the plain loop
// that rounds the values to floats and adds their products feature by
// feature: the copies differ in width only.
TEST(ScreenedNeighbours, DotsOfEveryInstructionSetEqualThePlainFloatLoop)
{
  struct { int n, d, q; } table[] = {{1, 1, 1}, {17, 5, 7}, {40, 103, 13}, {33, 294, 6}};
  for (auto &c : table) {
    auto rows = Rows(c.n, c.d, kMagnitudes, 3u + c.n);
    auto others = Rows(c.q, c.d, kNormal, 4u + c.n);
    std::vector<scalar *> x = Pointers(rows), q = Pointers(others);
    t_ScreeningPanels panels;
    BuildScreeningPanels(x.data(), c.n, c.d, &panels);
    int sets = 0;
    for (int set = 0; set <= 2; set++) {
      std::vector<float> dots((size_t)c.q * c.n);
      if (!ScreeningDotsWith(set, q.data(), c.q, &panels, dots.data()))
        continue;
      sets++;
      for (int r = 0; r < c.q; r++)
        for (int j = 0; j < c.n; j++) {
          float sum = 0;
          for (int f = 0; f < c.d; f++)
            sum += (float)q[r][f] * (float)x[j][f];
          ASSERT_EQ(dots[(size_t)r * c.n + j], sum)
              << "set " << set << " n " << c.n << " d " << c.d << " query " << r << " row " << j;
        }
    }
    EXPECT_GE(sets, 1);
  }
}
