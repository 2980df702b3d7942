// ICF: repeatedly removes the instances whose reachable set (the instances
// nearer than their nearest enemy) is larger than their coverage.
#include <cstdio>
#include <vector>

#include "core/random.h"
#include "selection/single_label/sl_selection.h"

static const scalar NO_ENEMY = 1e21;

void ComputeReachableAndCoverage(const t_Parameters *p, const t_SLSet *set, const int *S,
                                 int *reachable, int *coverage)
{
  // k is raised to at least 1 so the per-thread slot buffer is never empty and the fallback branch
  // always asks for one neighbour or more.
  int n = set->n, k = p->k < 1 ? 1 : p->k;
  for (int i = 0; i < n; i++)
    reachable[i] = coverage[i] = 0;
#pragma omp parallel
  {
    // Each thread gets its own slot buffer because SLNeighbours writes into it while other threads
    // query in parallel.
    std::vector<int> slots(k);
#pragma omp for schedule(dynamic, 16)
    for (int j = 0; j < n; j++) {
      if (S[j] == 0)
        continue;
      scalar enemy = NearestEnemyDistance(set, S, j);
      // An enemy distance at or above NO_ENEMY counts as no enemy. The k nearest selected
      // neighbours then stand in for the reachable set.
      if (enemy < NO_ENEMY) {
        for (int m = 0; m < n; m++)
          if (S[m] != 0 && SLDistance(set, j, m) < enemy) {
            // reachable[j] is written only by the thread that owns j, so it needs no atomic.
            // coverage[m] can be raised by many j at once.
            reachable[j]++;
#pragma omp atomic
            coverage[m]++;
          }
        continue;
      }
      SLNeighbours(set, S, j, k, false, slots.data(), NULL);
      for (int s = 0; s < k; s++)
        if (slots[s] >= 0) {
          reachable[j]++;
#pragma omp atomic
          coverage[slots[s]]++;
        }
    }
  }
}

// Unselects every instance of the shuffled order unless it is the last of its class.
static void KeepOnePerClass(const t_SLSet *set, int *S, std::vector<int> &counts)
{
  std::vector<int> order(set->n);
  for (int i = 0; i < set->n; i++)
    order[i] = i;
  if (set->n > 0)
    RandomizeVector(order.data(), set->n);
  // counts holds the selected size per class. In shuffled order, instances are dropped while their
  // class still has more than one, so one per class remains. Example: three selected in a class
  // means the first two in the order go.
  for (int i : order)
    if (S[i] != 0 && counts[set->labels[i]] > 1) {
      S[i] = 0;
      counts[set->labels[i]]--;
    }
}

int ICFAlgorithm(t_Parameters *p, const t_SLSet *set, int *S)
{
  int n = set->n;
  std::vector<int> counts = ClassCounts(set, NULL);
  if (p->filter_noise)
    WilsonEditing(p, set, S, counts.data(), 2);
  std::vector<int> reachable(n), coverage(n);
  int removed_in_run = 0;
  for (int iteration = 1;; iteration++) {
    ComputeReachableAndCoverage(p, set, S, reachable.data(), coverage.data());
    std::vector<int> marked;
    // Every instance is marked from one snapshot of the counts, so earlier removals in this pass
    // do not change later marks.
    for (int i = 0; i < n; i++)
      if (S[i] != 0 && reachable[i] > coverage[i])
        marked.push_back(i);
    int removed = 0;
    for (int i : marked)
      if (counts[set->labels[i]] > 1) {
        S[i] = 0;
        counts[set->labels[i]]--;
        removed++;
      }
    removed_in_run += removed;
    if (p->verbose >= 3 && n > 0)
      fprintf(p->out_file, "Iteration: %3d\tReduction:  %6.4lf\n", iteration,
              1.0 - (scalar)CountSelection(S, n) / n);
    // The loop stops on the first pass where no marked instance could be removed.
    if (removed == 0)
      break;
  }
  // Uses the counts of the last pass, where unselected instances hold 0 on both sides.
  bool balanced = true;
  for (int i = 0; i < n; i++)
    balanced = balanced && reachable[i] == coverage[i];
  if (removed_in_run == 0 && balanced)
    KeepOnePerClass(set, S, counts);
  return CountSelection(S, n);
}
