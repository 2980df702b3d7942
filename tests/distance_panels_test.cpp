#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <random>
#include <vector>

#include "core/distance_panels.h"
#include "core/distances.h"

namespace {

// Rows whose squared distances depend on the order of the additions: values
// of very different magnitudes, small integers that make many distances tie,
// and copies of earlier rows (distance zero).
std::vector<std::vector<scalar>> AwkwardRows(int n, int d, unsigned seed)
{
  std::mt19937_64 draw(seed);
  std::uniform_real_distribution<double> unit(-1, 1);
  std::uniform_int_distribution<int> small(0, 2), kind(0, 3), exponent(-30, 30);
  std::vector<std::vector<scalar>> rows(n, std::vector<scalar>(d));
  for (int i = 0; i < n; i++) {
    int how = kind(draw);
    for (int f = 0; f < d; f++) {
      if (how == 0 && i > 0)
        rows[i][f] = rows[i / 2][f];
      else if (how == 1)
        rows[i][f] = small(draw);
      else
        rows[i][f] = unit(draw) * std::ldexp(1.0, exponent(draw));
    }
  }
  return rows;
}

bool SameBits(scalar a, scalar b)
{
  return std::memcmp(&a, &b, sizeof a) == 0;
}

// The naive sum, in feature order and in long double: close to every
// correctly summed value, but not always equal to it bit for bit.
long double PlainSum(const std::vector<scalar> &a, const std::vector<scalar> &b)
{
  long double sum = 0;
  for (size_t f = 0; f < a.size(); f++)
    sum += (long double)(a[f] - b[f]) * (a[f] - b[f]);
  return sum;
}

}  // namespace

// Every distance from a panel equals SquaredEuclideanDistance to the bit, for
// feature counts around the blocks of 32 and row counts that leave the last
// panel part empty, with every instruction set the processor has.
TEST(DistancePanels, SameBitsAsOneByOne)
{
  struct { int n, d; } table[] = {{1, 0},   {1, 1},   {7, 5},    {8, 31},  {9, 32},
                                  {17, 33}, {23, 64}, {40, 103}, {13, 294}};
  int order_sensitive = 0;
  for (auto &c : table) {
    auto rows = AwkwardRows(c.n, c.d, 7919u * c.n + c.d);
    std::vector<scalar *> x(c.n);
    for (int i = 0; i < c.n; i++)
      x[i] = rows[i].data();
    t_DensePanels panels;
    BuildDensePanels(x.data(), c.n, c.d, &panels);
    ASSERT_EQ(panels.count, (c.n + PANEL_ROWS - 1) / PANEL_ROWS);
    int sets = 0;
    for (int set = 0; set <= 2; set++) {
      // One cell past the end stays untouched.
      std::vector<scalar> out(c.n + 1, -1.0);
      for (int q = 0; q < c.n; q++) {
        if (!PanelDistancesWith(set, x[q], &panels, 0, panels.count, out.data()))
          break;
        sets += q == 0;
        ASSERT_EQ(out[c.n], -1.0);
        for (int j = 0; j < c.n; j++) {
          scalar one = SquaredEuclideanDistance(x[q], x[j], c.d);
          ASSERT_TRUE(SameBits(out[j], one))
              << "n " << c.n << " d " << c.d << " set " << set << " rows " << q << ", " << j
              << ": " << out[j] << " against " << one;
          EXPECT_NEAR(out[j], (double)PlainSum(rows[q], rows[j]), 1e-12 * out[j]);
          order_sensitive += !SameBits(one, (double)PlainSum(rows[q], rows[j]));
        }
      }
    }
    EXPECT_GE(sets, 1);
  }
  // The data would reveal an addition out of order.
  EXPECT_GT(order_sensitive, 0);
}

// A range of panels writes the distances of its rows only, from the first.
TEST(DistancePanels, RangeOfPanels)
{
  const int n = 21, d = 40;
  auto rows = AwkwardRows(n, d, 3);
  std::vector<scalar *> x(n);
  for (int i = 0; i < n; i++)
    x[i] = rows[i].data();
  t_DensePanels panels;
  BuildDensePanels(x.data(), n, d, &panels);
  ASSERT_EQ(panels.count, 3);
  std::vector<scalar> out(n, -1.0);
  PanelDistances(x[4], &panels, 1, 3, out.data());
  for (int j = 0; j < n - PANEL_ROWS; j++)
    EXPECT_TRUE(SameBits(out[j], SquaredEuclideanDistance(x[4], x[PANEL_ROWS + j], d))) << j;
  for (int j = n - PANEL_ROWS; j < n; j++)
    EXPECT_EQ(out[j], -1.0) << j;
}
