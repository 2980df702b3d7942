// DROP2 and DROP3: instances are visited furthest from an enemy first and
// removed when their associates are classified at least as well without them.
#include <algorithm>
#include <vector>

#include "search/genetic_operators.h"
#include "selection/single_label/sl_selection.h"

// neighbours and associates are indexed by instance and sized n. associates[x] lists each selected
// j that has x in its neighbour row, so removing x only needs to revisit those j.
struct t_DropState {
  int k;
  std::vector<std::vector<int>> neighbours;  // k+1 nearest selected, -1 unfilled
  std::vector<std::vector<int>> associates;
};

// Classifies each associate against the current S and counts the ones whose predicted class
// matches their label. Drop3 calls it twice, once with w selected and once without, and compares
// the two counts.
static int CorrectAssociates(const t_Parameters *p, const t_SLSet *set, const int *S,
                             const std::vector<int> &associates, int k)
{
  int correct = 0;
  for (int a : associates)
    correct += SLClassify(p, set, S, a, k, false) == set->labels[a];
  return correct;
}

// The linear scan keeps each associate list free of duplicates when a neighbour is re-added.
static void AddAssociate(std::vector<int> *list, int a)
{
  if (std::find(list->begin(), list->end(), a) == list->end())
    list->push_back(a);
}

static void RemoveAssociate(std::vector<int> *list, int w)
{
  // Erase-remove drops every occurrence of w, not only the first.
  list->erase(std::remove(list->begin(), list->end(), w), list->end());
}

static void BuildNeighboursAndAssociates(const t_SLSet *set, const int *S, t_DropState *state)
{
  int n = set->n, slots = state->k + 1;
  // Rows of unselected instances stay all -1, so they never add associates in the loop below.
  state->neighbours.assign(n, std::vector<int>(slots, -1));
  state->associates.assign(n, std::vector<int>());
#pragma omp parallel for schedule(dynamic, 16)
  // Each iteration writes only its own row, so the rows can be filled in parallel. The associate
  // lists are built serially afterwards because many j push into the same list.
  for (int j = 0; j < n; j++)
    if (S[j] != 0)
      SLNeighbours(set, S, j, slots, false, state->neighbours[j].data(), NULL);
  for (int j = 0; j < n; j++)
    for (int s = 0; S[j] != 0 && s < slots; s++)
      if (state->neighbours[j][s] >= 0)
        state->associates[state->neighbours[j][s]].push_back(j);
}

// Order of the visit: all instances by nearest enemy distance, descending;
// unselected ones count 0.
static std::vector<int> VisitOrder(const t_SLSet *set, const int *S)
{
  int n = set->n;
  std::vector<scalar> enemy(n, 0);
#pragma omp parallel for schedule(dynamic, 16)
  for (int i = 0; i < n; i++)
    if (S[i] != 0)
      enemy[i] = NearestEnemyDistance(set, S, i);
  std::vector<int> order(n);
  if (n > 0)
    OrderedList(enemy.data(), order.data(), n, true);
  return order;
}

// After w is removed each associate finds its new k+1 nearest neighbours and
// becomes an associate of the new last one.
static void ReplaceNeighbourOfAssociates(const t_SLSet *set, const int *S, int w, bool drop2,
                                         t_DropState *state)
{
  int slots = state->k + 1;
  // The loop works on a copy so that AddAssociate growing the list it reads cannot disturb it.
  std::vector<int> associates = state->associates[w];
  for (int a : associates) {
    std::vector<int> &list = state->neighbours[a];
    // The whole row is recomputed with S[w] already 0, so w drops out and the next nearest
    // selected instance fills the last slot.
    SLNeighbours(set, S, a, slots, false, list.data(), NULL);
    int last = list[slots - 1];
    if (last >= 0)
      AddAssociate(&state->associates[last], a);
  }
  // Only DROP2 also takes w out of its own neighbours' associate lists. DROP3 leaves those entries
  // in place.
  if (drop2)
    for (int x : state->neighbours[w])
      if (x >= 0)
        RemoveAssociate(&state->associates[x], w);
}

// Works on S in place and returns the number of instances still selected. When filter_noise is
// set, that count starts from WilsonEditing's result.
int Drop3(t_Parameters *p, const t_SLSet *set, int *S, bool drop2)
{
  int n = set->n;
  int kept = CountSelection(S, n);
  std::vector<int> counts = ClassCounts(set, NULL);
  if (p->filter_noise)
    kept = WilsonEditing(p, set, S, counts.data(), 1);
  t_DropState state;
  // k is clamped to at least 1, so the neighbour rows always have two or more slots.
  state.k = p->k < 1 ? 1 : p->k;
  BuildNeighboursAndAssociates(set, S, &state);
  std::vector<int> order = VisitOrder(set, S);
  for (int w : order) {
    if (S[w] == 0)
      continue;
    const std::vector<int> &associates = state.associates[w];
    int with = CorrectAssociates(p, set, S, associates, state.k);
    // Trial removal: the second count sees S without w.
    S[w] = 0;
    int without = CorrectAssociates(p, set, S, associates, state.k);
    int &count = counts[set->labels[w]];
    // Ties remove w: with=3 and without=3 drops it. count > 1 keeps at least one selected instance
    // of w's class.
    if (without >= with && count > 1) {
      count--;
      kept--;
      ReplaceNeighbourOfAssociates(set, S, w, drop2, &state);
    } else {
      // Removal rejected, so w is selected again and the neighbour data is left as it was.
      S[w] = 1;
    }
  }
  return kept;
}
