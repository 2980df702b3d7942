// Evolutionary single-label instance selection: the fitness against
// hand-worked confusion matrices, the add mutation's fitness, the memetic
// operators' promises checked by brute force, seeded searches on iris
// (reduction, accuracy against a brute-force 1-NN, monotone best fitness,
// independence from the number of threads), the restarts, and the refusals.
#include <gtest/gtest.h>
#include <omp.h>

#include <algorithm>
#include <cmath>
#include <iterator>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "core/catalogue.h"
#include "core/random.h"
#include "core/neighbours_cache.h"
#include "selection/single_label/evolutionary_selection.h"
#include "sl_selection_util.h"

namespace {

// Six points on a line, three of each class; no two distances from one
// point tie, so every nearest neighbour is unambiguous.
t_ClassSet SixPoints()
{
  return Line({{0.0, 0}, {0.8, 0}, {2.0, 0}, {2.6, 1}, {4.2, 1}, {5.0, 1}});
}

struct t_FitnessCase {
  const char *name;
  int measure;
  bool ebus;
  bool loo;
  int k;
  std::vector<int> chromosome;  // n genes, then n local-k genes with local k
  scalar performance;           // worked by hand from the confusion matrix
  scalar reduction;
  scalar fitness;
};

// Selecting 0, 2, 4 with 1-NN and leave-one-out: 0->2 (0), 1->0 (0),
// 2->0 (0), 3->2 (0, wrong), 4->2 (0, wrong), 5->4 (1): confusion
// [[3, 0], [2, 1]]. Weights 0.7 (performance) and 0.3 (reduction).
TEST_F(DefaultParameters, FitnessOfEveryMeasureMatchesTheHandWorkedConfusion)
{
  const scalar third = 1.0 / 3, root_third = sqrt(1.0 / 3);
  const std::vector<int> s024 = {1, 0, 1, 0, 1, 0};
  const t_FitnessCase cases[] = {
    {"accuracy", pfAccuracy, false, true, 1, s024, 4.0 / 6, 0.5, 0.15 + 0.7 * 4 / 6},
    // Class 1 positive: recall 1/3; class 0: 1.
    {"g-mean", pfGMean, false, true, 1, s024, root_third, 0.5, 0.15 + 0.7 * root_third},
    {"g-mean without reduction", pfGMean, true, true, 1, s024, root_third, 0.5,
     root_third - 0.2},
    // Observed 4/6, chance (3*5 + 3*1)/36 = 1/2.
    {"kappa", pfKappa, false, true, 1, s024, third, 0.5, 0.15 + 0.7 * third},
    {"macro recall", pfRecallMacro, false, true, 1, s024, 2 * third, 0.5, 0.15 + 0.7 * 2 * third},
    {"geometric macro recall", pfRecallMacroGMean, false, true, 1, s024, root_third, 0.5,
     0.15 + 0.7 * root_third},
    // Each class's (tp + tn) / n is 4/6.
    {"average accuracy", pfAverageAccuracy, false, true, 1, s024, 4.0 / 6, 0.5,
     0.15 + 0.7 * 4 / 6},
    // Without leave-one-out instance 4 finds itself: only 3 is wrong.
    {"accuracy, no leave-one-out", pfAccuracy, false, false, 1, s024, 5.0 / 6, 0.5,
     0.15 + 0.7 * 5 / 6},
    // k = 3 over the three selected, no leave-one-out: class 0 for all.
    {"accuracy, k 3", pfAccuracy, false, false, 3, s024, 0.5, 0.5, 0.15 + 0.35},
    {"one class selected", pfAccuracy, false, true, 1, {1, 1, 1, 0, 0, 0}, 0, 0, 0},
    {"nothing selected", pfAccuracy, false, true, 1, {0, 0, 0, 0, 0, 0}, 0, 0, 0},
    // Local k: 4 counts 3. 3->2 (k 1: 0, wrong), 4->2 (k 1: wrong),
    // 5->4 (k 3: 4, 2, 0 vote 0, wrong); the others right.
    {"local k", pfAccuracy, false, true, 1, {1, 0, 1, 0, 1, 0, 1, 1, 1, 1, 3, 1}, 0.5, 0.5,
     0.15 + 0.35},
  };
  t_ClassSet set = SixPoints();
  for (bool lists : {false, true}) {
    cachecell **cache = nullptr;
    if (lists)
      ConstructAllNeighborsCache(set.X(), 6, 1, nullptr, &cache, nullptr, nullptr, nullptr,
                                 false);
    for (const t_FitnessCase &c : cases) {
      SCOPED_TRACE(std::string(c.name) + (lists ? ", lists" : ", no lists"));
      p.performance_measure = c.measure;
      p.ebus_gs_gm = c.ebus;
      p.loo_for_knn_performance = c.loo;
      p.k = c.k;
      std::vector<int> genes = c.chromosome;
      bool local_k = genes.size() == 12;
      scalar ok = -1, reduction = -1;
      scalar fitness = EvaluateCHCIndividual(&p, genes.data(), &ok, &reduction, set.X(), 6, 0.7,
                                             0.3, set.Labels(), nullptr, 1, cache, 1, 2, local_k,
                                             nullptr, nullptr, nullptr);
      EXPECT_NEAR(ok, c.performance, 1e-12);
      EXPECT_NEAR(reduction, c.reduction, 1e-12);
      EXPECT_NEAR(fitness, c.fitness, 1e-12);
      EXPECT_EQ(genes, c.chromosome);
    }
    if (cache != nullptr)
      FreeCacheMatrix(&cache, 6);
  }
}

TEST_F(DefaultParameters, FitnessRefusesAreaUnderCurveAndUnknownMeasures)
{
  t_ClassSet set = SixPoints();
  std::vector<int> genes = {1, 0, 1, 0, 1, 0};
  scalar ok, reduction;
  for (auto [measure, message] : {std::pair<int, const char *>{pfauROC, "AUC for evaluation"},
                                  {pfMargin, "Performance measure"}}) {
    p.performance_measure = measure;
    EXPECT_FATAL(EvaluateCHCIndividual(&p, genes.data(), &ok, &reduction, set.X(), 6, 0.5, 0.5,
                                       set.Labels(), nullptr, 1, nullptr, 1, 2, false, nullptr,
                                       nullptr, nullptr),
                 1, message);
  }
}

// Weights 0.4 performance, 0.3 joint, 0.2 instance, 0.1 feature reduction;
// shaped values from numpy's tanh.
TEST_F(DefaultParameters, AddMutationFitnessWithAndWithoutShaping)
{
  p.ok_w = 0.4;
  p.reduction_w = 0.3;
  p.instance_reduction_weight = 0.2;
  p.feature_reduction_weight = 0.1;
  EXPECT_NEAR(Fitness(&p, 25, 100, 5, 10, 0.8), 0.7825, 1e-12);
  p.exponential_reduction = p.exponential_reduction_instance = true;
  p.exponential_reduction_feature = true;
  EXPECT_NEAR(Fitness(&p, 25, 100, 5, 10, 0.8), 0.8446842351871535, 1e-12);
  const struct {
    scalar x, c, shaped;
  } shaping[] = {{0.5, 0, 0.9999092083845281},   {0.2, 0, 0.9640275840498348},
                 {0.5, 100, 0.5755957366513641}, {0.3, 200, 0.30041294688121706},
                 {0.75, 100, 0.8113355104043662}, {0.9, 1, 0.9999999592495578},
                 // Past c of about 30000 the ratio itself is 0/0; its limit is x.
                 {0.3, 40000, 0.3},               {0.875, 1e6, 0.875}};
  for (const auto &s : shaping)
    EXPECT_NEAR(ExponentialShaping(s.x, s.c), s.shaped, 1e-12) << s.x << " " << s.c;
}

// ---------------------------------------------------------------------------
// Operators, checked against brute-force neighbours of the test.

class IrisOperators : public DefaultParameters {
protected:
  t_NamedSet s;
  cachecell **lists = nullptr;
  void SetUp() override
  {
    DefaultParameters::SetUp();
    if (!FileExists(sklearn_data + "iris.csv"))
      GTEST_SKIP() << "scikit-learn's data files are not installed";
    s = LoadNamedSet("iris");
    ConstructAllNeighborsCache(s.train.X(), s.train.n(), s.train.d, nullptr, &lists, nullptr,
                               nullptr, nullptr, false);
  }
  void TearDown() override
  {
    if (lists != nullptr)
      FreeCacheMatrix(&lists, s.train.n());
    DefaultParameters::TearDown();
  }
  t_MemeticSet Set()
  {
    return {s.train.X(), s.train.n(), s.train.d, s.train.Labels(), s.train.classes, 0,
            nullptr,     nullptr,     nullptr,   lists,            nullptr};
  }
  // Every other instance of the first two thirds selected.
  std::vector<int> Sparse()
  {
    std::vector<int> genes(s.train.n(), 0);
    for (int i = 0; i < s.train.n(); i += 2)
      genes[i] = i < 2 * s.train.n() / 3;
    return genes;
  }
};

// Class of the majority of the k nearest selected instances by brute force
// (ties by index, votes to the lowest class); exclude: left out.
int BruteKnn(const t_ClassSet &set, const std::vector<int> &S, int r, int k, int exclude)
{
  std::vector<std::pair<double, int>> near;
  for (int j = 0; j < set.n(); j++)
    if (S[j] != 0 && j != exclude)
      near.push_back({SquaredDistance(set.rows[r], set.rows[j]), j});
  std::stable_sort(near.begin(), near.end());
  std::vector<int> votes(set.classes, 0);
  for (int t = 0; t < k && t < (int)near.size(); t++)
    votes[set.labels[near[t].second]]++;
  return (int)(std::max_element(votes.begin(), votes.end()) - votes.begin());
}

// Nearest selected instance other than r (ties by index), -1 with none.
int BruteNearest(const t_ClassSet &set, const std::vector<int> &S, int r)
{
  int best = -1;
  double nearest = 0;
  for (int j = 0; j < set.n(); j++) {
    if (S[j] == 0 || j == r)
      continue;
    double d = SquaredDistance(set.rows[r], set.rows[j]);
    if (best < 0 || d < nearest) {
      best = j;
      nearest = d;
    }
  }
  return best;
}

int BruteErrors(const t_ClassSet &set, const std::vector<int> &S, int k, bool loo)
{
  int errors = 0;
  for (int i = 0; i < set.n(); i++)
    errors += BruteKnn(set, S, i, k, loo ? i : -1) != set.labels[i];
  return errors;
}

int Selected(const std::vector<int> &S)
{
  return (int)std::count_if(S.begin(), S.end(), [](int g) { return g != 0; });
}

TEST_F(IrisOperators, RNNMutationNeverRaisesTheErrorsOfTheChromosome)
{
  for (int k : {1, 3}) {
    p.k = k;
    std::vector<int> genes(s.train.n(), 1);
    int before = BruteErrors(s.train, genes, k, false);
    SeedRandomGenerator(11);
    t_MemeticSet set = Set();
    scalar evaluations = 0;
    int removed = RNNMutationCHC(&p, genes.data(), 0, &set, nullptr, &evaluations, false);
    EXPECT_GT(removed, 0) << k;
    EXPECT_EQ(Selected(genes), s.train.n() - removed);
    EXPECT_LE(BruteErrors(s.train, genes, k, false), before) << k;
    // Every instance was selected, so every one was tried.
    EXPECT_DOUBLE_EQ(evaluations, 1.0);
  }
  // Weighted errors: instance i weighs 1 + i mod 5.
  int n = s.train.n();
  std::vector<scalar> weights(n);
  for (int i = 0; i < n; i++)
    weights[i] = 1 + i % 5;
  auto weighted = [&](const std::vector<int> &S) {
    scalar sum = 0;
    for (int i = 0; i < n; i++)
      sum += BruteKnn(s.train, S, i, 1, -1) != s.train.labels[i] ? weights[i] : 0;
    return sum;
  };
  p.k = 1;
  std::vector<int> sparse = Sparse();
  scalar before = weighted(sparse);
  SeedRandomGenerator(13);
  t_MemeticSet weighted_set = Set();
  int removed = RNNMutationCHC(&p, sparse.data(), 0, &weighted_set, weights.data(), nullptr,
                               false);
  EXPECT_GT(removed, 0);
  EXPECT_LE(weighted(sparse), before);
  p.performance_measure = pfGMean;
  std::vector<int> genes(s.train.n(), 1);
  t_MemeticSet set = Set();
  EXPECT_FATAL(RNNMutationCHC(&p, genes.data(), 0, &set, nullptr, nullptr, false), 2,
               "Need updating");
}

// Each addition must raise the add fitness, so the whole run does: checked
// with the test's own leave-one-out k-NN and the fitness formula.
TEST_F(IrisOperators, AddMutationRaisesTheFitnessItComputesIncrementally)
{
  int n = s.train.n();
  // Every eighth instance: each class has some, and for every k some
  // addition corrects at least two instances, which outweighs its cost.
  std::vector<int> start(n, 0);
  for (int i = 0; i < n; i += 8)
    start[i] = 1;
  for (int k : {1, 3, 5}) {
    p.k = k;
    std::vector<int> genes = start;
    int s0 = Selected(genes);
    scalar a0 = 1.0 - (scalar)BruteErrors(s.train, genes, k, true) / n;
    SeedRandomGenerator(5);
    t_MemeticSet set = Set();
    int added = AddIorFMutation(&p, genes.data(), &set);
    EXPECT_GT(added, 0) << k;
    EXPECT_EQ(Selected(genes), s0 + added) << k;
    scalar a1 = 1.0 - (scalar)BruteErrors(s.train, genes, k, true) / n;
    EXPECT_GT(Fitness(&p, s0 + added, n, s.train.d, s.train.d, a1),
              Fitness(&p, s0, n, s.train.d, s.train.d, a0))
      << k;
    // Nothing selected before is dropped.
    for (int i = 0; i < n; i++)
      EXPECT_GE(genes[i], start[i]);
  }
}

// The memetic local search removes an instance only when no instance whose
// nearest selected neighbour it is loses agreement overall, so the
// leave-one-out 1-NN errors never rise, and at the end no selected instance
// can leave without loss.
TEST_F(IrisOperators, MemeticLocalSearchKeepsLeaveOneOutErrorsAndEndsAtALocalOptimum)
{
  int n = s.train.n();
  std::vector<int> genes(n, 1);
  int before = BruteErrors(s.train, genes, 1, true);
  SeedRandomGenerator(3);
  MemeOptimization(genes.data(), lists, n, s.train.Labels());
  EXPECT_LT(Selected(genes), n);
  EXPECT_LE(BruteErrors(s.train, genes, 1, true), before);
  for (int c = 0; c < n && Selected(genes) > 1; c++) {
    if (genes[c] == 0)
      continue;
    // Agreements of the instances whose nearest selected neighbour is c,
    // with c and without it.
    int with = 0, without = 0;
    std::vector<int> removed = genes;
    removed[c] = 0;
    for (int i = 0; i < n; i++) {
      if (i == c || BruteNearest(s.train, genes, i) != c)
        continue;
      with += s.train.labels[i] == s.train.labels[c];
      int next = BruteNearest(s.train, removed, i);
      without += next >= 0 && s.train.labels[i] == s.train.labels[next];
    }
    EXPECT_LT(without, with) << "instance " << c << " could still leave";
  }
}

// Runs a selection algorithm as mutation on the selected instances only:
// the unselected stay out, and the instances kept are those the algorithm
// keeps when given the same instances directly.
TEST_F(IrisOperators, SelectionAlgorithmMutationWorksOnTheSelectedInstances)
{
  int n = s.train.n();
  std::vector<int> genes = Sparse();
  SeedRandomGenerator(9);
  int given = InstanceSelectionMutation(&p, genes.data(), n, s.train.Labels(), s.train.X(),
                                        s.train.d, iRNN, s.train.classes, nullptr, nullptr);
  std::vector<int> start = Sparse();
  EXPECT_EQ(given, Selected(start));
  t_ClassSet subset;
  std::vector<int> members;
  for (int i = 0; i < n; i++)
    if (start[i] != 0) {
      subset.Add(s.train.rows[i], s.train.labels[i]);
      members.push_back(i);
    }
  subset.classes = s.train.classes;
  SeedRandomGenerator(9);
  t_HeapSet heap(subset);
  heap.Run(&p, iRNN, 0, 0, 0);
  for (int i = 0; i < n; i++) {
    if (start[i] == 0) {
      EXPECT_EQ(genes[i], 0);
    }
  }
  for (size_t j = 0; j < members.size(); j++)
    EXPECT_EQ(genes[members[j]], heap.selection[j]);
  // RNN keeps a consistent subset: every given instance is classified right.
  for (size_t j = 0; j < members.size(); j++)
    EXPECT_EQ(NearestSelectedClass(subset, heap.Selection(), subset.rows[j]), subset.labels[j]);
  std::vector<int> none(n, 0);
  EXPECT_EQ(InstanceSelectionMutation(&p, none.data(), n, s.train.Labels(), s.train.X(),
                                      s.train.d, iRNN, s.train.classes, nullptr, nullptr),
            0);
  EXPECT_EQ(none, std::vector<int>(n, 0));
}

// ---------------------------------------------------------------------------
// Whole searches on iris.

struct t_Search {
  std::vector<int> selection;
  scalar reduction = 0;
  scalar evaluations = 0;
  int generations = 0;
  std::string out;
};

t_Search Search(t_Parameters p, t_NamedSet &s, int scheme, unsigned seed, int threads,
                bool local_k = false)
{
  t_Search r;
  int n = s.train.n();
  r.selection.assign(local_k ? 2 * n : n, -1);
  p.out_file = tmpfile();
  omp_set_num_threads(threads);
  SeedRandomGenerator(seed);
  r.reduction = EvolutionaryInstanceSelection(
    &p, r.selection.data(), s.train.X(), n, s.train.Labels(), nullptr, true, p.filter_noise,
    true, s.train.d, &r.generations, &r.evaluations, s.train.classes, 0, scheme, local_k,
    p.min_local_k, p.max_local_k, nullptr, nullptr, nullptr, nullptr);
  omp_set_num_threads(2);
  r.out = ReadStream(p.out_file);
  fclose(p.out_file);
  return r;
}

// Fitness of the best individual after every generation, from the
// "Best[...]" lines.
std::vector<scalar> BestFitnesses(const std::string &out)
{
  std::vector<scalar> values;
  std::istringstream lines(out);
  std::string line;
  while (std::getline(lines, line)) {
    size_t at = line.find("Fitness: ");
    if (line.rfind("Best[", 0) == 0 && at != std::string::npos)
      values.push_back(std::stod(line.substr(at + 9)));
  }
  return values;
}

class IrisSearch : public IrisOperators {};

TEST_F(IrisSearch, SeededCHCKeepsUnderATenthWithNearlyTheFullSetsAccuracy)
{
  p.individuals = 50;
  p.generations = 500;
  p.verbose = 2;
  t_Search r = Search(p, s, esCHCGA, 1, 2);
  int n = s.train.n(), kept = Selected(r.selection);
  EXPECT_LT(kept, 0.1 * n);
  EXPECT_NEAR(r.reduction, 1.0 - (scalar)kept / n, 1e-12);
  std::vector<int> all(n, 1);
  scalar full = OneNNAccuracy(s.train, all, s.test);
  scalar selected = OneNNAccuracy(s.train, r.selection, s.test);
  EXPECT_GE(selected, full - 0.03) << "full " << full << ", selected " << selected;
  printf("CHC on iris: %d of %d kept, 1-NN test accuracy %.4f (full set %.4f)\n", kept, n,
         selected, full);
  std::vector<scalar> best = BestFitnesses(r.out);
  ASSERT_GT(best.size(), 10u);
  for (size_t g = 1; g < best.size(); g++)
    EXPECT_GE(best[g], best[g - 1]) << "generation " << g;
  EXPECT_EQ(r.generations, 500);
}

// After a restart the incest threshold starts again, so the generations
// that follow cross the new population before it stalls again.
TEST_F(IrisSearch, RestartsAreSeparatedByGenerationsThatCross)
{
  p.individuals = 10;
  p.generations = 300;
  p.verbose = 3;
  t_Search r = Search(p, s, esCHCGA, 2, 1);
  std::istringstream lines(r.out);
  std::string line;
  int restarts = 0, crossing_after_restart = 0, since_restart = 0;
  while (std::getline(lines, line)) {
    if (line == "Staled population reinitialized") {
      restarts++;
      if (restarts > 1)
        crossing_after_restart = std::max(crossing_after_restart, since_restart);
      since_restart = 0;
    } else if (line.rfind("Best[", 0) == 0 && restarts > 0) {
      since_restart++;
    }
  }
  EXPECT_GE(restarts, 2);
  EXPECT_GT(crossing_after_restart, 1);
  p.reinitialize_at_distance_0 = false;
  t_Search finished = Search(p, s, esCHCGA, 2, 1);
  EXPECT_NE(finished.out.find("Staled population finishing\n"), std::string::npos);
  EXPECT_LT(finished.generations, 300);
}

struct t_SchemeCase {
  const char *name;
  int scheme;
  void (*set)(t_Parameters *p);
  bool local_k;
  const char *shows = "";  // a line the run writes
};

// Every scheme, with memetic operators that draw random numbers, gives one
// result with one or two threads, and its best fitness never falls.
TEST_F(IrisSearch, EverySchemeRepeatsWithOneAndTwoThreads)
{
  const t_SchemeCase cases[] = {
    {"CHC", esCHCGA, [](t_Parameters *) {}, false},
    {"CHC, noise filter, RNN and add mutations", esCHCGA,
     [](t_Parameters *p) {
       p->filter_noise = true;
       p->rnn_is_mutation = 0.1;
       p->add_is_mutation = 0.1;
     },
     false},
    {"CHC, local k, k 3", esCHCGA,
     [](t_Parameters *p) {
       p->k = 3;
       p->min_local_k = 1;
       p->max_local_k = 7;
     },
     true},
    {"CHC, boost-based mutation", esCHCGA,
     [](t_Parameters *p) { p->boost_based_is_mutation = 0.1; }, false},
    {"CHC, local k, boost-based and local-k mutations", esCHCGA,
     [](t_Parameters *p) {
       p->min_local_k = 1;
       p->max_local_k = 7;
       p->boost_based_is_mutation = 0.05;
       p->local_k_mutation_rate = 0.2;
       p->local_k_mutation_no_selection = 0.3;
     },
     true, "@Local k mutation fitness increment: "},
    {"SSGA", esSSGA, [](t_Parameters *) {}, false},
    {"SSMA", esSSMA, [](t_Parameters *) {}, false},
    {"GGA, ICF mutation", esGGA, [](t_Parameters *p) { p->icf_mutation = 0.05; }, false},
    {"GGA, multi-selection k 3", esGGA,
     [](t_Parameters *p) {
       p->k = 3;
       p->multi_selection = true;
     },
     false},
  };
  for (const t_SchemeCase &c : cases) {
    SCOPED_TRACE(c.name);
    t_Parameters q = p;
    q.individuals = 10;
    q.generations = 30;
    q.verbose = 2;
    c.set(&q);
    t_Search one = Search(q, s, c.scheme, 4, 1, c.local_k);
    t_Search two = Search(q, s, c.scheme, 4, 2, c.local_k);
    EXPECT_EQ(one.selection, two.selection);
    EXPECT_EQ(one.out, two.out);
    EXPECT_DOUBLE_EQ(one.evaluations, two.evaluations);
    EXPECT_NE(one.out.find(c.shows), std::string::npos) << c.shows;
    std::vector<scalar> best = BestFitnesses(one.out);
    ASSERT_FALSE(best.empty());
    for (size_t g = 1; g < best.size(); g++)
      EXPECT_GE(best[g], best[g - 1]) << "generation " << g;
    int n = s.train.n();
    for (int i = 0; i < n; i++) {
      EXPECT_GE(one.selection[i], 0);
      EXPECT_LE(one.selection[i], q.multi_selection ? q.k / 2 + 1 : 1);
      if (c.local_k && one.selection[i] != 0) {
        EXPECT_GE(one.selection[n + i], q.min_local_k);
        EXPECT_LE(one.selection[n + i], q.max_local_k);
      }
    }
  }
}

TEST_F(DefaultParameters, SearchRefusesUnsupportedSettings)
{
  const struct {
    const char *name;
    void (*set)(t_Parameters *p);
    int classes, scheme;
    bool cache, local_k;
    int code;
    const char *message;
  } cases[] = {
    {"multi-selection, k 1", [](t_Parameters *p) { p->multi_selection = true; }, 2, esCHCGA,
     true, false, 1, "Multi-selection of instances not valid for k=1 or wrapper not k-NN"},
    {"local k, naive Bayes", [](t_Parameters *p) { p->chc_wrapper = clNBC; }, 2, esCHCGA, true,
     true, 1, "Local k not valid for other method than k-NN"},
    {"g-mean, three classes", [](t_Parameters *p) { p->performance_measure = pfGMean; }, 3,
     esCHCGA, true, false, 1, "Cannot use G measure with more than 2 classes"},
    {"memetic without cache", [](t_Parameters *) {}, 2, esSSMA, false, false, 6,
     "Steady state memetic algorithm needs a neighbors cache"},
    {"scheme 4", [](t_Parameters *) {}, 2, 4, true, false, 1, "Bad evolutionary scheme"},
    {"add mutation, local k", [](t_Parameters *p) { p->add_is_mutation = 0.1; }, 2, esCHCGA,
     true, true, 1, "Add instance mutation for evolutionary local k"},
    {"DROP3 mutation without resampling",
     [](t_Parameters *p) {
       p->drop3_mutation = 0.1;
       p->resampling = false;
     },
     2, esCHCGA, true, false, 1, "Re-weighting not possible"},
  };
  t_ClassSet set = SixPoints();
  for (const auto &c : cases) {
    SCOPED_TRACE(c.name);
    t_Parameters q = p;
    c.set(&q);
    std::vector<int> selection(12);
    EXPECT_FATAL(EvolutionaryInstanceSelection(&q, selection.data(), set.X(), 6, set.Labels(),
                                               nullptr, true, false, c.cache, 1, nullptr,
                                               nullptr, c.classes, 1, c.scheme, c.local_k, 1, 5,
                                               nullptr, nullptr, nullptr, nullptr),
                 c.code, c.message);
  }
}

// ---------------------------------------------------------------------------
// The members of the single-label family built on the fitness.

TEST_F(IrisOperators, HillClimbingKeepsItsSizeAndNeverLowersTheFitness)
{
  int n = s.train.n();
  p.rmhc_m = 6;
  p.rmhc_iterations = 300;
  std::vector<int> S(n, -1);
  SeedRandomGenerator(8);
  int m = RandomMutationHillClimbingInstanceSelection(&p, s.train.X(), n, s.train.d,
                                                      s.train.Labels(), s.train.classes, nullptr,
                                                      lists, nullptr, S.data(), 2);
  EXPECT_EQ(m, 6);
  EXPECT_EQ(Selected(S), 6);
  // Better than the same number of instances chosen without search: the
  // first six of the set (all of one class in iris's order would score 0).
  scalar ok, reduction;
  scalar climbed = EvaluateCHCIndividual(&p, S.data(), &ok, &reduction, s.train.X(), n, 0.5, 0.5,
                                         s.train.Labels(), nullptr, 0, lists, s.train.d,
                                         s.train.classes, false, nullptr, nullptr, nullptr);
  // Six instances of three classes at 1-NN leave-one-out accuracy ok.
  EXPECT_NEAR(ok, 1.0 - (scalar)BruteErrors(s.train, S, 1, true) / n, 1e-12);
  EXPECT_GT(ok, 0.8);
  EXPECT_NEAR(climbed, 0.5 * (1 - 6.0 / n) + 0.5 * ok, 1e-12);
  // The floor raises the size.
  SeedRandomGenerator(8);
  EXPECT_EQ(RandomMutationHillClimbingInstanceSelection(&p, s.train.X(), n, s.train.d,
                                                        s.train.Labels(), s.train.classes,
                                                        nullptr, lists, nullptr, S.data(), 9),
            9);
  EXPECT_EQ(Selected(S), 9);
}

// One editing step by hand: 0 1 2 (class 0) and 2.6 4.2 5 (class 1) from
// SixPoints. Links to the nearest of each class: 0->(1, 3), 1->(0, 3),
// 2->(1, 3), 3->(2, 4), 4->(2, 5), 5->(2, 4). hit/miss: 0: 1/0, 1: 2/0,
// 2: 0/3, 3: 0/3, 4: 2/0, 5: 1/0. Prior 1/2, epsilon 0.1: 2 and 3 are
// flagged (miss/2 + 0.1 > hit/2); class 0 keeps 2 unflagged, fewer than 4,
// and both have links, so both are unflagged again: nothing is removed.
// With four more points of each class far away (-20 -21.5 -23.5 -26 of
// class 0, 30 31.5 33.5 36 of class 1) each class has 5 unflagged and a
// size of 7: 2 (miss 7) and 3 (miss 7) stay flagged, and so do -26 and 36,
// which no instance links to (0 + 0.1 > 0); all four go.
TEST_F(DefaultParameters, HitMissEditingStepByHand)
{
  t_ClassSet six = SixPoints();
  std::vector<int> S(6, 1);
  EXPECT_EQ(HitMissNetworkForEditing(&p, six.X(), 6, 1, six.Labels(), 2, nullptr, nullptr,
                                     S.data()),
            6);
  t_ClassSet wide = Line({{0.0, 0}, {0.8, 0}, {2.0, 0}, {2.6, 1}, {4.2, 1}, {5.0, 1},
                          {-20, 0}, {-21.5, 0}, {-23.5, 0}, {-26, 0},
                          {30, 1}, {31.5, 1}, {33.5, 1}, {36, 1}});
  std::vector<int> W(14, 1);
  EXPECT_EQ(HitMissNetworkForEditing(&p, wide.X(), 14, 1, wide.Labels(), 2, nullptr, nullptr,
                                     W.data()),
            10);
  for (int i = 0; i < 14; i++)
    EXPECT_EQ(W[i], i == 2 || i == 3 || i == 9 || i == 13 ? 0 : 1) << i;
}

TEST_F(IrisOperators, HitMissEditingIteratedStopsWhenAccuracyNoLongerRises)
{
  int n = s.train.n();
  p.show_progress = 2;
  std::vector<int> S(n, -1);
  int count = HitMissNetworkForEditingIterate(&p, s.train.X(), n, s.train.d, s.train.Labels(),
                                              s.train.classes, nullptr, lists, nullptr,
                                              S.data());
  EXPECT_EQ(count, Selected(S));
  EXPECT_LT(count, n);
  // The selection kept does not fall below the full set's leave-one-out
  // accuracy, by the test's own count.
  std::vector<int> all(n, 1);
  EXPECT_LE(BruteErrors(s.train, S, 1, true), BruteErrors(s.train, all, 1, true));
  std::string out = ReadStream(p.out_file);
  EXPECT_NE(out.find("HMNEI iteration  1: "), std::string::npos) << out;
}

}  // namespace

namespace {

// Other learners are trained on the selected instances and test all n:
// a tree on 0 2 (class 0) and 10 12 (class 1) separates 0 1 2 from 10 11 12,
// and leaves a single leaf, class 0, when four instances may not be split.
TEST_F(DefaultParameters, FitnessWithAnotherLearnerTrainsOnTheSelection)
{
  t_ClassSet set = Line({{0, 0}, {1, 0}, {2, 0}, {10, 1}, {11, 1}, {12, 1}});
  std::vector<int> genes = {1, 0, 1, 1, 0, 1};
  p.chc_wrapper = clDT;
  p.dt_min_samples_split = 2;
  scalar ok, reduction;
  scalar fitness = EvaluateCHCIndividual(&p, genes.data(), &ok, &reduction, set.X(), 6, 0.7, 0.3,
                                         set.Labels(), nullptr, 1, nullptr, 1, 2, false, nullptr,
                                         nullptr, nullptr);
  EXPECT_NEAR(ok, 1.0, 1e-12);
  EXPECT_NEAR(reduction, 1.0 / 3, 1e-12);
  EXPECT_NEAR(fitness, 0.3 / 3 + 0.7, 1e-12);
  p.dt_min_samples_split = 10;
  EvaluateCHCIndividual(&p, genes.data(), &ok, &reduction, set.X(), 6, 0.7, 0.3, set.Labels(),
                        nullptr, 1, nullptr, 1, 2, false, nullptr, nullptr, nullptr);
  EXPECT_NEAR(ok, 0.5, 1e-12);
}

// Mean reduction of the initial population from the "Initial Population"
// listing.
scalar InitialMeanReduction(const std::string &out)
{
  std::istringstream lines(out);
  std::string line;
  while (std::getline(lines, line) && line != "Initial Population") {
  }
  std::getline(lines, line);  // dashes
  scalar sum = 0;
  int count = 0;
  while (std::getline(lines, line) && line[0] != '-') {
    int slot;
    double ok, reduction, fitness;
    if (sscanf(line.c_str(), "%d\t%lf\t%lf\t%lf", &slot, &ok, &reduction, &fitness) == 4) {
      sum += reduction;
      count++;
    }
  }
  return count > 0 ? sum / count : -1;
}

// With "Initial percentage" 0 an instance starts selected with probability
// 1 / (k/2 + 2): 1/2 for k = 1, 1/4 for k = 5 (200 individuals of 75
// instances: the mean lies within 0.01 of it at three standard errors).
TEST_F(IrisSearch, InitialProbabilityFollowsKWithoutAPercentage)
{
  p.initial_percent = 0;
  p.individuals = 200;
  p.generations = 0;
  p.verbose = 4;
  for (auto [k, probability] : {std::pair<int, scalar>{1, 0.5}, {5, 0.25}}) {
    p.k = k;
    t_Search r = Search(p, s, esCHCGA, 6, 2);
    EXPECT_NEAR(InitialMeanReduction(r.out), 1 - probability, 0.011) << k;
  }
  // Multi-selection lowers it by the mean multiplicity, 1.5 for k = 3.
  p.initial_percent = 0.25;
  p.k = 3;
  p.multi_selection = p.multi_selection_adjust_initial_percent = true;
  t_Search r = Search(p, s, esCHCGA, 6, 2);
  EXPECT_NE(r.out.find("Initial percentage adjusted: 0.250000 => 0.166667\n"), std::string::npos);
}

// The selection family's CHC member selects into its n entries only, also
// when the search would otherwise evolve local-k genes after them.
TEST_F(IrisSearch, FamilyMemberWritesNoMoreThanTheSelection)
{
  p.individuals = 10;
  p.generations = 10;
  p.evolutionary_local_k = true;
  int n = s.train.n();
  t_HeapSet heap(s.train);
  std::vector<int> guarded(2 * n, -7);
  int *kept = heap.selection;
  heap.selection = guarded.data();
  SeedRandomGenerator(2);
  int count = heap.Run(&p, iCHC, 0, 0, 0);
  heap.selection = kept;
  EXPECT_EQ(count, Selected(std::vector<int>(guarded.begin(), guarded.begin() + n)));
  for (int i = 0; i < n; i++)
    EXPECT_TRUE(guarded[i] == 0 || guarded[i] == 1);
  for (int i = n; i < 2 * n; i++)
    EXPECT_EQ(guarded[i], -7);
}

}  // namespace

namespace {

// The populations listed after every generation ("Verbose" 4), each row
// without its slot number.
std::vector<std::multiset<std::string>> ListedPopulations(const std::string &out)
{
  std::vector<std::multiset<std::string>> populations;
  std::istringstream lines(out);
  std::string line;
  bool inside = false;
  while (std::getline(lines, line)) {
    if (line.rfind("Indiv\t", 0) == 0) {
      populations.emplace_back();
      inside = false;
    } else if (!populations.empty() && line.rfind("-----", 0) == 0) {
      inside = !inside;
    } else if (inside) {
      populations.back().insert(line.substr(line.find('\t') + 1));
    }
  }
  return populations;
}

// The steady-state schemes place two children at most: from one listing to
// the next no more than two members leave.
TEST_F(IrisSearch, SteadyStateSchemesReplaceAtMostTwoMembersAGeneration)
{
  p.individuals = 8;
  p.generations = 40;
  p.verbose = 4;
  for (int scheme : {esSSGA, esSSMA}) {
    t_Search r = Search(p, s, scheme, 12, 1);
    std::vector<std::multiset<std::string>> populations = ListedPopulations(r.out);
    ASSERT_EQ(populations.size(), 41u) << scheme;
    int changed = 0;
    for (size_t g = 1; g < populations.size(); g++) {
      ASSERT_EQ(populations[g].size(), 8u);
      std::multiset<std::string> left;
      std::set_difference(populations[g - 1].begin(), populations[g - 1].end(),
                          populations[g].begin(), populations[g].end(),
                          std::inserter(left, left.begin()));
      EXPECT_LE(left.size(), 2u) << "scheme " << scheme << ", generation " << g;
      changed += !left.empty();
    }
    EXPECT_GT(changed, 0) << scheme;
  }
}

}  // namespace
