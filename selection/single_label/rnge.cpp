// RNGE: keeps the instances whose neighbours in a proximity graph (Gabriel
// or relative neighbourhood) are mostly of their own class.
#include <algorithm>
#include <cmath>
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

// Whether k is a witness against the edge i-j: inside the diametral sphere
// of i and j (Gabriel), or nearer to both than they are to each other
// (relative neighbourhood).
static bool Witness(scalar dij, scalar dik, scalar dkj, bool gabriel)
{
  return gabriel ? dij * dij > dik * dik + dkj * dkj : dij > std::max(dik, dkj);
}

typedef std::pair<scalar, int> t_Entry;  // distance, instance

// Distances that are not numbers go last: they make no witness.
static bool Nearer(const t_Entry &a, const t_Entry &b)
{
  if (std::isnan(a.first) || std::isnan(b.first))
    return !std::isnan(a.first) && std::isnan(b.first);
  return a.first < b.first;
}

// One instance's distances to all, sorted nearest first as far as the
// scans have asked: most stop among the first neighbours.
struct t_SortedRow {
  std::vector<t_Entry> entries;
  int sorted = 0;
  void Reset(const scalar *row, int n)
  {
    entries.resize(n);
    for (int k = 0; k < n; k++)
      entries[k] = {row[k], k};
    sorted = 0;
  }
  // Sorts at least the first count entries (the head at least doubles).
  void SortHead(int count)
  {
    int n = (int)entries.size();
    int next = std::min(n, std::max(count, std::max(2 * sorted, 16)));
    if (next < n)
      std::nth_element(entries.begin() + sorted, entries.begin() + next, entries.end(), Nearer);
    std::sort(entries.begin() + sorted, entries.begin() + next, Nearer);
    sorted = next;
  }
};

// Whether the edge i-j survives every witness k. A witness is nearer to i
// than j is (dik >= dij makes both tests fail, rounding included), so only
// the head of i's sorted row is tried, nearest first: most pairs meet a
// witness among i's first neighbours, and an edge is tried against the
// instances nearer to i than its other end, not against all.
static bool Edge(const std::vector<scalar> &d, int n, int i, int j, t_SortedRow *row_i,
                 bool gabriel)
{
  scalar dij = d[(size_t)i * n + j];
  for (int t = 0; t < n; t++) {
    if (t == row_i->sorted)
      row_i->SortHead(t + 1);
    const t_Entry &e = row_i->entries[t];
    if (!(e.first < dij))
      break;
    int k = e.second;
    if (k != i && k != j && Witness(dij, e.first, d[(size_t)k * n + j], gabriel))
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
#pragma omp parallel
  {
    t_SortedRow row;
#pragma omp for schedule(dynamic, 4)
    for (int i = 0; i < n; i++) {
      row.Reset(&d[(size_t)i * n], n);
      for (int j = i + 1; j < n; j++)
        edge[i][j] = Edge(d, n, i, j, &row, gabriel);
    }
  }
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
