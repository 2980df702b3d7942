#include <gtest/gtest.h>
#include <omp.h>

#include <cmath>
#include <cstdio>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "core/catalogue.h"
#include "modules/kcv/k_ensemble_cv.h"
#include "test_util.h"

namespace {

// Rows, classes and instance weights of a data set, with the classifier
// record whose prototypes are its rows.
struct t_Ensemble {
  std::vector<std::vector<scalar>> rows;
  std::vector<int> y;
  std::vector<scalar> w;
  std::vector<scalar> subspace;
  std::vector<scalar *> x;
  t_ClassModel model = {};

  void Finish(bool weighted)
  {
    x.clear();
    for (auto &r : rows)
      x.push_back(r.data());
    int d = rows.empty() ? 0 : (int)rows[0].size();
    model = {d, subspace.empty() ? nullptr : subspace.data(), w.empty() ? nullptr : w.data(), 0,
             (int)rows.size(), x.data(), y.data(), weighted};
  }
  int n() const { return (int)rows.size(); }
};

// A fixed generator so that every run sees the same sets.
struct t_Lcg {
  unsigned state;
  scalar Next()
  {
    state = state * 1103515245u + 12345u;
    return (scalar)((state >> 8) & 0xFFFFFF) / 16777216.0;
  }
};

// Three overlapping classes in four continuous inputs: no two distances equal.
void MakeContinuousSet(t_Ensemble *e, int n, unsigned seed)
{
  t_Lcg g = {seed};
  for (int i = 0; i < n; i++) {
    int c = (int)(g.Next() * 3);
    std::vector<scalar> r;
    for (int f = 0; f < 4; f++)
      r.push_back(g.Next() + (f == c ? 0.6 : 0.0));
    e->rows.push_back(r);
    e->y.push_back(c);
    e->w.push_back(0.5 + g.Next());
  }
}

// Inputs in {0, 1, 2}: many exactly equal distances.
void MakeGridSet(t_Ensemble *e, int n, unsigned seed)
{
  t_Lcg g = {seed};
  for (int i = 0; i < n; i++) {
    std::vector<scalar> r;
    for (int f = 0; f < 4; f++)
      r.push_back((scalar)(int)(g.Next() * 3));
    e->rows.push_back(r);
    e->y.push_back(((int)r[0] + (g.Next() < 0.3 ? 1 : 0)) % 3);
    e->w.push_back((scalar)(1 + (int)(g.Next() * 3)));
  }
}

t_Parameters SearchParameters(int min_k, int max_k, int folds, bool g_mean)
{
  t_Parameters p = {};
  SetDefaultsParameterValues(&p);
  p.out_file = tmpfile();
  p.min_k = min_k;
  p.max_k = max_k;
  p.knn_folds = folds;
  p.use_g_mean = g_mean;
  return p;
}

std::vector<scalar> Scores(t_Parameters *p, t_Ensemble *e, const int *selection, int classes,
                           int positive)
{
  std::vector<scalar> score(p->max_k + 1, -1.0);
  kCrossValidationEnsembleScores(p, &e->model, selection, e->n(), e->x.data(), e->y.data(),
                                 classes, positive, score.data());
  return score;
}

}  // namespace

TEST(EnsembleDistance, CountsTheInputsOfNonZeroWeightUnweighted)
{
  scalar a[] = {0, 0, 0}, b[] = {3, 4, 12};
  struct { std::vector<scalar> weights; scalar distance; } cases[] = {
    {{1, 1, 0}, 5}, {{}, 13}, {{2, 0.5, 1}, 13}, {{0, 0, 0}, 0}, {{0, 0, -1}, 12}};
  for (auto &c : cases)
    EXPECT_EQ(EuclideanDistanceSubspaceScalar(a, b, 3, c.weights.empty() ? nullptr
                                                                          : c.weights.data()),
              c.distance);
  EXPECT_EQ(EuclideanDistanceSubspaceScalar(a, b, 0, nullptr), 0);
}

// One instance (row 0 of the table) against prototypes 0 .. m-1.
TEST(EnsembleVote, NearestSlotsAndVotesByHand)
{
  struct {
    const char *what;
    std::vector<scalar> d;
    std::vector<int> labels, mask;
    int k;
    bool weighted;
    int classes, expected;
  } cases[] = {
    {"an equal distance does not enter a full list", {1, 1}, {0, 1}, {1, 1}, 1, false, 2, 0},
    {"a later equal one stands first, the earlier falls out",
     {1, 1, 0.5}, {0, 1, 1}, {1, 1, 1}, 2, false, 2, 1},
    {"majority of three", {0.5, 2, 1}, {1, 0, 0}, {1, 1, 1}, 3, false, 2, 0},
    {"a tied vote goes to the lower class", {1, 2}, {1, 0}, {1, 1}, 2, false, 2, 0},
    {"a masked prototype takes no slot", {0, 5, 6}, {1, 0, 0}, {0, 1, 1}, 1, false, 2, 0},
    {"fewer prototypes than slots", {2, 1, 3}, {1, 1, 0}, {1, 1, 1}, 5, false, 2, 1},
    {"one class", {1, 2}, {0, 0}, {1, 1}, 1, false, 1, 0},
    // e^0 against e^-0.5 + e^-1 = 0.97, and against e^-0.25 + e^-0.5 = 1.39
    {"weights decide", {0, 0.5, 1}, {1, 0, 0}, {1, 1, 1}, 3, true, 2, 1},
    {"weights decide the other way", {0, 0.25, 0.5}, {1, 0, 0}, {1, 1, 1}, 3, true, 2, 0},
    {"the same ratios 800 further", {800, 800.5, 801}, {1, 0, 0}, {1, 1, 1}, 3, true, 2, 1},
    {"the same ratios 800 further, other way",
     {800, 800.25, 800.5}, {1, 0, 0}, {1, 1, 1}, 3, true, 2, 0},
    {"all at distance 0: one third each", {0, 0, 0}, {0, 1, 1}, {1, 1, 1}, 3, true, 2, 1},
    {"unweighted far away", {800, 801, 801.5}, {1, 0, 0}, {1, 1, 1}, 3, false, 2, 0},
    {"weighted far away", {800, 801, 801.5}, {1, 0, 0}, {1, 1, 1}, 3, true, 2, 1},
    {"beyond the empty slot's distance", {2e21, 1}, {1, 0}, {1, 1}, 2, false, 2, 0},
  };
  for (auto &c : cases) {
    t_Rows table({c.d});
    std::vector<int> labels = c.labels;
    t_ClassModel model = {1,       nullptr, nullptr,       c.k, (int)c.d.size(),
                          nullptr, labels.data(), c.weighted};
    EXPECT_EQ(kNearestNeighbourInEnsembleCached(&model, 0, c.mask.data(), table.rows.data(), c.classes),
              c.expected) << c.what;
  }
}

// Instances 0..3 form the block; prototype 4 is of class 0, prototype 5 of
// class 1, and each instance is nearest to the prototype of its prediction.
TEST(EnsembleBlockScore, WeightedAccuracyAndGMeanByHand)
{
  struct {
    const char *what;
    std::vector<int> truth, predicted;
    std::vector<scalar> w;
    int lo, hi;
    scalar accuracy, g_mean;
  } cases[] = {
    // TP 2, FN 1, TN 3, FP 1
    {"mixed", {1, 1, 0, 0}, {1, 0, 0, 1}, {2, 1, 3, 1}, 0, 4, 5.0 / 7,
     std::sqrt(2.0 / 3 * 3.0 / 4)},
    {"no positive instance: TPR 0", {0, 0, 0, 0}, {0, 0, 0, 1}, {1, 1, 1, 1}, 0, 4, 0.75, 0},
    {"no negative instance: TNR 0", {1, 1, 1, 1}, {1, 1, 1, 1}, {1, 1, 1, 1}, 0, 4, 1, 0},
    {"zero weights", {1, 0, 0, 0}, {1, 0, 0, 0}, {0, 0, 0, 0}, 0, 4, 0, 0},
    {"empty block", {1, 0, 0, 0}, {1, 0, 0, 0}, {1, 1, 1, 1}, 2, 2, 0, 0},
    {"part of the block", {1, 1, 0, 0}, {1, 0, 0, 1}, {2, 1, 3, 1}, 1, 3, 0.75, 0},
  };
  for (auto &c : cases) {
    std::vector<std::vector<scalar>> d;
    for (int p : c.predicted)
      d.push_back({0, 0, 0, 0, p == 0 ? 1.0 : 2.0, p == 1 ? 1.0 : 2.0});
    t_Rows table(d);
    std::vector<int> labels = c.truth;
    labels.push_back(0);
    labels.push_back(1);
    std::vector<int> mask = {0, 0, 0, 0, 1, 1};
    t_ClassModel model = {1, nullptr, nullptr, 1, 6, nullptr, labels.data(), false};
    for (bool g : {false, true})
      EXPECT_DOUBLE_EQ(EvaluatekEnsemble(mask.data(), &model, c.w.data(), table.rows.data(), c.lo, c.hi,
                                         labels.data(), 2, 1, g),
                       g ? c.g_mean : c.accuracy) << c.what << (g ? " g-mean" : " accuracy");
  }
}

TEST(EnsembleSearch, ResubstitutionScoresOneForTheNearestNeighbour)
{
  t_Ensemble e;
  MakeContinuousSet(&e, 30, 7);
  e.Finish(false);
  t_Parameters p = SearchParameters(1, 4, 1, false);
  EXPECT_EQ(Scores(&p, &e, nullptr, 3, 1)[1], 1.0);
  fclose(p.out_file);
}

TEST(EnsembleSearch, ChoosesTheSmallestOfTheBestks)
{
  struct { int min_k, max_k; std::vector<scalar> score; int best; } cases[] = {
    {1, 3, {-1, 0.5, 0.7, 0.7}, 2},
    {1, 3, {-1, 0.7, 0.7, 0.7}, 1},
    {2, 4, {-1, 9, 0.2, 0.3, 0.9}, 4},
    {3, -1, {}, 3},
    {5, 2, {-1, 1, 1}, 5},
  };
  for (auto &c : cases) {
    t_Parameters p = SearchParameters(c.min_k, c.max_k, 10, false);
    EXPECT_EQ(ReportBestCVk(&p, c.score.data()), c.best);
    EXPECT_EQ(ReadStream(p.out_file), "@Best CV k: " + std::to_string(c.best) + "\n");
    fclose(p.out_file);
  }
}

TEST(EnsembleSearch, RefusesSettingsWithoutMeaning)
{
  struct { int min_k, folds, n; const char *message; } cases[] = {
    {0, 10, 6, "Minimum k below 1"},
    {-2, 10, 6, "Minimum k below 1"},
    {1, 0, 6, "fold count below 1"},
    {1, -3, 6, "fold count below 1"},
    {1, 10, 5, "prototypes and instances differ in number"},
  };
  t_Ensemble e;
  MakeContinuousSet(&e, 6, 3);
  e.Finish(false);
  for (auto &c : cases) {
    t_Parameters p = SearchParameters(c.min_k, 3, c.folds, false);
    EXPECT_FATAL(ObtainkCrossValidationEnsemble(&p, &e.model, nullptr, nullptr, 4, c.n,
                                                e.x.data(), nullptr, e.y.data(), 3, 1),
                 6, std::string("^Invalid arguments: ObtainkCrossValidationEnsemble: ") +
                      c.message + "\n$");
    fclose(p.out_file);
  }
}

// The search as written plainly: the table pair by pair, then each block's
// EvaluatekEnsemble with the record's k set to each k in turn, averaged over
// the non-empty blocks.
static std::vector<scalar> PlainScores(t_Ensemble *e, const std::vector<int> &mask, int folds,
                                bool g_mean, int max_k, int positive)
{
  int n = e->n();
  std::vector<std::vector<scalar>> d(n, std::vector<scalar>(n));
  for (int i = 0; i < n; i++)
    for (int j = 0; j < n; j++)
      d[i][j] = EuclideanDistanceSubspaceScalar(e->x[i], e->model.protos[j], e->model.inputs,
                                                e->model.subspace);
  t_Rows table(d);
  std::vector<scalar> score(max_k + 1, -1.0);
  for (int k = 1; k <= max_k; k++) {
    e->model.k = k;
    scalar sum = 0;
    int blocks = 0;
    for (int f = 0; f < folds; f++) {
      int lo = f * n / folds, hi = (f + 1) * n / folds;
      if (lo == hi)
        continue;
      // One fold: every instance against every prototype.
      std::vector<int> fold = mask;
      for (int i = lo; i < hi && folds > 1; i++)
        fold[i] = 0;
      sum += EvaluatekEnsemble(fold.data(), &e->model, e->w.data(), table.rows.data(), lo, hi,
                               e->y.data(), 3, positive, g_mean);
      blocks++;
    }
    score[k] = sum / blocks;
  }
  return score;
}

// The search's scores equal the plain search's bit for bit: on a set full of
// equal distances and on one without, with an input left out, weights, a
// selection of prototypes, more folds than instances (empty blocks left out),
// and prototypes held apart from the data rows (same values, other arrays).
TEST(EnsembleSearch, ScoresEqualThePlainSearchBitForBit)
{
  for (bool grid : {true, false}) {
    t_Ensemble e;
    if (grid)
      MakeGridSet(&e, 41, 11);
    else
      MakeContinuousSet(&e, 41, 5);
    e.subspace = {1, 0, 1, 1};
    std::vector<int> all(41, 1), selection(41);
    for (int i = 0; i < 41; i++)
      selection[i] = i % 5 != 2;
    std::vector<std::vector<scalar>> proto_rows = e.rows;
    std::vector<scalar *> protos;
    for (auto &r : proto_rows)
      protos.push_back(r.data());
    for (int folds : {1, 3, 7, 41, 60})
      for (bool weighted : {false, true})
        for (bool g_mean : {false, true})
          for (int variant = 0; variant < 3; variant++) {
            bool selected = variant > 0;
            e.Finish(weighted);
            if (variant == 2)
              e.model.protos = protos.data();
            t_Parameters p = SearchParameters(1, 12, folds, g_mean);
            std::vector<scalar> score =
              Scores(&p, &e, selected ? selection.data() : nullptr, 3, 2);
            fclose(p.out_file);
            EXPECT_EQ(e.model.k, 12);
            EXPECT_EQ(score, PlainScores(&e, selected ? selection : all, folds, g_mean, 12, 2))
              << "grid " << grid << " folds " << folds << " weighted " << weighted << " g-mean "
              << g_mean << " variant " << variant;
          }
  }
}

// Large enough for the parallel loops: one and two threads give the plain
// search's scores.
TEST(EnsembleSearch, OneAndTwoThreadsScoreAlike)
{
  t_Ensemble e;
  MakeGridSet(&e, 500, 17);
  e.Finish(true);
  std::vector<int> all(500, 1);
  int threads = omp_get_max_threads();
  for (int folds : {1, 2}) {
    std::vector<scalar> plain = PlainScores(&e, all, folds, false, 12, 0);
    for (int t : {1, 2}) {
      omp_set_num_threads(t);
      t_Parameters p = SearchParameters(1, 12, folds, false);
      EXPECT_EQ(Scores(&p, &e, nullptr, 3, 0), plain) << t << " threads, folds " << folds;
      fclose(p.out_file);
    }
  }
  omp_set_num_threads(threads);
}

// Every k's weighted accuracy and G-mean against scikit-learn's brute-force
// k-NN with the same blocks (58 instances in 5, 3 or 1 folds), plain and
// e^-d votes, with and without a selection of prototypes, on continuous data
// without equal distances. One oracle run scores every case.
TEST(EnsembleSearch, AgreesWithScikitLearn)
{
  if (RunCommand("/usr/bin/python3 -c 'import sklearn' 2>/dev/null").status != 0)
    GTEST_SKIP() << "/usr/bin/python3 cannot import sklearn";
  std::string oracle = std::string(PROJECT_ROOT) + "/tests/oracles/kcv_sklearn_oracle.py";
  std::string dir = MakeTempDirectory();
  t_Ensemble e;
  MakeContinuousSet(&e, 58, 2024);
  std::vector<int> selection(58);
  for (int i = 0; i < 58; i++)
    selection[i] = i % 4 != 1;
  struct { int folds; bool weighted, selected; } cases[] = {
    {5, false, false}, {5, true, true}, {3, true, false}, {3, false, true}, {1, true, true}};
  std::ostringstream file;
  file.precision(17);
  for (int i = 0; i < 58; i++) {
    file << e.y[i] << ' ' << e.w[i] << ' ' << selection[i];
    for (scalar v : e.rows[i])
      file << ' ' << v;
    file << '\n';
  }
  WriteWholeFile(dir + "/set", file.str());
  std::string arguments;
  for (auto &c : cases)
    arguments += " " + std::to_string(c.folds) + "," + std::to_string(c.weighted) + "," +
                 std::to_string(c.selected);
  // One thread: the oracle's tiny distance batches only wait for a busy team.
  t_CommandResult r = RunCommand("OMP_NUM_THREADS=1 /usr/bin/python3 '" + oracle + "' '" + dir +
                                 "/set' 1 12 1" + arguments + " 2>&1");
  ASSERT_EQ(r.status, 0) << r.output;
  std::map<std::pair<int, int>, std::pair<double, double>> expected;
  std::istringstream lines(r.output);
  int c, k;
  double accuracy, g_mean;
  while (lines >> c >> k >> accuracy >> g_mean)
    expected[{c, k}] = {accuracy, g_mean};
  ASSERT_EQ(expected.size(), 12u * 5) << r.output;

  for (c = 0; c < 5; c++) {
    e.Finish(cases[c].weighted);
    for (bool g : {false, true}) {
      t_Parameters p = SearchParameters(1, 12, cases[c].folds, g);
      std::vector<scalar> score =
        Scores(&p, &e, cases[c].selected ? selection.data() : nullptr, 3, 1);
      for (k = 1; k <= 12; k++) {
        std::pair<double, double> oracle_k = expected[{c, k}];
        EXPECT_NEAR(score[k], g ? oracle_k.second : oracle_k.first, 1e-12)
          << "k " << k << " folds " << cases[c].folds << " weighted " << cases[c].weighted
          << " selected " << cases[c].selected << " g-mean " << g;
      }
      fclose(p.out_file);
    }
  }
  RunCommand("rm -rf '" + dir + "'");
}

// Groups of six instances, each a corner of its own regular simplex (one input
// per instance), the groups 60 apart on one more input: every instance's
// nearest prototypes lie at one equal distance, the next group's beyond
// e^-58 of a vote. Ten folds hold out half a group, whose instances meet the
// other half, classes 0 1 1, first to last: k = 1 takes the 0, k = 2 ties 0
// and 1 (class 0), k = 3 and more vote 1. Every other group has its classes
// swapped. Right answers out of six, for k = 1, 2, 3: 2, 2, 4 in a plain
// group, 2, 4, 4 in a swapped one, so k = 3 is chosen. Scaled by 1000 every
// distance exceeds 800, and the distance-weighted search must score every k
// as before.
TEST(EnsembleSearch, DistancesBeyond800ChooseTheSamekWithWeightedVotes)
{
  const int groups = 5, size = 6, n = groups * size;
  const int classes_of[size] = {0, 1, 1, 0, 1, 1};
  std::vector<scalar> score[2];
  int chosen[2];
  for (int scaled = 0; scaled < 2; scaled++) {
    scalar s = scaled ? 1000 : 1;
    t_Ensemble e;
    for (int i = 0; i < n; i++) {
      std::vector<scalar> r(n + 1, 0.0);
      r[i] = s;
      r[n] = 60 * s * (i / size);
      e.rows.push_back(r);
      e.y.push_back((classes_of[i % size] + i / size) % 2);
    }
    e.Finish(true);
    t_Parameters p = SearchParameters(1, 9, 10, false);
    score[scaled] = Scores(&p, &e, nullptr, 2, 1);
    chosen[scaled] = ObtainkCrossValidationEnsemble(&p, &e.model, nullptr, nullptr, 0, n,
                                                    e.x.data(), nullptr, e.y.data(), 2, 1);
    EXPECT_EQ(ReadStream(p.out_file), "@Best CV k: " + std::to_string(chosen[scaled]) + "\n");
    EXPECT_EQ(e.model.k, 9);
    fclose(p.out_file);
  }
  EXPECT_EQ(chosen[0], 3);
  EXPECT_EQ(chosen[1], 3);
  for (int k = 1; k <= 9; k++)
    EXPECT_EQ(score[1][k], score[0][k]) << "k " << k;
}
