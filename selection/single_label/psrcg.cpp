// PSRCG: removes the most uncertain instances of the k-nearest-neighbour
// graph while the graph's relative certainty gain does not fall, then the
// instances of wholly certain neighbourhoods.
#include <algorithm>
#include <cstdio>
#include <vector>

#include "selection/single_label/sl_selection.h"

// The graph: each selected instance's k nearest selected instances; an edge
// links the two whichever of them lists the other.
struct t_KnnGraph {
  int k;
  std::vector<std::vector<int>> nearest;
  std::vector<scalar> uncertainty;
  std::vector<int> degree;
};

static void Connect(const t_SLSet *set, const int *S, t_KnnGraph *g, int i)
{
  g->nearest[i].assign(g->k, -1);
  if (S[i] != 0)
    SLNeighbours(set, S, i, g->k, false, g->nearest[i].data(), NULL);
}

static bool Lists(const t_KnnGraph *g, int i, int j)
{
  return std::find(g->nearest[i].begin(), g->nearest[i].end(), j) != g->nearest[i].end();
}

// Local uncertainties Σ p(1 - p) over the class shares of each instance's
// graph neighbours; returns the relative certainty gain (U0 - U) / U0, U0 the
// uncertainty of the selection's class shares, U the degree-weighted mean of
// the local ones.
static scalar ComputeRCG(const t_SLSet *set, const int *S, t_KnnGraph *g)
{
  int n = set->n, classes = set->classes;
  std::vector<std::vector<int>> counts(n, std::vector<int>(classes, 0));
  g->degree.assign(n, 0);
  for (int i = 0; i < n; i++)
    for (int j : g->nearest[i]) {
      if (S[i] == 0 || j < 0 || (j < i && Lists(g, j, i)))
        continue;
      counts[i][set->labels[j]]++;
      counts[j][set->labels[i]]++;
      g->degree[i]++;
      g->degree[j]++;
    }
  g->uncertainty.assign(n, 0);
  scalar weighted = 0, total_degree = 0;
  for (int i = 0; i < n; i++) {
    if (S[i] == 0 || g->degree[i] == 0)
      continue;
    for (int c = 0; c < classes; c++) {
      scalar q = (scalar)counts[i][c] / g->degree[i];
      g->uncertainty[i] += q * (1 - q);
    }
    weighted += g->degree[i] * g->uncertainty[i];
    total_degree += g->degree[i];
  }
  std::vector<int> shares = ClassCounts(set, S);
  int selected = CountSelection(S, n);
  scalar prior = 0;
  for (int c = 0; c < classes && selected > 0; c++) {
    scalar q = (scalar)shares[c] / selected;
    prior += q * (1 - q);
  }
  if (prior <= 0 || total_degree <= 0)
    return 0;
  return (prior - weighted / total_degree) / prior;
}

// Most uncertain selected instance, ties to the fewest edges, then the first.
static int MostUncertain(const int *S, const t_KnnGraph *g, int n)
{
  int best = -1;
  for (int i = 0; i < n; i++) {
    if (S[i] == 0)
      continue;
    if (best < 0 || g->uncertainty[i] > g->uncertainty[best] ||
        (g->uncertainty[i] == g->uncertainty[best] && g->degree[i] < g->degree[best]))
      best = i;
  }
  return best;
}

// First step; a removal that lowers the gain, or leaves it not positive, is
// undone and ends the step.
static void RemoveUncertain(const t_SLSet *set, int *S, t_KnnGraph *g)
{
  int n = set->n;
  scalar gain = ComputeRCG(set, S, g);
  while (CountSelection(S, n) > 1 && gain > 0) {
    int w = MostUncertain(S, g, n);
    t_KnnGraph before = *g;
    S[w] = 0;
    for (int i = 0; i < n; i++)
      if (i == w || Lists(g, i, w))
        Connect(set, S, g, i);
    scalar next = ComputeRCG(set, S, g);
    if (next < gain || next <= 0) {
      S[w] = 1;
      *g = before;
      return;
    }
    gain = next;
  }
}

int PSRCGAlgorithm(t_Parameters *p, const t_SLSet *given, int *S)
{
  t_BuiltLists built;
  t_SLSet set = WithNeighbourLists(given, false, &built);
  int n = set.n;
  for (int i = 0; i < n; i++)
    S[i] = 1;
  t_KnnGraph g;
  g.k = p->k < 1 ? 1 : p->k;
  g.nearest.resize(n);
  for (int i = 0; i < n; i++)
    Connect(&set, S, &g, i);
  RemoveUncertain(&set, S, &g);
  if (p->verbose > 0)
    fprintf(p->out_file, "PSRCG first step removed %d instances\n", n - CountSelection(S, n));
  g.k++;
  for (int i = 0; i < n; i++)
    Connect(&set, S, &g, i);
  ComputeRCG(&set, S, &g);
  for (int i = 0; i < n; i++)
    if (S[i] != 0 && g.uncertainty[i] <= 1e-6)
      S[i] = 0;
  if (p->verbose > 0)
    fprintf(p->out_file, "PSRCG second step removed %d instances\n", n - CountSelection(S, n));
  return CountSelection(S, n);
}
