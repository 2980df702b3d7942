/*
 * Checks the genetic operators of the search library against replays of the seeded random stream.
 * Each randomized test seeds the generator, runs an operator, reseeds, and redraws with
 * UniformDraw in the order the operator is expected to draw, so the expected genes are recomputed
 * rather than hard-coded. DrawsConsumed pins how many random() values an operation takes, which
 * matters because every later draw in a run shifts with it. Deterministic operators, orderings,
 * bounds helpers and the stop criterion are checked on fixed tables, the last one through the text
 * it writes to a temporary file.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <set>
#include <string>
#include <unistd.h>
#include <vector>

#include "core/catalogue.h"
#include "core/random.h"
#include "search/genetic_operators.h"
#include "test_util.h"

typedef std::vector<int> Genes;


// Number of random() values the operation took, found by replaying the
// seeded stream until it reaches the two values that follow the operation.
static int DrawsConsumed(unsigned seed, const std::function<void()> &operation)
{
  SeedRandomGenerator(seed);
  operation();
  // The two values right after the operation mark where it left the stream; a single value could
  // repeat by chance sooner.
  long first = random(), second = random();
  SeedRandomGenerator(seed);
  long previous = random();
  // previous is value k and current is value k + 1 of the fresh stream, so a match at k means the
  // operation used exactly k values; an operation that draws nothing matches at k = 0.
  for (int k = 0; k < 100000; k++) {
    long current = random();
    if (previous == first && current == second)
      return k;
    previous = current;
  }
  // -1 means no match within 100000 values, which no expected count in these tests equals.
  return -1;
}

// Keeps value in lo .. hi inclusive, e.g. Clamp(0, 12, 10) is 10 and Clamp(0, -1, 10) is 0; it
// mirrors the bounding in the mutation replay.
static int Clamp(int lo, int value, int hi)
{
  return value < lo ? lo : (value > hi ? hi : value);
}

class GeneticOperatorsTest : public ::testing::Test {
protected:
  t_Parameters p;
  void SetUp() override
  {
    // Zeroing before the defaults gives every field a known value whether or not the defaults set
    // it.
    p = {};
    SetDefaultsParameterValues(&p);
    // out_file is cleared after the defaults; the stop-criterion test points it at its own
    // temporary file.
    p.out_file = NULL;
  }
};

TEST(GeneticOperators, HammingDistanceComparesMultiplicitiesAsValues)
{
  struct { Genes a, b; int distance; } cases[] = {
    {{2, 0, 1}, {1, 0, 1}, 1},
    {{1, 1, 1, 1}, {0, 0, 0, 0}, 4},
    {{3, 0, 2}, {3, 0, 2}, 0},
    {{}, {}, 0},
  };
  // Multiplicities count as plain values: 2 against 1 adds one to the distance, not their
  // difference.
  for (auto &c : cases)
    EXPECT_EQ(HammingDistance(c.a.data(), c.b.data(), (int)c.a.size()), c.distance);
}

TEST(GeneticOperators, HuxExchangesEverySecondDifferingGeneWithoutDrawing)
{
  // In the first case the genes differ at all four positions and the 2nd and 4th differences are
  // exchanged, giving 1 0 1 0 and 0 1 0 1; equal parents have nothing to exchange.
  struct { Genes a, b, child1, child2; } cases[] = {
    {{1, 1, 1, 1}, {0, 0, 0, 0}, {1, 0, 1, 0}, {0, 1, 0, 1}},
    {{1, 0, 1, 1}, {1, 0, 1, 1}, {1, 0, 1, 1}, {1, 0, 1, 1}},
    // Differing at 0, 2, 4: only position 2 is exchanged.
    {{1, 0, 2, 1, 0}, {0, 0, 1, 1, 1}, {1, 0, 1, 1, 0}, {0, 0, 2, 1, 1}},
  };
  for (auto &c : cases) {
    int n = (int)c.a.size();
    Genes child1(n), child2(n);
    int draws = DrawsConsumed(5, [&] {
      HuxCrossover(c.a.data(), c.b.data(), child1.data(), child2.data(), n);
    });
    EXPECT_EQ(child1, c.child1);
    EXPECT_EQ(child2, c.child2);
    // The exchanged genes follow from their order among the differences, so the operator takes no
    // random values at all.
    EXPECT_EQ(draws, 0);
    // Crossing in place, as the generational scheme does, gives the same children.
    Genes a = c.a, b = c.b;
    // Outputs aliasing the parents must give the same children, so reading a parent gene after its
    // slot has been written would fail here.
    HuxCrossover(a.data(), b.data(), a.data(), b.data(), n);
    EXPECT_EQ(a, c.child1);
    EXPECT_EQ(b, c.child2);
  }
}

TEST(GeneticOperators, UniformAndTwoPointCrossoversFollowTheirDraws)
{
  const int n = 9;
  Genes a = {1, 2, 3, 4, 5, 6, 7, 8, 9}, b = {-1, -2, -3, -4, -5, -6, -7, -8, -9};
  std::set<int> spans;
  for (unsigned seed = 1; seed <= 200; seed++) {
    Genes child1(n), child2(n);
    SeedRandomGenerator(seed);
    UniformCrossover(a.data(), b.data(), child1.data(), child2.data(), n);
    SeedRandomGenerator(seed);
    for (int i = 0; i < n; i++) {
      // One draw per gene: below 0.5 the gene goes straight, otherwise the parents' genes swap.
      bool straight = UniformDraw() < 0.5;
      EXPECT_EQ(child1[i], straight ? a[i] : b[i]) << "seed " << seed << " gene " << i;
      EXPECT_EQ(child2[i], straight ? b[i] : a[i]) << "seed " << seed << " gene " << i;
    }

    SeedRandomGenerator(seed);
    // Here the children come first and a and b are the parents, so the uniform children are
    // overwritten and the checks below use a and b.
    TwoPointCrossover(child1.data(), child2.data(), a.data(), b.data(), n);
    SeedRandomGenerator(seed);
    // Replayed cut points: c in 0 .. 8, then d in c .. 8; genes c .. d - 1 are exchanged, e.g. c =
    // 3 and d = 7 exchange genes 3 to 6, while d == c exchanges none.
    int c = (int)(UniformDraw() * n);
    int d = (int)(UniformDraw() * (n - c) + c);
    ASSERT_GE(d, c);
    ASSERT_LT(d, n);
    spans.insert(d - c);
    for (int i = 0; i < n; i++) {
      bool exchanged = i >= c && i < d;
      EXPECT_EQ(child1[i], exchanged ? b[i] : a[i]) << "seed " << seed << " gene " << i;
      EXPECT_EQ(child2[i], exchanged ? a[i] : b[i]) << "seed " << seed << " gene " << i;
    }
  }
  Genes child1(n), child2(n);
  // Uniform crossover takes one value per gene; two-point takes exactly two, whatever the cuts.
  EXPECT_EQ(DrawsConsumed(7, [&] {
    UniformCrossover(a.data(), b.data(), child1.data(), child2.data(), n);
  }), n);
  EXPECT_EQ(DrawsConsumed(7, [&] {
    TwoPointCrossover(child1.data(), child2.data(), a.data(), b.data(), n);
  }), 2);
  // Both an empty exchange and a long one occur.
  EXPECT_TRUE(spans.count(0));
  EXPECT_GE(*spans.rbegin(), 6);
}

TEST(GeneticOperators, BlendCrossoverStaysInTheWidenedIntervalAndTheBounds)
{
  Genes equal = {4, 4};
  Genes child1(2), child2(2);
  int draws = DrawsConsumed(3, [&] {
    // Identical parents span an interval of width zero, so both children equal 4, yet one value is
    // still taken per child.
    BLXAlphaCrossover(child1.data(), child2.data(), equal.data(), equal.data() + 1, 1, 1, 100);
  });
  EXPECT_EQ(child1[0], 4);
  EXPECT_EQ(child2[0], 4);
  EXPECT_EQ(draws, 2);

  // Parents 2 and 6 widen to [0, 8); bounds 1 .. 100 leave children in 1 .. 7.
  Genes a = {2, 6, 50}, b = {6, 2, 98};
  std::set<int> seen;
  for (unsigned seed = 1; seed <= 500; seed++) {
    Genes c1(3), c2(3);
    SeedRandomGenerator(seed);
    BLXAlphaCrossover(c1.data(), c2.data(), a.data(), b.data(), 3, 1, 100);
    SeedRandomGenerator(seed);
    for (int i = 0; i < 3; i++) {
      int m = std::min(a[i], b[i]), M = std::max(a[i], b[i]);
      // The parents' interval widened by half its length on each side; for 50 and 98 this is 26 ..
      // 122, which the upper bound 100 cuts.
      double low = m - (M - m) / 2.0, high = M + (M - m) / 2.0;
      for (int child : {c1[i], c2[i]}) {
        double x = UniformDraw() * (high - low) + low;
        // Draws come per gene, child one then child two, and each value is bounded before it is
        // truncated to an int.
        EXPECT_EQ(child, (int)std::min(std::max(x, 1.0), 100.0)) << "seed " << seed;
      }
    }
    for (int i = 0; i < 2; i++) {
      for (int child : {c1[i], c2[i]}) {
        EXPECT_GE(child, 1);
        EXPECT_LE(child, 7);
        seen.insert(child);
      }
    }
    EXPECT_LE(c1[2], 100);
    EXPECT_LE(c2[2], 100);
  }
  // Across 500 seeds every value from 1 to 7 appears, so neither end of the widened interval is
  // lost.
  EXPECT_EQ(seen, (std::set<int>{1, 2, 3, 4, 5, 6, 7}));
}

TEST(GeneticOperators, BoundsAssignment)
{
  struct { int value, result; } cases[] = {{-3, 0}, {0, 0}, {4, 4}, {9, 9}, {12, 9}};
  for (auto &c : cases) {
    // Both variants clamp to 0 .. 9 inclusive and keep the ends 0 and 9 as they are.
    EXPECT_EQ(AssignWithinBoundsInteger(0, c.value, 9), c.result);
    EXPECT_EQ(AssignWithinBoundsScalar(0, c.value, 9), c.result);
  }
  // The scalar variant keeps the fraction that the integer one would drop.
  EXPECT_EQ(AssignWithinBoundsScalar(0, 8.75, 9), 8.75);
}

TEST(GeneticOperators, NonUniformMutationStepsAndDraws)
{
  const Genes start = {0, 3, 7, 10, 5, 1};
  const int n = (int)start.size();
  // At the last generation the step is 0: every gene mutates, none changes.
  Genes genes = start;
  // With probability 1 each gene takes three values (deciding, direction, step) even though the
  // step comes out as 0.
  int draws = DrawsConsumed(11, [&] { NonUniformMutation(genes.data(), n, 20, 20, 0, 10, 1.0); });
  EXPECT_EQ(genes, start);
  EXPECT_EQ(draws, 3 * n);
  // With p = 0 each gene takes its one deciding draw and nothing more.
  genes = start;
  draws = DrawsConsumed(11, [&] { NonUniformMutation(genes.data(), n, 2, 20, 0, 10, 0.0); });
  EXPECT_EQ(genes, start);
  EXPECT_EQ(draws, n);

  // Mid-run, replayed: decide, direction, step.
  for (unsigned seed = 1; seed <= 100; seed++) {
    genes = start;
    SeedRandomGenerator(seed);
    NonUniformMutation(genes.data(), n, 3, 10, 0, 10, 0.6);
    SeedRandomGenerator(seed);
    for (int i = 0; i < n; i++) {
      int g = start[i], expected = g;
      if (UniformDraw() < 0.6) {
        bool up = UniformDraw() < 0.5;
        // pow(0.7, 5) matches 1 - 3 / 10 raised to 5 for generation 3 of 10; at 20 of 20 the base
        // is 0, so u^0 = 1 and the step is 1 - 1 = 0.
        double step = 1 - pow(UniformDraw(), pow(0.7, 5));
        // Moves the gene a step fraction toward the chosen bound and truncates, e.g. gene 3 upward
        // with step 0.5 gives 3 + 7 * 0.5 = 6.5, so 6; downward it gives 1.5, so 1.
        expected = Clamp(0, (int)(up ? g + (10 - g) * step : g - (g - 0) * step), 10);
      }
      EXPECT_EQ(genes[i], expected) << "seed " << seed << " gene " << i;
    }
  }
}

TEST_F(GeneticOperatorsTest, RandomMLMutationBoundsWithAndWithoutSymmetricEvolution)
{
  // K = 10: bounds 1 - 5 = -4 (symmetric) or 0, and 6. From gene 1 at t = 0 a
  // step reaches trunc of anything in (lo, hi): lo + 1 .. hi - 1 (toward zero).
  p.ml_knn_max_k = 10;
  struct { bool symmetric; int lowest, highest; } cases[] = {{true, -3, 5}, {false, 0, 5}};
  for (auto &c : cases) {
    p.multi_selection_symmetric_evolution = c.symmetric;
    // 2000 genes give enough draws with seed 17 for both extremes to appear.
    Genes genes(2000, 1);
    SeedRandomGenerator(17);
    RandomMLMutation(&p, genes.data(), (int)genes.size(), 0, 10, true, 1.0);
    EXPECT_EQ(*std::min_element(genes.begin(), genes.end()), c.lowest) << c.symmetric;
    EXPECT_EQ(*std::max_element(genes.begin(), genes.end()), c.highest) << c.symmetric;
    // The same as the non-uniform mutation within those bounds.
    Genes replay(2000, 1);
    SeedRandomGenerator(17);
    // Generation 0 of 10 with the bounds derived from ml_knn_max_k = 10: -4 or 0 below, 6 above.
    NonUniformMutation(replay.data(), 2000, 0, 10, c.symmetric ? -4 : 0, 6, 1.0);
    EXPECT_EQ(genes, replay);
  }

  // Without multi-selection genes flip 0 <-> 1 where the draw falls below p.
  const Genes start = {0, 1, 1, 0, 0, 1, 0, 1};
  Genes genes = start;
  SeedRandomGenerator(23);
  RandomMLMutation(&p, genes.data(), 8, 0, 10, false, 0.5);
  SeedRandomGenerator(23);
  // One value per gene: below 0.5 flips it, otherwise it stays.
  for (int i = 0; i < 8; i++)
    EXPECT_EQ(genes[i], UniformDraw() < 0.5 ? 1 - start[i] : start[i]) << "gene " << i;
  // With seed 23 at least one gene flips, so an untouched array cannot pass the loop above.
  EXPECT_NE(genes, start);
}

TEST_F(GeneticOperatorsTest, RandomMutationMultiplicitiesAndLocalKTail)
{
  // Chromosome of 6 instances followed by 6 local-k genes in 1 .. 25.
  const Genes start = {0, 2, 0, 0, 1, 0, 5, 5, 5, 5, 5, 5};
  const int classes[] = {0, 1, 1, 0, 1, 1}, minority = 1;
  p.k = 5;  // multiplicities 1 .. 5/2 + 1 = 3
  struct { bool multi, only_minority; } cases[] = {{false, false}, {true, false}, {true, true}};
  for (auto &c : cases) {
    p.multi_selection = c.multi;
    p.multi_select_only_minority = c.only_minority;
    std::set<int> multiplicities;
    for (unsigned seed = 1; seed <= 100; seed++) {
      Genes genes = start;
      SeedRandomGenerator(seed);
      // Six instance genes, then the local-k tail mutated within 1 .. 25; with probability 1 every
      // instance gene changes and the call returns true.
      EXPECT_TRUE(RandomMutation(&p, genes.data(), 6, classes, minority, true, 1.0, 1, 25, 4, 10));
      SeedRandomGenerator(seed);
      for (int i = 0; i < 6; i++) {
        // Each instance gene takes a deciding value first, which probability 1 makes always pass.
        UniformDraw();
        int expected = 1;
        // A selected instance is dropped; an unselected one becomes 1, or with multi-selection a
        // multiplicity trunc(u * 3 + 1) in 1 .. 3, limited in the minority case to instances of
        // class 1.
        if (start[i] != 0)
          expected = 0;
        else if (c.multi && (!c.only_minority || classes[i] == minority))
          expected = (int)(UniformDraw() * 3 + 1);
        EXPECT_EQ(genes[i], expected) << "seed " << seed << " gene " << i;
        if (start[i] == 0)
          multiplicities.insert(genes[i]);
      }
      Genes tail(start.begin() + 6, start.end());
      // The tail continues from where the instance genes left the stream and must equal a
      // non-uniform mutation of the six k values at generation 4 of 10.
      NonUniformMutation(tail.data(), 6, 4, 10, 1, 25, 1.0);
      EXPECT_EQ(Genes(genes.begin() + 6, genes.end()), tail) << "seed " << seed;
    }
    // Over 100 seeds every multiplicity 1 .. 3 occurs when multi-selection is on; otherwise only 1
    // does.
    EXPECT_EQ(multiplicities, c.multi ? (std::set<int>{1, 2, 3}) : (std::set<int>{1}));
  }
  Genes genes = start;
  SeedRandomGenerator(1);
  // At probability 0 nothing changes and the call reports false.
  EXPECT_FALSE(RandomMutation(&p, genes.data(), 6, classes, minority, true, 0.0, 1, 25, 4, 10));
  EXPECT_EQ(genes, start);
}

TEST(GeneticOperators, OrderedSelectionsKeepTiesInIndexOrder)
{
  const double tied[] = {0.3, 0.7, 0.7};
  // Rank 0 is the largest value; the tie 0.7, 0.7 keeps index 1 before 2, and 0.3 comes last.
  EXPECT_EQ(OrderedSelection(tied, 0, 3), 1);
  EXPECT_EQ(OrderedSelection(tied, 1, 3), 2);
  EXPECT_EQ(OrderedSelection(tied, 2, 3), 0);

  const double values[] = {0.5, 0.2, 0.5, 0.9, 0.2, 0.5};
  int best[3];
  NBestOrderedSelection(values, 6, 3, best);
  EXPECT_EQ(Genes(best, best + 3), (Genes{3, 0, 2}));
  int order[6];
  // Descending puts 0.9 first, then the three 0.5 and the two 0.2 in index order; ascending keeps
  // that index order within each tie.
  OrderedList(values, order, 6, true);
  EXPECT_EQ(Genes(order, order + 6), (Genes{3, 0, 2, 5, 1, 4}));
  OrderedList(values, order, 6, false);
  EXPECT_EQ(Genes(order, order + 6), (Genes{1, 4, 0, 2, 5, 3}));
  for (int r = 0; r < 6; r++)
    EXPECT_EQ(OrderedSelection(values, r, 6), (Genes{3, 0, 2, 5, 1, 4})[r]);

  // Long enough for a sort that is not stable to scramble equal values.
  std::vector<double> many(60);
  // The values equal i % 3, since 7 is one more than a multiple of 3, so each of 0, 1 and 2
  // appears 20 times.
  for (int i = 0; i < 60; i++)
    many[i] = (i * 7) % 3;
  Genes expected;
  for (double value : {2, 1, 0})
    for (int i = 0; i < 60; i++)
      if (many[i] == value)
        expected.push_back(i);
  Genes listed(60);
  OrderedList(many.data(), listed.data(), 60, true);
  EXPECT_EQ(listed, expected);
  // Ranks 20 .. 39 hold value 1 at indices 1, 4, 7, ..., so rank 25 is index 1 + 3 * 5 = 16.
  EXPECT_EQ(OrderedSelection(many.data(), 25, 60), expected[25]);

  // Rank 6 is one past the last rank of six values, and asking for 7 best exceeds the six
  // available; both calls are expected to be fatal.
  EXPECT_FATAL(OrderedSelection(values, 6, 6), 6, "OrderedSelection");
  EXPECT_FATAL(NBestOrderedSelection(values, 6, 7, best), 6, "NBestOrderedSelection");
}

TEST(GeneticOperators, TournamentsFollowTheirDraws)
{
  const double fitness[] = {0.5, 0.9, 0.9, 0.1, 0.5};
  const int n = 5;
  for (unsigned seed = 1; seed <= 300; seed++) {
    for (int size : {1, 2, 4}) {
      SeedRandomGenerator(seed);
      // The first contestant is drawn, then size - 1 more; a later one replaces the leader only
      // when strictly fitter, so on 0.9 against 0.9 the first drawn wins, and size 1 is a single
      // draw.
      int winner = TournamentSelection(fitness, size, n);
      SeedRandomGenerator(seed);
      int expected = (int)(UniformDraw() * n);
      for (int k = 1; k < size; k++) {
        int i = (int)(UniformDraw() * n);
        if (fitness[i] > fitness[expected])
          expected = i;
      }
      EXPECT_EQ(winner, expected) << "seed " << seed << " size " << size;
    }
    SeedRandomGenerator(seed);
    int winner = BinaryTournament(fitness, n);
    SeedRandomGenerator(seed);
    int i = (int)(UniformDraw() * n), j = (int)(UniformDraw() * n);
    // Two draws; the second index wins ties, unlike the tournament above.
    EXPECT_EQ(winner, fitness[i] > fitness[j] ? i : j) << "seed " << seed;
  }
}

TEST_F(GeneticOperatorsTest, StopCriterionLimitsAndTheirLines)
{
  // A limit of 0 disables its check; a limit stops the run only when strictly exceeded, e.g.
  // elapsed 10 against 10 continues but 11 stops, and 100.5 evaluations against 100 stops. With
  // both exceeded, the time line is the one written.
  struct {
    time_t time_limit;
    int max_evaluations;
    double elapsed, evaluations;
    bool stops;
    const char *line;
  } cases[] = {
    {0, 0, 1e9, 1e9, false, ""},
    {10, 0, 10, 1e9, false, ""},
    {10, 0, 11, 0, true, "Reached time limit at generation: 8\n"},
    {0, 100, 1e9, 100, false, ""},
    {0, 100, 0, 100.5, true, "Reached evaluations limit at generation: 8\n"},
    {10, 100, 11, 101, true, "Reached time limit at generation: 8\n"},
    {10, 100, 5, 101, true, "Reached evaluations limit at generation: 8\n"},
  };
  for (auto &c : cases) {
    FILE *out = tmpfile();
    ASSERT_NE(out, nullptr);
    p.out_file = out;
    p.time_limit = c.time_limit;
    p.max_evaluations = c.max_evaluations;
    // Generation 7 is reported as 8 in the line written when stopping.
    EXPECT_EQ(StopCriterionMet(&p, c.elapsed, 7, c.evaluations), c.stops)
        << c.time_limit << " " << c.max_evaluations;
    rewind(out);
    char text[200] = "";
    // Reading back the temporary file shows what was written; an empty string means no line was
    // written while the search continues.
    size_t got = fread(text, 1, sizeof text - 1, out);
    EXPECT_EQ(std::string(text, got), c.line);
    fclose(out);
  }
}
