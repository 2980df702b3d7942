// RNGE: keeps the instances whose neighbours in a proximity graph (Gabriel
// or relative neighbourhood) are mostly of their own class.
#include <algorithm>
#include <vector>

#include "core/errors.h"
#include "selection/single_label/sl_selection.h"

int VectorMaxIndex(const int *v, int n)
{
  if (n < 2)
    return 0;
  int best = 0;
  for (int i = 1; i < n; i++)
    if (v[i] > v[best])
      best = i;
  return best;
}

// Whether the edge i-j survives every witness k.
static bool Edge(const std::vector<scalar> &d, int n, int i, int j, bool gabriel)
{
  scalar dij = d[(size_t)i * n + j];
  for (int k = 0; k < n; k++) {
    if (k == i || k == j)
      continue;
    scalar dik = d[(size_t)i * n + k], dkj = d[(size_t)k * n + j];
    if (gabriel ? dij * dij > dik * dik + dkj * dkj : dij > std::max(dik, dkj))
      return false;
  }
  return true;
}

// Adjacency of the proximity graph over all instances.
static std::vector<std::vector<int>> ProximityGraph(const t_SLSet *set, bool gabriel)
{
  int n = set->n;
  std::vector<scalar> d((size_t)n * n);
#pragma omp parallel for schedule(dynamic, 16)
  for (int i = 0; i < n; i++)
    for (int j = 0; j < n; j++)
      d[(size_t)i * n + j] = SLDistance(set, i, j);
  std::vector<std::vector<char>> edge(n, std::vector<char>(n, 0));
#pragma omp parallel for schedule(dynamic, 4)
  for (int i = 0; i < n; i++)
    for (int j = i + 1; j < n; j++)
      edge[i][j] = Edge(d, n, i, j, gabriel);
  std::vector<std::vector<int>> adjacent(n);
  for (int i = 0; i < n; i++)
    for (int j = i + 1; j < n; j++)
      if (edge[i][j]) {
        adjacent[i].push_back(j);
        adjacent[j].push_back(i);
      }
  return adjacent;
}

std::vector<std::vector<int>> GabrielGraph(const t_SLSet *set)
{
  return ProximityGraph(set, true);
}

std::vector<std::vector<int>> RelativeNeighborhoodGraph(const t_SLSet *set)
{
  return ProximityGraph(set, false);
}

int RelativeNeighborhoodGraphEditing(t_Parameters *p, const t_SLSet *set, int *S)
{
  std::vector<std::vector<int>> graph;
  if (p->proximity_graph == 0)
    graph = GabrielGraph(set);
  else if (p->proximity_graph == 1)
    graph = RelativeNeighborhoodGraph(set);
  else
    OnErrorExit(UNSPECIFIED_ERROR, "Bad PG option");
  std::vector<int> votes(set->classes);
  for (int i = 0; i < set->n; i++) {
    std::fill(votes.begin(), votes.end(), 0);
    for (int j : graph[i])
      votes[set->labels[j]]++;
    S[i] = VectorMaxIndex(votes.data(), set->classes) == set->labels[i];
  }
  return CountSelection(S, set->n);
}
