// Selection of nodes from a vote graph by a major and a minor threshold, on
// the graph itself and on its sorted form.
#include "modules/democ/graph_selection.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <numeric>
#include <vector>

#include "core/catalogue.h"
#include "core/errors.h"
#include "core/memory.h"

const char *GraphSelectionName(int method)
{
  // An index outside the catalogue gets a fixed fallback name instead of an out-of-range read.
  if (method < 0 || method >= graph_selection_table.count)
    return "unknown graph selection";
  return graph_selection_table.names[method];
}

// A qsort-style comparator that orders edges by value only, so edges of equal value compare as 0.
int CompareEdges(const void *edge_1, const void *edge_2)
{
  scalar a = ((const t_Edge *)edge_1)->value, b = ((const t_Edge *)edge_2)->value;
  return a < b ? -1 : (a > b ? 1 : 0);
}

scalar PerformanceAsPercentage(scalar performance, scalar no_reduction_performance)
{
  if (no_reduction_performance > -1)
    return (1 + performance) / (1 + no_reduction_performance);
  return performance;
}

// Edges of equal value in the order of their origin, then their destination.
static bool EdgeBefore(const t_Edge &a, const t_Edge &b)
{
  // A total order over value, origin and destination, so sorting never depends on the input order.
  if (a.value != b.value)
    return a.value < b.value;
  if (a.origin != b.origin)
    return a.origin < b.origin;
  return a.destination < b.destination;
}

// ---------------------------------------------------------------------------
// The removal walk, shared by both forms: listed holds the selected pairs
// with an edge below minor, by EdgeBefore; pairs without an edge (value 0)
// fall between the negative and the positive ones.

// Deselects the end with the smaller node value, the origin on equal values.
static int LoserOf(const t_Graph *graph, int origin, int destination)
{
  // Node values 3 and 3 deselect the origin, while 3 and 4 deselect the node with value 3.
  return GetValueFromNode(graph, origin) <= GetValueFromNode(graph, destination) ? origin
                                                                                 : destination;
}

static void WalkListed(const t_Graph *graph, int *S, int *selected, const t_Edge *listed,
                       size_t begin, size_t end)
{
  // Stops once a single node remains. An edge whose end was already deselected is skipped, so each
  // edge removes at most one node.
  for (size_t e = begin; e < end && *selected > 1; e++) {
    const t_Edge &edge = listed[e];
    if (S[edge.origin] == 0 || S[edge.destination] == 0)
      continue;
    S[LoserOf(graph, edge.origin, edge.destination)] = 0;
    (*selected)--;
  }
}

// Pairs without an edge, by origin and then destination, over a list of the
// still selected nodes: each look either deselects a node or passes an edge,
// so the walk costs O(selected + edges).
static void WalkAbsentPairs(const t_Graph *graph, int features, int *S, int *selected)
{
  // A doubly linked list of the selected nodes in ascending index order.
  const int none = -1;
  std::vector<int> next(features, none), previous(features, none);
  int head = none, tail = none;
  for (int i = 0; i < features; i++) {
    if (S[i] == 0)
      continue;
    previous[i] = tail;
    if (tail == none)
      head = i;
    else
      next[tail] = i;
    tail = i;
  }
  // Removes a node in constant time, moving head when the first node goes. tail is not kept up to
  // date, because it is no longer read.
  auto unlink = [&](int a) {
    if (previous[a] != none)
      next[previous[a]] = next[a];
    else
      head = next[a];
    if (next[a] != none)
      previous[next[a]] = previous[a];
  };
  // next_i is saved first; only i or an earlier j can be deselected, so the saved successor stays
  // in the list.
  for (int i = head; i != none;) {
    int next_i = next[i];
    for (int j = head; j != none && j < i;) {
      if (*selected <= 1)
        return;
      int next_j = next[j];
      // A zero edge value marks an absent pair. If i itself loses, the scan of its earlier
      // partners ends, since i is gone.
      if (GetValueFromEdge(graph, i, j) == 0) {
        int loser = LoserOf(graph, i, j);
        S[loser] = 0;
        (*selected)--;
        unlink(loser);
        if (loser == i)
          break;
      }
      j = next_j;
    }
    i = next_i;
  }
}

static void RemoveListedBelowMinor(const t_Graph *graph, int features, int *S, int *selected,
                                   const std::vector<t_Edge> &listed)
{
  // listed is ascending, so the negative edges form a prefix of it.
  size_t negative = 0;
  while (negative < listed.size() && listed[negative].value < 0)
    negative++;
  // The three walks follow the value order: negative edges first, then the absent pairs at 0, then
  // positive edges below minor.
  WalkListed(graph, S, selected, listed.data(), 0, negative);
  WalkAbsentPairs(graph, features, S, selected);
  WalkListed(graph, S, selected, listed.data(), negative, listed.size());
}

void RemoveWithMinorThreshold(const t_Graph *graph, int features, int *subspace,
                              scalar minor_threshold, int *selected)
{
  // A non-positive minor threshold removes nothing.
  if (minor_threshold <= 0)
    return;
  std::vector<t_Edge> listed;
  // The dense form reads only the lower triangle, so each pair is taken once. Zero entries are
  // left out because WalkAbsentPairs handles absent pairs.
  if (graph->use_dense_matrix) {
    for (int i = 1; i < features; i++)
      if (subspace[i] != 0)
        for (int j = 0; j < i; j++) {
          scalar v = graph->adjacency_matrix[i][j];
          if (subspace[j] != 0 && v != 0 && v < minor_threshold)
            listed.push_back(t_Edge{i, j, v});
        }
  } else {
    for (int e = 0; e < graph->edges; e++) {
      const t_Edge &edge = graph->edge_list[e];
      if (edge.origin < features && subspace[edge.origin] != 0 && subspace[edge.destination] != 0 &&
          edge.value != 0 && edge.value < minor_threshold)
        listed.push_back(edge);
    }
  }
  std::sort(listed.begin(), listed.end(), EdgeBefore);
  RemoveListedBelowMinor(graph, features, subspace, selected, listed);
}

// ---------------------------------------------------------------------------

static void CheckNodes(const t_Graph *graph, int nodes, const char *where)
{
  // Exits unless 1 ≤ nodes ≤ the graph's node count.
  if (nodes < 1 || nodes > graph->nodes) {
    char message[160];
    snprintf(message, sizeof message, "%s: %d nodes asked of a graph of %d (at least 1 needed)",
             where, nodes, graph->nodes);
    OnErrorExit(INVALID_ARGUMENTS, message);
  }
}

static int LargestNode(const t_Graph *graph, int nodes)
{
  // The first index wins on equal values.
  int best = 0;
  for (int i = 1; i < nodes; i++)
    if (GetValueFromNode(graph, i) > GetValueFromNode(graph, best))
      best = i;
  return best;
}

// A selection that would be empty is the node of largest value.
static int AtLeastOne(const t_Graph *graph, int nodes, int *S, int count)
{
  if (count > 0)
    return count;
  S[LargestNode(graph, nodes)] = 1;
  return 1;
}

static void PrintBefore(const t_Parameters *parm, int count)
{
  if (!parm->show_all_progress)
    return;
  printf("Selected before/after: %d/", count);
  fflush(stdout);
}

static void PrintAfter(const t_Parameters *parm, int count)
{
  if (!parm->show_all_progress)
    return;
  printf("%d\n", count);
  fflush(stdout);
}

// Selects every node, and the progress line shows the same count before and after.
static int SelectAll(const t_Parameters *parm, int nodes, int *S)
{
  for (int i = 0; i < nodes; i++)
    S[i] = 1;
  PrintBefore(parm, nodes);
  PrintAfter(parm, nodes);
  return nodes;
}

// The component of largest sum of node values, the first of equal sums
// (sums taken in node order).
static int SelectBestComponent(const t_Graph *graph, int nodes, int *S, const int *component,
                               int count)
{
  // Nodes with a negative component number add to no sum.
  std::vector<scalar> sum(count, 0);
  for (int i = 0; i < nodes; i++)
    if (component[i] >= 0)
      sum[component[i]] += GetValueFromNode(graph, i);
  // Only a sum above -1 can win, and the first component wins on equal sums. If nothing wins, S
  // stays empty, and AtLeastOne later selects the largest node.
  int best = -1;
  scalar best_sum = -1.0;
  for (int c = 0; c < count; c++)
    if (sum[c] > best_sum) {
      best_sum = sum[c];
      best = c;
    }
  int selected = 0;
  for (int i = 0; i < nodes; i++)
    if (best >= 0 && component[i] == best) {
      S[i] = 1;
      selected++;
    }
  return selected;
}

static int TruncatedNode(const t_Graph *graph, int i)
{
  // The cast truncates toward zero, so 2.7 becomes 2 and -0.5 becomes 0.
  return (int)GetValueFromNode(graph, i);
}

// The chain's start: the largest truncated value, the first of equal ones.
static int ChainStart(const t_Graph *graph, int nodes)
{
  int start = 0;
  for (int i = 1; i < nodes; i++)
    if (TruncatedNode(graph, i) > TruncatedNode(graph, start))
      start = i;
  return start;
}

// Builds a greedy path. From the start node, it repeatedly takes the unselected node whose
// truncated value reaches major, with the largest truncated edge value to the last node that also
// reaches minor. The first index wins on equal values. Because best starts at -1, an edge
// truncated below 0 is never taken. The start node itself is not checked against major.
static int SelectChain(const t_Graph *graph, int nodes, int *S, scalar major, scalar minor)
{
  int last = ChainStart(graph, nodes);
  S[last] = 1;
  int count = 1;
  for (;;) {
    int best = -1, next = -1;
    for (int j = 0; j < nodes; j++) {
      if (S[j] != 0 || TruncatedNode(graph, j) < major)
        continue;
      int v = (int)GetValueFromEdge(graph, last, j);
      if (v > best && v >= minor) {
        best = v;
        next = j;
      }
    }
    if (next < 0)
      return count;
    S[next] = 1;
    last = next;
    count++;
  }
}

int SelectWithGraph(const t_Parameters *parm, const t_Graph *graph, int nodes, int *S,
                    scalar major_threshold, scalar minor_threshold, int graph_selection)
{
  CheckNodes(graph, nodes, "SelectWithGraph");
  for (int i = 0; i < nodes; i++)
    S[i] = 0;
  int count = 0;
  switch (graph_selection) {
  case MajorMinorThreshold:
    // A node enters when its value is at least major. Removal then drops one end of each weak or
    // absent pair.
    for (int i = 0; i < nodes; i++)
      if (GetValueFromNode(graph, i) >= major_threshold) {
        S[i] = 1;
        count++;
      }
    PrintBefore(parm, count);
    RemoveWithMinorThreshold(graph, nodes, S, minor_threshold, &count);
    PrintAfter(parm, count);
    break;
  case MinorThreshold:
    // A minor threshold of at most 1e-6 selects every node.
    if (minor_threshold <= 1e-6)
      return SelectAll(parm, nodes, S);
    // Both ends of any edge at or above minor are selected. Removal then works only among these
    // nodes.
    if (graph->use_dense_matrix) {
      for (int i = 1; i < nodes; i++)
        for (int j = 0; j < i; j++)
          if (graph->adjacency_matrix[i][j] >= minor_threshold)
            S[i] = S[j] = 1;
    } else {
      for (int e = 0; e < graph->edges; e++) {
        const t_Edge &edge = graph->edge_list[e];
        if (edge.origin < nodes && edge.value >= minor_threshold)
          S[edge.origin] = S[edge.destination] = 1;
      }
    }
    count = (int)std::count(S, S + nodes, 1);
    PrintBefore(parm, count);
    RemoveWithMinorThreshold(graph, nodes, S, minor_threshold, &count);
    PrintAfter(parm, count);
    break;
  case MinorConnectedSubgraph:
  case MajorMinorConnectedSubgraph: {
    // Both vectors are freed before leaving the case, once the best component has been copied into
    // S.
    int *sizes = AllocateIntegerVector(nodes, "SelectWithGraph: size");
    int *component = AllocateIntegerVector(nodes, "SelectWithGraph: size");
    int components =
      ConnectedComponents(graph, nodes, sizes, component, minor_threshold, major_threshold);
    count = SelectBestComponent(graph, nodes, S, component, components);
    FreeIntegerVector(&sizes);
    FreeIntegerVector(&component);
    break;
  }
  case MinorThresholdChain:
  case MajorMinorThresholdChain:
    count = SelectChain(graph, nodes, S, major_threshold, minor_threshold);
    break;
  default:
    OnErrorExit(UNSPECIFIED_ERROR, "I should not be here...");
  }
  // The selection is never empty when it is returned.
  return AtLeastOne(graph, nodes, S, count);
}

// ---------------------------------------------------------------------------
// The sorted graph

void SortGraphByValue(const t_Graph *graph, t_SortedGraph *sorted)
{
  // The stable sort puts node indices in descending node value, with equal values kept in index
  // order.
  int n = graph->nodes;
  *sorted = t_SortedGraph{};
  sorted->graph = graph;
  sorted->nodes = n;
  sorted->node_order = AllocateIntegerVector(n, "SortGraphByValue: node_order");
  std::iota(sorted->node_order, sorted->node_order + n, 0);
  std::stable_sort(sorted->node_order, sorted->node_order + n, [graph](int a, int b) {
    return GetValueFromNode(graph, a) > GetValueFromNode(graph, b);
  });

  std::vector<t_Edge> edges;
  // Only nonzero edges are kept, once per pair, since the dense form reads its lower triangle.
  if (graph->use_dense_matrix) {
    for (int i = 1; i < n; i++)
      for (int j = 0; j < i; j++)
        if (graph->adjacency_matrix[i][j] != 0)
          edges.push_back(t_Edge{i, j, graph->adjacency_matrix[i][j]});
  } else {
    for (int e = 0; e < graph->edges; e++)
      if (graph->edge_list[e].value != 0)
        edges.push_back(graph->edge_list[e]);
  }
  // The reversed EdgeBefore order puts larger values first. Equal values then put the larger
  // origin first, then the larger destination.
  std::sort(edges.begin(), edges.end(),
            [](const t_Edge &a, const t_Edge &b) { return EdgeBefore(b, a); });
  sorted->edge_count = (int)edges.size();
  sorted->edges = (t_Edge *)AllocateMemory(edges.size(), sizeof(t_Edge), "SortGraphByValue: edges");
  std::copy(edges.begin(), edges.end(), sorted->edges);

  // Builds a compressed adjacency. The neighbours of node i sit at positions first_neighbour[i] up
  // to first_neighbour[i+1], and every edge is stored at both of its ends. For example, edges
  // (1,0) and (2,0) give degrees 2, 1 and 1, so first_neighbour is 0, 2, 3, 4.
  sorted->first_neighbour = AllocateIntegerVector((size_t)n + 1, "SortGraphByValue: first_neighbour");
  std::vector<int> degree(n, 0);
  for (const t_Edge &e : edges) {
    degree[e.origin]++;
    degree[e.destination]++;
  }
  sorted->first_neighbour[0] = 0;
  for (int i = 0; i < n; i++)
    sorted->first_neighbour[i + 1] = sorted->first_neighbour[i] + degree[i];
  size_t ends = 2 * edges.size();
  sorted->neighbour = AllocateIntegerVector(ends, "SortGraphByValue: neighbour");
  sorted->neighbour_value = AllocateScalarVector(ends, "SortGraphByValue: neighbour_value");
  // fill is the next free slot of each node. Each node's neighbours therefore keep the descending
  // edge order.
  std::vector<int> fill(sorted->first_neighbour, sorted->first_neighbour + n);
  for (const t_Edge &e : edges) {
    sorted->neighbour[fill[e.origin]] = e.destination;
    sorted->neighbour_value[fill[e.origin]++] = e.value;
    sorted->neighbour[fill[e.destination]] = e.origin;
    sorted->neighbour_value[fill[e.destination]++] = e.value;
  }
}

void FreeSortedGraph(t_SortedGraph *sorted)
{
  FreeIntegerVector(&sorted->node_order);
  FreeMemory((void **)&sorted->edges);
  FreeIntegerVector(&sorted->first_neighbour);
  FreeIntegerVector(&sorted->neighbour);
  FreeScalarVector(&sorted->neighbour_value);
  *sorted = t_SortedGraph{};
}

// Number of leading sorted edges whose value is at least minor.
static int EdgesAtLeast(const t_SortedGraph *sorted, scalar minor)
{
  // Because the edges are in descending order, the edges at or above minor form a prefix, found by
  // binary search. For example, values 5, 3, 1 with minor 3 give 2.
  const t_Edge *end = std::partition_point(sorted->edges, sorted->edges + sorted->edge_count,
                                           [minor](const t_Edge &e) { return e.value >= minor; });
  return (int)(end - sorted->edges);
}

static void SortedRemoval(const t_SortedGraph *sorted, int nodes, int *S, scalar minor,
                          int *count)
{
  if (minor <= 0)
    return;
  std::vector<t_Edge> listed;
  // Walking the below-minor tail backwards gives exactly the EdgeBefore order that
  // RemoveListedBelowMinor expects. Only origin is checked against nodes; in the dense build,
  // destination is below origin.
  for (int e = sorted->edge_count - 1; e >= EdgesAtLeast(sorted, minor); e--) {
    const t_Edge &edge = sorted->edges[e];
    if (edge.origin < nodes && S[edge.origin] != 0 && S[edge.destination] != 0)
      listed.push_back(edge);
  }
  RemoveListedBelowMinor(sorted->graph, nodes, S, count, listed);
}

static int SortedComponents(const t_SortedGraph *sorted, int nodes, int *S, scalar major,
                            scalar minor)
{
  const t_Graph *graph = sorted->graph;
  // A union-find with path halving. Each union links the larger root under the smaller, so a root
  // is always the smallest index in its set.
  std::vector<int> component(nodes, -1), parent(nodes);
  std::iota(parent.begin(), parent.end(), 0);
  auto root = [&parent](int a) {
    while (parent[a] != a)
      a = parent[a] = parent[parent[a]];
    return a;
  };
  auto admitted = [&](int i) { return i < nodes && GetValueFromNode(graph, i) >= major; };
  // A non-positive minor joins all admitted nodes into a single component, rooted at the first
  // one.
  if (minor <= 0) {
    int first = -1;
    for (int i = 0; i < nodes; i++)
      if (admitted(i)) {
        if (first < 0)
          first = i;
        parent[i] = first;
      }
  } else {
    int passing = EdgesAtLeast(sorted, minor);
    // Only edges at or above minor whose ends both reach major join components.
    for (int e = 0; e < passing; e++) {
      const t_Edge &edge = sorted->edges[e];
      if (!admitted(edge.origin) || !admitted(edge.destination))
        continue;
      int a = root(edge.origin), b = root(edge.destination);
      if (a != b)
        parent[std::max(a, b)] = std::min(a, b);
    }
  }
  int count = 0;
  std::vector<int> number(nodes, -1);
  // Components are numbered in order of their smallest node. The tie rule in SelectBestComponent
  // therefore keeps the component whose smallest node is lowest.
  for (int i = 0; i < nodes; i++) {
    if (!admitted(i))
      continue;
    int r = root(i);
    if (number[r] < 0)
      number[r] = count++;
    component[i] = number[r];
  }
  return SelectBestComponent(graph, nodes, S, component.data(), count);
}

static int SortedChain(const t_SortedGraph *sorted, int nodes, int *S, scalar major, scalar minor)
{
  const t_Graph *graph = sorted->graph;
  const int none = -1;
  // The admitted nodes not yet selected, in ascending order: where a pair
  // without an edge (value 0) is looked for.
  std::vector<int> next(nodes, none), previous(nodes, none);
  int head = none, tail = none;
  for (int i = 0; i < nodes; i++) {
    if (TruncatedNode(graph, i) < major)
      continue;
    previous[i] = tail;
    (tail == none ? head : next[tail]) = i;
    tail = i;
  }
  // Marks the nodes still in the list, so take unlinks a node only once and skips nodes that were
  // never listed.
  std::vector<char> listed(nodes, 0);
  for (int i = head; i != none; i = next[i])
    listed[i] = 1;
  auto take = [&](int a) {
    S[a] = 1;
    if (!listed[a])
      return;
    listed[a] = 0;
    (previous[a] != none ? next[previous[a]] : head) = next[a];
    if (next[a] != none)
      previous[next[a]] = previous[a];
  };
  int last = ChainStart(graph, nodes);
  take(last);
  int count = 1;
  for (;;) {
    int best = -1, chosen = none;
    // Scans only the nodes joined to last by a nonzero edge. The lower index wins on equal
    // truncated values, matching the first-index rule of SelectChain.
    for (int e = sorted->first_neighbour[last]; e < sorted->first_neighbour[last + 1]; e++) {
      int j = sorted->neighbour[e];
      if (j >= nodes || S[j] != 0 || TruncatedNode(graph, j) < major)
        continue;
      int v = (int)sorted->neighbour_value[e];
      if (v >= minor && (v > best || (v == best && j < chosen))) {
        best = v;
        chosen = j;
      }
    }
    // An absent pair counts as value 0. When 0 reaches minor and no neighbour scored above 0, the
    // first listed node with no edge to last is also a candidate. It wins when no neighbour
    // qualified or its index is lower.
    if (0 >= minor && 0 >= best) {
      int j = head;
      while (j != none && GetValueFromEdge(graph, last, j) != 0)
        j = next[j];
      if (j != none && (best < 0 || j < chosen))
        chosen = j;
    }
    if (chosen == none)
      return count;
    take(chosen);
    last = chosen;
    count++;
  }
}

// Takes graph_selection before the thresholds, unlike SelectWithGraph.
int SelectWithSortedGraph(const t_Parameters *parm, const t_SortedGraph *sorted, int nodes, int *S,
                          int graph_selection, scalar major_threshold, scalar minor_threshold)
{
  const t_Graph *graph = sorted->graph;
  CheckNodes(graph, nodes, "SelectWithSortedGraph");
  for (int i = 0; i < nodes; i++)
    S[i] = 0;
  int count = 0;
  switch (graph_selection) {
  case MajorMinorThreshold:
    // node_order is descending, so the scan stops at the first node below major. Indices at or
    // above nodes are skipped without stopping.
    for (int k = 0; k < sorted->nodes; k++) {
      int i = sorted->node_order[k];
      if (GetValueFromNode(graph, i) < major_threshold)
        break;
      if (i < nodes) {
        S[i] = 1;
        count++;
      }
    }
    PrintBefore(parm, count);
    SortedRemoval(sorted, nodes, S, minor_threshold, &count);
    PrintAfter(parm, count);
    break;
  case MinorThreshold: {
    if (minor_threshold <= 1e-6)
      return SelectAll(parm, nodes, S);
    // Both ends of every edge in the prefix at or above minor are selected.
    int passing = EdgesAtLeast(sorted, minor_threshold);
    for (int e = 0; e < passing; e++)
      if (sorted->edges[e].origin < nodes)
        S[sorted->edges[e].origin] = S[sorted->edges[e].destination] = 1;
    count = (int)std::count(S, S + nodes, 1);
    PrintBefore(parm, count);
    SortedRemoval(sorted, nodes, S, minor_threshold, &count);
    PrintAfter(parm, count);
    break;
  }
  case MinorConnectedSubgraph:
  case MajorMinorConnectedSubgraph:
    count = SortedComponents(sorted, nodes, S, major_threshold, minor_threshold);
    break;
  case MinorThresholdChain:
  case MajorMinorThresholdChain:
    count = SortedChain(sorted, nodes, S, major_threshold, minor_threshold);
    break;
  default:
    OnErrorExit(UNSPECIFIED_ERROR, "I should not be here...");
  }
  return AtLeastOne(graph, nodes, S, count);
}
