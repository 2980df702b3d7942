// Seconds to build the neighbours cache of a training file with 1 and 2
// threads, and the speed-up.
// Usage: neighbours_cache_bench <training file> [sparse: 1|0]
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <omp.h>

#include "core/catalogue.h"
#include "core/memory.h"
#include "data/dataset.h"
#include "core/neighbours_cache.h"

// Sets the thread count, times only the cache construction, then frees the cache so every call
// builds from nothing. index is the sparse index filled by the reader.
static double BuildSeconds(scalar **x, int n, int d, int **index, int threads)
{
  omp_set_num_threads(threads);
  cachecell **cache = NULL;
  auto start = std::chrono::steady_clock::now();
  ConstructAllNeighborsCache(x, n, d, NULL, &cache, index, NULL, NULL, true);
  double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  FreeCacheMatrix(&cache, n);
  return seconds;
}

int main(int argc, char **argv)
{
  if (argc < 2) {
    printf("usage: neighbours_cache_bench <training file> [sparse: 1|0]\n");
    return 1;
  }
  t_Parameters p = {};
  SetDefaultsParameterValues(&p);
  // Sparse unless a second argument is given and parses to 0: no argument or "1" gives sparse, "0"
  // gives dense.
  p.sparse_format = argc < 3 || atoi(argv[2]) != 0;
  scalar **x;
  int **labels, *n_labels, n, d, L, **index = NULL;
  ReadMultiLabelData(&p, &x, &labels, &n_labels, &n, &d, &L, argv[1], &index);
  // The cache size is divided by 2^30 bytes.
  printf("%s: %d instances, %d features, %s storage, cache %.2f GB\n", argv[1], n, d,
         p.sparse_format ? "sparse" : "dense", NeighboursCacheBytes(n) / 1073741824.0);
  double one = BuildSeconds(x, n, d, index, 1);
  printf("1 thread:  %.2f s\n", one);
  double two = BuildSeconds(x, n, d, index, 2);
  printf("2 threads: %.2f s\n", two);
  // Above 1 when two threads build faster than one, e.g. 4.0 s over 2.5 s prints 1.60.
  printf("speed-up: %.2f\n", one / two);
  return 0;
}
