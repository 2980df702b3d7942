// The filter form of the margin-based feature selection (SFS, AdaBoost,
// leave-one-out 1-NN) on a generated two-class set, with the squared-distance
// cache (each candidate costs n² additions to the cached distances) against
// the same search recomputing every distance over the selection for every
// candidate ("FS use cache: false"), in the same run and with the same seed.
// Prints the wall and processor seconds of each (the processor seconds of all
// threads, steadier on a shared machine), the selections and whether they
// agree.
//   ./build/featmargin_bench [instances 5000] [features 100] [candidates per step, 0 = all]
// The class is the sign of the sum of five informative inputs plus noise;
// the other inputs are noise.
#include <omp.h>

#include <chrono>
#include <ctime>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "core/catalogue.h"
#include "core/random.h"
#include "modules/featmargin/featmargin.h"

static double Seconds(std::chrono::steady_clock::time_point since)
{
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - since).count();
}

static scalar Gaussian()
{
  scalar u = UniformDraw(), v = UniformDraw();
  return sqrt(-2 * log(u > 0 ? u : 1e-300)) * cos(2 * M_PI * v);
}

static std::string Selection(const std::vector<int> &S)
{
  std::string text;
  for (size_t f = 0; f < S.size(); f++)
    if (S[f] != 0)
      text += " " + std::to_string(f + 1);
  return text;
}

int main(int argc, char **argv)
{
  int n = argc > 1 ? atoi(argv[1]) : 5000;
  int d = argc > 2 ? atoi(argv[2]) : 100;
  int candidates = argc > 3 ? atoi(argv[3]) : 0;
  if (n < 2 || d < 5) {
    fprintf(stderr, "featmargin_bench [instances >= 2] [features >= 5] [candidates]\n");
    return 1;
  }
  SeedRandomGenerator(11);
  std::vector<std::vector<scalar>> rows(n, std::vector<scalar>(d));
  std::vector<scalar *> x(n);
  std::vector<int> labels(n);
  int informative[5] = {d / 10, 3 * d / 10, d / 2, 7 * d / 10, 9 * d / 10};
  for (int i = 0; i < n; i++) {
    for (int f = 0; f < d; f++)
      rows[i][f] = Gaussian();
    scalar sum = 0.5 * Gaussian();
    for (int f : informative)
      sum += rows[i][f];
    labels[i] = sum > 0;
    x[i] = rows[i].data();
  }
  t_Parameters p = {};
  SetDefaultsParameterValues(&p);
  p.out_file = fopen("/dev/null", "w");
  p.mabuse_classifier = clkNN;
  p.k = 1;
  p.search_heuristic = hsSFS;
  p.mabuse_ensemble_method = emAdaBoost;
  p.mabuse_feat_per_iteration = candidates;
  p.second_chances = 1;
  p.mabuse_max_losing_streak = 1;

  printf("Filter SFS on %d x %d (informative:", n, d);
  for (int f : informative)
    printf(" %d", f + 1);
  printf("), AdaBoost, %s candidates per step, %d thread(s)\n",
         candidates > 0 ? std::to_string(candidates).c_str() : "all", omp_get_max_threads());
  fflush(stdout);
  std::vector<int> selected[2];
  double seconds[2], processor[2];
  for (int cached = 1; cached >= 0; cached--) {
    p.fs_use_cache = cached;
    selected[cached].assign(d, 0);
    auto start = std::chrono::steady_clock::now();
    std::clock_t clock_start = std::clock();
    int count = SelectFeaturesByMargin(&p, x.data(), n, labels.data(), d, 2, NULL, 0, 3,
                                       selected[cached].data());
    seconds[cached] = Seconds(start);
    processor[cached] = double(std::clock() - clock_start) / CLOCKS_PER_SEC;
    printf("%-34s %8.2f s (processor %8.2f s), %d selected:%s\n",
           cached ? "cache (n² additions per candidate)" : "recomputing distances",
           seconds[cached], processor[cached], count, Selection(selected[cached]).c_str());
    fflush(stdout);
  }
  printf("same selection: %s; recomputing / cache: %.1fx wall, %.1fx processor\n",
         selected[0] == selected[1] ? "yes" : "NO", seconds[0] / seconds[1],
         processor[0] / processor[1]);
  fclose(p.out_file);
  return selected[0] == selected[1] ? 0 : 2;
}
