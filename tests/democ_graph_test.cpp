// The vote graph of the democratic modules, its selection by thresholds
// (hand-worked tables, both stores, the sorted form against the plain one)
// and the data complexity measures against numpy and scikit-learn.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "core/catalogue.h"
#include "core/memory.h"
#include "modules/democ/democ_feat.h"
#include "test_util.h"

namespace {

// Default parameters with out_file cleared; each test takes its own copy, so changes in one never
// reach another.
t_Parameters Defaults()
{
  t_Parameters p;
  SetDefaultsParameterValues(&p);
  p.out_file = NULL;
  return p;
}

// A graph in the dense or the sparse store, freed with the test.
struct t_TestGraph {
  t_Graph g;
  // Node i gets values[i] as one vote and each edge one vote of its value; nodes beyond values
  // keep no votes and read 0.
  t_TestGraph(int nodes, bool sparse, const std::vector<scalar> &values,
              const std::vector<t_Edge> &edges)
  {
    CreateVoteGraph(&g, nodes, sparse);
    for (int i = 0; i < (int)values.size(); i++)
      AddNodeVote(&g, i, values[i]);
    for (const t_Edge &e : edges)
      AddEdgeVote(&g, e.origin, e.destination, e.value);
  }
  ~t_TestGraph() { FreeVoteGraph(&g); }
};

// Lists the indices whose entry is non-zero, ascending: {7, 0, 3} gives {0, 2}, so an entry left
// at a fill value such as 7 counts as selected.
std::vector<int> Selected(const std::vector<int> &S)
{
  std::vector<int> nodes;
  for (int i = 0; i < (int)S.size(); i++)
    if (S[i] != 0)
      nodes.push_back(i);
  return nodes;
}

// Joins the values with a trailing space each, {0, 2} giving "0 2 ", so two lists compare as
// strings and a failure prints both.
std::string Text(const std::vector<int> &v)
{
  std::ostringstream s;
  for (int x : v)
    s << x << ' ';
  return s.str();
}

}  // namespace

// The same votes give the same values in both stores; pairs without an edge
// read 0 and are not listed; co-selection adds every pair of a set once.
TEST(VoteGraph, BothStoresHoldTheSameVotes)
{
  // Worked: the first set gives nodes 0, 2, 5 one vote and pairs 0-2, 0-5, 2-5 an edge of 1; the
  // second votes for 2, 5, 4 and adds 0.5 to 2-5, 2-4, 4-5, so 2-5 reaches 1.5 and node 2 reaches
  // 2.
  for (bool sparse : {false, true}) {
    t_Graph g;
    CreateVoteGraph(&g, 6, sparse);
    int first[] = {0, 2, 5}, second[] = {2, 5, 4};
    AddNodeVotes(&g, first, 3, 1);
    AddCoSelectionEdges(&g, first, 3, 1);
    AddNodeVotes(&g, second, 3, 1);
    AddCoSelectionEdges(&g, second, 3, 0.5);
    EXPECT_EQ(GetValueFromNode(&g, 2), 2);
    EXPECT_EQ(GetValueFromNode(&g, 1), 0);
    EXPECT_EQ(GetValueFromEdge(&g, 5, 2), 1.5);
    EXPECT_EQ(GetValueFromEdge(&g, 2, 5), 1.5);
    EXPECT_EQ(GetValueFromEdge(&g, 2, 0), 1);
    EXPECT_EQ(GetValueFromEdge(&g, 4, 0), 0);
    EXPECT_EQ(GetValueFromEdge(&g, 3, 3), 0);
    scalar *values = NULL;
    bool absent = false;
    // Returns how many values it listed in an array it allocates, freed below; absent is set
    // because only 5 of the 15 pairs of 6 nodes have an edge.
    int count = GetListOfEdgeValues(&g, &values, &absent);
    std::vector<scalar> listed(values, values + count);
    std::sort(listed.begin(), listed.end());
    EXPECT_EQ(listed, (std::vector<scalar>{0.5, 0.5, 1, 1, 1.5})) << "sparse " << sparse;
    EXPECT_TRUE(absent);
    FreeScalarVector(&values);
    if (sparse) {
      // The sparse store holds one entry per pair with an edge: five here.
      EXPECT_EQ(g.edges, 5);
    }
    std::vector<scalar> nodes(6);
    EXPECT_EQ(GetListOfNodeValues(&g, nodes.data()), 6);
    EXPECT_EQ(nodes, (std::vector<scalar>{1, 0, 2, 0, 1, 2}));
    FreeVoteGraph(&g);
  }
  // Thousands of pairs in the sparse store: the index grows and finds each.
  t_Graph g;
  // Node i gets edges to j = 0, 3, 6 and so on below it, about 15000 pairs; every lookup is made
  // from the other end, and values i + j are at least 1, so reading 0 can only mean no edge.
  CreateVoteGraph(&g, 300, true);
  for (int i = 1; i < 300; i++)
    for (int j = 0; j < i; j += 3)
      AddEdgeVote(&g, i, j, i + j);
  int wrong = 0;
  for (int i = 1; i < 300; i++)
    for (int j = 0; j < i; j++)
      wrong += GetValueFromEdge(&g, j, i) != (j % 3 == 0 ? i + j : 0);
  EXPECT_EQ(wrong, 0);
  FreeVoteGraph(&g);
}

TEST(VoteGraph, TheSettingsChooseTheStore)
{
  t_Parameters p = Defaults();
  t_Graph g;
  CreateVoteGraphFor(&p, &g, 1000);
  // Default settings give the dense matrix for 1000 nodes.
  EXPECT_TRUE(g.use_dense_matrix);
  FreeVoteGraph(&g);
  p.max_adjacency_matrix_size_gb = 0.001;  // 1 MB: 1000 nodes take 2 MB
  CreateVoteGraphFor(&p, &g, 1000);
  EXPECT_TRUE(g.use_edge_list);
  FreeVoteGraph(&g);
  // Defaults again, so the small size limit above plays no part and the flag alone chooses the
  // list.
  p = Defaults();
  p.use_edge_list_for_vote_graph = true;
  CreateVoteGraphFor(&p, &g, 10);
  EXPECT_TRUE(g.use_edge_list);
  FreeVoteGraph(&g);
  // 50000 * 49999 / 2 = 1249975000 pairs at 4 bytes plus 8 bytes per node; for 1000 nodes the same
  // rule gives 499500 * 4 + 8000 = 2006000 bytes, above the 1 MB limit set earlier.
  EXPECT_EQ(DenseVoteGraphBytes(50000), 1249975000ull * 4 + 50000ull * 8);
}

TEST(VoteGraph, RefusesNodesOutsideTheGraph)
{
  t_Graph g;
  CreateVoteGraph(&g, 3, true);
  // Each misuse ends the program with code 6 and the quoted message; node numbers run from 0 to
  // nodes - 1.
  EXPECT_FATAL(AddNodeVote(&g, 3, 1), 6, "AddNodeVote: node 3 outside 0..2");
  EXPECT_FATAL(AddEdgeVote(&g, 1, 1, 1), 6, "two different nodes");
  EXPECT_FATAL(CreateVoteGraph(&g, 0, false), 6, "at least one node");
  FreeVoteGraph(&g);
}

// Components of the nodes >= major joined by edges >= minor, numbered by
// their lowest node; isolated nodes are components.
TEST(VoteGraph, ConnectedComponentsKeepANumberPerNode)
{
  for (bool sparse : {false, true}) {
    t_TestGraph t(5, sparse, {1, 1, 1, 5, 0}, {{1, 0, 3}, {2, 1, 3}, {4, 3, 1}});
    std::vector<int> sizes(5), component(5);
    // The fifth argument is the edge threshold and the sixth the node threshold: with 2 and 0
    // every node is admitted, edges 1-0 and 2-1 join 0, 1, 2, and 4-3 (value 1) is too weak,
    // leaving 3 and 4 alone.
    EXPECT_EQ(ConnectedComponents(&t.g, 5, sizes.data(), component.data(), 2, 0), 3);
    EXPECT_EQ(component, (std::vector<int>{0, 0, 0, 1, 2}));
    EXPECT_EQ(std::vector<int>(sizes.begin(), sizes.begin() + 3), (std::vector<int>{3, 1, 1}));
    // With 1 and 1 node 4 (value 0) is left out and marked -1, so edge 4-3 no longer counts and
    // 0-1-2 and 3 remain.
    EXPECT_EQ(ConnectedComponents(&t.g, 5, sizes.data(), component.data(), 1, 1), 2);
    EXPECT_EQ(component, (std::vector<int>{0, 0, 0, 1, -1}));
    // minor 0: every pair of admitted nodes is joined, those without an edge too
    EXPECT_EQ(ConnectedComponents(&t.g, 5, sizes.data(), component.data(), 0, 1), 1);
    // Nodes 0 to 3 all form the one component.
    EXPECT_EQ(sizes[0], 4);
  }
}

// Hand-worked selections, each in both stores and on the sorted graph.
TEST(GraphSelection, HandWorkedTables)
{
  // One selection: graph size, node values, edges as {origin, destination, value}, method, the two
  // thresholds and the nodes expected.
  struct Case {
    const char *name;
    int nodes;
    std::vector<scalar> values;
    std::vector<t_Edge> edges;
    int method;
    scalar major, minor;
    std::vector<int> expected;
  } cases[] = {
    {"minor 0 selects every node", 4, {1, 2, 3, 4}, {{1, 0, 2}}, MinorThreshold, 0, 0,
     {0, 1, 2, 3}},
    {"nothing passes: the first node of largest value", 3, {0, 0, 0}, {}, MajorMinorThreshold,
     1, 0, {0}},
    {"removal: 0-1 removes 1, 0-2 removes 2", 3, {3, 2, 1}, {{1, 0, 1}, {2, 0, 2}, {2, 1, 5}},
     MajorMinorThreshold, 0, 3, {0}},
    {"removal never leaves fewer than one", 2, {1, 4}, {}, MajorMinorThreshold, 0, 5, {1}},
    {"a pair without an edge is an edge of value 0", 3, {5, 4, 3}, {{1, 0, 10}, {2, 1, 10}},
     MajorMinorThreshold, 0, 2, {0, 1}},
    {"equal node values: the origin goes", 3, {2, 2, 2}, {{1, 0, 1}, {2, 0, 9}, {2, 1, 9}},
     MajorMinorThreshold, 0, 3, {0, 2}},
    {"major keeps the nodes >= 2", 4, {4, 3, 2, 1}, {}, MajorMinorThreshold, 2, 0, {0, 1, 2}},
    {"minor threshold: ends of the edges >= 3, then pairs without one thin them", 5, {1, 1, 1, 1, 1},
     {{1, 0, 3}, {3, 2, 4}, {4, 0, 2}}, MinorThreshold, 0, 3, {0, 1}},
    {"component of largest sum, isolated nodes count", 5, {1, 1, 1, 5, 0},
     {{1, 0, 3}, {2, 1, 3}, {4, 3, 1}}, MinorConnectedSubgraph, 0, 2, {3}},
    {"component of largest sum", 5, {1, 1, 1, 5, 0}, {{1, 0, 3}, {2, 1, 3}, {4, 3, 1}},
     MajorMinorConnectedSubgraph, 0, 1, {3, 4}},
    {"equal sums: the first component", 3, {1, 2, 3}, {{1, 0, 5}}, MinorConnectedSubgraph, 0, 2,
     {0, 1}},
    {"chain 0, 2, 1, 3", 4, {5, 3, 4, 1}, {{1, 0, 2}, {2, 0, 3}, {2, 1, 1}, {3, 1, 4}},
     MinorThresholdChain, 0, 1, {0, 1, 2, 3}},
    {"chain stops below minor", 4, {5, 3, 4, 1}, {{1, 0, 2}, {2, 0, 3}, {2, 1, 1}, {3, 1, 4}},
     MinorThresholdChain, 0, 2, {0, 2}},
    {"chain among the nodes >= major", 4, {5, 3, 4, 1},
     {{1, 0, 2}, {2, 0, 3}, {2, 1, 1}, {3, 1, 4}}, MajorMinorThresholdChain, 2, 1, {0, 1, 2}},
    {"chain: every edge to the start below minor", 3, {9, 1, 1}, {{1, 0, 1}, {2, 0, 1}, {2, 1, 8}},
     MinorThresholdChain, 0, 2, {0}},
    {"chain reads whole numbers: start 0 of 3.2 and 3.7", 3, {3.2, 3.7, 1}, {{2, 0, 2.9}},
     MinorThresholdChain, 0, 2, {0, 2}},
    {"chain with minor 0 follows pairs without an edge", 3, {3, 2, 1}, {}, MinorThresholdChain, 0,
     0, {0, 1, 2}},
  };
  t_Parameters p = Defaults();
  for (const Case &c : cases)
    for (bool sparse : {false, true}) {
      t_TestGraph t(c.nodes, sparse, c.values, c.edges);
      // Filled with 7 so an entry the selection fails to write shows up as selected.
      std::vector<int> S(c.nodes, 7);
      // Argument orders differ: major, minor, method here, but method, major, minor for the sorted
      // form below.
      int n = SelectWithGraph(&p, &t.g, c.nodes, S.data(), c.major, c.minor, c.method);
      EXPECT_EQ(Text(Selected(S)), Text(c.expected)) << c.name << ", sparse " << sparse;
      EXPECT_EQ(n, (int)c.expected.size()) << c.name;
      t_SortedGraph sorted;
      // The sorted form, built from the same graph, must return the same count and leave T equal
      // to S entry by entry.
      SortGraphByValue(&t.g, &sorted);
      std::vector<int> T(c.nodes, 7);
      EXPECT_EQ(SelectWithSortedGraph(&p, &sorted, c.nodes, T.data(), c.method, c.major, c.minor),
                n)
        << c.name;
      EXPECT_EQ(T, S) << c.name << " (sorted), sparse " << sparse;
      FreeSortedGraph(&sorted);
    }
}

TEST(GraphSelection, RemovalKeepsTheCountAndPrintsItWithAllProgress)
{
  t_TestGraph t(3, false, {3, 2, 1}, {{1, 0, 1}, {2, 0, 2}, {2, 1, 5}});
  std::vector<int> S = {1, 1, 1};
  int selected = 3;
  // Edges 1-0 (1) and 2-0 (2) lie below 3 and remove nodes 1 and 2; edge 2-1 (5) passes, but both
  // its ends are already gone, so the count drops from 3 to 1.
  RemoveWithMinorThreshold(&t.g, 3, S.data(), 3, &selected);
  EXPECT_EQ(selected, 1);
  EXPECT_EQ(S, (std::vector<int>{1, 0, 0}));
  S = {1, 1, 1};
  selected = 3;
  RemoveWithMinorThreshold(&t.g, 3, S.data(), 0, &selected);  // minor 0: nothing
  EXPECT_EQ(selected, 3);

  t_Parameters p = Defaults();
  p.show_all_progress = true;
  testing::internal::CaptureStdout();
  // With show_all_progress each selection prints the count before and after: 3/1 for this removal,
  // 3/3 when minor 0 keeps all three.
  SelectWithGraph(&p, &t.g, 3, S.data(), 0, 3, MajorMinorThreshold);
  SelectWithGraph(&p, &t.g, 3, S.data(), 0, 0, MinorThreshold);
  EXPECT_EQ(testing::internal::GetCapturedStdout(),
            "Selected before/after: 3/1\nSelected before/after: 3/3\n");
}

TEST(GraphSelection, RefusesNoNodesAndAllGraphs)
{
  t_Parameters p = Defaults();
  t_TestGraph t(2, false, {1, 1}, {});
  int S[2];
  // No nodes stops with code 6; AllGraphs, the bound past the last method, is not a method and
  // stops with code 2.
  EXPECT_FATAL(SelectWithGraph(&p, &t.g, 0, S, 0, 0, MajorMinorThreshold), 6,
               "SelectWithGraph: 0 nodes");
  EXPECT_FATAL(SelectWithGraph(&p, &t.g, 2, S, 0, 0, AllGraphs), 2, "I should not be here...");
}

TEST(GraphSelection, PerformanceAsPercentageAndEdgeOrder)
{
  EXPECT_DOUBLE_EQ(PerformanceAsPercentage(0.8, 0.6), 1.125);
  // A second argument of -1 leaves the first value as it is.
  EXPECT_EQ(PerformanceAsPercentage(0.8, -1), 0.8);
  t_Edge edges[] = {{1, 0, 3}, {2, 0, 1}, {2, 1, 2}, {3, 0, 1}};
  qsort(edges, 4, sizeof(t_Edge), CompareEdges);
  // 322 needs 3 last, 2 third and the first two summing to 2, so CompareEdges sorts by ascending
  // value, 1, 1, 2, 3, whatever order the two edges of 1 take.
  EXPECT_EQ(edges[0].value + edges[1].value + edges[2].value * 10 + edges[3].value * 100, 322);
}

// On random graphs with weighted votes, ties and pairs without an edge, the
// sorted graph selects exactly what the graph itself selects, for every
// method and thresholds at, between and beyond the values.
TEST(GraphSelection, SortedGraphSelectsAsTheGraph)
{
  std::mt19937 random(43);
  t_Parameters p = Defaults();
  for (int round = 0; round < 6; round++) {
    // Six rounds of 12 to 47 nodes, alternating stores; in rounds 4 and 5 node votes gain halves
    // and edges a quarter, so thresholds 2.5 and 2.25 can fall exactly on values.
    int n = 12 + 7 * round;
    bool sparse = round % 2 == 1;
    t_Graph g;
    CreateVoteGraph(&g, n, sparse);
    for (int i = 0; i < n; i++)
      AddNodeVote(&g, i, (int)(random() % 6) + (round > 3 ? 0.5 * (random() % 2) : 0));
    for (int i = 1; i < n; i++)
      for (int j = 0; j < i; j++)
        if (random() % 3 == 0)
          AddEdgeVote(&g, i, j, (int)(random() % 5) + 1 + (round > 3 ? 0.25 : 0));
    t_SortedGraph sorted;
    SortGraphByValue(&g, &sorted);
    std::vector<int> S(n), T(n);
    int compared = 0;
    for (int method = MajorMinorThreshold; method < AllGraphs; method++)
      for (scalar major : {0.0, 1.0, 2.5, 3.0, 5.0, 9.0})
        for (scalar minor : {0.0, 1e-7, 1.0, 2.0, 2.25, 3.5, 6.0}) {
          int a = SelectWithGraph(&p, &g, n, S.data(), major, minor, method);
          int b = SelectWithSortedGraph(&p, &sorted, n, T.data(), method, major, minor);
          ASSERT_EQ(a, b) << "round " << round << " method " << method << " " << major << "/"
                          << minor;
          ASSERT_EQ(S, T) << "round " << round << " method " << method << " " << major << "/"
                          << minor;
          compared++;
        }
    // Six methods from MajorMinorThreshold up to AllGraphs, times six majors and seven minors: 252
    // comparisons per round.
    EXPECT_EQ(compared, 6 * 6 * 7);
    FreeSortedGraph(&sorted);
    FreeVoteGraph(&g);
  }
}

// ---------------------------------------------------------------------------
// Threshold lists

TEST(ThresholdLists, SortedDistinctAndCapped)
{
  // Duplicates go and values sort; with cap 0 the whole sorted list is returned.
  EXPECT_EQ(ThresholdList({5, 0, 2, 9, 1, 2}, 0, "k"), (std::vector<scalar>{0, 1, 2, 5, 9}));
  // A cap of 3 on 0, 1, 2, 5, 9 gives 0, 4.5, 9, spread from smallest to largest; a cap of 1 keeps
  // the smallest alone, and a cap above the count changes nothing.
  EXPECT_EQ(ThresholdList({0, 1, 2, 5, 9}, 3, "k"), (std::vector<scalar>{0, 4.5, 9}));
  EXPECT_EQ(ThresholdList({0, 1, 2, 5, 9}, 1, "k"), (std::vector<scalar>{0}));
  EXPECT_EQ(ThresholdList({0, 1, 2}, 7, "k"), (std::vector<scalar>{0, 1, 2}));
  // A negative cap stops with code 6, the message naming the setting passed as the third argument.
  EXPECT_FATAL(ThresholdList({0, 1}, -2, "Maximum feature selection thresholds"), 6,
               "\"Maximum feature selection thresholds\" must be 0");
}

// Minors are the edge values, with 0 only when some pair has no edge; a
// graph without edges has the single minor 0.
TEST(ThresholdLists, MinorsListOnlyPresentEdges)
{
  t_TestGraph complete(3, true, {1, 1, 1}, {{1, 0, 2}, {2, 0, 2}, {2, 1, 2}});
  // All three pairs have an edge, so 0 is not a minor.
  EXPECT_EQ(MinorThresholds(&complete.g, 0, "k"), (std::vector<scalar>{2}));
  t_TestGraph partial(3, false, {1, 1, 1}, {{1, 0, 2}, {2, 1, 3}});
  // Pair 0-2 has no edge, which adds 0 before the edge values 2 and 3.
  EXPECT_EQ(MinorThresholds(&partial.g, 0, "k"), (std::vector<scalar>{0, 2, 3}));
  t_TestGraph none(3, true, {1, 2, 3}, {});
  EXPECT_EQ(MinorThresholds(&none.g, 0, "k"), (std::vector<scalar>{0}));
  // With cap 3 the majors of MajorMinorThreshold are 0 and the node values 1, 2, 3, while the
  // chain method takes 0 alone.
  EXPECT_EQ(MajorThresholds(&none.g, 3, MajorMinorThreshold, 0, "k"),
            (std::vector<scalar>{0, 1, 2, 3}));
  EXPECT_EQ(MajorThresholds(&none.g, 3, MinorThresholdChain, 0, "k"), (std::vector<scalar>{0}));
}

// ---------------------------------------------------------------------------
// Data complexity measures against numpy and scikit-learn

TEST(ComplexityMeasures, AgreeWithNumpy)
{
  if (RunCommand("/usr/bin/python3 -c 'import sklearn' 2>/dev/null").status != 0)
    GTEST_SKIP() << "/usr/bin/python3 cannot import sklearn";
  std::mt19937 random(7);
  std::normal_distribution<double> normal(0, 1);
  std::string dir = MakeTempDirectory();
  for (int classes : {2, 3}) {
    int n = 45, d = 5;
    std::vector<std::vector<double>> rows(n, std::vector<double>(d));
    std::vector<int> labels(n);
    std::ostringstream set;
    // Seventeen significant digits let the oracle read back each double exactly as generated.
    set.precision(17);
    for (int i = 0; i < n; i++) {
      labels[i] = i % classes;
      set << labels[i];
      for (int f = 0; f < d; f++) {
        // Inputs shift by 0.4 (f + 1) per label, so later inputs separate the classes more.
        rows[i][f] = normal(random) + labels[i] * (f + 1) * 0.4;
        set << ' ' << rows[i][f];
      }
      set << '\n';
    }
    // Each string picks inputs by position, with '1' meaning selected.
    std::vector<std::string> subsets = {"11111", "10000", "01010", "00111"};
    std::string listed;
    for (const std::string &s : subsets)
      listed += s + "\n";
    WriteWholeFile(dir + "/set", set.str());
    WriteWholeFile(dir + "/subsets", listed);
    t_CommandResult r = RunCommand("/usr/bin/python3 '" PROJECT_ROOT
                                   "/tests/oracles/democ_oracle.py' complexity '" + dir +
                                   "/set' '" + dir + "/subsets' 2>&1");
    ASSERT_EQ(r.status, 0) << r.output;
    std::vector<std::string> lines = SplitLines(r.output);
    ASSERT_EQ(lines.size(), subsets.size()) << r.output;
    std::vector<scalar *> x;
    for (auto &row : rows)
      x.push_back(row.data());
    for (size_t s = 0; s < subsets.size(); s++) {
      std::vector<int> S(d);
      for (int f = 0; f < d; f++)
        S[f] = subsets[s][f] == '1';
      std::istringstream in(lines[s]);
      // Reads the next number of the oracle's line, whose order must match the calls below: F1,
      // then F2 and F3 for each class pair (i, j) with j < i, then RIIC; the tolerance is 1e-12 of
      // the value, and never below 1e-12.
      auto near = [&](scalar value, const char *what) {
        double expected;
        in >> expected;
        EXPECT_NEAR(value, expected, 1e-12 * std::max(1.0, std::fabs(expected)))
          << what << ", " << classes << " classes, subset " << subsets[s];
      };
      near(MaximumFishersDiscriminantRatio(x.data(), labels.data(), n, d, classes, S.data()),
           "F1");
      for (int i = 0; i < classes; i++)
        for (int j = 0; j < i; j++) {
          near(VolumeOfOverlapRegion(x.data(), n, labels.data(), i, j, d, S.data()), "F2");
          near(MaximumFeatureEfficiency(x.data(), n, labels.data(), i, j, S.data(), d), "F3");
        }
      near(RIICComplexityMeasure(x.data(), n, labels.data(), d, NULL, S.data()), "RIIC");
    }
  }
  RunCommand("rm -rf '" + dir + "'");
}

// Hand-worked limits: separated classes, a constant input, classes without
// instances, sparse rows.
TEST(ComplexityMeasures, LimitCases)
{
  t_Rows rows({{0, 5}, {1, 5}, {3, 5}, {4, 5}});
  int labels[] = {0, 0, 1, 1};
  int first[] = {1, 0}, second[] = {0, 1};
  scalar **x = rows.rows.data();
  // input 0: means 0.5 and 3.5, variances 0.25 each: 9 / 0.5
  EXPECT_DOUBLE_EQ(MaximumFishersDiscriminantRatio(x, labels, 4, 2, 2, first), 18);
  // Subset second holds only input 1, constant 5 in both classes: ratio 0, overlap 1 and
  // efficiency 0, while input 0 separates fully.
  EXPECT_EQ(MaximumFishersDiscriminantRatio(x, labels, 4, 2, 2, second), 0);
  EXPECT_EQ(VolumeOfOverlapRegion(x, 4, labels, 1, 0, 2, first), 0);
  EXPECT_EQ(VolumeOfOverlapRegion(x, 4, labels, 1, 0, 2, second), 1);
  EXPECT_EQ(MaximumFeatureEfficiency(x, 4, labels, 1, 0, first, 2), 1);
  EXPECT_EQ(MaximumFeatureEfficiency(x, 4, labels, 1, 0, second, 2), 0);
  // Class 2 has no instances; against class 0 it gives overlap 0 and efficiency 1.
  EXPECT_EQ(VolumeOfOverlapRegion(x, 4, labels, 2, 0, 2, NULL), 0);
  EXPECT_EQ(MaximumFeatureEfficiency(x, 4, labels, 2, 0, NULL, 2), 1);
  EXPECT_EQ(RIICComplexityMeasure(x, 4, labels, 2, NULL, first), 0);
  // With a single instance RIIC gives 1.
  EXPECT_EQ(RIICComplexityMeasure(x, 1, labels, 2, NULL, first), 1);
  // Within-class spread 0 with different means.
  t_Rows apart({{1}, {1}, {2}, {2}});
  // No within-class spread with different means gives HUGE_VAL.
  EXPECT_EQ(MaximumFishersDiscriminantRatio(apart.rows.data(), labels, 4, 1, 2, NULL), HUGE_VAL);
  // Sparse rows: features 1 and 2 stored where non-zero.
  t_Rows stored({{5}, {1, 5}, {3, 5}, {4}});
  // Feature numbers start at 1 and the lists end at -1: row 0 stores 5 as feature 2, reading {0,
  // 5}; row 3 stores 4 as feature 1, reading {4, 0}.
  std::vector<std::vector<int>> lists = {{2, -1}, {1, 2, -1}, {1, 2, -1}, {1, -1}};
  std::vector<int *> index;
  for (auto &l : lists)
    index.push_back(l.data());
  t_Rows dense({{0, 5}, {1, 5}, {3, 5}, {4, 0}});
  // RIIC on the stored rows with index lists must equal RIIC on the expanded rows, for all inputs
  // and for each single input.
  for (const int *S : {(const int *)NULL, (const int *)first, (const int *)second})
    EXPECT_EQ(RIICComplexityMeasure(stored.rows.data(), 4, labels, 2, index.data(), S),
              RIICComplexityMeasure(dense.rows.data(), 4, labels, 2, NULL, S));
}
