// Local neighbour counts: the folds, the query margins, the artificial
// instances, and the chosen counts against a plain re-derivation of the rule
// on small sets with distinct distances.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "core/random.h"
#include "learners/knn.h"
#include "selection/single_label/local_k.h"
#include "single_label_sets.h"

namespace {

using LocalK = DefaultParameters;

// Fold sizes worked by hand: s = ceil(n/F), the last folds clipped to n.
TEST_F(LocalK, FoldsCoverEveryPositionOnceWhenFoldsDoNotDivideTheCount)
{
  struct {
    int n, folds;
    std::vector<int> sizes;
  } cases[] = {{7, 3, {3, 3, 1}},
               {5, 8, {1, 1, 1, 1, 1, 0, 0, 0}},
               {10, 5, {2, 2, 2, 2, 2}},
               {4, 1, {4}},
               {10, 4, {3, 3, 3, 1}}};
  for (auto &c : cases) {
    int covered = 0;
    for (int f = 0; f < c.folds; f++) {
      int end, first = LocalKFold(c.n, c.folds, f, &end);
      EXPECT_EQ(first, std::min(c.n, covered)) << c.n << "/" << c.folds << " fold " << f;
      EXPECT_EQ(end - first, c.sizes[f]) << c.n << "/" << c.folds << " fold " << f;
      covered += end - first;
    }
    EXPECT_EQ(covered, c.n);
  }
}

// Query with K = 3 over the list 4(class 1, d 1), 2(0, 2), 3(1, 3), 0(0, 5),
// 1(2, 6): the slots hold 4, 2, 3 (instance 2 at multiplicity 1), votes
// 0:1, 1:2, 2:0, true class 0. Ranks: 4 gets 3, 2 gets 2, 3 gets 1.
TEST_F(LocalK, QueryMarginsMatchHandWorkedValues)
{
  std::vector<cachecell> list = {4, 2, 3, 0, 1};
  std::vector<scalar> distances = {1, 2, 3, 5, 6};
  std::vector<int> labels = {0, 2, 0, 1, 1}, selection = {1, 1, 1, 1, 1};
  scalar smooth = 2 / (1 + std::exp(-0.057 * 3)) - 1;
  struct {
    int method;
    scalar margin;
  } cases[] = {{mrVotesDifference, 1 - 2},
               {mrNormalizedVotesDifference, -1.0 / 3},
               {mrSmoothedVotesDifference, smooth * (-1.0 / 3)},
               {mrOrderedVotesDifference, 2 - 4},
               {mrNormalizedOrderedVotesDifference, -2.0 / 6},
               // other classes at 1 and 3 (mean 2), own class at 2
               {mrAverageNeighborhoodMargin, 0},
               {mrNormalizedAverageNeighborhoodMargin, 0},
               // nearest enemy at 1, nearest friend at 2
               {mrNearestNeighborEnemyDistance, -1}};
  for (auto &c : cases) {
    p.margin_method = c.method;
    std::vector<int> slots(3);
    scalar margin = 99;
    int predicted = kNearestNeighbourLargeCache(&p, list.data(), distances.data(), 5,
                                                selection.data(), slots.data(), labels.data(), 3,
                                                3, &margin, 0, NULL);
    EXPECT_EQ(predicted, 1);
    EXPECT_EQ(slots, (std::vector<int>{4, 2, 3}));
    EXPECT_NEAR(margin, c.margin, 1e-12) << "method " << c.method;
  }
  // Multiplicity 2 of instance 4 fills two slots: votes 1:2, 0:1.
  selection[4] = 2;
  p.margin_method = mrVotesDifference;
  std::vector<int> slots(3);
  scalar margin;
  kNearestNeighbourLargeCache(&p, list.data(), distances.data(), 5, selection.data(),
                              slots.data(), labels.data(), 3, 3, &margin, 0, NULL);
  EXPECT_EQ(slots, (std::vector<int>{4, 4, 2}));
  EXPECT_NEAR(margin, -1, 1e-12);
  p.margin_method = 8;
  EXPECT_FATAL(kNearestNeighbourLargeCache(&p, list.data(), distances.data(), 5, selection.data(),
                                          slots.data(), labels.data(), 3, 3, &margin, 0, NULL),
              1, "Bad margin method");
}

// Symmetric votes, worked by hand: selected 0 and 1 (class 0) and 3 (class
// 1), query 1.9 (class 1, not selected), K = 2. Its slots are 1 (0.9) and 3
// (1.1): one vote each. Each selected instance whose own second nearest
// selected instance is farther than the query adds a vote: 0 (second at 3,
// query at 1.9), 1 (second at 2, query at 0.9) and 3 (second at 3, query at
// 1.1). Votes 3 to 2: the votes difference for class 1 is -1 instead of 0.
TEST_F(LocalK, SymmetricVotesWorkedByHand)
{
  t_ClassSet set = Line({{0, 0}, {1, 0}, {3, 1}, {1.9, 1}});
  t_LocalKLists store;
  BuildLocalKLists(&store, set.X(), 4, 1, NULL, NULL);
  std::vector<int> selection = {1, 1, 1, 0}, slots(2);
  p.margin_method = mrVotesDifference;
  for (bool symmetric : {false, true}) {
    p.symmetric_knn = symmetric;
    scalar margin = 99;
    int predicted = kNearestNeighbourLargeCache(&p, store.lists[3].data(),
                                                store.distances[3].data(), 4, selection.data(),
                                                slots.data(), set.Labels(), 2, 2, &margin, 1,
                                                &store);
    EXPECT_EQ(slots, (std::vector<int>{1, 2}));
    EXPECT_EQ(predicted, 0);
    EXPECT_NEAR(margin, symmetric ? -1 : 0, 1e-12) << "symmetric " << symmetric;
  }
}

// Points 0 (class 0), 1 (class 0), 3 (class 1), two neighbours, one copy:
// instance 0 uses 1 (own class, factor 1) and 3 (factor 0.5); instance 1
// uses 0 and 3; instance 3 stops at its first neighbour, 1, of the other
// class.
TEST_F(LocalK, ArtificialInstancesLieBetweenTheirSeedAndItsNeighbours)
{
  t_ClassSet set = Line({{0, 0}, {1, 0}, {3, 1}});
  std::vector<std::vector<scalar>> rows;
  std::vector<int> row_labels;
  SeedRandomGenerator(2);
  SMOTEPopulate(&rows, &row_labels, set.X(), 3, set.Labels(), 1, 1, 2, 2);
  ASSERT_EQ(rows.size(), 5u);
  EXPECT_EQ(row_labels, (std::vector<int>{0, 0, 0, 0, 1}));
  scalar low[] = {0, 0, 0, 1, 2}, high[] = {1, 1.5, 1, 2, 3};
  for (int r = 0; r < 5; r++) {
    EXPECT_GE(rows[r][0], low[r]) << r;
    EXPECT_LE(rows[r][0], high[r]) << r;
  }
  // Two copies each: twice as many rows.
  SMOTEPopulate(&rows, &row_labels, set.X(), 3, set.Labels(), 1, 2, 2, 2);
  EXPECT_EQ(rows.size(), 10u);
}

// The rule re-derived plainly for a 1-D set with distinct distances: lists
// by distance, associates, leave-one-out classification of each associate,
// the score and the choice.
struct t_PlainArtificial {
  std::vector<std::vector<scalar>> rows;
  std::vector<int> labels;
};

std::vector<int> PlainLocalK(const t_Parameters &p, const std::vector<scalar> &v,
                             const std::vector<int> &labels, int classes,
                             const std::vector<int> &selection, bool folds,
                             const t_PlainArtificial *artificial = NULL,
                             const std::vector<int> *fold_of = NULL)
{
  int n = (int)v.size();
  std::vector<std::vector<int>> list(n);
  for (int i = 0; i < n; i++) {
    for (int j = 0; j < n; j++)
      list[i].push_back(j);
    std::sort(list[i].begin(), list[i].end(),
              [&](int a, int b) { return std::fabs(v[a] - v[i]) < std::fabs(v[b] - v[i]); });
  }
  // Majority of the first K selected slots of a list (skipping `skip`),
  // ties to the lowest class.
  auto vote = [&](const std::vector<int> &order, int skip, int K, const std::vector<int> &S) {
    std::vector<int> votes(classes, 0);
    int filled = 0;
    for (int j : order)
      for (int m = 0; j != skip && m < S[j] && filled < K; m++, filled++)
        votes[labels[j]]++;
    int best = 0;
    for (int c = 1; c < classes; c++)
      if (votes[c] > votes[best])
        best = c;
    return best;
  };
  // With folds, the whole fold of the associate is left out.
  auto classify = [&](int a, int K) {
    if (fold_of == NULL)
      return vote(list[a], a, K, selection);
    std::vector<int> S = selection;
    for (int j = 0; j < n; j++)
      if ((*fold_of)[j] == (*fold_of)[a])
        S[j] = 0;
    return vote(list[a], a, K, S);
  };
  // Artificial instances: their nearest real instances, max + 1 of them.
  std::vector<std::vector<int>> art_list;
  std::vector<int> art_labels;
  if (artificial != NULL)
    for (size_t a = 0; a < artificial->rows.size(); a++) {
      scalar at = artificial->rows[a][0];
      std::vector<int> order(n);
      for (int j = 0; j < n; j++)
        order[j] = j;
      std::sort(order.begin(), order.end(),
                [&](int i, int j) { return std::fabs(v[i] - at) < std::fabs(v[j] - at); });
      order.resize(std::min(n, p.max_local_k + 1));
      art_list.push_back(order);
      art_labels.push_back(artificial->labels[a]);
    }
  auto classify_artificial = [&](int a, int K) { return vote(art_list[a], -1, K, selection); };
  std::vector<int> result(n, -7);
  for (int u = 0; u < n; u++) {
    if (selection[u] == 0)
      continue;
    std::vector<int> associates;
    for (int j = 0; j < n; j++)
      for (int e = 1; e <= p.k; e++)
        if (list[j][e] == u)
          associates.push_back(j);
    associates.push_back(u);
    std::vector<int> art_associates;
    for (size_t a = 0; a < art_list.size(); a++)
      for (int e = 0; e <= p.k && e < (int)art_list[a].size(); e++)
        if (art_list[a][e] == u)
          art_associates.push_back((int)a);
    int choice = -1;
    scalar best = folds ? 0 : -1;
    for (int K = p.min_local_k; K <= p.max_local_k; K++) {
      std::vector<int> matrix(classes * classes, 0);
      int correct = 0;
      for (int a : associates) {
        int c = classify(a, K);
        correct += c == labels[a];
        matrix[labels[a] * classes + c]++;
      }
      for (int a : art_associates) {
        int c = classify_artificial(a, K);
        correct += c == art_labels[a];
        matrix[art_labels[a] * classes + c]++;
      }
      scalar N = associates.size() + art_associates.size(), performance = correct / N;
      if (p.performance_measure == pfKappa) {
        scalar trace = 0, chance = 0;
        for (int a = 0; a < classes; a++) {
          scalar row = 0, col = 0;
          for (int b = 0; b < classes; b++) {
            row += matrix[a * classes + b];
            col += matrix[b * classes + a];
          }
          trace += matrix[a * classes + a];
          chance += row * col;
        }
        performance = N * N - chance <= 1e-6 ? 0 : (N * trace - chance) / (N * N - chance);
      }
      scalar score = performance + (folds ? p.local_k_lambda * p.local_k_alpha_regularization : 0);
      if (score > best + (folds ? 0 : 1e-6)) {
        best = score;
        choice = K;
      }
    }
    result[u] = choice >= 0 ? choice : p.local_k_lambda;
  }
  return result;
}

// Two interleaved classes on a line with distinct gaps, so that small and
// large counts differ in quality from place to place.
t_ClassSet Interleaved(int count = 23)
{
  std::vector<std::pair<scalar, int>> points;
  scalar x = 0;
  for (int i = 0; i < count; i++) {
    x += 1 + 0.137 * ((i * 7) % 11) + 0.001 * i;
    points.push_back({x, (i % 5 == 1 || i % 7 == 3 || i % 23 > 17) ? 1 : 0});
  }
  return Line(points);
}

// Leave-one-out and k-FOLDCV with more folds than instances (every fold holds
// one instance or none, whatever the shuffle), with the default prior and
// with a regularisation weight, with accuracy and kappa, over all instances
// and over a selection; the entries of unselected instances keep their value.
TEST_F(LocalK, ChosenCountsMatchAPlainDerivation)
{
  t_ClassSet set = Interleaved();
  int n = set.n();
  std::vector<int> subset(n, 1);
  for (int i = 0; i < n; i += 3)
    subset[i] = 0;
  struct {
    int method, folds, measure, k;
    scalar alpha_regularization;
    bool use_subset;
  } cases[] = {{eeLeaveOneOut, 10, pfAccuracy, 1, 0, false},
               {eeLeaveOneOut, 10, pfKappa, 1, 0, false},
               {eeLeaveOneOut, 10, pfAccuracy, 2, 0, true},
               {eekFOLDCV, n + 3, pfAccuracy, 1, 0, false},
               {eekFOLDCV, n + 3, pfAccuracy, 1, 1, false},
               {eekFOLDCV, 2 * n + 1, pfKappa, 2, 0, true}};
  for (auto &c : cases) {
    SCOPED_TRACE("method " + std::to_string(c.method) + " folds " + std::to_string(c.folds) +
                 " measure " + std::to_string(c.measure) + " k " + std::to_string(c.k) +
                 " alpha_r " + std::to_string(c.alpha_regularization) + " subset " +
                 std::to_string(c.use_subset));
    p.local_k_error_estimation_method = c.method;
    p.folds_for_training_error_estimation = c.folds;
    p.performance_measure = c.measure;
    p.k = c.k;
    p.min_local_k = 1;
    p.max_local_k = 7;
    p.local_k_alpha_regularization = c.alpha_regularization;
    EXPECT_EQ(p.local_k_lambda, 3);
    std::vector<int> all(n, 1), selection = c.use_subset ? subset : all;
    std::vector<int> local_k(n, -7);
    SeedRandomGenerator(4);
    OptimalLocalK(&p, local_k.data(), set.X(), n, set.Labels(), false, 1, 2, 1,
                  c.use_subset ? selection.data() : NULL, true, NULL, NULL);
    std::vector<scalar> values;
    for (auto &row : set.rows)
      values.push_back(row[0]);
    std::vector<int> expected =
      PlainLocalK(p, values, set.labels, 2, selection, c.method == eekFOLDCV);
    EXPECT_EQ(local_k, expected);
  }
}

// Artificial instances under leave-one-out: the same draws give the same
// artificial rows (the list build draws first, then the rows), and the
// counts follow the plain derivation with those rows among the associates.
TEST_F(LocalK, ArtificialAssociatesJoinTheChoice)
{
  t_ClassSet set = Interleaved();
  int n = set.n();
  p.local_k_error_estimation_method = eeLeaveOneOut;
  p.max_local_k = 7;
  p.populate_for_optimal_k = true;
  p.artificial_data_copies_per_instance = 2;
  p.artificial_data_n_neighbors = 2;
  p.verbose = -1;
  t_PlainArtificial artificial;
  SeedRandomGenerator(6);
  t_LocalKLists ignored;
  BuildLocalKLists(&ignored, set.X(), n, 1, NULL, NULL);
  SMOTEPopulate(&artificial.rows, &artificial.labels, set.X(), n, set.Labels(), 1, 2, 2, 2);
  ASSERT_GT(artificial.rows.size(), (size_t)n);
  std::vector<int> local_k(n, -7), without(n, -7);
  SeedRandomGenerator(6);
  OptimalLocalK(&p, local_k.data(), set.X(), n, set.Labels(), false, 1, 2, 1, NULL, true, NULL,
                NULL);
  std::vector<scalar> values;
  for (auto &row : set.rows)
    values.push_back(row[0]);
  std::vector<int> all(n, 1);
  EXPECT_EQ(local_k, PlainLocalK(p, values, set.labels, 2, all, false, &artificial));
  p.populate_for_optimal_k = false;
  OptimalLocalK(&p, without.data(), set.X(), n, set.Labels(), false, 1, 2, 1, NULL, true, NULL,
                NULL);
  EXPECT_NE(local_k, without) << "the artificial instances changed nothing here";
}

// Fewer folds than instances, not dividing their number (23 instances, 4
// and 5 folds of 6 and 5 positions): the same draws give the same shuffled
// order (the list build draws first, then the order), and each associate is
// classified with its whole fold left out.
TEST_F(LocalK, FoldsThatDoNotDivideTheCountMatchAPlainDerivation)
{
  t_ClassSet set = Interleaved();
  int n = set.n();
  std::vector<scalar> values;
  for (auto &row : set.rows)
    values.push_back(row[0]);
  std::vector<int> all(n, 1);
  p.max_local_k = 7;
  for (int folds : {4, 5})
    for (scalar alpha : {0.0, 1.0}) {
      SCOPED_TRACE("folds " + std::to_string(folds) + " alpha_r " + std::to_string(alpha));
      p.folds_for_training_error_estimation = folds;
      p.local_k_alpha_regularization = alpha;
      SeedRandomGenerator(12);
      t_LocalKLists ignored;
      BuildLocalKLists(&ignored, set.X(), n, 1, NULL, NULL);
      std::vector<int> order(n);
      for (int i = 0; i < n; i++)
        order[i] = i;
      RandomizeVector(order.data(), n);
      // Positions f*s .. (f+1)*s - 1 with s = ceil(n/F), the last fold short.
      int s = (n + folds - 1) / folds;
      std::vector<int> fold_of(n);
      for (int e = 0; e < n; e++)
        fold_of[order[e]] = e / s;
      std::vector<int> local_k(n, -7);
      SeedRandomGenerator(12);
      OptimalLocalK(&p, local_k.data(), set.X(), n, set.Labels(), false, 1, 2, 1, NULL, true,
                    NULL, NULL);
      EXPECT_EQ(local_k, PlainLocalK(p, values, set.labels, 2, all, true, NULL, &fold_of));
    }
}

// A prototype whose associates are all misclassified for every count keeps
// no choice: the default 3 under k-FOLDCV; the smallest count when the
// regularisation term (3 for every count) is weighted in.
TEST_F(LocalK, AllWrongPrototypeTakesTheDefaultPrior)
{
  // Instance 3 is a lone class-0 instance inside class 1. Its associates are
  // itself (no other class-0 instance to vote for it) and 4, whose nearest
  // other instance it is: with one neighbour 4 sees 3 (wrong), with two 3
  // and 5 tie and the tie goes to class 0 (wrong). Nine folds for six
  // instances: each fold holds one instance or none.
  t_ClassSet set = Line({{0, 1}, {1.1, 1}, {2.3, 1}, {3.6, 0}, {4.2, 1}, {6.0, 1}});
  p.folds_for_training_error_estimation = 9;
  p.min_local_k = 1;
  p.max_local_k = 2;
  for (scalar alpha : {0.0, 1.0}) {
    p.local_k_alpha_regularization = alpha;
    std::vector<int> local_k(6, 0);
    OptimalLocalK(&p, local_k.data(), set.X(), 6, set.Labels(), false, 1, 2, 0, NULL, true, NULL,
                  NULL);
    EXPECT_EQ(local_k[3], alpha == 0 ? 3 : 1);
  }
}

// Another set of the same size: the points bent and the labels reversed.
t_ClassSet Bent(const t_ClassSet &set)
{
  t_ClassSet bent = set;
  for (auto &row : bent.rows)
    row[0] = 100 - row[0] * row[0] / 10;
  std::reverse(bent.labels.begin(), bent.labels.end());
  bent.X();
  return bent;
}

// "Local k lambda" 0: the default count comes from the cross-validation of
// k with "Performance measure" as its measure, and is reported. A prototype
// whose associates are all wrong for every count (instance 3, as above,
// under k-FOLDCV) takes it.
TEST_F(LocalK, ZeroLambdaTakesTheCrossValidatedCount)
{
  t_ClassSet set = Line({{0, 1}, {1.1, 1}, {2.3, 1}, {3.6, 0}, {4.2, 1}, {6.0, 1}});
  p.local_k_lambda = 0;
  p.performance_measure = pfKappa;
  p.cv_performance_measure = pfAccuracy;
  p.verbose = 0;
  p.min_local_k = 1;
  p.max_local_k = 2;
  p.folds_for_training_error_estimation = 9;
  p.cv_folds = 3;
  std::vector<int> local_k(6, 0);
  SeedRandomGenerator(2);
  OptimalLocalK(&p, local_k.data(), set.X(), 6, set.Labels(), false, 1, 2, 0, NULL, true, NULL,
                NULL);
  EXPECT_EQ(p.cv_performance_measure, pfAccuracy);  // the caller's record stays
  // The same draws: the list build, then the cross-validation by kappa.
  p.cv_performance_measure = pfKappa;
  SeedRandomGenerator(2);
  t_LocalKLists ignored;
  BuildLocalKLists(&ignored, set.X(), 6, 1, NULL, NULL);
  int lambda = ObtainkCrossValidation(&p, NULL, set.X(), 6, set.Labels(), 1, 2, NULL, NULL);
  EXPECT_EQ(local_k[3], lambda);
  rewind(p.out_file);
  std::string out = ReadRest(p.out_file);
  EXPECT_NE(out.find("Minimum k: 1 Lambda: " + std::to_string(lambda) + " Maximum k: 2\n"),
            std::string::npos)
    << out;
}

// The kept lists belong to the data they were built from: a call on other
// data of the same size rebuilds them even without the first-call flag.
TEST_F(LocalK, KeptListsFollowTheData)
{
  t_ClassSet a = Interleaved(), b = Bent(a);
  int n = a.n();
  p.local_k_error_estimation_method = eeLeaveOneOut;
  p.max_local_k = 7;
  std::vector<int> first(n, 0), reused(n, 0), fresh(n, 0);
  OptimalLocalK(&p, first.data(), a.X(), n, a.Labels(), true, 1, 2, 1, NULL, true, NULL, NULL);
  OptimalLocalK(&p, reused.data(), b.X(), n, b.Labels(), true, 1, 2, 1, NULL, false, NULL, NULL);
  OptimalLocalK(&p, fresh.data(), b.X(), n, b.Labels(), false, 1, 2, 1, NULL, true, NULL, NULL);
  EXPECT_EQ(reused, fresh);
  EXPECT_NE(first, fresh);
}

TEST_F(LocalK, RefusesSettingsItCannotEstimate)
{
  t_ClassSet set = Line({{0, 0}, {1, 1}, {2, 2}});
  std::vector<int> local_k(3), selection = {1, 1, 1};
  struct {
    int method, measure;
    bool symmetric, with_selection;
    int code;
    const char *message;
  } cases[] = {
    {eekFOLDCV, pfGMean, false, false, 6, "Cannot use G measure with more than 2 classes"},
    {eekFOLDCV, pfauROC, false, false, 6, "auROC only compatible with resubstitution"},
    {eeBootstrap, pfAccuracy, true, false, 6, "Symmetric k-NN only compatible"},
    {eeHoldOut, pfAccuracy, false, true, 6, "S only taken into account for LOO or kFOLDCV"},
    {eeResubstitution, pfAccuracy, false, false, 6, "Resubstitution not available"},
    {eeE632, pfAccuracy, false, false, 1, "BS, E632 or HOLDOUT error estimation"},
    {eeArtificialData, pfAccuracy, false, false, 6, "Not applicable to optimal k"},
    {7, pfAccuracy, false, false, 6, "Bad error estimation method"}};
  for (auto &c : cases) {
    p.local_k_error_estimation_method = c.method;
    p.performance_measure = c.measure;
    p.symmetric_knn = c.symmetric;
    EXPECT_FATAL(OptimalLocalK(&p, local_k.data(), set.X(), 3, set.Labels(), false, 1, 3, 0,
                              c.with_selection ? selection.data() : NULL, true, NULL, NULL),
                c.code, c.message);
  }
}

}  // namespace

namespace {

// Calls from two threads on two data sets of one size, alternating: each
// call's counts are those of a call made alone on its own data.
TEST_F(LocalK, OverlappingCallsOnOtherDataGiveTheirOwnCounts)
{
  t_ClassSet a = Interleaved(400), b = Bent(a);
  int n = a.n();
  p.local_k_error_estimation_method = eeLeaveOneOut;
  p.max_local_k = 7;
  std::vector<int> alone_a(n, 0), alone_b(n, 0);
  OptimalLocalK(&p, alone_a.data(), a.X(), n, a.Labels(), false, 1, 2, 1, NULL, true, NULL, NULL);
  OptimalLocalK(&p, alone_b.data(), b.X(), n, b.Labels(), false, 1, 2, 1, NULL, true, NULL, NULL);
  std::vector<std::vector<int>> results(8, std::vector<int>(n, 0));
#pragma omp parallel for num_threads(2) schedule(static, 1)
  for (int r = 0; r < 8; r++) {
    t_ClassSet &set = r % 2 == 0 ? a : b;
    t_Parameters own = p;
    OptimalLocalK(&own, results[r].data(), set.x.data(), n,
                  set.Labels(), true, 1, 2, 1, NULL, false, NULL, NULL);
  }
  for (int r = 0; r < 8; r++)
    EXPECT_EQ(results[r], r % 2 == 0 ? alone_a : alone_b) << "call " << r;
}

}  // namespace
