// IB3: instances are saved when the nearest acceptable saved instance
// misclassifies them; saved instances keep a classification record and are
// dropped when it is significantly worse than their class frequency.
#include <cmath>
#include <vector>

#include "core/random.h"
#include "selection/single_label/sl_selection.h"

// Confidence interval of a proportion p over m trials with factor z.
static void ConfidenceBounds(scalar p, int m, scalar z, scalar *lower, scalar *upper)
{
  if (m <= 0) {
    *lower = 0;
    *upper = 1;
    return;
  }
  scalar z2 = z * z;
  scalar centre = p + z2 / (2.0 * m);
  scalar spread = z * sqrt(p * (1 - p) / m + z2 / (4.0 * m * m));
  *lower = (centre - spread) / (1 + z2 / m);
  *upper = (centre + spread) / (1 + z2 / m);
}

bool IsAcceptable(int attempts, scalar success_ratio, scalar frequency, int seen)
{
  scalar accuracy_low, accuracy_high, frequency_low, frequency_high;
  ConfidenceBounds(success_ratio, attempts, 0.9, &accuracy_low, &accuracy_high);
  ConfidenceBounds(frequency, seen, 0.9, &frequency_low, &frequency_high);
  return accuracy_low > frequency_high;
}

bool IsDroppable(int attempts, scalar success_ratio, scalar frequency, int seen)
{
  scalar accuracy_low, accuracy_high, frequency_low, frequency_high;
  ConfidenceBounds(success_ratio, attempts, 0.7, &accuracy_low, &accuracy_high);
  ConfidenceBounds(frequency, seen, 0.7, &frequency_low, &frequency_high);
  return accuracy_high < frequency_low;
}

struct t_Record {
  int attempts = 0;
  int successes = 0;
};

static bool Acceptable(const t_Record &r, const std::vector<int> &class_seen, int c, int seen)
{
  return IsAcceptable(r.attempts, (scalar)r.successes / r.attempts, (scalar)class_seen[c] / seen,
                      seen);
}

// The order IB3 visits the instances in: the file's, or with "IB3 random
// order" a seeded shuffle (a file sorted by class otherwise shows one class
// long before the others, and the class frequencies mislead the tests).
static std::vector<int> VisitingOrder(const t_Parameters *p, int n)
{
  std::vector<int> order(n);
  for (int i = 0; i < n; i++)
    order[i] = i;
  if (p->ib3_random_order)
    RandomizeVector(order.data(), n);
  return order;
}

int IB3Algorithm(t_Parameters *p, const t_SLSet *set, int *S)
{
  int n = set->n;
  for (int i = 0; i < n; i++)
    S[i] = 0;
  if (n == 0)
    return 0;
  std::vector<int> order = VisitingOrder(p, n);
  std::vector<t_Record> record(n);
  std::vector<int> class_seen(set->classes, 0), saved;
  S[order[0]] = 1;
  record[order[0]] = {1, 1};
  saved.push_back(order[0]);
  class_seen[set->labels[order[0]]]++;
  for (int t = 1; t < n; t++) {
    int i = order[t], seen = t + 1, c = set->labels[i];
    class_seen[c]++;
    int reference = -1;
    scalar nearest = 0;
    for (int s : saved)
      if (Acceptable(record[s], class_seen, set->labels[s], seen)) {
        scalar ds = SLDistance(set, i, s);
        if (reference < 0 || ds < nearest) {
          reference = s;
          nearest = ds;
        }
      }
    // Drops can empty the saved set: then i is saved.
    if (reference < 0 && !saved.empty())
      reference = saved[RandomIndex((int)saved.size())];
    scalar radius = reference >= 0 ? SLDistance(set, i, reference) : -1;
    std::vector<int> earlier = saved;
    if (reference < 0 || set->labels[reference] != c) {
      S[i] = 1;
      record[i] = {1, 1};
      saved.push_back(i);
    }
    for (int s : earlier) {
      if (SLDistance(set, i, s) > radius)
        continue;
      record[s].attempts++;
      record[s].successes += set->labels[s] == c;
      int cs = set->labels[s];
      if (IsDroppable(record[s].attempts, (scalar)record[s].successes / record[s].attempts,
                      (scalar)class_seen[cs] / seen, seen))
        S[s] = 0;
    }
    std::vector<int> still;
    for (int s : saved)
      if (S[s] != 0)
        still.push_back(s);
    saved.swap(still);
  }
  std::vector<int> class_all = ClassCounts(set, NULL);
  for (int s : saved)
    if (!Acceptable(record[s], class_all, set->labels[s], n))
      S[s] = 0;
  return CountSelection(S, n);
}
