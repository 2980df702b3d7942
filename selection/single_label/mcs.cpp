// MCS: every instance votes for the instances of its class nearer than its
// nearest unlike neighbour; the most voted ones are taken until every vote is
// served, and the round repeats while the set shrinks. An instance votes for
// itself, so that it is served even when no instance of its class lies
// nearer than its enemy.
#include <cstdio>
#include <vector>

#include "core/errors.h"
#include "selection/single_label/sl_selection.h"
#include "core/progress.h"

static const scalar NO_ENEMY = 1e21;

// Votes of one round: voted_for[v] lists the instances v votes for.
static void CastVotes(const t_SLSet *set, const int *S, std::vector<std::vector<int>> *voted_for,
                      std::vector<scalar> *nun)
{
  int n = set->n;
#pragma omp parallel for schedule(dynamic, 16)
  for (int v = 0; v < n; v++) {
    std::vector<int> &list = (*voted_for)[v];
    list.clear();
    (*nun)[v] = NO_ENEMY;
    if (S[v] != 0)
      list.push_back(v);
    for (int e = 0; e < n; e++) {
      int j = set->lists[v][e];
      if (j < 0 || j == v || S[j] == 0)
        continue;
      if (set->labels[j] != set->labels[v]) {
        (*nun)[v] = SLDistance(set, v, j);
        break;
      }
      list.push_back(j);
    }
  }
}

// An unselected instance may join when no selected enemy lies nearer to it
// than that enemy's own nearest unlike neighbour.
static std::vector<char> Candidates(const t_SLSet *set, const int *S, const std::vector<scalar> &nun)
{
  int n = set->n;
  std::vector<char> candidate(n, 0);
#pragma omp parallel for schedule(dynamic, 16)
  for (int u = 0; u < n; u++) {
    bool ok = true;
    for (int e = 0; e < n && ok && S[u] == 0; e++)
      if (S[e] != 0 && set->labels[e] != set->labels[u] && SLDistance(set, e, u) < nun[e])
        ok = false;
    candidate[u] = S[u] != 0 || ok;
  }
  return candidate;
}

int MinimalConsistentSet(t_Parameters *p, const t_SLSet *given, int *S)
{
  if (p->k != 1)
    OnErrorExit(INVALID_ARGUMENTS, "MCS only valid for k = 1");
  t_BuiltLists built;
  t_SLSet set = WithNeighbourLists(given, false, &built);
  int n = set.n, width = 1;
  for (int m = n; m >= 10 && width < 10; m /= 10)
    width++;
  for (int i = 0; i < n; i++)
    S[i] = 1;
  int selected = n;
  std::vector<std::vector<int>> voted_for(n);
  std::vector<scalar> nun(n);
  for (int iteration = 1;; iteration++) {
    CastVotes(&set, S, &voted_for, &nun);
    std::vector<char> candidate = Candidates(&set, S, nun);
    std::vector<int> votes(n, 0);
    std::vector<std::vector<int>> voters(n);
    int remaining = 0;
    for (int v = 0; v < n; v++)
      for (int c : voted_for[v])
        if (candidate[c]) {
          votes[c]++;
          voters[c].push_back(v);
          remaining++;
        }
    std::vector<int> chosen(n, 0);
    std::vector<char> served(n, 0);
    while (remaining > 0) {
      int best = -1;
      for (int c = 0; c < n; c++)
        if (candidate[c] && !chosen[c] && (best < 0 || votes[c] > votes[best]))
          best = c;
      if (best < 0 || votes[best] == 0)
        break;
      chosen[best] = 1;
      // Voters of best are served: their votes leave every list.
      for (int v : voters[best]) {
        if (served[v])
          continue;
        served[v] = 1;
        for (int c : voted_for[v])
          if (candidate[c]) {
            votes[c]--;
            remaining--;
          }
      }
      if (p->show_progress > 1)
        printf("MCS inner loop %*d votes remaining%s", width, remaining, LoopLineEnd());
    }
    int count = CountSelection(chosen.data(), n);
    for (int i = 0; i < n; i++)
      S[i] = chosen[i];
    if (p->show_progress > 1)
      printf("MCS iteration %3d with %*d selected instances\n", iteration, width, count);
    if (count >= selected)
      break;
    selected = count;
  }
  return CountSelection(S, n);
}
