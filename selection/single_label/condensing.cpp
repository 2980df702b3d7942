// Condensing (CNN), Tomek pairs, CNN followed by Tomek pair removal, and
// one-sided selection. By default a Tomek pair is one-sided (an instance and
// its nearest neighbour of another class) and condensing makes one pass;
// "Tomek links mutual" and "CNN repeat passes" give the textbook rules.
#include <vector>

#include "core/errors.h"
#include "core/random.h"
#include "selection/single_label/sl_selection.h"

static void RequireOneNeighbour(int k)
{
  if (k != 1)
    OnErrorExit(INVALID_ARGUMENTS, "CNN is for k = 1");
}

static int CountClass(const t_SLSet *set, int c)
{
  int count = 0;
  for (int i = 0; i < set->n; i++)
    count += set->labels[i] == c;
  return count;
}

// Starts from every minority instance and one other. A set whose instances
// are all of the minority class gets no further draw (it would never end).
static void StartFromMinority(const t_SLSet *set, int *S, int minority)
{
  int others = 0;
  for (int i = 0; i < set->n; i++) {
    S[i] = set->labels[i] == minority;
    others += set->labels[i] != minority;
  }
  if (others == 0)
    return;
  int i;
  do
    i = RandomIndex(set->n);
  while (set->labels[i] == minority);
  S[i] = 1;
}

// Adds each instance of the pass that 1-NN against the current selection
// misclassifies; returns the number added.
static int CondensingPass(const t_Parameters *p, const t_SLSet *set, int *S,
                          const std::vector<int> &pass)
{
  int added = 0;
  for (int i : pass)
    if (S[i] == 0 && SLClassify(p, set, S, i, 1, false) != set->labels[i]) {
      S[i] = 1;
      added++;
    }
  return added;
}

// One pass over the list as given, or with "CNN repeat passes" passes over
// a seeded shuffle of it until one adds nothing: then every listed instance
// is classified right by the selection.
static void Condense(const t_Parameters *p, const t_SLSet *set, int *S, std::vector<int> pass,
                     bool shuffled)
{
  if (p->cnn_repeat_passes && !shuffled && !pass.empty())
    RandomizeVector(pass.data(), (int)pass.size());
  while (CondensingPass(p, set, S, pass) > 0 && p->cnn_repeat_passes)
    continue;
}

int CondensedNearestNeighborRule(t_Parameters *p, const t_SLSet *set, int *S, bool minority_start,
                                 int minority, const int *eligible, int k)
{
  RequireOneNeighbour(k);
  int n = set->n;
  for (int i = 0; i < n; i++)
    S[i] = 0;
  if (n == 0)
    return 0;
  if (minority_start) {
    int other = ((minority + 1) % 2 + 2) % 2;
    if (set->classes == 2 && CountClass(set, other) == 0) {
      for (int i = 0; i < n; i++)
        S[i] = set->labels[i] == minority;
      return CountSelection(S, n);
    }
    StartFromMinority(set, S, minority);
  } else {
    S[RandomIndex(n)] = 1;
  }
  std::vector<int> pass;
  for (int i = 0; i < n; i++)
    if (eligible == NULL || eligible[i] != 0)
      pass.push_back(i);
  if (eligible != NULL && !pass.empty())
    RandomizeVector(pass.data(), (int)pass.size());
  Condense(p, set, S, pass, eligible != NULL);
  return CountSelection(S, n);
}

std::vector<std::pair<int, int>> GetTomekLinks(const t_SLSet *set, const int *S, bool mutual)
{
  int n = set->n;
  std::vector<int> nearest(n, -1);
  for (int i = 0; i < n; i++)
    if (S[i] != 0)
      SLNeighbours(set, S, i, 1, false, &nearest[i], NULL);
  std::vector<std::pair<int, int>> pairs;
  for (int i = 0; i < n; i++) {
    int j = nearest[i];
    if (j < 0 || set->labels[j] == set->labels[i])
      continue;
    if (!mutual)
      pairs.push_back({i, j});
    else if (nearest[j] == i && i < j)
      pairs.push_back({i, j});
  }
  return pairs;
}

int RemoveTomekLinkMembers(const t_Parameters *p, const t_SLSet *set, int *S, int minority)
{
  for (const auto &pair : GetTomekLinks(set, S, p->tomek_links_mutual)) {
    if (set->labels[pair.first] != minority)
      S[pair.first] = 0;
    if (set->labels[pair.second] != minority)
      S[pair.second] = 0;
  }
  return CountSelection(S, set->n);
}

int CNNAndTomekLinks(t_Parameters *p, const t_SLSet *set, int *S, int minority, int k)
{
  RequireOneNeighbour(k);
  t_SLSet rows = *set;
  rows.lists = NULL;
  rows.distances = NULL;
  int n = set->n;
  std::vector<int> others;
  for (int i = 0; i < n; i++) {
    S[i] = set->labels[i] == minority;
    if (set->labels[i] != minority)
      others.push_back(i);
  }
  if (!others.empty()) {
    S[others[RandomIndex((int)others.size())]] = 1;
    std::vector<int> pass(n);
    for (int i = 0; i < n; i++)
      pass[i] = i;
    Condense(p, &rows, S, pass, false);
  }
  RemoveTomekLinkMembers(p, &rows, S, minority);
  return CountSelection(S, n);
}

int OneSidedSelection(t_Parameters *p, const t_SLSet *set, int *S, int minority, int k)
{
  if (set->classes != 2)
    OnErrorExit(INVALID_ARGUMENTS, "OSS only available for 2-class problems");
  int n = set->n;
  for (int i = 0; i < n; i++)
    S[i] = 1;
  RemoveTomekLinkMembers(p, set, S, minority);
  std::vector<int> eligible(S, S + n);
  return CondensedNearestNeighborRule(p, set, S, true, minority, eligible.data(), k);
}
