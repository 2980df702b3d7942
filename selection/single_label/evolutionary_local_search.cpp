// Greedy addition and the steady-state memetic local search of the
// evolutionary single-label selection.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <numeric>
#include <vector>

#include "core/parameter_enums.h"
#include "core/random.h"
#include "learners/knn.h"
#include "selection/single_label/evolutionary_selection.h"
#include "selection/single_label/sl_selection.h"

namespace {

// What the add mutation knows of every instance: the class its k-NN query
// gives it and how far its k-th neighbour lies (a newly selected instance
// can change the vote only when it comes nearer than that).
struct t_Queries {
  std::vector<int> predicted;
  std::vector<scalar> kth;
  std::vector<int> hits, sizes;  // per class
};

struct t_Saved {
  int i, predicted;
  scalar kth;
};

}  // namespace

static void Query(const t_Parameters *p, const t_SLSet *sl, int *chromosome, const scalar *scales,
                  int i, t_Queries *q)
{
  int gene = chromosome[i];
  if (p->loo_for_knn_performance)
    chromosome[i] = 0;
  int k = p->k > 0 ? p->k : 1;
  std::vector<int> slots(k, -1);
  int predicted = kNearestNeighbourCache(i, chromosome, sl->n, slots.data(), sl->labels, k,
                                         sl->lists, sl->x, sl->d, sl->classes,
                                         p->knn_weighted_votes, scales, sl->index, sl->weights);
  chromosome[i] = gene;
  int label = sl->labels[i];
  if (q->predicted[i] == label)
    q->hits[label]--;
  q->predicted[i] = predicted;
  if (predicted == label)
    q->hits[label]++;
  q->kth[i] = slots[k - 1] >= 0 ? SLDistance(sl, i, slots[k - 1]) : EMPTY_SLOT_DISTANCE;
}

static scalar Performance(const t_Parameters *p, const t_Queries *q, int minority, int n)
{
  if (p->performance_measure == pfGMean && q->sizes.size() == 2) {
    int other = 1 - minority;
    scalar a = q->sizes[minority] > 0 ? (scalar)q->hits[minority] / q->sizes[minority] : 0;
    scalar b = q->sizes[other] > 0 ? (scalar)q->hits[other] / q->sizes[other] : 0;
    return sqrt(a * b);
  }
  return (scalar)std::accumulate(q->hits.begin(), q->hits.end(), 0) / n;
}

int AddIorFMutation(t_Parameters *p, int *chromosome, const t_MemeticSet *set)
{
  int n = set->n;
  t_SLSet sl = SLSetOfMemetic(set);
  t_Queries q;
  q.predicted.assign(n, -1);
  q.kth.assign(n, EMPTY_SLOT_DISTANCE);
  q.hits.assign(set->classes, 0);
  q.sizes.assign(set->classes, 0);
  for (int i = 0; i < n; i++) {
    q.sizes[set->labels[i]]++;
    Query(p, &sl, chromosome, set->scales, i, &q);
  }
  std::vector<int> candidates;
  for (int i = 0; i < n; i++)
    if (chromosome[i] == 0)
      candidates.push_back(i);
  RandomizeVector(candidates.data(), (int)candidates.size());
  int s = CountSelection(chromosome, n), added = 0;
  scalar current = Fitness(p, s, n, set->d, set->d, Performance(p, &q, set->minority, n));
  bool copies = p->multi_selection && p->k != 1;
  for (int c : candidates) {
    chromosome[c] = copies ? (int)((p->k / 2 + 1) * UniformDraw() + 1) : 1;
    std::vector<t_Saved> saved;
    for (int i = 0; i < n; i++) {
      if (i == c && p->loo_for_knn_performance)
        continue;
      // Ties too: a list may order an equally near instance first.
      if (SLDistance(&sl, i, c) > q.kth[i])
        continue;
      saved.push_back({i, q.predicted[i], q.kth[i]});
      Query(p, &sl, chromosome, set->scales, i, &q);
    }
    scalar fitness = Fitness(p, s + 1, n, set->d, set->d, Performance(p, &q, set->minority, n));
    if (fitness > current) {
      current = fitness;
      s++;
      added++;
      continue;
    }
    chromosome[c] = 0;
    for (const t_Saved &old : saved) {
      int label = set->labels[old.i];
      q.hits[label] += (old.predicted == label) - (q.predicted[old.i] == label);
      q.predicted[old.i] = old.predicted;
      q.kth[old.i] = old.kth;
    }
  }
  if (p->verbose >= 3)
    fprintf(p->out_file, "%s mutation added %d/%d instances and %d/%d features\n", "ADD IS", added,
            (int)candidates.size(), 0, set->d);
  return added;
}

// The first selected entry of i's list after position `from`, other than i;
// -1 when none. *at receives its position.
static int NextSelected(const cachecell *list, int n, int i, const int *chromosome, int from,
                        int *at)
{
  for (int e = from; e < n; e++) {
    int j = list[e];
    if (j >= 0 && j != i && chromosome[j] != 0) {
      *at = e;
      return j;
    }
  }
  *at = n;
  return -1;
}

// Agreements lost minus gained when candidate c leaves: every instance whose
// nearest selected neighbour is c turns to the next one.
static int RemovalGain(int c, const int *chromosome, cachecell **lists, int n, const int *labels)
{
  int gain = 0;
  for (int i = 0; i < n; i++) {
    int at;
    if (NextSelected(lists[i], n, i, chromosome, 0, &at) != c)
      continue;
    int next = NextSelected(lists[i], n, i, chromosome, at + 1, &at);
    gain += (next >= 0 && labels[i] == labels[next]) - (labels[i] == labels[c]);
  }
  return gain;
}

void MemeOptimization(int *chromosome, cachecell **lists, int n, const int *labels)
{
  std::vector<int> listed;
  for (int i = 0; i < n; i++)
    if (chromosome[i] != 0)
      listed.push_back(i);
  std::vector<char> marked(n, 0);
  while (listed.size() > 1) {
    std::vector<int> open;
    for (int i : listed)
      if (!marked[i])
        open.push_back(i);
    if (open.empty())
      break;
    int c = open[RandomIndex((int)open.size())];
    if (RemovalGain(c, chromosome, lists, n, labels) < 0) {
      marked[c] = 1;
      continue;
    }
    chromosome[c] = 0;
    listed.erase(std::find(listed.begin(), listed.end(), c));
    std::fill(marked.begin(), marked.end(), 0);
  }
}
