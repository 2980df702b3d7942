/*
 * Checks ConstructAllNeighborsCache, which gives each instance a row listing the instance numbers
 * by increasing distance and, on request, the matrix of distances. In leave-one-out mode each
 * instance is last in its own row and its stored self-distance is 1e21; otherwise it comes first
 * at distance 0. The tests also cover ties, rebuilding through the cached row count and sparse
 * input matching dense input. NeighboursCacheBytes is checked for sizes whose arithmetic needs
 * wide integers.
 */
#include <gtest/gtest.h>

#include <vector>

#include "core/memory.h"
#include "core/neighbours_cache.h"

// Copies the first n neighbour numbers of row i so that rows compare as vectors.
static std::vector<int> Row(cachecell **cache, int i, int n)
{
  return std::vector<int>(cache[i], cache[i] + n);
}

TEST(NeighboursCache, PointsOnALineWithAndWithoutLeaveOneOut)
{
  scalar values[3] = {0, 1, 3};
  scalar *x[3] = {&values[0], &values[1], &values[2]};
  // With points 0, 1 and 3, row 0 in leave-one-out mode lists instance 1 (distance 1), then 2
  // (distance 3), then itself.
  struct { bool loo; std::vector<std::vector<int>> rows; scalar diagonal; } cases[] = {
    {true, {{1, 2, 0}, {0, 2, 1}, {1, 0, 2}}, 1e21},
    {false, {{0, 1, 2}, {1, 0, 2}, {2, 1, 0}}, 0},
  };
  for (auto &c : cases) {
    scalar **distances;
    cachecell **cache;
    ConstructAllNeighborsCache(x, 3, 1, &distances, &cache, nullptr, nullptr, nullptr, c.loo);
    for (int i = 0; i < 3; i++) {
      EXPECT_EQ(Row(cache, i, 3), c.rows[i]) << "row " << i << " loo " << c.loo;
      EXPECT_EQ(distances[i][i], c.diagonal);
    }
    // Distances are plain distances, not squared: 3 between points 0 and 3.
    EXPECT_EQ(distances[0][2], 3);
    EXPECT_EQ(distances[2][1], 2);
    FreeCacheMatrix(&cache, 3);
    FreeScalarMatrix(&distances, 3);
  }
  // Points further apart than the square root of the stored diagonal: each
  // instance still ends its own leave-one-out row.
  scalar far[3] = {0, 1e12, 3e12};
  scalar *y[3] = {&far[0], &far[1], &far[2]};
  cachecell **cache;
  // A null distance argument builds the cache without returning the distance matrix.
  ConstructAllNeighborsCache(y, 3, 1, nullptr, &cache, nullptr, nullptr, nullptr, true);
  for (int i = 0; i < 3; i++)
    EXPECT_EQ(Row(cache, i, 3), cases[0].rows[i]) << "row " << i;
  FreeCacheMatrix(&cache, 3);
}

TEST(NeighboursCache, IdenticalInstancesComeFirstInIndexOrder)
{
  // Instances 0 and 2 coincide, so both rows start with 0, then 2: ties keep index order even
  // before the row's own instance.
  scalar values[3] = {5, 2, 5};
  scalar *x[3] = {&values[0], &values[1], &values[2]};
  cachecell **cache;
  ConstructAllNeighborsCache(x, 3, 1, nullptr, &cache, nullptr, nullptr, nullptr, false);
  EXPECT_EQ(Row(cache, 0, 3), (std::vector<int>{0, 2, 1}));
  EXPECT_EQ(Row(cache, 2, 3), (std::vector<int>{0, 2, 1}));
  FreeCacheMatrix(&cache, 3);
}

TEST(NeighboursCache, RebuildsInPlaceForAnotherSize)
{
  scalar values[6] = {0, 4, 1, 9, 3, 7};
  scalar *x[6];
  for (int i = 0; i < 6; i++)
    x[i] = &values[i];
  // Null pointers and a cached count of 0 tell the first call that there is nothing to release.
  cachecell **cache = nullptr;
  scalar **distances = nullptr;
  int cached = 0;
  ConstructAllNeighborsCache(x, 5, 1, &distances, &cache, nullptr, &cached, nullptr, true);
  EXPECT_EQ(cached, 5);
  // Shrinking to 3 rows over the values 0, 4, 1: row 0 lists instance 2 (distance 1), then 1
  // (distance 4), then itself.
  ConstructAllNeighborsCache(x, 3, 1, &distances, &cache, nullptr, &cached, nullptr, true);
  EXPECT_EQ(cached, 3);
  EXPECT_EQ(Row(cache, 0, 3), (std::vector<int>{2, 1, 0}));
  // Growing to 6 rows, row 5 (value 7) gets distances 7, 3, 6, 2 and 4, giving the order 3, 1, 4,
  // 2, 0 and then itself.
  ConstructAllNeighborsCache(x, 6, 1, &distances, &cache, nullptr, &cached, nullptr, true);
  EXPECT_EQ(cached, 6);
  EXPECT_EQ(Row(cache, 5, 6), (std::vector<int>{3, 1, 4, 2, 0, 5}));
  EXPECT_EQ(distances[5][3], 2);
  // A size of 0 releases both matrices, sets them to null and sets the count to 0.
  ConstructAllNeighborsCache(x, 0, 1, &distances, &cache, nullptr, &cached, nullptr, true);
  EXPECT_EQ(cache, nullptr);
  EXPECT_EQ(distances, nullptr);
  EXPECT_EQ(cached, 0);
}

TEST(NeighboursCache, SparseRowsGiveTheRowsOfTheirDenseEquivalent)
{
  const int n = 6, d = 5;
  scalar dense[n][d] = {{0, 1, 0, 0, 2}, {0, 0, 0, 0, 0}, {3, 0, 0, 1, 0},
                        {0, 1, 0, 0, 1}, {1, 1, 1, 1, 1}, {0, 0, 2, 0, 0}};
  scalar *x[n];
  // Each sparse row keeps its nonzeros with 1-based feature numbers and ends its index list with
  // -1.
  std::vector<std::vector<scalar>> values(n);
  std::vector<std::vector<int>> indices(n);
  scalar *sx[n];
  int *si[n];
  for (int i = 0; i < n; i++) {
    x[i] = dense[i];
    for (int f = 0; f < d; f++)
      if (dense[i][f] != 0) {
        values[i].push_back(dense[i][f]);
        indices[i].push_back(f + 1);
      }
    values[i].push_back(0);  // keeps data() valid for an empty row
    indices[i].push_back(-1);
    sx[i] = values[i].data();
    si[i] = indices[i].data();
  }
  for (bool loo : {true, false}) {
    cachecell **a, **b;
    ConstructAllNeighborsCache(x, n, d, nullptr, &a, nullptr, nullptr, nullptr, loo);
    // Passing the index lists makes the builder read sx as sparse rows.
    ConstructAllNeighborsCache(sx, n, d, nullptr, &b, si, nullptr, nullptr, loo);
    for (int i = 0; i < n; i++)
      EXPECT_EQ(Row(a, i, n), Row(b, i, n));
    FreeCacheMatrix(&a, n);
    FreeCacheMatrix(&b, n);
  }
}

TEST(NeighboursCache, SizeEstimateDoesNotOverflow)
{
  // For 23000 instances the estimate is n × (n + 2) × 4 bytes; for 250000, n squared alone exceeds
  // a 32-bit int, so a positive result shows the product does not overflow.
  EXPECT_EQ(NeighboursCacheBytes(23000), 23000LL * 23002 * 4);
  EXPECT_GT(NeighboursCacheBytes(250000), 0);
}
