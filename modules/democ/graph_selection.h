#ifndef MODULES_DEMOC_GRAPH_SELECTION_H
#define MODULES_DEMOC_GRAPH_SELECTION_H

// Selection of nodes from a vote graph by a pair of thresholds, a major one on
// node values and a minor one on edge values (library democ_feat). A
// selection S holds one int per node, 1 = selected, 0 = not. The methods
// (t_GraphSelection, core/parameter_enums.h):
//
//   MajorMinorThreshold      the nodes whose value is >= major, thinned by
//                            RemoveWithMinorThreshold
//   MinorThreshold           minor <= 1e-6: every node. Otherwise both ends of
//                            every edge >= minor, thinned by
//                            RemoveWithMinorThreshold
//   (Major)MinorConnectedSubgraph
//                            the component (ConnectedComponents, vote_graph.h)
//                            with the largest sum of node values, the first
//                            of equal sums
//   (Major)MinorThresholdChain
//                            from the node of largest value, repeatedly the
//                            node whose edge to the node added last is the
//                            largest, provided it is >= minor, among the
//                            unselected nodes whose value is >= major; values
//                            truncated to whole numbers, the first of equal
//                            ones
//   AllGraphs                no method of its own: stops the run (code 2)
//
// Whatever the method, a selection that would be empty is the single node of
// largest value (the first of equal values), so at least one node is always
// selected. The pairs of methods differ only in the thresholds that the
// threshold evaluations try (the "Minor" ones only a major threshold of 0).
//
// Pairs without an edge have the value 0 everywhere: they are edges of value
// 0 for the removal below and for chains with minor <= 0. Edges of equal
// value are taken in the order of their origin, then their destination.
// With "Show all progress", MajorMinorThreshold and MinorThreshold print
// "Selected before/after: b/a" on standard output.

#include "core/parameter_enums.h"
#include "core/parameters.h"
#include "core/types.h"
#include "modules/democ/vote_graph.h"

// Report name of a method ("MajorMinorThreshold").
const char *GraphSelectionName(int method);

// Fills S (nodes ints) by the method and returns the number of selected
// nodes, at least 1. nodes must be 1 .. graph->nodes (else code 6). Reads
// "Show all progress" of parm.
int SelectWithGraph(const t_Parameters *parm, const t_Graph *graph, int nodes, int *S,
                    scalar major_threshold, scalar minor_threshold, int graph_selection);

// Thins the selection subspace (features ints, 1 = selected) in place: walks
// the pairs of selected nodes whose edge value is below minor_threshold by
// increasing value, and for each pair whose two ends are still selected
// deselects the end with the smaller node value (the origin, the higher
// node number, on equal values), while more than one node is selected.
// *selected is the count of selected nodes and is kept up to date. Does
// nothing when minor_threshold <= 0. Pairs without an edge (value 0) are
// walked without being listed, so the cost is O(selected + edges) besides
// the sort of the listed edges.
void RemoveWithMinorThreshold(const t_Graph *graph, int features, int *subspace,
                              scalar minor_threshold, int *selected);

// qsort comparator of t_Edge records by value, ascending (-1, 0, 1).
int CompareEdges(const void *edge_1, const void *edge_2);

// (1 + performance) / (1 + no_reduction_performance) when
// no_reduction_performance > -1, else performance unchanged.
scalar PerformanceAsPercentage(scalar performance, scalar no_reduction_performance);

// ---------------------------------------------------------------------------
// The graph sorted once for many selections ("Select with sorted graph"):
// SelectWithSortedGraph gives exactly the selection of SelectWithGraph, but a
// threshold pair costs about the nodes and edges that pass it instead of the
// whole graph, and chains follow adjacency lists.

struct t_SortedGraph {
  const t_Graph *graph;  // read, not owned: it must outlive the sorted graph
  int nodes;
  int *node_order;       // nodes by decreasing value, equal values by number
  t_Edge *edges;         // edges (value not 0) by decreasing value, then by
                         // decreasing origin and destination
  int edge_count;
  int *first_neighbour;  // nodes + 1 offsets into neighbour
  int *neighbour;        // each node's adjacent nodes, both directions
  scalar *neighbour_value;
};

// Sorts the graph's nodes and edges and builds its adjacency lists. The
// caller releases the result with FreeSortedGraph. Allocation failures stop
// the run (code 4).
void SortGraphByValue(const t_Graph *graph, t_SortedGraph *sorted);
void FreeSortedGraph(t_SortedGraph *sorted);
// SelectWithGraph on the sorted graph: the same S and count.
int SelectWithSortedGraph(const t_Parameters *parm, const t_SortedGraph *sorted, int nodes, int *S,
                          int graph_selection, scalar major_threshold, scalar minor_threshold);

#endif
