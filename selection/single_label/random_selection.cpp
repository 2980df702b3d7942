// Random selection of a share of the set, and random undersampling of the
// classes other than the minority.
#include <cmath>
#include <vector>

#include "core/random.h"
#include "selection/single_label/sl_selection.h"

int RandomSelection(t_Parameters *p, int n, int *S, scalar ratio)
{
  for (int i = 0; i < n; i++)
    S[i] = 0;
  // A share above 1 cannot be met without repeating instances.
  int wanted = (int)ceil(ratio * n);
  if (wanted > n)
    wanted = n;
  if (wanted <= 0 || n == 0)
    return 0;
  if (p->random_selection_with_replacement) {
    for (int draw = 0; draw < wanted; draw++)
      S[RandomIndex(n)] = 1;
    return CountSelection(S, n);
  }
  for (int selected = 0; selected < wanted;) {
    int i = RandomIndex(n);
    if (S[i] == 0) {
      S[i] = 1;
      selected++;
    }
  }
  return wanted;
}

int RandomUndersampling(t_Parameters *p, const t_SLSet *set, int *S, int minority)
{
  int n = set->n, m = 0;
  std::vector<int> others;
  for (int i = 0; i < n; i++) {
    S[i] = set->labels[i] == minority;
    m += S[i];
    if (S[i] == 0)
      others.push_back(i);
  }
  if (!others.empty())
    RandomizeVector(others.data(), (int)others.size());
  int wanted = (int)ceil(m * p->random_undersampling_ratio);
  if (wanted > (int)others.size())
    wanted = (int)others.size();
  for (int t = 0; t < wanted; t++)
    S[others[t]] = 1;
  return m + (wanted > 0 ? wanted : 0);
}
