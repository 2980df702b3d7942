/*
 * Tests a pseudo-inverse routine and a principal components routine, checking them against
 * hand-worked values and against a numpy oracle run as an external command. Local helpers build
 * deterministic matrices and multiply or transpose them to make rank-deficient inputs. They also
 * wrap the row-array interfaces of MoorePenroseGeneralizedInverse and PrincipalComponentsAnalysis
 * so that results come back as t_Matrix values. Oracle tests write each input to a temporary
 * directory, run the oracle on the paths, and remove the directory. They skip on a non-zero status
 * and match the oracle's output back to inputs by order.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include <gsl/gsl_matrix.h>

#include "core/linear_algebra.h"
#include "core/memory.h"
#include "numeric_sets.h"
#include "test_util.h"

namespace {

// Deterministic entries of full rank (the i*j term keeps sin from separating
// into a rank-2 sum). Products of these have their zero singular values far
// below the 1e-15 cut-off in any implementation, so the rank is not in doubt.
t_Matrix Scrambled(int r, int c, scalar phase)
{
  t_Matrix a(r, c);
  for (int i = 0; i < r; i++)
    for (int j = 0; j < c; j++)
      a.values[i][j] = sin(phase + 1.7 * i * i + 0.9 * j * j + 0.37 * i * j);
  a.Point();
  return a;
}

// Plain triple-loop product of size a.n() by b.d(); k runs up to a.d() and indexes the rows of b,
// so b needs at least a.d() rows.
t_Matrix Product(const t_Matrix &a, const t_Matrix &b)
{
  t_Matrix p(a.n(), b.d());
  for (int i = 0; i < a.n(); i++)
    for (int j = 0; j < b.d(); j++)
      for (int k = 0; k < a.d(); k++)
        p.values[i][j] += a.values[i][k] * b.values[k][j];
  return p;
}

t_Matrix Transpose(const t_Matrix &a)
{
  t_Matrix t(a.d(), a.n());
  for (int i = 0; i < a.n(); i++)
    for (int j = 0; j < a.d(); j++)
      t.values[j][i] = a.values[i][j];
  return t;
}

// The output is built with the dimensions swapped and filled with NAN, so any cell the routine
// leaves unwritten fails the EXPECT_NEAR checks instead of passing on a leftover value.
t_Matrix PseudoInverse(t_Matrix a)
{
  t_Matrix p(a.d(), a.n(), NAN);
  MoorePenroseGeneralizedInverse(a.r(), p.r(), a.n(), a.d());
  return p;
}

}  // namespace

TEST(PseudoInverse, FullColumnRankIsTheLeftInverseAndTransposes)
{
  // A^T A = [[2, 1], [1, 2]], so (A^T A)^-1 A^T = [[2, -1, 1], [-1, 2, 1]] / 3.
  t_Matrix a({{1, 0}, {0, 1}, {1, 1}});
  std::vector<std::vector<scalar>> expected = {{2. / 3, -1. / 3, 1. / 3},
                                               {-1. / 3, 2. / 3, 1. / 3}};
  // The pseudo-inverse of the transpose is the transpose of the pseudo-inverse, so pt is checked
  // against the same expected values with the indices swapped.
  t_Matrix p = PseudoInverse(a), pt = PseudoInverse(Transpose(a));
  for (int i = 0; i < 2; i++)
    for (int j = 0; j < 3; j++) {
      EXPECT_NEAR(p.values[i][j], expected[i][j], 1e-14);
      EXPECT_NEAR(pt.values[j][i], expected[i][j], 1e-14);
    }
  // The caller's matrix must come out of the call unchanged.
  EXPECT_EQ(a.values, (std::vector<std::vector<scalar>>{{1, 0}, {0, 1}, {1, 1}}));
}

TEST(PseudoInverse, MatchesNumpyOnTallWideAndRankDeficientMatrices)
{
  struct t_Case {
    const char *name;
    t_Matrix a;
  } cases[] = {
      {"tall 7x4", Scrambled(7, 4, 0.3)},
      {"wide 4x7", Scrambled(4, 7, 1.1)},
      {"rank 3 of 6x5", Product(Scrambled(6, 3, 0.5), Scrambled(3, 5, 2.0))},
      {"rank 2 of 3x6", Product(Scrambled(3, 2, 0.7), Scrambled(2, 6, 1.4))},
      {"duplicated column", t_Matrix({{1, 2, 1}, {3, 4, 3}, {5, 7, 5}, {0, 1, 0}})},
      {"zero column", t_Matrix({{1, 0, 2}, {3, 0, 4}, {5, 0, 7}, {0, 0, 1}})},
      {"single column", t_Matrix({{2}, {-1}, {0.5}})},
      {"zero 3x2", t_Matrix(3, 2, 0)},
  };
  // paths collects " path" for each case, so the oracle gets every file in one command in case
  // order; its output blocks are matched back to the cases by that order.
  std::string directory = MakeTempDirectory(), paths;
  int count = 0;
  for (auto &c : cases) {
    std::string path = directory + "/" + std::to_string(count++) + ".txt";
    WriteMatrix(path, c.a.r(), c.a.n(), c.a.d());
    paths += " " + path;
  }
  t_CommandResult r = RunNumericOracle("pinv" + paths);
  // The directory is removed before the status is checked, so a skipped run leaves no files
  // behind.
  RunCommand("rm -rf '" + directory + "'");
  // A non-zero oracle status is taken to mean numpy is missing, and the test is skipped rather
  // than failed.
  if (r.status != 0)
    GTEST_SKIP() << "numpy unavailable";
  auto blocks = ParseBlocks(r.output);
  ASSERT_EQ(blocks.size(), std::size(cases));
  for (size_t k = 0; k < blocks.size(); k++) {
    auto &c = cases[k];
    auto &expected = blocks[k];
    SCOPED_TRACE(c.name);
    t_Matrix p = PseudoInverse(c.a);
    // Row counts must agree before any cell is compared with the absolute tolerance of 1e-10.
    ASSERT_EQ((int)expected.size(), p.n());
    for (int i = 0; i < p.n(); i++)
      for (int j = 0; j < p.d(); j++)
        EXPECT_NEAR(p.values[i][j], expected[i][j], 1e-10) << i << "," << j;
  }
}

// With zero rows or zero columns the routine must write nothing, so the 7 placed in the output
// survives both calls.
TEST(PseudoInverse, MatricesWithoutCellsWriteNothing)
{
  t_Matrix a(2, 1, 1), p(1, 1, 7);
  MoorePenroseGeneralizedInverse(a.r(), p.r(), 0, 1);
  MoorePenroseGeneralizedInverse(a.r(), p.r(), 2, 0);
  EXPECT_EQ(p.values[0][0], 7);
}

TEST(PseudoInverse, GSLErrorsEndTheRunThroughTheErrorExit)
{
  gsl_matrix *m = gsl_matrix_calloc(2, 2);
  // The handler is installed inside the checked block; the out-of-range read on the 2x2 matrix
  // must then end the run with code 6 and the handler's message.
  EXPECT_FATAL(
      {
        InstallGSLErrorHandler();
        gsl_matrix_get(m, 5, 0);
      },
      6, "Invalid arguments: GSLErrorHandler: first index out of range");
  gsl_matrix_free(m);
}

namespace {

// Holds the results of one PCA run: the input as the routine leaves it after standardising it in
// place, the instance scores on m components, and the m components as rows of length x.d().
struct t_PCA {
  t_Matrix standardised;
  t_Matrix projected;
  t_Matrix components;
};

// Calls the routine twice. The first call asks only for the scores, which the routine allocates
// and which are copied and freed here. The second runs on an untouched copy and asks only for the
// components, because the first call rewrites its input.
t_PCA RunPCA(const t_Matrix &x, int m)
{
  t_PCA result;
  result.standardised = x;
  // The copy is taken before the first call overwrites result.standardised, so the second call
  // sees the raw data again.
  t_Matrix copy = x;
  scalar **projected;
  PrincipalComponentsAnalysis(result.standardised.r(), x.n(), x.d(), m, &projected, NULL);
  result.projected = t_Matrix(x.n(), m);
  for (int i = 0; i < x.n(); i++)
    for (int k = 0; k < m; k++)
      result.projected.values[i][k] = projected[i][k];
  FreeScalarMatrix(&projected, x.n());
  result.components = t_Matrix(m, x.d());
  PrincipalComponentsAnalysis(copy.r(), x.n(), x.d(), m, NULL, result.components.r());
  return result;
}

// Sample variance of column k; for a projection on a unit eigenvector of the
// correlation matrix it is the eigenvalue.
scalar ColumnVariance(const t_Matrix &x, int k)
{
  scalar mean = 0, sum = 0;
  for (int i = 0; i < x.n(); i++)
    mean += x.values[i][k] / x.n();
  for (int i = 0; i < x.n(); i++)
    sum += (x.values[i][k] - mean) * (x.values[i][k] - mean);
  return sum / (x.n() - 1);
}

}  // namespace

TEST(PrincipalComponents, EigenpairsMatchNumpyOnTheCorrelationMatrix)
{
  for (const char *file : {"iris.csv", "wine_data.csv", "breast_cancer.csv"}) {
    SCOPED_TRACE(file);
    t_LabelledSet set;
    ASSERT_TRUE(LoadSklearnSet(file, &set));
    std::string directory = MakeTempDirectory(), path = directory + "/x.txt";
    WriteMatrix(path, set.x.r(), set.x.n(), set.x.d());
    // The oracle's first row holds the eigenvalues, largest first, and each following row holds
    // one eigenvector, so d + 1 rows are expected.
    t_CommandResult r = RunNumericOracle("eigh " + path);
    RunCommand("rm -rf '" + directory + "'");
    if (r.status != 0)
      GTEST_SKIP() << "numpy unavailable";
    auto expected = ParseRows(r.output);
    int n = set.x.n(), d = set.x.d();
    ASSERT_EQ((int)expected.size(), d + 1);
    t_PCA pca = RunPCA(set.x, d);
    for (int k = 0; k < d; k++) {
      scalar value = expected[0][k];
      // The tolerance is scaled by the largest eigenvalue, which keeps it relative across data
      // sets of very different spread.
      EXPECT_NEAR(ColumnVariance(pca.projected, k), value, 1e-9 * expected[0][0]) << k;
      // Vectors up to sign; the smallest eigenvalues of breast_cancer lie too
      // close together for a vector comparison.
      if (k > 0 && k + 1 < d && std::min(expected[0][k - 1] - value, value - expected[0][k + 1]) <
                                    1e-3)
        continue;
      // Eigenvectors are fixed only up to sign, so the sign is matched on the first coordinate
      // before the whole vector is compared.
      scalar sign = pca.components.values[k][0] * expected[k + 1][0] < 0 ? -1 : 1;
      for (int j = 0; j < d; j++)
        EXPECT_NEAR(sign * pca.components.values[k][j], expected[k + 1][j], 1e-7) << k << "," << j;
    }
    // The data are left standardised: zero mean, unit sample variance.
    for (int j = 0; j < d; j++) {
      scalar mean = 0;
      for (int i = 0; i < n; i++)
        mean += pca.standardised.values[i][j] / n;
      EXPECT_NEAR(mean, 0, 1e-12);
      EXPECT_NEAR(ColumnVariance(pca.standardised, j), 1, 1e-12);
    }
  }
}

TEST(PrincipalComponents, CorrelatedAndConstantColumns)
{
  // Perfectly correlated columns: all the variance on the first component.
  t_PCA correlated = RunPCA(t_Matrix({{1, 2}, {2, 4}, {3, 6}, {4, 8}}), 2);
  // The correlation matrix here is [[1, 1], [1, 1]], with eigenvalues 2 and 0 and first
  // eigenvector (1, 1)/sqrt(2), so both entries are sqrt(0.5) in size and equal.
  EXPECT_NEAR(ColumnVariance(correlated.projected, 0), 2, 1e-12);
  EXPECT_NEAR(ColumnVariance(correlated.projected, 1), 0, 1e-12);
  EXPECT_NEAR(fabs(correlated.components.values[0][0]), sqrt(0.5), 1e-12);
  EXPECT_NEAR(correlated.components.values[0][0], correlated.components.values[0][1], 1e-12);

  // A constant column keeps its centred (zero) values and carries no variance.
  t_PCA constant = RunPCA(t_Matrix({{5, 1, 0}, {5, 2, 1}, {5, 4, 1}, {5, 5, 3}}), 3);
  // The column of 5s is all zero after centring, not NaN. Its component is the unit vector on that
  // column and comes last (index 2), carrying zero variance.
  for (int i = 0; i < 4; i++)
    EXPECT_EQ(constant.standardised.values[i][0], 0);
  EXPECT_NEAR(ColumnVariance(constant.projected, 2), 0, 1e-12);
  EXPECT_NEAR(fabs(constant.components.values[2][0]), 1, 1e-12);
}

TEST(PrincipalComponents, RefusesTooFewInstancesAndComponentsOutsideTheInputs)
{
  t_Matrix x({{1, 2}, {3, 5}, {4, 4}});
  struct t_Case {
    int n, m;
    const char *message;
  } cases[] = {
      {1, 1, "fewer than 2 instances"},
      {3, 0, "number of components outside 1..features"},
      {3, 3, "number of components outside 1..features"},
  };
  // With 2 features the accepted m is 1 or 2, so 0 and 3 are refused; n = 1 is refused with a
  // valid m.
  for (auto &c : cases) {
    scalar **projected;
    EXPECT_FATAL(PrincipalComponentsAnalysis(x.r(), c.n, 2, c.m, &projected, NULL), 6,
                 std::string("Invalid arguments: PrincipalComponentsAnalysis: ") + c.message);
  }
}
