// PSA: keeps instances near the class border whose neighbourhood still
// holds enough of their own class.
#include <cmath>
#include <vector>

#include "selection/single_label/sl_selection.h"

int PatternSelectionAlgorithm(t_Parameters *p, const t_SLSet *set, int *S)
{
  // k is raised to at least 1.
  int n = set->n, k = p->k < 1 ? 1 : p->k, classes = set->classes;
  std::vector<int> all(n, 1), keep(n, 0);
#pragma omp parallel
  {
    std::vector<int> slots(k);
    std::vector<scalar> share(classes);
#pragma omp for schedule(dynamic, 16)
    for (int i = 0; i < n; i++) {
      int found = SLNeighbours(set, all.data(), i, k, true, slots.data(), NULL);
      for (int c = 0; c < classes; c++)
        share[c] = 0;
      for (int s = 0; s < found; s++)
        share[set->labels[slots[s]]] += 1.0 / found;
      // Class entropy of the neighbour shares, normalised by log(classes): 0 when all neighbours
      // share one class, 1 for an even two-class split.
      scalar proximity = 0;
      for (int c = 0; c < classes; c++)
        if (share[c] > 1e-6)
          proximity += share[c] * log(1.0 / share[c]) / log((scalar)classes);
      scalar correctness = share[set->labels[i]];
      // Keeps instances with a mixed neighbourhood whose own class holds at least 1/classes. With
      // 2 classes and k 4, two own neighbours give proximity 1 and correctness 0.5, so the
      // instance is kept.
      keep[i] = proximity > 1e-6 && correctness >= 1.0 / classes;
    }
  }
  for (int i = 0; i < n; i++)
    S[i] = keep[i];
  return CountSelection(S, n);
}
