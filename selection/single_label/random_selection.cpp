// Random selection of a share of the set, and random undersampling of each
// class other than the minority.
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

// Every class other than the minority keeps up to ceil(m * ratio) of its
// instances, m the minority count.
int RandomUndersampling(t_Parameters *p, const t_SLSet *set, int *S, int minority)
{
  int n = set->n, m = 0;
  std::vector<std::vector<int>> others(set->classes > 0 ? set->classes : 1);
  for (int i = 0; i < n; i++) {
    S[i] = set->labels[i] == minority;
    m += S[i];
    if (S[i] == 0)
      others[set->labels[i]].push_back(i);
  }
  int kept = m;
  for (std::vector<int> &members : others) {
    if (members.empty())
      continue;
    RandomizeVector(members.data(), (int)members.size());
    int wanted = (int)ceil(m * p->random_undersampling_ratio);
    if (wanted > (int)members.size())
      wanted = (int)members.size();
    for (int t = 0; t < wanted; t++)
      S[members[t]] = 1;
    kept += wanted > 0 ? wanted : 0;
  }
  return kept;
}
