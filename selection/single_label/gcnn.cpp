// GCNN: condensing that adds, per class, one random instance that the
// selection does not yet absorb (its nearest enemy is not clearly further
// than its nearest friend).
#include <vector>

#include "core/errors.h"
#include "core/random.h"
#include "selection/single_label/sl_selection.h"

static const scalar FAR = 1e300;

static scalar SmallestEnemyDistance(const t_SLSet *set)
{
  scalar delta = FAR;
  for (int i = 0; i < set->n; i++)
    for (int j = i + 1; j < set->n; j++)
      if (set->labels[i] != set->labels[j]) {
        scalar d = SLDistance(set, i, j);
        if (d < delta)
          delta = d;
      }
  return delta;
}

// Whether x is unabsorbed: rho·delta >= b - a, with a and b its distances to
// the nearest selected instance of its class and of another class. Without a
// selected enemy it is absorbed.
static bool Unabsorbed(const t_SLSet *set, const int *S, int x, scalar threshold)
{
  scalar a = -1, b = -1;
  for (int e = 0; e < set->n && (a < 0 || b < 0); e++) {
    int j = set->lists[x][e];
    if (j < 0 || j == x || S[j] == 0)
      continue;
    scalar *nearest = set->labels[j] == set->labels[x] ? &a : &b;
    if (*nearest < 0)
      *nearest = SLDistance(set, x, j);
  }
  if (b < 0)
    return false;
  if (a < 0)
    return true;
  return threshold >= b - a;
}

static int SelectOnePerClass(const t_SLSet *set, int *S, const std::vector<int> &candidates)
{
  std::vector<std::vector<int>> by_class(set->classes);
  for (int i : candidates)
    by_class[set->labels[i]].push_back(i);
  int added = 0;
  for (const auto &members : by_class)
    if (!members.empty()) {
      S[members[RandomIndex((int)members.size())]] = 1;
      added++;
    }
  return added;
}

int GeneralizedCondensedNearestNeighborRule(t_Parameters *p, const t_SLSet *given, int *S)
{
  if (p->k != 1)
    OnErrorExit(NOT_IMPLEMENTED, "GCNN is for k=1");
  t_BuiltLists built;
  t_SLSet set = WithNeighbourLists(given, true, &built);
  int n = set.n;
  scalar delta = SmallestEnemyDistance(&set);
  scalar threshold = delta < FAR ? p->gcnn_rho * delta : 0;
  std::vector<int> everyone(n);
  for (int i = 0; i < n; i++) {
    S[i] = 0;
    everyone[i] = i;
  }
  SelectOnePerClass(&set, S, everyone);
  for (;;) {
    std::vector<char> flag(n, 0);
#pragma omp parallel for schedule(dynamic, 16)
    for (int x = 0; x < n; x++)
      flag[x] = S[x] == 0 && Unabsorbed(&set, S, x, threshold);
    std::vector<int> unabsorbed;
    for (int x = 0; x < n; x++)
      if (flag[x])
        unabsorbed.push_back(x);
    if (SelectOnePerClass(&set, S, unabsorbed) == 0)
      break;
  }
  return CountSelection(S, n);
}
