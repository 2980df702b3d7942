// DROP3 (with noise filtering) on generated two-class sets of growing size:
// seconds per run beside the seconds of sorting every instance's distances
// to all others (an n² log n step) on the same set, in the same run; best of
// the given number of repetitions. Prints the kept share as a check.
// Usage: drop3_bench [largest n, default 5000] [repetitions, default 3] [d, default 10]
#include <omp.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "core/catalogue.h"
#include "core/memory.h"
#include "core/random.h"
#include "core/neighbours_cache.h"
#include "selection/single_label/sl_selection.h"

// Two Gaussian clouds whose means are 2 apart along every input.
static void Generate(int n, int d, std::vector<std::vector<scalar>> *rows, std::vector<int> *labels)
{
  rows->assign(n, std::vector<scalar>(d));
  labels->assign(n, 0);
  for (int i = 0; i < n; i++) {
    (*labels)[i] = i % 2;
    for (int f = 0; f < d; f++) {
      scalar u = std::max(UniformDraw(), 1e-12), v = UniformDraw();
      scalar z = sqrt(-2 * log(u)) * cos(2 * M_PI * v);
      (*rows)[i][f] = z + (i % 2) * 2.0 / sqrt((scalar)d);
    }
  }
}

static double Seconds(std::chrono::steady_clock::time_point start)
{
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

int main(int argc, char **argv)
{
  int largest = argc > 1 ? atoi(argv[1]) : 5000;
  int repetitions = argc > 2 ? atoi(argv[2]) : 3;
  int d = argc > 3 ? atoi(argv[3]) : 10;
  t_Parameters p = {};
  SetDefaultsParameterValues(&p);
  p.out_file = fopen("/dev/null", "w");
  p.filter_noise = true;
  printf("threads %d, d %d, best of %d\n", omp_get_max_threads(), d, repetitions);
  printf("%6s %10s %10s %8s %7s\n", "n", "DROP3 s", "sort s", "ratio", "kept");
  for (int n = largest / 4; n <= largest; n *= 2) {
    SeedRandomGenerator(1);
    std::vector<std::vector<scalar>> rows;
    std::vector<int> labels;
    Generate(n, d, &rows, &labels);
    std::vector<scalar *> x(n);
    for (int i = 0; i < n; i++)
      x[i] = rows[i].data();
    double drop = 1e300, sort = 1e300;
    int kept = 0;
    for (int r = 0; r < repetitions; r++) {
      auto start = std::chrono::steady_clock::now();
      cachecell **lists = NULL;
      ConstructAllNeighborsCache(x.data(), n, d, NULL, &lists, NULL, NULL, NULL, false);
      sort = std::min(sort, Seconds(start));
      FreeCacheMatrix(&lists, n);
      t_SLSet set = {x.data(), n, d, labels.data(), 2, NULL, NULL, NULL, NULL};
      std::vector<int> S(n, 1);
      start = std::chrono::steady_clock::now();
      kept = Drop3(&p, &set, S.data(), false);
      drop = std::min(drop, Seconds(start));
    }
    printf("%6d %10.3f %10.3f %8.2f %6.1f%%\n", n, drop, sort, drop / sort, 100.0 * kept / n);
  }
  fclose(p.out_file);
  return 0;
}
