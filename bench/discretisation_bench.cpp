// Seconds (best of 3) of the supervised discretisation on generated sets of
// growing size, beside a baseline in the same run that scores every
// candidate cut by a scan of its run (EvaluateCutPointCIF) instead of the
// sweep of class counts; both must find the very same cuts. Then naive Bayes
// training (supervised cuts) and classification on the largest set.
// Usage: discretisation_bench
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <functional>
#include <vector>

#include "core/catalogue.h"
#include "core/memory.h"
#include "core/random.h"
#include "data/discretisation.h"
#include "learners/naive_bayes.h"

static double BestOfThree(const std::function<void()> &work)
{
  // HUGE_VAL lets the first run's time always become the best; the result is the fastest of the
  // three wall-clock runs.
  double best = HUGE_VAL;
  for (int run = 0; run < 3; run++) {
    auto start = std::chrono::steady_clock::now();
    work();
    best = std::min(best,
                    std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
  }
  return best;
}

// The recursion with each candidate scored by its own scan of the run.
static void ScanningCut(t_ValueClass *pairs, int N, int classes, int *intervals, scalar **limits)
{
  // best starts above any score, so the first candidate cut is always taken.
  scalar best = 1e21, T = 0, w1 = 0, w2 = 0;
  int k1 = 0, k2 = 0;
  bool found = false;
  for (int i = 0; i + 1 < N; i++)
    if (pairs[i].label != pairs[i + 1].label) {
      int c1, c2;
      scalar a, b, t = (pairs[i].value + pairs[i + 1].value) / 2;
      // Each candidate's score comes from a full scan of the N pairs, which is the cost this
      // baseline measures against the sweep.
      scalar E = EvaluateCutPointCIF(pairs, N, classes, &c1, &c2, &a, t, &b);
      // With <=, a later candidate of equal score replaces an earlier one, so among ties the
      // rightmost cut wins.
      if (E <= best) {
        best = E, T = t, w1 = a, w2 = b, k1 = c1, k2 = c2;
        found = true;
      }
    }
  // On the first call for a feature (*intervals is 1) the cut is recorded without the MDL test;
  // deeper calls stop when there is no label change or the criterion rejects the cut.
  if (*intervals != 1 &&
      (!found || !EvaluateMDLCriterion(pairs, N, classes, k1, k2, best, w1, w2)))
    return;
  scalar cut = found ? T : 0;
  *limits = (scalar *)ResizeMemory(*limits, *intervals + 1, sizeof(scalar), "bench limits");
  (*limits)[*intervals - 1] = cut;
  (*intervals)++;
  int n1 = 0;
  while (n1 < N && pairs[n1].value <= cut)
    n1++;
  // The left part keeps at least one pair when N > 0, so each accepted cut yields a non-empty left
  // recursion.
  n1 = N > 0 ? std::max(n1, 1) : 0;
  // Cuts are appended in recursion order (left part before right), not in value order.
  ScanningCut(pairs, n1, classes, intervals, limits);
  ScanningCut(pairs + n1, N - n1, classes, intervals, limits);
}

static void ScanningMethod(scalar **x, int n, int classes, const int *labels, int d,
                           scalar **limits, int *intervals)
{
  std::vector<t_ValueClass> pairs(n);
  for (int j = 0; j < d; j++) {
    for (int i = 0; i < n; i++)
      pairs[i] = {x[i][j], labels[i]};
    // A stable sort keeps equal values in input order, so the label sequence the scan walks is
    // fixed.
    std::stable_sort(pairs.begin(), pairs.end(),
                     [](const t_ValueClass &a, const t_ValueClass &b) { return a.value < b.value; });
    intervals[j] = 1;
    ScanningCut(pairs.data(), n, classes, &intervals[j], &limits[j]);
    // Sorting the intervals[j] - 1 cuts into ascending order lets them be compared entry by entry
    // with the sweep's cuts.
    std::sort(limits[j], limits[j] + intervals[j] - 1);
  }
}

struct t_Cuts {
  std::vector<scalar *> limits;
  std::vector<int> intervals;
  explicit t_Cuts(int d) : limits(d, nullptr), intervals(d, 0) {}
  ~t_Cuts()
  {
    for (scalar *&l : limits)
      if (l != nullptr)
        FreeScalarVector(&l);
  }
  // Equality is exact: the same number of intervals and bit-equal cut values for every feature.
  bool Same(const t_Cuts &o) const
  {
    for (size_t j = 0; j < limits.size(); j++)
      if (intervals[j] != o.intervals[j] ||
          !std::equal(limits[j], limits[j] + intervals[j] - 1, o.limits[j]))
        return false;
    return true;
  }
};

int main()
{
  const int d = 5, classes = 3;
  SeedRandomGenerator(1);
  printf("%8s %8s %12s %12s %8s %s\n", "n", "cuts", "sweep s", "scan s", "ratio", "same");
  std::vector<int> labels;
  scalar **x = NULL;
  int n = 0;
  for (int size : {1000, 4000, 16000}) {
    // The previous set is freed with its own n before n takes the new size.
    if (x != NULL)
      FreeScalarMatrix(&x, n);
    n = size;
    AllocateScalarMatrix(&x, n, d);
    labels.resize(n);
    // Overlapping classes: input j of class c spreads around c * (j + 1) / 2.
    for (int i = 0; i < n; i++) {
      labels[i] = i % classes;
      for (int j = 0; j < d; j++)
        x[i][j] = labels[i] * (j + 1) / 2.0 + 3 * UniformDraw();
    }
    t_Cuts sweep(d), scan(d);
    double fast = BestOfThree([&] {
      FayyadAndIraniMDLMethod(x, n, classes, labels.data(), d, sweep.limits.data(),
                              sweep.intervals.data(), NULL, NULL);
    });
    double slow = BestOfThree([&] {
      ScanningMethod(x, n, classes, labels.data(), d, scan.limits.data(), scan.intervals.data());
    });
    int cuts = 0;
    for (int j = 0; j < d; j++)
      cuts += sweep.intervals[j] - 1;
    printf("%8d %8d %12.5f %12.5f %8.1f %s\n", n, cuts, fast, slow, slow / fast,
           sweep.Same(scan) ? "yes" : "NO");
  }
  // Naive Bayes runs on the last and largest set, since x and n keep their final loop values.
  t_Parameters p = {};
  SetDefaultsParameterValues(&p);
  t_NaiveBayes nb;
  double train = BestOfThree([&] {
    TrainNBCClassifier(&p, &nb, n, labels.data(), d, x, classes, NULL);
    // Freeing inside each run makes every timed training start from scratch.
    FreeNBC(&nb, d, classes);
  });
  TrainNBCClassifier(&p, &nb, n, labels.data(), d, x, classes, NULL);
  int right = 0;
  double classify = BestOfThree([&] {
    // right is reset on each run so the accuracy printed comes from a single pass over the
    // training set.
    right = 0;
    for (int i = 0; i < n; i++)
      right += NBCOutput(&nb, x[i], d, classes, NULL, NULL) == labels[i];
  });
  FreeNBC(&nb, d, classes);
  printf("naive Bayes (FANDI) on %d x %d: training %.5f s, classification %.3f us per instance, "
         "training accuracy %.3f\n",
         n, d, train, 1e6 * classify / n, (double)right / n);
  FreeScalarMatrix(&x, n);
  return 0;
}
