#ifndef MODULES_DEMOC_VOTE_GRAPH_H
#define MODULES_DEMOC_VOTE_GRAPH_H

// The vote graph of the democratic methods (library democ_feat): one node per
// feature or instance, whose value counts the votes it received, and one edge
// value per pair of nodes, counting the votes the two received together.
//
// Ownership: the program that casts the votes creates the graph
// (CreateVoteGraph or CreateVoteGraphFor), fills it with AddNodeVote /
// AddNodeVotes and AddCoSelectionEdges (or AddEdgeVote), hands it to the
// threshold evaluations, which only read it, and releases it with
// FreeVoteGraph. The filling functions are not thread-safe: call them from
// one thread at a time (one critical section around a stratum's votes).
//
// Values are vote counts or weighted vote sums, expected to be 0 or above. A
// pair whose value is 0 has no edge: the dense store keeps 0 in its cell, the
// sparse store keeps no record for it, and every operation below treats the
// two alike.

#include <cstdint>

#include "core/parameter_enums.h"
#include "core/parameters.h"
#include "core/types.h"

// An edge between two nodes, origin > destination.
struct t_Edge {
  int origin;
  int destination;
  scalar value;
};

// The graph record. Exactly one of the two stores is in use:
//   dense  (use_dense_matrix): adjacency_matrix[i][j] for j < i, a lower
//          triangle of n(n-1)/2 floats; edge_list is absent and edges is 0.
//   sparse (use_edge_list): edge_list[0 .. edges-1] holds the pairs that have
//          received a vote, in the order of their first vote, found again
//          through an open-addressing index (edge_slots); adjacency_matrix is
//          absent.
struct t_Graph {
  int nodes;
  int edges;
  bool use_dense_matrix;
  bool use_edge_list;
  float **adjacency_matrix;
  t_Edge *edge_list;
  float *node_list;
  // the sparse store's room and index
  int edge_capacity;
  int *edge_slots;     // edge number + 1, 0 for an empty slot
  int64_t slot_count;  // a power of two, at least twice the number of edges
};

// Bytes of the dense lower triangle of n nodes, 4 · n(n-1)/2 plus the row
// pointers, in 64 bits.
uint64_t DenseVoteGraphBytes(int64_t nodes);

// A graph of nodes nodes (at least 1, else code 6) with every value 0, in the
// sparse store when edge_list is set, else in the dense one. Allocation
// failures stop the run (code 4).
void CreateVoteGraph(t_Graph *graph, int nodes, bool edge_list);
// The store the settings ask for: sparse with "Use edge list for vote graph"
// or when the dense triangle would take more than "Maximum adjacency matrix
// size (GB)" (2^30 bytes a GB), dense otherwise.
void CreateVoteGraphFor(const t_Parameters *p, t_Graph *graph, int nodes);
void FreeVoteGraph(t_Graph *graph);

// Votes. Node numbers outside 0 .. nodes-1 and a pair of a node with itself
// stop the run (code 6).
void AddNodeVote(t_Graph *graph, int node, scalar weight);
// The weight to each of the count nodes listed.
void AddNodeVotes(t_Graph *graph, const int *list, int count, scalar weight);
// The weight to the edge between i and j (either order).
void AddEdgeVote(t_Graph *graph, int i, int j, scalar weight);
// The weight to the edge of every pair of the count distinct nodes listed
// (the nodes one stratum's selection kept together): count(count-1)/2 edges,
// the sparse store gaining a record only for these pairs. Node values are
// not touched: add them with AddNodeVotes.
void AddCoSelectionEdges(t_Graph *graph, const int *list, int count, scalar weight);

// The value of a node.
scalar GetValueFromNode(const t_Graph *graph, int node);
// The value of the edge between i and j, i != j, either order; 0 when the
// pair has none.
scalar GetValueFromEdge(const t_Graph *graph, int i, int j);
// Writes the value of every node into values (nodes entries) and returns
// the number of nodes.
int GetListOfNodeValues(const t_Graph *graph, scalar *values);
// The values of the pairs that have an edge (value not 0), in a list
// allocated here (AllocateScalarVector; the caller releases it with
// FreeScalarVector), and their number. Pairs without an edge are not listed,
// so the list costs O(edges), not O(nodes²); *has_absent_pairs (when given)
// tells whether some pair has no edge, that is whether 0 is the value of a
// pair too.
int GetListOfEdgeValues(const t_Graph *graph, scalar **values, bool *has_absent_pairs);

// Connected components of the subgraph made of the nodes whose value is at
// least major, joined by the edges whose value is at least minor (with minor
// at or below 0 every pair of such nodes is joined, the pairs without an edge
// included, so they form one component). A node that passes major and has no
// passing edge is a component of its own: isolated nodes count. component
// (nodes ints) receives each node's component number, -1 for a node left
// out; component_sizes (nodes ints) the size of each component. Components
// are numbered in the order of their lowest node. Returns their number.
int ConnectedComponents(const t_Graph *graph, int nodes, int *component_sizes, int *component,
                        scalar minor, scalar major);

#endif
