/*
 * Tests the core helpers: error reporting and replaceable error handlers, allocation sizing and
 * matrix allocation and release, the random helpers, every Euclidean distance variant, vector
 * searches, comparators and centring, and recursive file search. The random and distance tests
 * reseed the shared process generator, record draws, reseed and replay the expected formula, so
 * each depends on the exact order of calls to that generator. Fatal paths are checked with
 * EXPECT_FATAL from test_util.h, given the expression, the expected exit code and an anchored
 * pattern for the printed message. File search runs in a fresh temporary directory tree for each
 * test.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string>
#include <sys/stat.h>
#include <vector>

#include "core/distances.h"
#include "core/errors.h"
#include "core/files.h"
#include "core/memory.h"
#include "core/random.h"
#include "core/vectors.h"
#include "test_util.h"


TEST(ErrorExit, PrintsCodeNameAndMessageAndExitsWithCode)
{
  // Code 4 prints its name, a colon, the message and a newline, then exits with status 4; the
  // anchors reject any other output.
  EXPECT_FATAL(OnErrorExit(4, "MeanCorrect: cent"), 4, "^Memory error: MeanCorrect: cent\n$");
  struct { int code; const char *name; } table[] = {
    {0, "No error"}, {1, "Not yet implemented"}, {2, "Unspecified error"}, {3, "File error"},
    {4, "Memory error"}, {5, "Read failed"}, {6, "Invalid arguments"}, {7, "PVM error"},
    {8, "Numerical error"}, {9, "Unexpected result"}, {10, "Deprecated"}, {11, "MPI error"}};
  for (auto &row : table)
    EXPECT_STREQ(ErrorCodeName(row.code), row.name);
}

namespace {
// Carries the code and message out of OnErrorExit as an exception, so the test keeps running
// instead of the process ending.
struct t_Stop { int code; std::string message; };
void ThrowStop(int code, const char *message) { throw t_Stop{code, message}; }
// Returns without stopping, to show that OnErrorExit still exits after a handler that returns.
void ReturningHandler(int, const char *) {}
}

TEST(ErrorExit, HandlerTakesOverAndDefaultComesBack)
{
  // SetErrorHandler returns the handler it replaces, so nullptr here means none was installed; the
  // ASSERT stops the test otherwise.
  ASSERT_EQ(SetErrorHandler(ThrowStop), nullptr);
  try {
    OnErrorExit(6, "DifferentialEvolutionInstanceSelection: NP");
    // Reached only if the handler returned instead of throwing.
    ADD_FAILURE() << "OnErrorExit returned";
  } catch (const t_Stop &stop) {
    EXPECT_EQ(stop.code, 6);
    EXPECT_EQ(stop.message, "DifferentialEvolutionInstanceSelection: NP");
  }
  EXPECT_EQ(SetErrorHandler(NULL), ThrowStop);
  EXPECT_FATAL(OnErrorExit(3, "ReadFile: x"), 3, "^File error: ReadFile: x\n$");
  // A handler that returns still ends the run as before.
  EXPECT_FATAL((SetErrorHandler(ReturningHandler), OnErrorExit(5, "f: y")), 5, "^Read failed: f: y\n$");
}

// The size is count times element size with a floor of 10 bytes.
TEST(Allocation, NeverAsksForFewerThanTenBytes)
{
  EXPECT_EQ(AllocationSize(1, sizeof(scalar)), 10u);
  // With 4-byte ints, 3 × 4 = 12 is above the floor and kept, while 2 × 4 = 8 and 0 both become
  // 10. SIZE_MAX/2 × 4 would wrap, so SIZE_MAX comes back instead.
  EXPECT_EQ(AllocationSize(3, sizeof(int)), 12u);
  EXPECT_EQ(AllocationSize(2, sizeof(int)), 10u);
  EXPECT_EQ(AllocationSize(0, sizeof(int)), 10u);
  EXPECT_EQ(AllocationSize(SIZE_MAX / 2, 4), SIZE_MAX);  // overflow is refused, not wrapped
}

TEST(Allocation, MatricesWithoutRowsOrColumns)
{
  scalar **m = (scalar **)&m;
  AllocateScalarMatrix(&m, 0, 7);
  EXPECT_EQ(m, nullptr);
  // Zero columns still gives an array of 5 row pointers, each null, so it is released with a plain
  // FreeMemory.
  AllocateScalarMatrix(&m, 5, 0);
  ASSERT_NE(m, nullptr);
  for (int i = 0; i < 5; i++)
    EXPECT_EQ(m[i], nullptr);
  FreeMemory((void **)&m);

  int ***cube;
  // Writing the far corner [1][2][3] of a 2×3×4 cube touches the last element; the free takes only
  // the two outer sizes and nulls the pointer.
  Allocate3DIntegerMatrix(&cube, 2, 3, 4);
  cube[1][2][3] = 7;
  EXPECT_EQ(cube[1][2][3], 7);
  Free3DIntegerMatrix(&cube, 2, 3);
  EXPECT_EQ(cube, nullptr);
}

TEST(Allocation, ReleaseSetsPointerAbsentAndRefusesAbsent)
{
  int **m;
  AllocateIntegerMatrix(&m, 3, 2);
  ZeroIntegerMatrix(m, 3, 2);
  EXPECT_EQ(AverageIntegerMatrix(m, 3, 2), 0);
  FreeIntegerMatrix(&m, 3);
  EXPECT_EQ(m, nullptr);

  cachecell **cache = nullptr;
  FreeCacheMatrix(&cache, 4);  // an absent cache is left alone
  EXPECT_EQ(cache, nullptr);

  scalar **absent = nullptr;
  // Freeing an absent scalar matrix is fatal with code 4, unlike the cache matrix above.
  EXPECT_FATAL(FreeScalarMatrix(&absent, 3), 4, "^Memory error: Attempt to free NULL pointer\n$");
}

// The draws are recomputed from random() itself, so these tests pin the
// formulas rather than the values.
TEST(RandomHelpers, UniformDrawAndIndexFollowRandom)
{
  SeedRandomGenerator(11);
  std::vector<long> raw;
  for (int i = 0; i < 100; i++)
    raw.push_back(random());
  SeedRandomGenerator(11);
  for (long r : raw) {
    scalar u = UniformDraw();
    EXPECT_EQ(u, (scalar)(r - 1) / 2147483647.0);
    EXPECT_LT((int)(u * 7), 7);
  }
}

TEST(RandomHelpers, SeedingIsRepeatable)
{
  SeedRandomGenerator(5);
  std::vector<long> first;
  for (int i = 0; i < 50; i++)
    first.push_back(random());
  SeedRandomGenerator(5);
  for (long r : first)
    EXPECT_EQ(random(), r);
  // A different seed must already differ at the first draw.
  SeedRandomGenerator(6);
  EXPECT_NE(random(), first[0]);
}

// A stream seeded with s draws what the process generator draws after
// SeedRandomGenerator(s), and draws from it leave the process generator alone,
// whichever thread makes them.
TEST(RandomHelpers, StreamDrawsTheProcessSequenceOfItsSeedAndNothingElse)
{
  // 4000000007 lies above the signed int range, so seeding is checked across unsigned values.
  const unsigned int seeds[] = {1, 11, 4000000007u};
  std::vector<std::vector<scalar>> expected;
  for (unsigned int seed : seeds) {
    SeedRandomGenerator(seed);
    std::vector<scalar> draws;
    for (int i = 0; i < 300; i++)
      draws.push_back(UniformDraw());
    expected.push_back(draws);
  }
  SeedRandomGenerator(5);
  long first_process_draw = random();
  SeedRandomGenerator(5);
  std::vector<std::vector<scalar>> got(3);
#pragma omp parallel for num_threads(3)
  for (int s = 0; s < 3; s++) {
    t_RandomStream stream;
    SeedRandomStream(&stream, seeds[s]);
    t_RandomStream *before = UseRandomStream(&stream);
    for (int i = 0; i < 300; i++)
      got[s].push_back(UniformDraw());
    UseRandomStream(before);
  }
  for (int s = 0; s < 3; s++)
    EXPECT_EQ(got[s], expected[s]) << "seed " << seeds[s];
  EXPECT_EQ(random(), first_process_draw);
}

TEST(RandomHelpers, RouletteNeverPicksAZeroWeightSlot)
{
  // Weights are cumulative, so slot 1 has zero width, from 1 to 1. The draw is U × 3, the last
  // total. For example, x = 1.0 picks slot 0 and x = 1.5 picks slot 2, never slot 1.
  const scalar cumulative[] = {1, 1, 3};
  SeedRandomGenerator(3);
  std::vector<int> picks;
  for (int i = 0; i < 2000; i++)
    picks.push_back(RouletteSelection(cumulative, 3));
  SeedRandomGenerator(3);
  for (int pick : picks) {
    scalar x = UniformDraw() * 3;
    EXPECT_EQ(pick, x <= 1 ? 0 : 2);
  }
  const scalar zeros[] = {0, 0, 0};
  // With every total zero the first slot is returned.
  EXPECT_EQ(RouletteSelection(zeros, 3), 0);
}

TEST(RandomHelpers, ShuffleIsNTranspositions)
{
  SeedRandomGenerator(9);
  std::vector<int> v = {0, 1, 2, 3, 4, 5};
  RandomizeVector(v.data(), 6);
  SeedRandomGenerator(9);
  std::vector<int> w = {0, 1, 2, 3, 4, 5};
  // The replay makes n swaps of two independent indices, i drawn before j, so i may equal j and
  // leave the vector unchanged.
  for (int t = 0; t < 6; t++) {
    int i = (int)(UniformDraw() * 6), j = (int)(UniformDraw() * 6);
    std::swap(w[i], w[j]);
  }
  EXPECT_EQ(v, w);
}

TEST(RandomHelpers, PoissonDraws)
{
  SeedRandomGenerator(21);
  double sum = 0;
  for (int i = 0; i < 20000; i++)
    sum += PoissonRandomNumber(4);
  // The mean of 20000 draws with parameter 4 must lie within 0.1 of 4; Poisson() without an
  // argument must stay within 0 to 3.
  EXPECT_NEAR(sum / 20000, 4.0, 0.1);
  for (int i = 0; i < 1000; i++) {
    scalar w = Poisson();
    EXPECT_GE(w, 0);
    EXPECT_LE(w, 3 + 1e-12);
  }
}

TEST(Distances, SparseAndWeightedHandCases)
{
  // Sparse rows pair a value list with 1-based feature indices ended by −1. a holds feature 1 = 3
  // and b holds feature 2 = 4, so no feature is shared and the distance is √(9 + 16) = 5.
  const scalar a[] = {3}, b[] = {4}, one[] = {1}, four[] = {4};
  const int ia[] = {1, -1}, ib[] = {2, -1}, empty[] = {-1};
  EXPECT_DOUBLE_EQ(EuclideanDistanceSparseData(a, b, 2, ia, ib), 5);
  EXPECT_DOUBLE_EQ(EuclideanDistanceSparseData(a, a, 2, ia, ia), 0);
  EXPECT_DOUBLE_EQ(EuclideanDistanceSparseData(a, b, 2, empty, empty), 0);
  const int weights[] = {2, 0};
  EXPECT_DOUBLE_EQ(EuclideanDistanceSparseDataSubspace(one, four, 2, ia, ia, weights), sqrt(18.0));
  // feature 2 carries weight 0
  EXPECT_DOUBLE_EQ(EuclideanDistanceSparseDataSubspace(a, b, 2, ia, ib, weights), sqrt(18.0));
  EXPECT_EQ(EuclideanDistance(a, b, 0), 0);
}

// Random rows against a plain sum, for every length up to 13 (the unrolled
// loop's remainders) and the sparse merge against the dense form.
TEST(Distances, AgreeWithPlainSumsAndDenseForm)
{
  // About half the entries are zero. Mask values 0, 1 and 2 separate the subspace form, which
  // counts any nonzero mask as a full term, from the sparse subspace form, which multiplies by the
  // mask.
  SeedRandomGenerator(1);
  for (int n = 1; n <= 13; n++) {
    std::vector<scalar> x(n), y(n);
    std::vector<int> mask(n);
    for (int i = 0; i < n; i++) {
      x[i] = UniformDraw() < 0.5 ? 0 : UniformDraw() * 10 - 5;
      y[i] = UniformDraw() < 0.5 ? 0 : UniformDraw() * 10 - 5;
      mask[i] = RandomIndex(3);
    }
    double plain = 0, masked = 0, weighted = 0;
    std::vector<scalar> sx, sy;
    std::vector<int> ix, iy;
    for (int i = 0; i < n; i++) {
      plain += (x[i] - y[i]) * (x[i] - y[i]);
      masked += mask[i] ? (x[i] - y[i]) * (x[i] - y[i]) : 0;
      weighted += mask[i] * (x[i] - y[i]) * (x[i] - y[i]);
      // Only nonzero entries enter the sparse form, with their indices shifted to 1-based.
      if (x[i] != 0) { sx.push_back(x[i]); ix.push_back(i + 1); }
      if (y[i] != 0) { sy.push_back(y[i]); iy.push_back(i + 1); }
    }
    ix.push_back(-1);
    iy.push_back(-1);
    EXPECT_NEAR(EuclideanDistance(x.data(), y.data(), n), sqrt(plain), 1e-12);
    EXPECT_NEAR(EuclideanDistanceSubspace(x.data(), y.data(), n, mask.data()), sqrt(masked), 1e-12);
    EXPECT_NEAR(EuclideanDistanceSubspace(x.data(), y.data(), n, nullptr), sqrt(plain), 1e-12);
    EXPECT_NEAR(EuclideanDistanceSparseData(sx.data(), sy.data(), n, ix.data(), iy.data()),
                sqrt(plain), 1e-12);
    EXPECT_NEAR(EuclideanDistanceSparseData(x.data(), y.data(), n, nullptr, nullptr), sqrt(plain),
                1e-12);
    EXPECT_NEAR(EuclideanDistanceSparseDataSubspace(sx.data(), sy.data(), n, ix.data(), iy.data(),
                                                    mask.data()), sqrt(weighted), 1e-12);
    EXPECT_NEAR(EuclideanDistanceSparseDataSubspace(x.data(), y.data(), n, nullptr, nullptr,
                                                    mask.data()), sqrt(weighted), 1e-12);
  }
}

// The scattered form must add the same terms in the same order as the merge.
// With a bound it may stop early, but only once the distance passes it.
TEST(Distances, ScatteredSparseEqualsMergeToTheLastBit)
{
  SeedRandomGenerator(8);
  const int d = 40;
  std::vector<scalar> dense(d, 0), present(d, 0), scratch(d, 0);
  for (int trial = 0; trial < 300; trial++) {
    std::vector<scalar> a, b;
    std::vector<int> ia, ib;
    for (int f = 1; f <= d; f++) {
      if (UniformDraw() < 0.3) { a.push_back(UniformDraw() * 20 - 10); ia.push_back(f); }
      if (UniformDraw() < 0.3) { b.push_back(UniformDraw() * 20 - 10); ib.push_back(f); }
    }
    a.push_back(0);
    b.push_back(0);
    ia.push_back(-1);
    ib.push_back(-1);
    scalar merged = SquaredEuclideanDistanceSparse(a.data(), b.data(), ia.data(), ib.data());
    scalar reversed = SquaredEuclideanDistanceSparse(b.data(), a.data(), ib.data(), ia.data());
    ScatterSparseRow(a.data(), ia.data(), dense.data(), present.data());
    scalar scattered = SquaredEuclideanDistanceScattered(a.data(), ia.data(), dense.data(),
                                                         present.data(), b.data(), ib.data(),
                                                         scratch.data());
    // Bounded: the same value up to the bound, above it otherwise, and the
    // scratch left zeroed wherever the walk stopped.
    for (scalar bound : {0.0, merged * 0.5, merged, merged * 2}) {
      // Bound 0 with a nonzero distance must come back above 0, and a bound equal to merged must
      // return it exactly. memcmp compares bit patterns, so a different summation order fails even
      // within rounding.
      scalar bounded = SquaredEuclideanDistanceScatteredBounded(
          a.data(), ia.data(), dense.data(), present.data(), b.data(), ib.data(), scratch.data(),
          bound);
      if (merged <= bound)
        EXPECT_EQ(memcmp(&merged, &bounded, sizeof merged), 0) << trial;
      else
        EXPECT_GT(bounded, bound) << trial;
      for (int f = 0; f < d; f++)
        ASSERT_EQ(scratch[f], 0) << trial;
    }
    ClearScatteredRow(ia.data(), dense.data(), present.data());
    EXPECT_EQ(memcmp(&merged, &scattered, sizeof merged), 0) << trial;
    EXPECT_EQ(memcmp(&merged, &reversed, sizeof merged), 0) << trial;
    for (int f = 0; f < d; f++)
      ASSERT_TRUE(dense[f] == 0 && present[f] == 0 && scratch[f] == 0);
  }
}

TEST(VectorHelpers, SearchesAndCounts)
{
  const scalar scores[] = {0.5, 0.5, 0.5};
  EXPECT_EQ(OrderOfValue(scores, 3, 0.5), 0);  // ties are not greater
  const scalar mixed[] = {0.2, 0.9, 0.4, 0.9};
  EXPECT_EQ(OrderOfValue(mixed, 4, 0.4), 2);
  EXPECT_EQ(OrderOfValue(mixed, 0, 0.1), 0);
  EXPECT_EQ(MaxVectorIndex(mixed, nullptr, 4), 1);  // the first largest
  int at;
  EXPECT_EQ(Maximum(mixed, 4, &at), 0.9);
  EXPECT_EQ(at, 1);
  const int ints[] = {3, 8, 8};
  EXPECT_EQ(MaxVectorIndex(nullptr, ints, 3), 1);
  EXPECT_EQ(MaxVectorIndex(nullptr, ints, 1), 0);
  EXPECT_EQ(VectorSum(nullptr, ints, 3), 19);
  EXPECT_EQ(VectorSum(mixed, nullptr, 0), 0);
  EXPECT_DOUBLE_EQ(AverageIntegerVector(ints, 3), 19.0 / 3);
  // Only the first n entries are checked: 8 sits at index 1, so n = 1 misses it.
  EXPECT_EQ(ValueInVector(8, ints, 2), 1);
  EXPECT_EQ(ValueInVector(8, ints, 1), 0);

  const int list[] = {1, 3, 7};
  EXPECT_EQ(LabelInList(3, list, 3), 1);
  EXPECT_EQ(LabelInList(2, list, 3), 0);
  EXPECT_EQ(LabelInList(7, list, 2), 0);  // scans at most n entries
  int out[8];
  // Removing 1, 3 and 7 from 0 to 7 leaves 0, 2, 4, 5 and 6, five values; with an empty list and a
  // range of 2 both indices remain.
  EXPECT_EQ(ComplementVector(list, 3, out, 8), 5);
  EXPECT_EQ(std::vector<int>(out, out + 5), (std::vector<int>{0, 2, 4, 5, 6}));
  EXPECT_EQ(ComplementVector(list, 0, out, 2), 2);
}

TEST(VectorHelpers, ComparatorsOrderForQsort)
{
  t_IndexValue records[] = {{0, 0.1}, {1, 0.7}, {2, 0.4}, {3, 0.7}};
  // Compare sorts records by descending value, so the 0.1 record ends last; the other comparators
  // sort ascending.
  qsort(records, 4, sizeof records[0], Compare);
  EXPECT_EQ(records[0].value, 0.7);
  EXPECT_EQ(records[3].index, 0);
  scalar values[] = {3, -1, 2};
  qsort(values, 3, sizeof(scalar), CompareDouble);
  EXPECT_EQ(values[0], -1);
  int ints[] = {5, -2, 0};
  qsort(ints, 3, sizeof(int), CompareInt);
  EXPECT_EQ(ints[0], -2);
  float floats[] = {1.5f, -0.5f};
  qsort(floats, 2, sizeof(float), CompareFloat);
  EXPECT_EQ(floats[0], -0.5f);
}

TEST(VectorHelpers, CentringVarianceAndTypify)
{
  scalar rows[3][2] = {{1, 10}, {2, 10}, {3, 10}};
  scalar *data[3] = {rows[0], rows[1], rows[2]};
  // Column means are subtracted in place: column 0 has mean 2 and becomes −1, 0, 1, while the
  // constant column becomes all 0.
  MeanCorrect(data, data, 3, 2);
  EXPECT_EQ(rows[0][0], -1);
  EXPECT_EQ(rows[2][1], 0);
  scalar cov_rows[2][2];
  scalar *cov[2] = {cov_rows[0], cov_rows[1]};
  // Variance divides by n − 1; the constant column gives zero variance and zero covariance.
  Variance(data, cov, 3, 2);
  EXPECT_DOUBLE_EQ(cov_rows[0][0], 1.0);  // (1 + 0 + 1) / 2
  EXPECT_EQ(cov_rows[1][1], 0);
  EXPECT_EQ(cov_rows[0][1], 0);
  // Each column is divided by the square root of its variance, so 1 / √1 leaves row 2 at 1.
  TypifyData(data, data, cov, 3, 2);
  EXPECT_DOUBLE_EQ(rows[2][0], 1.0);  // factor 1/sqrt(1)
  EXPECT_EQ(cov_rows[1][1], 1);       // a variance under 1e-6 becomes factor 1
}

// Each test gets a new temporary root that is removed afterwards; Touch creates the parent
// directories and an empty file through the shell, with paths quoted.
class FindFileTest : public ::testing::Test {
protected:
  std::string root;
  void SetUp() override { root = MakeTempDirectory(); }
  void TearDown() override { RunCommand("rm -rf '" + root + "'"); }
  void Touch(const std::string &relative)
  {
    std::string path = root + "/" + relative;
    RunCommand("mkdir -p \"$(dirname '" + path + "')\" && touch '" + path + "'");
  }
};

TEST_F(FindFileTest, SearchesDepthFirstBelowOtherDirectories)
{
  Touch("aa/other.txt");
  Touch("bb/cc/set.train");
  Touch("dd/ee/ff/unrelated");
  std::string path = "unchanged";
  // The match lies two levels under a sibling directory; the full joined path is written out,
  // while a miss returns 0 and leaves path untouched.
  EXPECT_EQ(FindFile("set.train", root.c_str(), &path), 1);
  EXPECT_EQ(path, root + "/bb/cc/set.train");
  path = "unchanged";
  EXPECT_EQ(FindFile("missing.train", root.c_str(), &path), 0);
  EXPECT_EQ(path, "unchanged");
}

TEST_F(FindFileTest, LongPathsWorkAndMissingDirectoryIsFatal)
{
  // Deeper than any fixed 1024-character buffer.
  std::string deep;
  // Twelve 100-character names plus slashes make a path over 1200 characters long.
  for (int i = 0; i < 12; i++)
    deep += std::string(100, 'a' + i) + "/";
  Touch(deep + "long.train");
  std::string path;
  ASSERT_EQ(FindFile("long.train", root.c_str(), &path), 1);
  EXPECT_GT(path.size(), 1200u);
  EXPECT_TRUE(FileExists(path));
  std::string missing = root + "/no/such/dir";
  // A root that does not exist is fatal with file code 3, and the message ends with that
  // directory.
  EXPECT_FATAL(FindFile("x", missing.c_str(), &path), 3,
               "^File error: Cannot open datasets directory: .*/no/such/dir\n$");
}
