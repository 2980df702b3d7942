// Entropy-based selection: the set is split recursively by the input whose
// value groups have the lowest class entropy; each final subset keeps its
// medoid and the medoid's three nearest fellow members.
#include <algorithm>
#include <cmath>
#include <vector>

#include "selection/single_label/sl_selection.h"

static const scalar GROUP_WIDTH = 0.1;
static const int FELLOWS = 3;

static scalar InputValue(const t_SLSet *set, int i, int input)
{
  if (set->index == NULL)
    return set->x[i][input];
  for (int t = 0; set->index[i][t] != -1; t++)
    if (set->index[i][t] == input + 1)
      return set->x[i][t];
  return 0;
}

// Groups of the members by one input: a value joins the first group whose
// first value lies within GROUP_WIDTH of it.
static std::vector<std::vector<int>> ValueGroups(const t_SLSet *set,
                                                 const std::vector<int> &members, int input)
{
  std::vector<std::vector<int>> groups;
  std::vector<scalar> first;
  for (int i : members) {
    scalar v = InputValue(set, i, input);
    size_t g = 0;
    while (g < first.size() && fabs(v - first[g]) > GROUP_WIDTH)
      g++;
    if (g == first.size()) {
      first.push_back(v);
      groups.emplace_back();
    }
    groups[g].push_back(i);
  }
  return groups;
}

static scalar ClassEntropy(const t_SLSet *set, const std::vector<int> &members)
{
  std::vector<int> counts(set->classes, 0);
  for (int i : members)
    counts[set->labels[i]]++;
  scalar h = 0;
  for (int c : counts)
    if (c > 0) {
      scalar q = (scalar)c / members.size();
      h -= q * log2(q);
    }
  return h;
}

static bool OneClass(const t_SLSet *set, const std::vector<int> &members)
{
  for (int i : members)
    if (set->labels[i] != set->labels[members[0]])
      return false;
  return true;
}

// The unused input whose groups have the lowest weighted class entropy; -1
// when every input is used.
static int LowestEntropy(const t_SLSet *set, const std::vector<int> &members,
                  const std::vector<char> &used)
{
  int best = -1;
  scalar lowest = 0;
  for (int f = 0; f < set->d; f++) {
    if (used[f])
      continue;
    scalar h = 0;
    for (const auto &g : ValueGroups(set, members, f))
      h += (scalar)g.size() / members.size() * ClassEntropy(set, g);
    if (best < 0 || h < lowest) {
      best = f;
      lowest = h;
    }
  }
  return best;
}

static void PerformPartition(const t_SLSet *set, const std::vector<int> &members,
                      std::vector<char> *used, std::vector<std::vector<int>> *subsets)
{
  int input = OneClass(set, members) ? -1 : LowestEntropy(set, members, *used);
  if (input < 0) {
    subsets->push_back(members);
    return;
  }
  (*used)[input] = 1;
  for (const auto &g : ValueGroups(set, members, input))
    PerformPartition(set, g, used, subsets);
  (*used)[input] = 0;
}

// The medoid (least summed distance to the other members, ties to the first)
// and its nearest fellow members.
static void RepresentativesOfSubset(const t_SLSet *set, const std::vector<int> &members, int *S)
{
  int medoid = -1;
  scalar least = 0;
  for (int i : members) {
    scalar sum = 0;
    for (int j : members)
      sum += SLDistance(set, i, j);
    if (medoid < 0 || sum < least) {
      medoid = i;
      least = sum;
    }
  }
  S[medoid] = 1;
  std::vector<std::pair<scalar, int>> fellows;
  for (int j : members)
    if (j != medoid)
      fellows.push_back({SLDistance(set, medoid, j), j});
  std::stable_sort(fellows.begin(), fellows.end(),
                   [](const auto &a, const auto &b) { return a.first < b.first; });
  for (size_t f = 0; f < fellows.size() && f < (size_t)FELLOWS; f++)
    S[fellows[f].second] = 1;
}

int EntropyInstanceSelection(t_Parameters *, const t_SLSet *set, int *S)
{
  int n = set->n;
  for (int i = 0; i < n; i++)
    S[i] = 0;
  if (n == 0)
    return 0;
  std::vector<int> everyone(n);
  for (int i = 0; i < n; i++)
    everyone[i] = i;
  std::vector<char> used(set->d, 0);
  std::vector<std::vector<int>> subsets;
  PerformPartition(set, everyone, &used, &subsets);
  for (const auto &subset : subsets)
    RepresentativesOfSubset(set, subset, S);
  return CountSelection(S, n);
}
