#ifndef TESTS_SEARCH_RUNS_H
#define TESTS_SEARCH_RUNS_H

#include <omp.h>

#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "core/catalogue.h"
#include "core/random.h"
#include "selection/generation_report.h"
#include "ml_test_sets.h"
#include "test_util.h"

// Settings shared by the tests of the population searches: ML-kNN with k in
// 1 .. 10, fitness 0.3 reduction + (1 - Hamming loss), 20 generations.
inline t_Parameters SearchTestDefaults()
{
  t_Parameters p = {};
  SetDefaultsParameterValues(&p);
  p.show_progress = 0;
  p.generations = 20;
  p.ml_knn_min_k = 1;
  p.ml_knn_max_k = 10;
  p.pop_fw_reduction = 0.3;
  p.pop_fw_eb_hamming_loss = 1;
  p.seed = 7;
  return p;
}

// The generated training set of n instances with its leave-one-out cache.
struct t_GeneratedSet : t_OwnedSet {
  explicit t_GeneratedSet(int n) { MakeGeneratedSet(this, n); }
};

// What one search returned, what it wrote into its output file and what it
// showed of every generation.
struct t_SearchRun {
  std::vector<int> selection;
  std::vector<int> ks;  // per-label neighbour counts handed back
  scalar reduction = 0;
  int count = 0;
  int generations = 0;
  int k = 0;                                 // "ML-kNN k" afterwards
  std::vector<std::vector<scalar>> fitness;  // per generation, in population order
  std::vector<int> best_k;                   // per generation
  std::string out;
};

inline void RecordGeneration(void *context, const t_GenerationReport *report)
{
  t_SearchRun *run = (t_SearchRun *)context;
  run->fitness.emplace_back(report->fitness, report->fitness + report->size);
  run->best_k.push_back(report->best_k);
}

// Calls search with a copy of p writing into a temporary output file, the
// generator seeded with p.seed and the given number of threads.
inline t_SearchRun RunSearch(
    t_Parameters p, const t_OwnedSet &set, int threads,
    const std::function<void(t_Parameters *, t_SearchRun *, const t_GenerationObserver *)>
        &search)
{
  t_SearchRun run;
  int saved_threads = omp_get_max_threads();
  omp_set_num_threads(threads);
  SeedRandomGenerator(p.seed);
  FILE *out = tmpfile();
  p.out_file = out;
  run.selection.assign(set.train.n, -1);
  run.ks.assign(set.train.L, -1);
  t_GenerationObserver observer = {RecordGeneration, &run};
  search(&p, &run, &observer);
  run.k = p.ml_knn_k;
  run.out = ReadStream(out);
  fclose(out);
  omp_set_num_threads(saved_threads);
  return run;
}

// Fitness of a flat selection with k neighbours, scored outside the search.
inline scalar ScoreSelection(const t_Parameters &p, const t_OwnedSet &set,
                             const std::vector<int> &selection, int k)
{
  scalar performance;
  return ScoreFlatSelection(&p, &set.train, set.cache, selection.data(), k, &performance);
}

// The best fitness over every subset of the n instances with k neighbours.
inline scalar ExhaustiveOptimum(const t_Parameters &p, const t_OwnedSet &set, int k)
{
  int n = set.train.n;
  scalar best = -1;
  std::vector<int> genes(n);
  for (long mask = 0; mask < (1L << n); mask++) {
    for (int i = 0; i < n; i++)
      genes[i] = (mask >> i) & 1;
    best = std::max(best, ScoreSelection(p, set, genes, k));
  }
  return best;
}

#endif
