// The memetic steps that run the boosting-based search and the local
// neighbour count search on one chromosome: what they hand back, when they
// replace the chromosome, and that the shared parameter record stays as it
// was.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/random.h"
#include "selection/single_label/boost_based_selection.h"
#include "selection/single_label/local_k.h"
#include "selection/single_label/memetic_selection_steps.h"
#include "sl_selection_util.h"

namespace {

class MemeticSteps : public DefaultParameters {
protected:
  void SetUp() override
  {
    DefaultParameters::SetUp();
    if (!FileExists(sklearn_data + "iris.csv"))
      GTEST_SKIP() << "scikit-learn's data files are not installed";
  }
};

t_MemeticSet SetOf(t_ClassSet &set)
{
  return t_MemeticSet{set.X(), set.n(), set.d, set.Labels(), set.classes, 0,
                      NULL,    NULL,    NULL,  NULL,         NULL};
}

int Selected(const int *chromosome, int n)
{
  int count = 0;
  for (int i = 0; i < n; i++)
    count += chromosome[i] > 0;
  return count;
}

// Forward below u = 0.5 and backward above it, on a copy, with the caller's
// record unchanged: the result equals the search run directly with that
// scheme from the chromosome. The copy replaces the chromosome only when
// its fitness is not lower.
TEST_F(MemeticSteps, BoostBasedStepRunsTheSearchOnACopy)
{
  t_NamedSet s = LoadNamedSet("iris");
  t_MemeticSet set = SetOf(s.train);
  int n = set.n;
  p.search_heuristic = hsLRS;
  struct {
    scalar u;
    int scheme;
    bool fewer_is_better, local_k;
  } cases[] = {{0.7, hsSBS, true, false},
               {0.2, hsSFS, false, false},
               {0.7, hsSBS, false, false},
               {0.2, hsSFS, true, false},
               {0.7, hsSBS, true, true}};
  for (auto &c : cases) {
    SCOPED_TRACE("u=" + std::to_string(c.u) + " fewer_is_better=" +
                 std::to_string(c.fewer_is_better));
    // With local k, n local-k genes follow, which the step never touches.
    std::vector<int> start(c.local_k ? 2 * n : n, 0);
    for (int i = 0; i < n; i++) {
      start[i] = c.scheme == hsSBS ? 1 : i % 9 == 0;
      if (c.local_k)
        start[n + i] = 5 + i % 3;
    }
    t_Parameters direct = p;
    direct.search_heuristic = c.scheme;
    std::vector<int> expected = start;
    SeedRandomGenerator(8);
    BoostBasedInstanceSelection(&direct, expected.data(), set.x, n, set.labels, true, c.u, set.d,
                                set.classes, false, NULL, 0, true, NULL, NULL, NULL, NULL);
    ASSERT_NE(Selected(expected.data(), n), Selected(start.data(), n));
    // Fitness: the share removed, or the share kept.
    t_ChromosomeEvaluation evaluate = [&](const int *chromosome, scalar *ok, scalar *reduction) {
      *ok = 0;
      *reduction = 1 - (scalar)Selected(chromosome, n) / n;
      return c.fewer_is_better ? *reduction : 1 - *reduction;
    };
    std::vector<int> chromosome = start;
    scalar ok = 0, reduction = 0;
    scalar fitness = evaluate(chromosome.data(), &ok, &reduction);
    scalar before = fitness;
    SeedRandomGenerator(8);
    bool replaced =
      BoostBasedMutation(&p, &set, c.u, chromosome.data(), &fitness, &ok, &reduction, evaluate);
    EXPECT_EQ(p.search_heuristic, hsLRS);
    bool better = c.fewer_is_better == (c.scheme == hsSBS);
    EXPECT_EQ(replaced, better);
    if (better) {
      EXPECT_EQ(chromosome, expected);
      EXPECT_GT(fitness, before);
      EXPECT_DOUBLE_EQ(reduction, 1 - (scalar)Selected(expected.data(), n) / n);
    } else {
      EXPECT_EQ(chromosome, start);
      EXPECT_EQ(fitness, before);
    }
  }
}

// The local-k step: the genes of the selected instances become those of
// OptimalLocalK (leave-one-out, no draws), the others keep theirs; a lower
// fitness leaves the chromosome alone; the no-selection draw recomputes every
// gene and keeps the result whatever its fitness.
TEST_F(MemeticSteps, LocalKStepWritesTheGenesOfOptimalLocalK)
{
  t_NamedSet s = LoadNamedSet("iris");
  t_MemeticSet set = SetOf(s.train);
  int n = set.n;
  p.local_k_error_estimation_method = eeLeaveOneOut;
  p.max_local_k = 9;
  p.local_k_mutation_no_selection = 0.5;
  std::vector<int> chromosome(2 * n, 99);
  for (int i = 0; i < n; i++)
    chromosome[i] = i % 3 != 0;
  // Every list build draws the same tie order (iris has repeated rows).
  std::vector<int> selected_k(n, 99), every_k(n, 99);
  SeedRandomGenerator(3);
  OptimalLocalK(&p, selected_k.data(), set.x, n, set.labels, false, set.d, set.classes, 0,
                chromosome.data(), true, NULL, NULL);
  SeedRandomGenerator(3);
  OptimalLocalK(&p, every_k.data(), set.x, n, set.labels, false, set.d, set.classes, 0, NULL,
                true, NULL, NULL);
  for (scalar evaluation : {0.6, 0.4}) {
    SCOPED_TRACE("evaluation " + std::to_string(evaluation));
    std::vector<int> c = chromosome;
    t_ChromosomeEvaluation evaluate = [&](const int *, scalar *ok, scalar *reduction) {
      *ok = evaluation;
      *reduction = 0;
      return evaluation;
    };
    scalar fitness = 0.5, ok = 0.5, reduction = 0, increment = -1;
    SeedRandomGenerator(3);
    bool changed = LocalKMutation(&p, &set, 0.9, true, c.data(), &fitness, &ok, &reduction,
                                  evaluate, &increment);
    EXPECT_EQ(changed, evaluation > 0.5);
    std::vector<int> genes(c.begin() + n, c.end());
    EXPECT_EQ(genes, evaluation > 0.5 ? selected_k : std::vector<int>(n, 99));
    EXPECT_NEAR(increment, evaluation > 0.5 ? evaluation - 0.5 : 0, 1e-12);
    EXPECT_NEAR(fitness, evaluation > 0.5 ? evaluation : 0.5, 1e-12);
    // The no-selection draw: every gene, kept although the fitness is lower.
    c = chromosome;
    fitness = 0.5;
    EXPECT_TRUE(LocalKMutation(&p, &set, 0.1, false, c.data(), &fitness, &ok, &reduction,
                               evaluate, &increment));
    EXPECT_EQ(std::vector<int>(c.begin() + n, c.end()), every_k);
    EXPECT_EQ(fitness, evaluation);
  }
  std::vector<int> weights(set.d, 1);
  set.weights = weights.data();
  scalar fitness = 0, ok, reduction, increment;
  EXPECT_FATAL(LocalKMutation(&p, &set, 0.9, true, chromosome.data(), &fitness, &ok, &reduction,
                             [](const int *, scalar *, scalar *) { return 0.0; }, &increment),
              1, "Local k with subspaces");
}

}  // namespace
