// Random mutation hill climbing over selections of a fixed size.
#include <vector>

#include "core/random.h"
#include "selection/single_label/evolutionary_selection.h"
#include "selection/single_label/sl_selection.h"

int RandomMutationHillClimbingInstanceSelection(t_Parameters *p, scalar **x, int n, int d,
                                                const int *labels, int classes, int **index,
                                                cachecell **lists, const int *weights, int *S,
                                                int m_floor)
{
  int m = std::min(std::max(p->rmhc_m, m_floor), n);
  for (int i = 0; i < n; i++)
    S[i] = 0;
  for (int chosen = 0; chosen < m;) {
    int i = RandomIndex(n);
    if (S[i] == 0) {
      S[i] = 1;
      chosen++;
    }
  }
  std::vector<int> in, out;
  for (int i = 0; i < n; i++)
    (S[i] != 0 ? in : out).push_back(i);
  int minority = classes == 2 ? m_floor : 0;
  scalar ok, reduction;
  auto evaluate = [&]() {
    return EvaluateCHCIndividual(p, S, &ok, &reduction, x, n, p->ok_w, p->reduction_w, labels,
                                 NULL, minority, lists, d, classes, false, NULL, index, weights);
  };
  scalar fitness = evaluate();
  for (int t = 0; t < p->rmhc_iterations && !in.empty() && !out.empty(); t++) {
    int a = RandomIndex((int)in.size()), b = RandomIndex((int)out.size());
    S[in[a]] = 0;
    S[out[b]] = 1;
    scalar candidate = evaluate();
    if (candidate > fitness) {
      fitness = candidate;
      std::swap(in[a], out[b]);
    } else {
      S[in[a]] = 1;
      S[out[b]] = 0;
    }
  }
  return m;
}
