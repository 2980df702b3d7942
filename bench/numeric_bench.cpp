// Seconds (best of 5) of k-means from fixed seeds, the pseudo-inverse and the
// principal components on generated data; the inputs are written to a
// directory so that bench/numeric_baseline.py times numpy and scikit-learn on
// the very same ones.
// Usage: numeric_bench <directory>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "core/catalogue.h"
#include "core/linear_algebra.h"
#include "core/memory.h"
#include "core/random.h"
#include "data/kmeans.h"

// Runs work five times and returns the shortest wall time in seconds; HUGE_VAL makes the first run
// always count.
static double BestOfFive(const std::function<void()> &work)
{
  double best = HUGE_VAL;
  for (int run = 0; run < 5; run++) {
    auto start = std::chrono::steady_clock::now();
    work();
    best = std::min(best, std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
  }
  return best;
}

static void Write(const std::string &path, scalar **rows, int n, int d)
{
  // Space-separated rows with no header; %.17g lets the baseline read back the same doubles.
  FILE *f = fopen(path.c_str(), "w");
  for (int i = 0; i < n; i++)
    for (int j = 0; j < d; j++)
      fprintf(f, j + 1 < d ? "%.17g " : "%.17g\n", rows[i][j]);
  fclose(f);
}

// n instances around K centres in d inputs.
static scalar **Blobs(int n, int d, int K)
{
  scalar **x;
  AllocateScalarMatrix(&x, n, d);
  // Instance i belongs to group i % K, whose centre in input j is 4·sin of a value fixed by the
  // group and j, plus uniform noise in [-1, 1).
  for (int i = 0; i < n; i++)
    for (int j = 0; j < d; j++)
      x[i][j] = 4 * sin(1.0 + (i % K) * 2.3 + j * 0.7 * (i % K)) + 2 * (UniformDraw() - 0.5);
  return x;
}

int main(int argc, char **argv)
{
  if (argc < 2) {
    printf("usage: numeric_bench <directory>\n");
    return 1;
  }
  std::string dir = argv[1];
  t_Parameters p = {};
  SetDefaultsParameterValues(&p);
  // Seeds the generator before Blobs so the generated inputs repeat from run to run.
  SeedRandomGenerator(1);

  const int n = 20000, d = 20, K = 16, seed = 7;
  scalar **x = Blobs(n, d, K);
  std::vector<int> order(n), belong(n), count(K);
  for (int i = 0; i < n; i++)
    order[i] = i;
  // Reseeded to shuffle the order; the first K shuffled instances are the seeds written out for
  // the baseline.
  SeedRandomGenerator(seed);
  RandomizeVector(order.data(), n);
  std::vector<scalar *> seeds;
  for (int k = 0; k < K; k++)
    seeds.push_back(x[order[k]]);
  Write(dir + "/kmeans_x", x, n, d);
  Write(dir + "/kmeans_seeds", seeds.data(), K, d);
  double kmeans = BestOfFive([&] {
    // Reseeding inside the timed work makes each of the five runs start from the same generator
    // state.
    SeedRandomGenerator(seed);
    kMeans(&p, belong.data(), count.data(), x, n, K, d, 300, NULL);
  });
  printf("kMeans %d x %d, K %d:       %.4f s\n", n, d, K, kmeans);

  const int r = 600, c = 200;
  scalar **a = Blobs(r, c, 37), **pinv;
  // Allocated c by r, the shape of the pseudo-inverse of an r by c matrix.
  AllocateScalarMatrix(&pinv, c, r);
  Write(dir + "/pinv_a", a, r, c);
  printf("pseudo-inverse %d x %d:    %.4f s\n", r, c,
         BestOfFive([&] { MoorePenroseGeneralizedInverse(a, pinv, r, c); }));

  const int m = 5000, f = 60;
  scalar **data = Blobs(m, f, 11), **copy, **projected;
  AllocateScalarMatrix(&copy, m, f);
  Write(dir + "/pca_x", data, m, f);
  printf("PCA %d x %d, all components: %.4f s\n", m, f, BestOfFive([&] {
           // Each run starts from a fresh copy of data, so whatever the analysis does to its input
           // cannot carry into the next run.
           for (int i = 0; i < m; i++)
             CopyScalarVector(data[i], copy[i], f);
           // Asks for f components out of f inputs, all of them; projected is freed right after,
           // inside the timed run.
           PrincipalComponentsAnalysis(copy, m, f, f, &projected, NULL);
           FreeScalarMatrix(&projected, m);
         }));
  FreeScalarMatrix(&x, n);
  FreeScalarMatrix(&a, r);
  FreeScalarMatrix(&pinv, c);
  FreeScalarMatrix(&data, m);
  FreeScalarMatrix(&copy, m);
  return 0;
}
