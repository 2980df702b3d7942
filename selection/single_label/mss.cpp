// MSS: instances in ascending order of their nearest enemy distance are kept
// when they cover some instance not yet covered.
#include <vector>

#include "search/genetic_operators.h"
#include "selection/single_label/sl_selection.h"

int MSSAlgorithm(t_Parameters *, const t_SLSet *set, int *S)
{
  int n = set->n;
  for (int i = 0; i < n; i++)
    S[i] = 1;
  if (n == 0)
    return 0;
  // With lists but no matrix the enemy is searched over the rows.
  t_SLSet enemies = *set;
  if (set->distances == NULL)
    enemies.lists = NULL;
  std::vector<scalar> enemy(n);
#pragma omp parallel for schedule(dynamic, 16)
  for (int i = 0; i < n; i++)
    enemy[i] = NearestEnemyDistance(&enemies, S, i);
  std::vector<int> order(n);
  OrderedList(enemy.data(), order.data(), n, false);
  std::vector<char> covered(n, 0);
  for (int i = 0; i < n; i++)
    S[i] = 0;
  int uncovered = n;
  for (int position = 0; position < n && uncovered > 0; position++) {
    int t = order[position];
    bool covers = false;
    for (int later = position; later < n; later++) {
      int j = order[later];
      if (!covered[j] && SLDistance(set, j, t) < enemy[j]) {
        covered[j] = 1;
        uncovered--;
        covers = true;
      }
    }
    S[t] = covers;
  }
  return CountSelection(S, n);
}
