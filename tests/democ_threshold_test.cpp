// The feature, instance and joint threshold evaluations of the democratic
// modules: their scores against scikit-learn's brute-force k-NN on the same
// explicit folds, their edge cases and their stops.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <functional>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "core/catalogue.h"
#include "learners/learner.h"
#include "modules/democ/democ_inst.h"
#include "modules/democ/democ_joint.h"
#include "test_util.h"

namespace {

t_Parameters Defaults()
{
  t_Parameters p;
  SetDefaultsParameterValues(&p);
  p.out_file = NULL;
  p.verbose = -1;
  return p;
}

// A continuous data set of n instances, d inputs and a few classes, cut
// into subsets.
struct t_Set {
  int n, d, classes;
  std::vector<std::vector<double>> rows;
  std::vector<scalar *> x;
  std::vector<int> labels, partition;
  int subsets;

  t_Set(int n_, int d_, int classes_, int subsets_, unsigned seed)
    : n(n_), d(d_), classes(classes_), rows(n_, std::vector<double>(d_)), labels(n_),
      partition(n_), subsets(subsets_)
  {
    std::mt19937 random(seed);
    std::normal_distribution<double> normal(0, 1);
    for (int i = 0; i < n; i++) {
      labels[i] = (int)(random() % classes);
      partition[i] = (int)(random() % subsets);
      for (int f = 0; f < d; f++)
        rows[i][f] = normal(random) + (f < 3 ? labels[i] * 0.8 * (f + 1) : 0);
    }
    for (auto &r : rows)
      x.push_back(r.data());
  }
  scalar **X() { return x.data(); }
};

std::string Bits(const std::vector<int> &v)
{
  std::string s;
  for (int b : v)
    s += b != 0 ? '1' : '0';
  return s;
}

// scikit-learn's accuracy, kappa, balanced accuracy and whether every
// instance was classified, per case "folds k features kept".
std::vector<std::array<double, 4>> OracleScores(const t_Set &set,
                                                const std::vector<std::string> &cases)
{
  std::string dir = MakeTempDirectory();
  std::ostringstream table;
  table.precision(17);
  for (int i = 0; i < set.n; i++) {
    table << set.labels[i] << ' ' << set.partition[i];
    for (double v : set.rows[i])
      table << ' ' << v;
    table << '\n';
  }
  std::string listed;
  for (const std::string &c : cases)
    listed += c + "\n";
  WriteWholeFile(dir + "/set", table.str());
  WriteWholeFile(dir + "/cases", listed);
  t_CommandResult r = RunCommand("OMP_NUM_THREADS=1 /usr/bin/python3 '" PROJECT_ROOT
                                 "/tests/oracles/democ_oracle.py' scores '" + dir + "/set' '" +
                                 dir + "/cases' 2>/dev/null");
  RunCommand("rm -rf '" + dir + "'");
  std::vector<std::array<double, 4>> scores;
  std::istringstream in(r.output);
  std::array<double, 4> s;
  while (in >> s[0] >> s[1] >> s[2] >> s[3])
    scores.push_back(s);
  EXPECT_EQ(r.status, 0) << r.output;
  EXPECT_EQ(scores.size(), cases.size()) << r.output;
  return scores;
}

bool HaveSklearn()
{
  return RunCommand("/usr/bin/python3 -c 'import sklearn' 2>/dev/null").status == 0;
}

const int measures[] = {pfAccuracy, pfKappa, pfRecallMacro};

// Compares a performance with the oracle's value of the measure: accuracy
// always, kappa and balanced accuracy when every instance was classified.
// Returns whether it compared.
bool CompareWithOracle(scalar performance, int measure, const std::array<double, 4> &oracle,
                       const std::string &what)
{
  int column = measure == pfAccuracy ? 0 : (measure == pfKappa ? 1 : 2);
  if (column > 0 && oracle[3] == 0)
    return false;
  EXPECT_NEAR(performance, oracle[column], 1e-12) << what << ", measure " << measure;
  return true;
}

struct t_Graph_ {
  t_Graph g;
  t_Graph_(int nodes, bool sparse) { CreateVoteGraph(&g, nodes, sparse); }
  ~t_Graph_() { FreeVoteGraph(&g); }
};

// The feature graph of the tests: votes of six features and their pairs.
void FillFeatureGraph(t_Graph *g)
{
  scalar votes[] = {5, 1, 4, 0, 3, 2};
  for (int f = 0; f < 6; f++)
    AddNodeVote(g, f, votes[f]);
  t_Edge edges[] = {{1, 0, 1}, {2, 0, 4}, {4, 0, 3}, {4, 2, 2}, {5, 4, 1}, {5, 2, 2}, {3, 1, 1}};
  for (const t_Edge &e : edges)
    AddEdgeVote(g, e.origin, e.destination, e.value);
}

// The instance graph of the tests: eight seeded rounds, each keeping a
// random third of the instances; co-selected pairs share an edge vote.
void FillInstanceGraph(t_Graph *g, int n, unsigned seed)
{
  std::mt19937 random(seed);
  for (int round = 0; round < 8; round++) {
    std::vector<int> kept;
    for (int i = 0; i < n; i++)
      if (random() % 3 == 0)
        kept.push_back(i);
    AddNodeVotes(g, kept.data(), (int)kept.size(), 1);
    AddCoSelectionEdges(g, kept.data(), (int)kept.size(), 1);
  }
}

}  // namespace

// Every pair's score of the feature evaluation, for accuracy, kappa and
// balanced accuracy, against scikit-learn's 3-NN on the same folds (3 folds
// of each of 2 subsets), for every graph method. With a subset of one
// instance, which no fold can classify, the accuracy still agrees.
TEST(FeatureThresholds, ScoresAgreeWithScikitLearn)
{
  if (!HaveSklearn())
    GTEST_SKIP() << "/usr/bin/python3 cannot import sklearn";
  for (bool singleton : {false, true}) {
    t_Set set(60, 6, 3, 2, 11);
    if (singleton) {
      set.subsets = 3;
      set.partition[17] = 2;
    }
    t_Graph_ graph(6, singleton);
    FillFeatureGraph(&graph.g);
    t_Parameters p = Defaults();
    p.k = 3;
    p.eval_folds = 3;
    // Every method's pairs go to one oracle run: starting the interpreter
    // costs more than the scores.
    std::vector<std::string> cases, names;
    std::vector<std::vector<scalar>> performance(3);
    for (int method = MajorMinorThreshold; method < AllGraphs; method++) {
      size_t first = cases.size();
      for (size_t m = 0; m < 3; m++) {
        p.performance_measure = measures[m];
        t_ThresholdTable table;
        FSGraphThresholdTable(&p, set.X(), set.labels.data(), set.n, set.d,
                              set.partition.data(), set.subsets, &graph.g, 0, set.classes, method,
                              &table);
        performance[m].insert(performance[m].end(), table.performance.begin(),
                              table.performance.end());
        if (cases.size() > first)
          continue;
        std::vector<int> S(6);
        for (scalar major : table.major)
          for (scalar minor : table.minor) {
            SelectWithGraph(&p, &graph.g, 6, S.data(), major, minor, method);
            cases.push_back("3 3 " + Bits(S) + " " + std::string(set.n, '1'));
            names.push_back("method " + std::to_string(method));
          }
      }
    }
    std::vector<std::array<double, 4>> oracle = OracleScores(set, cases);
    ASSERT_EQ(oracle.size(), cases.size());
    int compared = 0;
    for (size_t m = 0; m < 3; m++) {
      ASSERT_EQ(performance[m].size(), cases.size());
      for (size_t at = 0; at < cases.size(); at++)
        compared += CompareWithOracle(performance[m][at], measures[m], oracle[at],
                                      names[at] + ", case " + cases[at]);
    }
    EXPECT_EQ(compared, (int)cases.size() * (singleton ? 1 : 3));
  }
}

// Every pair's score of the instance evaluation against scikit-learn's 1-NN
// trained on the kept instances outside each validation block; folds whose
// training set is empty are skipped in both.
TEST(InstanceThresholds, ScoresAgreeWithScikitLearn)
{
  if (!HaveSklearn())
    GTEST_SKIP() << "/usr/bin/python3 cannot import sklearn";
  t_Set set(60, 4, 3, 2, 5);
  t_Graph_ graph(set.n, true);
  FillInstanceGraph(&graph.g, set.n, 9);
  t_Parameters p = Defaults();
  p.k = 1;
  p.eval_folds = 3;
  p.max_isel_thresholds = 5;
  const int methods[] = {MajorMinorThreshold, MinorThreshold, MajorMinorThresholdChain};
  std::vector<std::string> cases;
  std::vector<int> method_of;
  std::vector<std::vector<scalar>> performance(3);
  for (int method : methods) {
    size_t first = cases.size();
    for (size_t m = 0; m < 3; m++) {
      p.performance_measure = measures[m];
      t_ThresholdTable table;
      ISGraphThresholdTable(&p, set.X(), set.labels.data(), set.n, set.d, set.partition.data(),
                            set.subsets, &graph.g, 0, set.classes, method, NULL, &table);
      performance[m].insert(performance[m].end(), table.performance.begin(),
                            table.performance.end());
      if (cases.size() > first)
        continue;
      std::vector<int> S(set.n);
      for (scalar major : table.major)
        for (scalar minor : table.minor) {
          SelectWithGraph(&p, &graph.g, set.n, S.data(), major, minor, method);
          cases.push_back("3 1 " + std::string(set.d, '1') + " " + Bits(S));
          method_of.push_back(method);
        }
    }
  }
  std::vector<std::array<double, 4>> oracle = OracleScores(set, cases);
  ASSERT_EQ(oracle.size(), cases.size());
  for (size_t m = 0; m < 3; m++) {
    ASSERT_EQ(performance[m].size(), cases.size());
    for (size_t at = 0; at < cases.size(); at++)
      CompareWithOracle(performance[m][at], measures[m], oracle[at],
                        "method " + std::to_string(method_of[at]) + ", case " + cases[at]);
  }
  for (int method : methods) {
    int pairs = 0, classified = 0;
    for (size_t at = 0; at < cases.size(); at++)
      if (method_of[at] == method) {
        pairs++;
        classified += oracle[at][3] != 0;
      }
    EXPECT_GT(classified, 0) << "method " << method;
    EXPECT_LT(classified, pairs) << "method " << method << ": no fold skipped";
  }
}

// The joint evaluation's matrix against scikit-learn's 1-NN restricted to
// the kept features and trained on the kept instances, leave-one-out within
// each subset (folds 0) and 3 folds.
TEST(JointThresholds, ScoresAgreeWithScikitLearn)
{
  if (!HaveSklearn())
    GTEST_SKIP() << "/usr/bin/python3 cannot import sklearn";
  t_Set set(50, 5, 3, 2, 23);
  std::mt19937 random(4);
  std::vector<scalar> votes_is(set.n), votes_fs = {3, 1, 2, 0, 2};
  for (scalar &v : votes_is)
    v = (scalar)(random() % 5);
  std::vector<scalar> is = {0, 1, 2, 3, 4}, fs = {0, 1, 2, 3, 4};
  t_Parameters p = Defaults();
  p.k = 1;
  for (int folds : {0, 3}) {
    p.eval_folds = folds;
    std::vector<std::string> cases;
    std::vector<std::vector<std::vector<double>>> ok(3, std::vector<std::vector<double>>(
                                                          is.size(), std::vector<double>(fs.size())));
    for (int m = 0; m < 3; m++) {
      p.performance_measure = measures[m];
      std::vector<scalar *> rows;
      for (auto &row : ok[m])
        rows.push_back(row.data());
      ISFSDemocraticThresholdEvaluation(&p, set.X(), set.labels.data(), set.n, set.d,
                                        set.partition.data(), set.subsets, votes_is.data(),
                                        votes_fs.data(), rows.data(), 0, set.classes, is.data(),
                                        fs.data(), (int)is.size(), (int)fs.size(), NULL);
    }
    for (size_t i = 0; i < is.size(); i++)
      for (size_t f = 0; f < fs.size(); f++) {
        std::vector<int> features(set.d), kept(set.n);
        for (int j = 0; j < set.d; j++)
          features[j] = votes_fs[j] >= fs[f];
        for (int n = 0; n < set.n; n++)
          kept[n] = votes_is[n] >= is[i];
        cases.push_back(std::to_string(folds) + " 1 " + Bits(features) + " " + Bits(kept));
      }
    std::vector<std::array<double, 4>> oracle = OracleScores(set, cases);
    ASSERT_EQ(oracle.size(), cases.size());
    int compared = 0;
    for (int m = 0; m < 3; m++)
      for (size_t i = 0; i < is.size(); i++)
        for (size_t f = 0; f < fs.size(); f++) {
          size_t at = i * fs.size() + f;
          if (fs[f] > 3) {  // no feature has 4 votes
            EXPECT_EQ(ok[m][i][f], -1);
            continue;
          }
          compared += CompareWithOracle(ok[m][i][f], measures[m], oracle[at],
                                        "folds " + std::to_string(folds) + ", " + cases[at]);
        }
    EXPECT_GT(compared, 40) << "folds " << folds;
  }
}

// ---------------------------------------------------------------------------
// Edge cases of the feature evaluation

// Pairs that select the same features are scored once; with no accuracy
// weight nothing is scored and the best pair is the last of those with the
// best reduction; as percentages the first pair's performance is 1.
TEST(FeatureThresholds, HashTableWeightsAndPercentages)
{
  t_Set set(40, 6, 2, 2, 3);
  t_Graph_ graph(6, false);
  FillFeatureGraph(&graph.g);
  t_Parameters p = Defaults();
  p.eval_folds = 2;
  p.k = 1;
  p.verbose = 1;
  p.out_file = tmpfile();
  t_ThresholdTable table;
  FSGraphThresholdTable(&p, set.X(), set.labels.data(), set.n, set.d, set.partition.data(),
                        set.subsets, &graph.g, 0, 2, MinorThreshold, &table);
  // Minors 0, 1, 2, 3, 4: 0 keeps all; the removal of 1 keeps 0, 2, 4, 5 ...
  EXPECT_EQ(table.major, (std::vector<scalar>{0}));
  EXPECT_EQ(table.minor, (std::vector<scalar>{0, 1, 2, 3, 4}));
  int distinct = 0;
  std::vector<std::string> seen;
  std::vector<int> S(6);
  for (scalar minor : table.minor) {
    SelectWithGraph(&p, &graph.g, 6, S.data(), 0, minor, MinorThreshold);
    if (std::find(seen.begin(), seen.end(), Bits(S)) == seen.end()) {
      seen.push_back(Bits(S));
      distinct++;
    }
  }
  EXPECT_EQ(table.hits, 5 - distinct);
  EXPECT_GT(table.hits, 0);
  std::string report = ReadStream(p.out_file);
  EXPECT_NE(report.find(std::to_string(table.hits) + " out of 5 found in hash table\n"),
            std::string::npos)
    << report;
  EXPECT_NE(report.find("Major\tMinor\tAcc.\tRed.\tA-Mean\tG-mean\tH-mean     Features\n"),
            std::string::npos);
  fclose(p.out_file);
  p.out_file = NULL;

  p.alpha_ok = 0;
  t_ThresholdTable unscored;
  FSGraphThresholdTable(&p, set.X(), set.labels.data(), set.n, set.d, set.partition.data(),
                        set.subsets, &graph.g, 0, 2, MajorMinorThreshold, &unscored);
  scalar most = 0;
  for (size_t at = 0; at < unscored.performance.size(); at++) {
    EXPECT_EQ(unscored.performance[at], 0);
    most = std::max(most, unscored.reduction[at]);
  }
  size_t last = 0;
  for (size_t at = 0; at < unscored.reduction.size(); at++)
    if (unscored.reduction[at] == most)
      last = at;
  EXPECT_EQ((size_t)unscored.best_major * unscored.minor.size() + unscored.best_minor, last);

  p.alpha_ok = 0.5;
  p.class_perf_as_percentage = true;
  t_ThresholdTable percent;
  FSGraphThresholdTable(&p, set.X(), set.labels.data(), set.n, set.d, set.partition.data(),
                        set.subsets, &graph.g, 0, 2, MajorMinorThreshold, &percent);
  EXPECT_EQ(percent.performance[0], 1);
  // A later pair: (1 + P) / (1 + P of the first pair), P from the plain table.
  p.class_perf_as_percentage = false;
  t_ThresholdTable plain;
  FSGraphThresholdTable(&p, set.X(), set.labels.data(), set.n, set.d, set.partition.data(),
                        set.subsets, &graph.g, 0, 2, MajorMinorThreshold, &plain);
  size_t at = plain.performance.size() - 1;
  EXPECT_DOUBLE_EQ(percent.performance[at], (1 + plain.performance[at]) / (1 + plain.performance[0]));
}

// AllGraphs returns the method of best coefficient: the largest, or for the
// minimised evaluations (VOOR, LOOR, RIIC) the smallest; of equal ones the
// first; and reports it.
TEST(FeatureThresholds, AllGraphsPicksTheBestMethodInEitherDirection)
{
  t_Set set(45, 6, 3, 2, 31);
  t_Graph_ graph(6, false);
  FillFeatureGraph(&graph.g);
  for (int evaluation : {gsClassModel, gsMfdr, gsRiic, gsVoor, gsLoor}) {
    t_Parameters p = Defaults();
    p.k = 1;
    p.eval_folds = 3;
    p.graph_feature_subset_evaluation = evaluation;
    p.alpha_ok = 0.8;
    p.alpha_red = 0.2;
    bool minimised = evaluation == gsRiic || evaluation == gsVoor || evaluation == gsLoor;
    int expected = 0;
    scalar best = 0;
    for (int method = MajorMinorThreshold; method < AllGraphs; method++) {
      scalar major, minor;
      scalar c = FSGraphDemocraticThresholdEvaluationForSelectionMethod(
        &p, set.X(), set.labels.data(), set.n, set.d, set.partition.data(), set.subsets,
        &graph.g, 0, set.classes, &major, &minor, method);
      if (method == 0 || (minimised ? c < best : c > best)) {
        best = c;
        expected = method;
      }
    }
    p.graph_selection = AllGraphs;
    p.out_file = tmpfile();
    scalar major = -5, minor = -5;
    t_GraphSelection chosen = FSGraphDemocraticThresholdEvaluation(
      &p, set.X(), set.labels.data(), set.n, set.d, set.partition.data(), set.subsets, &graph.g,
      0, set.classes, &major, &minor);
    EXPECT_EQ(chosen, expected) << "evaluation " << evaluation;
    EXPECT_GE(major, 0);
    EXPECT_NE(ReadStream(p.out_file).find(std::string("Best selection method: ") +
                                          GraphSelectionName(expected) + "\n"),
              std::string::npos);
    fclose(p.out_file);
  }
  // One feature: every method selects it alike, so the first one stands.
  t_Set one(20, 1, 2, 1, 2);
  t_Graph_ single(1, true);
  AddNodeVote(&single.g, 0, 3);
  t_Parameters p = Defaults();
  p.k = 1;
  p.graph_selection = AllGraphs;
  scalar major, minor;
  EXPECT_EQ(FSGraphDemocraticThresholdEvaluation(&p, one.X(), one.labels.data(), one.n, 1,
                                                 one.partition.data(), 1, &single.g, 0, 2, &major,
                                                 &minor),
            MajorMinorThreshold);
}

// A minimised evaluation turns every reduction r into 1 - r, also when no
// learner scores (accuracy weight 0): the best pair then keeps the fewest
// features.
TEST(FeatureThresholds, MinimisedEvaluationsMinimiseTheReductionToo)
{
  t_Set set(30, 6, 2, 1, 8);
  t_Graph_ graph(6, false);
  FillFeatureGraph(&graph.g);
  t_Parameters p = Defaults();
  p.graph_feature_subset_evaluation = gsRiic;
  p.alpha_ok = 0;
  t_ThresholdTable table;
  FSGraphThresholdTable(&p, set.X(), set.labels.data(), set.n, set.d, set.partition.data(), 1,
                        &graph.g, 0, 2, MajorMinorThreshold, &table);
  int fewest = 6;
  for (size_t at = 0; at < table.reduction.size(); at++) {
    EXPECT_DOUBLE_EQ(table.reduction[at], table.selected[at] / 6.0);
    fewest = std::min(fewest, table.selected[at]);
  }
  EXPECT_EQ(table.selected[table.best_major * table.minor.size() + table.best_minor], fewest);
}

// The margin performance is the mean margin of the classified instances:
// with one subset and one fold, the learner framework's mean margin.
TEST(FeatureThresholds, MarginIsTheMeanMarginOfTheInstances)
{
  t_Set set(30, 3, 2, 1, 12);
  t_Graph_ graph(3, false);
  AddNodeVote(&graph.g, 0, 1);
  t_Parameters p = Defaults();
  p.k = 3;
  p.eval_folds = 1;
  p.performance_measure = pfMargin;
  t_ThresholdTable table;
  FSGraphThresholdTable(&p, set.X(), set.labels.data(), set.n, set.d, set.partition.data(), 1,
                        &graph.g, 0, 2, MinorThreshold, &table);
  ASSERT_EQ(table.performance.size(), 1u);  // minor 0: every feature
  t_Learner learner = {};
  SingleClassifierTraining(&p, clkNN, set.X(), set.n, set.labels.data(), 3, 2, NULL, NULL, NULL,
                           true, &learner);
  scalar least;
  scalar mean = SingleClassifierDatasetMargin(&p, clkNN, set.X(), set.n, set.labels.data(),
                                              set.X(), set.n, set.labels.data(), 3, 2, NULL,
                                              &least, &learner, NULL, NULL);
  SingleClassifierFree(&p, &learner, clkNN, 2, 3);
  EXPECT_NEAR(table.performance[0], mean, 1e-12);
  EXPECT_GT(std::fabs(mean), 0.05);
}

// Far above a thousand features the exponential reduction's scale underflows:
// the reduction is then the plain one, not 0/0.
TEST(FeatureThresholds, ExponentialReductionOfManyFeatures)
{
  int d = 40000;
  t_Set set(6, 1, 2, 1, 1);
  std::vector<std::vector<double>> wide(6, std::vector<double>(d, 0.5));
  std::vector<scalar *> x;
  for (auto &r : wide)
    x.push_back(r.data());
  t_Graph_ graph(d, true);
  for (int f = 0; f < d; f += 4)
    AddNodeVote(&graph.g, f, 1);
  t_Parameters p = Defaults();
  p.alpha_ok = 0;
  p.eval_exp_redfeature = true;
  t_ThresholdTable table;
  FSGraphThresholdTable(&p, x.data(), set.labels.data(), 6, d, set.partition.data(), 1, &graph.g,
                        0, 2, MajorMinorThreshold, &table);
  ASSERT_EQ(table.reduction.size(), 2u);  // majors 0 and 1, minor 0
  EXPECT_DOUBLE_EQ(table.reduction[1], 0.75);
}

TEST(FeatureThresholds, Stops)
{
  t_Set set(20, 6, 2, 1, 1);
  t_Graph_ graph(6, false);
  FillFeatureGraph(&graph.g);
  struct Case {
    const char *name;
    std::function<void(t_Parameters *)> change;
    int code;
    const char *message;
  } cases[] = {
    {"negative cap", [](t_Parameters *q) { q->max_fsel_thresholds = -1; }, 6,
     "Maximum feature selection thresholds\" must be 0"},
    {"weights summing to 0", [](t_Parameters *q) { q->alpha_ok = q->alpha_red = 0; }, 6,
     "must sum to more than 0"},
    {"auROC", [](t_Parameters *q) { q->performance_measure = pfauROC; }, 1,
     "auROC/auPRC evaluation for thresholds"},
  };
  for (const Case &c : cases) {
    t_Parameters p = Defaults();
    c.change(&p);
    t_ThresholdTable table;
    EXPECT_FATAL(FSGraphThresholdTable(&p, set.X(), set.labels.data(), set.n, set.d,
                                       set.partition.data(), 1, &graph.g, 0, 2,
                                       MajorMinorThreshold, &table),
                 c.code, c.message)
      << c.name;
  }
  t_Parameters p = Defaults();
  t_Graph_ wrong(5, false);
  t_ThresholdTable table;
  EXPECT_FATAL(FSGraphThresholdTable(&p, set.X(), set.labels.data(), set.n, set.d,
                                     set.partition.data(), 1, &wrong.g, 0, 2, MajorMinorThreshold,
                                     &table),
               6, "one node per input");
}

// ---------------------------------------------------------------------------
// Edge cases of the instance evaluation

// Sparse rows reach the learner with their index lists: the same table as
// the dense rows.
TEST(InstanceThresholds, SparseRowsScoreAsDenseRows)
{
  t_Set set(40, 5, 2, 2, 17);
  std::vector<std::vector<double>> values(set.n);
  std::vector<std::vector<int>> lists(set.n);
  for (int i = 0; i < set.n; i++) {
    for (int f = 0; f < set.d; f++) {
      if ((i + f) % 3 == 0)
        set.rows[i][f] = 0;  // left out of the sparse row
      else {
        values[i].push_back(set.rows[i][f]);
        lists[i].push_back(f + 1);
      }
    }
    lists[i].push_back(-1);
    values[i].push_back(0);
  }
  std::vector<scalar *> stored;
  std::vector<int *> index;
  for (int i = 0; i < set.n; i++) {
    stored.push_back(values[i].data());
    index.push_back(lists[i].data());
  }
  t_Graph_ graph(set.n, false);
  FillInstanceGraph(&graph.g, set.n, 2);
  t_Parameters p = Defaults();
  p.k = 3;
  p.eval_folds = 4;
  p.max_isel_thresholds = 4;
  t_ThresholdTable dense, sparse;
  ISGraphThresholdTable(&p, set.X(), set.labels.data(), set.n, set.d, set.partition.data(), 2,
                        &graph.g, 0, 2, MajorMinorThreshold, NULL, &dense);
  ISGraphThresholdTable(&p, stored.data(), set.labels.data(), set.n, set.d, set.partition.data(),
                        2, &graph.g, 0, 2, MajorMinorThreshold, index.data(), &sparse);
  EXPECT_EQ(dense.performance, sparse.performance);
  EXPECT_EQ(dense.best_major, sparse.best_major);
}

TEST(InstanceThresholds, Stops)
{
  t_Set set(20, 3, 2, 1, 1);
  t_Graph_ graph(set.n, false);
  FillInstanceGraph(&graph.g, set.n, 1);
  std::vector<std::vector<int>> lists(set.n, std::vector<int>{1, 2, 3, -1});
  std::vector<int *> index;
  for (auto &l : lists)
    index.push_back(l.data());
  struct Case {
    const char *name;
    std::function<void(t_Parameters *)> change;
    bool sparse;
    int code;
    const char *message;
  } cases[] = {
    {"MFE", [](t_Parameters *q) { q->graph_feature_subset_evaluation = gsMfe; }, false, 6,
     "Bad estimator for graph instance selection"},
    {"Margin", [](t_Parameters *q) { q->performance_measure = pfMargin; }, false, 1,
     "Margin performance measure"},
    {"sparse SVM", [](t_Parameters *q) { q->votes_evaluator_classifier = clSVM; }, true, 1,
     "Sparse format for C4.5/SVM"},
    {"negative cap", [](t_Parameters *q) { q->max_isel_thresholds = -3; }, false, 6,
     "Maximum instance selection thresholds\" must be 0"},
  };
  for (const Case &c : cases) {
    t_Parameters p = Defaults();
    c.change(&p);
    t_ThresholdTable table;
    EXPECT_FATAL(ISGraphThresholdTable(&p, set.X(), set.labels.data(), set.n, set.d,
                                       set.partition.data(), 1, &graph.g, 0, 2,
                                       MajorMinorThreshold, c.sparse ? index.data() : NULL,
                                       &table),
                 c.code, c.message)
      << c.name;
  }
}

// The prototypes' k-NN: slots beyond the prototypes stay empty and vote
// nothing; a later prototype at an equal distance stands first; weights
// count an input several times; sparse and dense rows agree.
TEST(PrototypeKnn, SlotsVotesAndWeights)
{
  t_Rows protos({{0, 0}, {2, 0}, {0, 2}, {5, 5}});
  int list[] = {10, 11, 12, 13};
  std::vector<int> label(14, 0);
  label[11] = 1;
  label[12] = 1;
  scalar at_origin[] = {0, 0};
  int nearest[6];
  // k 6 > 4 prototypes: two empty slots; 11 and 12 at equal distance 2, the
  // later first. Votes 2 and 2: the lower class.
  EXPECT_EQ(kNearestNeighbourWithListSubspaceSparse(at_origin, list, protos.rows.data(), 4, 2, 6,
                                                    nearest, label.data(), NULL, 2, false, NULL,
                                                    NULL),
            0);
  EXPECT_EQ(std::vector<int>(nearest, nearest + 6), (std::vector<int>{10, 12, 11, 13, -1, -1}));
  // Weighted votes over distances 0, 2, 2, 7.07: 10 counts 1, 12 and 11
  // 0.717 each, 13 nothing.
  EXPECT_EQ(kNearestNeighbourWithListSubspaceSparse(at_origin, list, protos.rows.data(), 4, 2, 6,
                                                    nearest, label.data(), NULL, 2, true, NULL,
                                                    NULL),
            1);
  // (1, 1) with input 0 counted four times: 0, 11 and 12 all at sqrt(5), the
  // latest first; 13 finds the three slots full of nearer ones.
  scalar point[] = {1, 1};
  int weights[] = {4, 1};
  kNearestNeighbourWithListSubspaceSparse(point, list, protos.rows.data(), 4, 2, 3, nearest,
                                          label.data(), weights, 2, false, NULL, NULL);
  EXPECT_EQ(std::vector<int>(nearest, nearest + 3), (std::vector<int>{12, 11, 10}));
  // (1.2, 1.3): 12 is nearest with every input once, 11 with input 0 four times.
  scalar shifted[] = {1.2, 1.3};
  kNearestNeighbourWithListSubspaceSparse(shifted, list, protos.rows.data(), 4, 2, 1, nearest,
                                          label.data(), NULL, 2, false, NULL, NULL);
  EXPECT_EQ(nearest[0], 12);
  kNearestNeighbourWithListSubspaceSparse(shifted, list, protos.rows.data(), 4, 2, 1, nearest,
                                          label.data(), weights, 2, false, NULL, NULL);
  EXPECT_EQ(nearest[0], 11);
  // Sparse rows: the same neighbours.
  t_Rows stored({{0}, {2}, {2}, {5, 5}});
  std::vector<std::vector<int>> lists = {{-1}, {1, -1}, {2, -1}, {1, 2, -1}};
  std::vector<int *> index;
  for (auto &l : lists)
    index.push_back(l.data());
  int query_index[] = {1, 2, -1};
  kNearestNeighbourWithListSubspaceSparse(shifted, list, stored.rows.data(), 4, 2, 1, nearest,
                                          label.data(), weights, 2, false, query_index,
                                          index.data());
  EXPECT_EQ(nearest[0], 11);
  EXPECT_FATAL(kNearestNeighbourWithListSubspaceSparse(point, list, protos.rows.data(), 4, 2, 0,
                                                       nearest, label.data(), NULL, 2, false, NULL,
                                                       NULL),
               6, "k value <= 0");
}

// ---------------------------------------------------------------------------
// Edge cases of the joint evaluation

TEST(JointThresholds, HandWorkedScoresPercentagesAndHits)
{
  // Leave-one-out 1-NN on 0, 1, 10, 11 with classes 0, 1, 0, 1: every
  // instance's nearest is of the other class.
  t_Rows rows({{0}, {1}, {10}, {11}});
  int labels[] = {0, 1, 0, 1}, partition[] = {0, 0, 0, 0};
  scalar votes_is[] = {2, 1, 2, 1}, votes_fs[] = {1};
  scalar is[] = {0, 2, 2}, fs[] = {0, 5};
  std::vector<std::vector<double>> ok(3, std::vector<double>(2, 9));
  std::vector<scalar *> okr = {ok[0].data(), ok[1].data(), ok[2].data()};
  t_Parameters p = Defaults();
  p.k = 1;
  p.eval_folds = 0;
  p.class_perf_as_percentage = true;
  p.verbose = 1;
  p.out_file = tmpfile();
  ISFSDemocraticThresholdEvaluation(&p, rows.rows.data(), labels, 4, 1, partition, 1, votes_is,
                                    votes_fs, okr.data(), 0, 2, is, fs, 3, 2, NULL);
  // All kept: accuracy 0, the reference becomes 1, (1 + 0) / 2. Kept 0 and 2:
  // 0 and 2 right, 1 and 3 wrong: (1 + 0.5) / 2. The third pair is the second again.
  EXPECT_EQ(ok[0][0], 0.5);
  EXPECT_EQ(ok[1][0], 0.75);
  EXPECT_EQ(ok[2][0], 0.75);
  for (int i = 0; i < 3; i++)
    EXPECT_EQ(ok[i][1], -1) << "no feature has 5 votes";
  EXPECT_EQ(ReadStream(p.out_file), "1 out of 6 found in hash table\n");
  fclose(p.out_file);
}

TEST(JointThresholds, Stops)
{
  t_Rows rows({{0}, {1}, {10}, {11}});
  int labels[] = {0, 1, 0, 1}, partition[] = {0, 0, 0, 0};
  scalar votes[] = {1, 1, 1, 1}, threshold[] = {0};
  std::vector<double> row(1);
  scalar *ok[] = {row.data()};
  std::vector<std::vector<int>> lists(4, std::vector<int>{1, -1});
  std::vector<int *> index;
  for (auto &l : lists)
    index.push_back(l.data());
  for (int k : {-1, 0}) {
    t_Parameters p = Defaults();
    p.k = k;
    EXPECT_FATAL(ISFSDemocraticThresholdEvaluation(&p, rows.rows.data(), labels, 4, 1, partition,
                                                   1, votes, votes, ok, 0, 2, threshold,
                                                   threshold, 1, 1, NULL),
                 6, "k value <= 0");
  }
  t_Parameters p = Defaults();
  EXPECT_FATAL(ISFSDemocraticThresholdEvaluation(&p, rows.rows.data(), labels, 4, 1, partition, 1,
                                                 votes, votes, ok, 0, 2, threshold, threshold, 1,
                                                 1, index.data()),
               1, "Sparse format for IS/FS boosting");
  p.votes_evaluator_classifier = clC45;
  EXPECT_FATAL(ISFSDemocraticThresholdEvaluation(&p, rows.rows.data(), labels, 4, 1, partition, 1,
                                                 votes, votes, ok, 0, 2, threshold, threshold, 1,
                                                 1, index.data()),
               1, "Sparse format for C4.5/SVM");
  p = Defaults();
  p.performance_measure = pfauPRC;
  EXPECT_FATAL(ISFSDemocraticThresholdEvaluation(&p, rows.rows.data(), labels, 4, 1, partition, 1,
                                                 votes, votes, ok, 0, 2, threshold, threshold, 1,
                                                 1, NULL),
               1, "auROC/auPRC evaluation for thresholds");
}
