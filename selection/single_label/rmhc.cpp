// Random mutation hill climbing over selections of a fixed size.
#include <algorithm>
#include <vector>

#include "core/random.h"
#include "selection/single_label/evolutionary_selection.h"
#include "selection/single_label/sl_selection.h"

// One random instance of every class that has instances.
static void OnePerClass(int *S, int n, const int *labels, int classes)
{
  std::vector<std::vector<int>> members(classes);
  for (int i = 0; i < n; i++)
    members[labels[i]].push_back(i);
  for (const std::vector<int> &class_members : members)
    if (!class_members.empty())
      S[class_members[RandomIndex((int)class_members.size())]] = 1;
}

// Position in out of an unselected instance to swap in for `leaving`: any,
// or, when leaving is the last selected instance of its class, one of its
// class; -1 when there is none.
static int Incoming(const std::vector<int> &out, const int *labels, int leaving,
                    bool keep_class)
{
  if (!keep_class)
    return RandomIndex((int)out.size());
  std::vector<int> same;
  for (int b = 0; b < (int)out.size(); b++)
    if (labels[out[b]] == labels[leaving])
      same.push_back(b);
  return same.empty() ? -1 : same[RandomIndex((int)same.size())];
}

int RandomMutationHillClimbingInstanceSelection(t_Parameters *p, scalar **x, int n, int d,
                                                const int *labels, int classes, int **index,
                                                cachecell **lists, const int *weights, int *S,
                                                int m_floor)
{
  int m = std::min(std::max(p->rmhc_m, m_floor), n);
  // Fewer instances than classes could not represent every class: the search
  // keeps one of each, with as many instances as classes.
  bool keep_classes = m < classes && n > 0;
  if (keep_classes)
    m = std::min(classes, n);
  for (int i = 0; i < n; i++)
    S[i] = 0;
  if (keep_classes)
    OnePerClass(S, n, labels, classes);
  for (int chosen = CountSelection(S, n); chosen < m;) {
    int i = RandomIndex(n);
    if (S[i] == 0) {
      S[i] = 1;
      chosen++;
    }
  }
  std::vector<int> in, out, kept(classes, 0);
  for (int i = 0; i < n; i++) {
    (S[i] != 0 ? in : out).push_back(i);
    kept[labels[i]] += S[i] != 0;
  }
  int minority = classes == 2 ? m_floor : 0;
  scalar ok, reduction;
  auto evaluate = [&]() {
    return EvaluateCHCIndividual(p, S, &ok, &reduction, x, n, p->ok_w, p->reduction_w, labels,
                                 NULL, minority, lists, d, classes, false, NULL, index, weights);
  };
  scalar fitness = evaluate();
  for (int t = 0; t < p->rmhc_iterations && !in.empty() && !out.empty(); t++) {
    int a = RandomIndex((int)in.size());
    int b = Incoming(out, labels, in[a], keep_classes && kept[labels[in[a]]] == 1);
    if (b < 0)
      continue;
    S[in[a]] = 0;
    S[out[b]] = 1;
    scalar candidate = evaluate();
    if (candidate > fitness) {
      fitness = candidate;
      kept[labels[in[a]]]--;
      kept[labels[out[b]]]++;
      std::swap(in[a], out[b]);
    } else {
      S[in[a]] = 1;
      S[out[b]] = 0;
    }
  }
  return m;
}
