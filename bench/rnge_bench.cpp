// The proximity graphs of RNGE on generated sets: the toolkit's graphs,
// which try as witnesses against an edge i-j only the instances nearer to i
// than j is, beside a brute-force build that tries every instance, in the
// same run, on the same distances. Prints both times (processor and wall
// seconds), the speed-up in processor time and the number of edges, and
// stops with status 1 when the graphs differ.
// Usage: rnge_bench [n, default 2000] [d, default 10] [classes, default 3]
//   (a brute-force build takes about n^3 / 2e8 seconds)
#include <omp.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <vector>

#include "core/random.h"
#include "selection/single_label/sl_selection.h"

// Gaussian clouds, one per class, whose means are 2 apart along every input.
static void Generate(int n, int d, int classes, std::vector<std::vector<scalar>> *rows,
                     std::vector<int> *labels)
{
  rows->assign(n, std::vector<scalar>(d));
  labels->assign(n, 0);
  for (int i = 0; i < n; i++) {
    (*labels)[i] = i % classes;
    for (int f = 0; f < d; f++) {
      scalar u = std::max(UniformDraw(), 1e-12), v = UniformDraw();
      scalar z = sqrt(-2 * log(u)) * cos(2 * M_PI * v);
      (*rows)[i][f] = z + ((i % classes) == f % classes) * 2.0 / sqrt((scalar)d);
    }
  }
}

// The graph by its definition: every instance is tried against every pair.
static std::vector<std::vector<int>> BruteForceGraph(const t_SLSet *set, bool gabriel)
{
  int n = set->n;
  std::vector<scalar> d((size_t)n * n);
#pragma omp parallel for schedule(dynamic, 16)
  for (int i = 0; i < n; i++)
    for (int j = 0; j < n; j++)
      d[(size_t)i * n + j] = SLDistance(set, i, j);
  std::vector<std::vector<char>> edge(n, std::vector<char>(n, 0));
#pragma omp parallel for schedule(dynamic, 4)
  for (int i = 0; i < n; i++)
    for (int j = i + 1; j < n; j++) {
      scalar dij = d[(size_t)i * n + j];
      bool kept = true;
      for (int k = 0; k < n && kept; k++) {
        if (k == i || k == j)
          continue;
        scalar dik = d[(size_t)i * n + k], dkj = d[(size_t)k * n + j];
        kept = !(gabriel ? dij * dij > dik * dik + dkj * dkj : dij > std::max(dik, dkj));
      }
      edge[i][j] = kept;
    }
  std::vector<std::vector<int>> adjacent(n);
  for (int i = 0; i < n; i++)
    for (int j = i + 1; j < n; j++)
      if (edge[i][j]) {
        adjacent[i].push_back(j);
        adjacent[j].push_back(i);
      }
  return adjacent;
}

// Processor seconds of the whole process (all threads): on a shared machine
// they move less with the load than the time on the wall.
static double ProcessorSeconds()
{
  timespec t;
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
  return t.tv_sec + 1e-9 * t.tv_nsec;
}

struct t_Times {
  double wall, processor;
};

static t_Times Since(std::chrono::steady_clock::time_point wall, double processor)
{
  return {std::chrono::duration<double>(std::chrono::steady_clock::now() - wall).count(),
          ProcessorSeconds() - processor};
}

static size_t Edges(const std::vector<std::vector<int>> &graph)
{
  size_t count = 0;
  for (const auto &row : graph)
    count += row.size();
  return count / 2;
}

int main(int argc, char **argv)
{
  int n = argc > 1 ? atoi(argv[1]) : 2000;
  int d = argc > 2 ? atoi(argv[2]) : 10;
  int classes = argc > 3 ? atoi(argv[3]) : 3;
  if (n < 2 || d < 1 || classes < 1) {
    printf("rnge_bench [n >= 2] [d >= 1] [classes >= 1]\n");
    return 1;
  }
  SeedRandomGenerator(1);
  std::vector<std::vector<scalar>> rows;
  std::vector<int> labels;
  Generate(n, d, classes, &rows, &labels);
  std::vector<scalar *> x(n);
  for (int i = 0; i < n; i++)
    x[i] = rows[i].data();
  t_SLSet set = {x.data(), n, d, labels.data(), classes, NULL, NULL, NULL, NULL};
  printf("threads %d, n %d, d %d, classes %d\n", omp_get_max_threads(), n, d, classes);
  printf("seconds: processor (wall)\n");
  printf("%-22s %20s %20s %8s %9s %6s\n", "graph", "brute force", "pruned", "speed-up", "edges",
         "equal");
  bool all_equal = true;
  for (bool gabriel : {true, false}) {
    auto wall = std::chrono::steady_clock::now();
    double processor = ProcessorSeconds();
    std::vector<std::vector<int>> pruned =
      gabriel ? GabrielGraph(&set) : RelativeNeighborhoodGraph(&set);
    t_Times pruned_time = Since(wall, processor);
    wall = std::chrono::steady_clock::now();
    processor = ProcessorSeconds();
    std::vector<std::vector<int>> brute = BruteForceGraph(&set, gabriel);
    t_Times brute_time = Since(wall, processor);
    bool equal = pruned == brute;
    all_equal = all_equal && equal;
    printf("%-22s %10.3f (%7.1f) %10.3f (%7.1f) %8.1f %9zu %6s\n",
           gabriel ? "Gabriel" : "relative neighbourhood", brute_time.processor, brute_time.wall,
           pruned_time.processor, pruned_time.wall,
           brute_time.processor / std::max(pruned_time.processor, 1e-9), Edges(pruned),
           equal ? "yes" : "NO");
  }
  return all_equal ? 0 : 1;
}
