// Editing over the hit-miss network, iterated while the accuracy rises.
#include <cstdio>
#include <vector>

#include "multilabel/ml_classifier.h"
#include "selection/single_label/evolutionary_selection.h"
#include "selection/single_label/sl_selection.h"

// hit[j] / miss[j]: links into j from instances of its class / of others.
// Every instance links to its nearest selected instance of each class.
static void CountLinks(const t_SLSet *set, const int *S, std::vector<int> *hit,
                       std::vector<int> *miss)
{
  // For each instance i, links it to its nearest selected instance of each class other than
  // itself: a hit into that instance when the class is i's own, a miss otherwise.
  int n = set->n, classes = set->classes;
  hit->assign(n, 0);
  miss->assign(n, 0);
  std::vector<int> nearest(classes);
  std::vector<scalar> distance(classes);
  for (int i = 0; i < n; i++) {
    nearest.assign(classes, -1);
    for (int j = 0; j < n; j++) {
      if (j == i || S[j] == 0)
        continue;
      int c = set->labels[j];
      scalar dij = SLDistance(set, i, j);
      // A negative nearest[c] marks a class with nothing selected seen yet, so distance[c] is read
      // only after being set; ties keep the lower index.
      if (nearest[c] < 0 || dij < distance[c]) {
        nearest[c] = j;
        distance[c] = dij;
      }
    }
    // Classes with nothing selected get no link.
    for (int c = 0; c < classes; c++)
      if (nearest[c] >= 0)
        (c == set->labels[i] ? (*hit)[nearest[c]] : (*miss)[nearest[c]])++;
  }
}

int HitMissNetworkForEditing(const t_Parameters *p, scalar **x, int n, int d, const int *labels,
                             int classes, int **index, const int *weights, int *S)
{
  t_SLSet set = {x, n, d, labels, classes, index, weights, NULL, NULL};
  std::vector<int> hit, miss;
  CountLinks(&set, S, &hit, &miss);
  std::vector<int> sizes(classes, 0), unflagged(classes, 0);
  for (int i = 0; i < n; i++)
    sizes[labels[i]]++;
  std::vector<char> flagged(n, 0);
  for (int j = 0; j < n; j++) {
    if (S[j] == 0)
      continue;
    // Flags j when its misses, weighted by its class prior, plus hmnei_epsilon outweigh its hits
    // weighted by the other classes' share; e.g. prior 0.5, 3 misses, 2 hits, epsilon 0.1: 1.6 >
    // 1.0, flagged.
    scalar prior = (scalar)sizes[labels[j]] / n;
    flagged[j] = miss[j] * prior + p->hmnei_epsilon > hit[j] * (1 - prior);
    unflagged[labels[j]] += !flagged[j];
  }
  // unflagged is fixed before this pass, so lifting a flag here does not change the per-class test
  // for later instances.
  int kept = 0;
  for (int j = 0; j < n; j++) {
    if (S[j] == 0)
      continue;
    bool linked = hit[j] + miss[j] > 0;
    // Keeps linked instances of classes with fewer than 4 unflagged, linked instances with fewer
    // than classes/2 misses when there are more than 3 classes, and any instance whose hits reach
    // a quarter of its class size.
    if ((unflagged[labels[j]] < 4 && linked) || (classes > 3 && miss[j] < classes / 2 && linked) ||
        hit[j] >= 0.25 * sizes[labels[j]])
      flagged[j] = 0;
    if (flagged[j])
      S[j] = 0;
    else
      kept++;
  }
  return kept;
}

int HitMissNetworkForEditingIterate(t_Parameters *p, scalar **x, int n, int d,
                                    const int *labels, int classes, int **index,
                                    cachecell **lists, const int *weights, int *S)
{
  int minority = 0;
  scalar reduction;
  // Only the performance output is compared; the fitness and reduction are discarded, so the two
  // weights do not steer the stopping test.
  auto accuracy = [&](int *selection) {
    scalar ok;
    EvaluateCHCIndividual(p, selection, &ok, &reduction, x, n, p->ok_w, p->reduction_w, labels,
                          NULL, minority, lists, d, classes, false, NULL, index, weights);
    return ok;
  };
  for (int i = 0; i < n; i++)
    S[i] = 1;
  int count = n;
  scalar best = accuracy(S);
  // edited is edited cumulatively and equals S after each kept step.
  std::vector<int> edited(S, S + n);
  for (int iteration = 1;; iteration++) {
    int kept = HitMissNetworkForEditing(p, x, n, d, labels, classes, index, weights,
                                        edited.data());
    scalar value = accuracy(edited.data());
    if (p->show_progress > 1)
      fprintf(p->out_file, "HMNEI iteration %2d: %*d instances selected, %6.4lf accuracy\n",
              iteration, WIDTH(n), kept, value);
    // The selection stays that of the last step kept, matching the count.
    if (value < best || (value == best && kept >= count))
      return count;
    std::copy(edited.begin(), edited.end(), S);
    best = value;
    count = kept;
  }
}
