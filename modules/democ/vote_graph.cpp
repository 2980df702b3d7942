// The vote graph's two stores, its filling and the operations that read it.
#include "modules/democ/vote_graph.h"

#include <climits>
#include <cstdio>
#include <numeric>
#include <vector>

#include "core/errors.h"
#include "core/memory.h"

// The triangle's n(n-1)/2 floats plus one row pointer per node, all in unsigned 64-bit arithmetic
// so that large node counts do not wrap an int. For example, 4 nodes give 6 floats of 4 bytes plus
// 4 row pointers.
uint64_t DenseVoteGraphBytes(int64_t nodes)
{
  // Below one node the answer is 0, which keeps nodes - 1 from going negative in the unsigned
  // product.
  if (nodes < 1)
    return 0;
  // n(n-1) is always even, so halving after the multiplication is exact.
  return (uint64_t)nodes * (uint64_t)(nodes - 1) / 2 * sizeof(float) +
         (uint64_t)nodes * sizeof(float *);
}

void CreateVoteGraph(t_Graph *graph, int nodes, bool edge_list)
{
  if (nodes < 1)
    OnErrorExit(INVALID_ARGUMENTS, "CreateVoteGraph: a graph needs at least one node");
  *graph = t_Graph{};
  graph->nodes = nodes;
  graph->node_list = (float *)AllocateMemory(nodes, sizeof(float), "CreateVoteGraph: node_list");
  for (int i = 0; i < nodes; i++)
    graph->node_list[i] = 0;
  if (edge_list) {
    graph->use_edge_list = true;
    // The sparse store starts with room for 100 edges and 256 index slots; slot_count must stay a
    // power of two because FindSlot masks with slot_count - 1.
    graph->edge_capacity = 100;
    graph->edge_list = (t_Edge *)AllocateMemory(graph->edge_capacity, sizeof(t_Edge),
                                                "CreateVoteGraph: edge_list");
    graph->slot_count = 256;
    graph->edge_slots = (int *)AllocateMemory(graph->slot_count, sizeof(int),
                                              "CreateVoteGraph: edge_slots");
    for (int64_t s = 0; s < graph->slot_count; s++)
      graph->edge_slots[s] = 0;
    return;
  }
  graph->use_dense_matrix = true;
  graph->adjacency_matrix = (float **)AllocateMemory(nodes, sizeof(float *),
                                                     "CreateVoteGraph: adjacency_matrix");
  for (int i = 0; i < nodes; i++) {
    // Row 0 holds no pair; it still gets a block so that every row is owned.
    graph->adjacency_matrix[i] = (float *)AllocateMemory(i > 0 ? i : 1, sizeof(float),
                                                         "CreateVoteGraph: adjacency_matrix[i]");
    for (int j = 0; j < i; j++)
      graph->adjacency_matrix[i][j] = 0;
  }
}

void CreateVoteGraphFor(const t_Parameters *p, t_Graph *graph, int nodes)
{
  // The setting in bytes, for example 1.5 GB is about 1.61e9 bytes; 20000 nodes need about 800 MB
  // of triangle, so they stay dense.
  double limit = p->max_adjacency_matrix_size_gb * (double)(1u << 30);
  bool sparse = p->use_edge_list_for_vote_graph || (double)DenseVoteGraphBytes(nodes) > limit;
  CreateVoteGraph(graph, nodes, sparse);
}

// Releases what the store flags say is in use, then clears the record so its pointers and flags no
// longer refer to freed blocks.
void FreeVoteGraph(t_Graph *graph)
{
  FreeMemory((void **)&graph->node_list);
  if (graph->use_dense_matrix) {
    for (int i = 0; i < graph->nodes; i++)
      FreeMemory((void **)&graph->adjacency_matrix[i]);
    FreeMemory((void **)&graph->adjacency_matrix);
  }
  if (graph->use_edge_list) {
    FreeMemory((void **)&graph->edge_list);
    FreeMemory((void **)&graph->edge_slots);
  }
  *graph = t_Graph{};
}

static void CheckNode(const t_Graph *graph, int node, const char *where)
{
  if (node < 0 || node >= graph->nodes) {
    char message[160];
    snprintf(message, sizeof message, "%s: node %d outside 0..%d", where, node, graph->nodes - 1);
    OnErrorExit(INVALID_ARGUMENTS, message);
  }
}

// ---------------------------------------------------------------------------
// The sparse store's index: the pair (origin, destination) hashed to a slot,
// collisions resolved by the next slot.

static uint64_t PairHash(int origin, int destination)
{
  // Origin fills the high 32 bits and destination the low 32, so distinct pairs give distinct
  // keys; the shifts and multiplications mix the high bits into the low ones that FindSlot keeps.
  uint64_t key = ((uint64_t)(uint32_t)origin << 32) | (uint32_t)destination;
  key ^= key >> 33;
  key *= 0xff51afd7ed558ccdULL;
  key ^= key >> 33;
  key *= 0xc4ceb9fe1a85ec53ULL;
  key ^= key >> 33;
  return key;
}

// The slot that holds the pair, or the empty slot where it would go.
static int64_t FindSlot(const t_Graph *graph, int origin, int destination)
{
  // Linear probing that wraps at the end of the table. It always ends, because the index is kept
  // at more than twice the number of edges, so an empty slot exists.
  int64_t mask = graph->slot_count - 1;
  int64_t s = (int64_t)(PairHash(origin, destination) & (uint64_t)mask);
  while (graph->edge_slots[s] != 0) {
    // Slots hold edge number + 1, so that 0 can mark an empty slot.
    const t_Edge &e = graph->edge_list[graph->edge_slots[s] - 1];
    if (e.origin == origin && e.destination == destination)
      return s;
    s = (s + 1) & mask;
  }
  return s;
}

// Doubling keeps slot_count a power of two. Every edge must be placed again because its slot
// depends on the mask; the edges are distinct pairs, so each FindSlot lands on an empty slot.
static void GrowIndex(t_Graph *graph)
{
  FreeMemory((void **)&graph->edge_slots);
  graph->slot_count *= 2;
  graph->edge_slots =
    (int *)AllocateMemory(graph->slot_count, sizeof(int), "AddEdgeVote: edge_slots");
  for (int64_t s = 0; s < graph->slot_count; s++)
    graph->edge_slots[s] = 0;
  for (int e = 0; e < graph->edges; e++) {
    int64_t s = FindSlot(graph, graph->edge_list[e].origin, graph->edge_list[e].destination);
    graph->edge_slots[s] = e + 1;
  }
}

static void AddSparseEdge(t_Graph *graph, int origin, int destination, scalar weight)
{
  int64_t s = FindSlot(graph, origin, destination);
  // A pair already recorded only gains weight; no new record or slot is taken.
  if (graph->edge_slots[s] != 0) {
    graph->edge_list[graph->edge_slots[s] - 1].value += weight;
    return;
  }
  // The count stops at INT_MAX - 1 because a slot stores edges + 1 in an int.
  if (graph->edges == INT_MAX - 1)
    OnErrorExit(MEMORY_ERROR, "AddEdgeVote: more edges than the edge list can number");
  if (graph->edges == graph->edge_capacity) {
    // The capacity doubles in 64 bits and is clamped to the same limit the edge count has.
    int64_t capacity = (int64_t)graph->edge_capacity * 2;
    if (capacity > INT_MAX - 1)
      capacity = INT_MAX - 1;
    graph->edge_list = (t_Edge *)ResizeMemory(graph->edge_list, capacity, sizeof(t_Edge),
                                              "AddEdgeVote: edge_list");
    graph->edge_capacity = (int)capacity;
  }
  graph->edge_list[graph->edges] = t_Edge{origin, destination, weight};
  graph->edge_slots[s] = ++graph->edges;
  // The index grows when the load passes one half. For example, the 129th edge with 256 slots
  // gives 258 > 256, so the index becomes 512 slots.
  if ((int64_t)graph->edges * 2 > graph->slot_count)
    GrowIndex(graph);
}

// ---------------------------------------------------------------------------

void AddNodeVote(t_Graph *graph, int node, scalar weight)
{
  CheckNode(graph, node, "AddNodeVote");
  // The sum is stored back as float, the node list's type.
  graph->node_list[node] = (float)(graph->node_list[node] + weight);
}

void AddNodeVotes(t_Graph *graph, const int *list, int count, scalar weight)
{
  for (int k = 0; k < count; k++)
    AddNodeVote(graph, list[k], weight);
}

void AddEdgeVote(t_Graph *graph, int i, int j, scalar weight)
{
  CheckNode(graph, i, "AddEdgeVote");
  CheckNode(graph, j, "AddEdgeVote");
  if (i == j)
    OnErrorExit(INVALID_ARGUMENTS, "AddEdgeVote: an edge needs two different nodes");
  // The larger node is the origin: it is the dense row and the sparse key's high half, so (2,5)
  // and (5,2) reach the same cell or record.
  int origin = i > j ? i : j, destination = i > j ? j : i;
  if (graph->use_dense_matrix) {
    float &cell = graph->adjacency_matrix[origin][destination];
    cell = (float)(cell + weight);
  } else {
    AddSparseEdge(graph, origin, destination, weight);
  }
}

void AddCoSelectionEdges(t_Graph *graph, const int *list, int count, scalar weight)
{
  // Since b < a, each unordered pair gets one vote. For example, {3,1,4} votes (1,3), (4,3) and
  // (4,1); a node listed twice stops the run in AddEdgeVote.
  for (int a = 0; a < count; a++)
    for (int b = 0; b < a; b++)
      AddEdgeVote(graph, list[a], list[b], weight);
}

scalar GetValueFromNode(const t_Graph *graph, int node)
{
  // The caller must pass a node in 0 .. nodes-1; unlike the votes, this read has no range check.
  return graph->node_list[node];
}

scalar GetValueFromEdge(const t_Graph *graph, int i, int j)
{
  if (i == j)
    return 0;
  int origin = i > j ? i : j, destination = i > j ? j : i;
  if (graph->use_dense_matrix)
    return graph->adjacency_matrix[origin][destination];
  // FindSlot gives either the pair's slot or the empty slot where it would go; an empty slot holds
  // 0, so a missing pair reads as 0.
  int slot = graph->edge_slots[FindSlot(graph, origin, destination)];
  return slot != 0 ? graph->edge_list[slot - 1].value : 0;
}

int GetListOfNodeValues(const t_Graph *graph, scalar *values)
{
  for (int i = 0; i < graph->nodes; i++)
    values[i] = graph->node_list[i];
  return graph->nodes;
}

int GetListOfEdgeValues(const t_Graph *graph, scalar **values, bool *has_absent_pairs)
{
  std::vector<scalar> present;
  // The dense store scans the whole triangle, O(n²); the sparse one reads only its records. Both
  // skip values of 0, so a sparse record whose votes summed to 0 counts as no edge.
  if (graph->use_dense_matrix) {
    for (int i = 1; i < graph->nodes; i++)
      for (int j = 0; j < i; j++)
        if (graph->adjacency_matrix[i][j] != 0)
          present.push_back(graph->adjacency_matrix[i][j]);
  } else {
    for (int e = 0; e < graph->edges; e++)
      if (graph->edge_list[e].value != 0)
        present.push_back(graph->edge_list[e].value);
  }
  if (has_absent_pairs != NULL) {
    // For example, 4 nodes have 6 pairs; 5 nonzero values then set *has_absent_pairs.
    int64_t pairs = (int64_t)graph->nodes * (graph->nodes - 1) / 2;
    *has_absent_pairs = (int64_t)present.size() < pairs;
  }
  *values = AllocateScalarVector(present.size(), "GetListOfEdgeValues: values");
  for (size_t e = 0; e < present.size(); e++)
    (*values)[e] = present[e];
  return (int)present.size();
}

// ---------------------------------------------------------------------------
// Components by union-find over the passing edges.

static int FindRoot(std::vector<int> &parent, int a)
{
  // Path halving: each step points a node at its grandparent, which shortens later searches.
  while (parent[a] != a) {
    parent[a] = parent[parent[a]];
    a = parent[a];
  }
  return a;
}

static void Join(std::vector<int> &parent, int a, int b)
{
  a = FindRoot(parent, a);
  b = FindRoot(parent, b);
  // The lower node stays the root, so roots are the components' lowest nodes.
  if (a < b)
    parent[b] = a;
  else if (b < a)
    parent[a] = b;
}

int ConnectedComponents(const t_Graph *graph, int nodes, int *component_sizes, int *component,
                        scalar minor, scalar major)
{
  std::vector<char> in(nodes);
  std::vector<int> parent(nodes);
  std::iota(parent.begin(), parent.end(), 0);
  // The lowest node that passes major; it becomes the shared root when every pair is joined.
  int first = -1;
  for (int i = 0; i < nodes; i++) {
    in[i] = GetValueFromNode(graph, i) >= major;
    if (in[i] && first < 0)
      first = i;
  }
  // Joining every passing node to the lowest one keeps the rule that roots are the lowest nodes.
  // When no node passes, first stays -1 but is never written.
  if (minor <= 0) {
    for (int i = 0; i < nodes; i++)
      if (in[i])
        parent[i] = first;
  } else if (graph->use_dense_matrix) {
    for (int i = 1; i < nodes; i++)
      if (in[i])
        for (int j = 0; j < i; j++)
          if (in[j] && graph->adjacency_matrix[i][j] >= minor)
            Join(parent, i, j);
  } else {
    for (int e = 0; e < graph->edges; e++) {
      const t_Edge &edge = graph->edge_list[e];
      // edge.origin < nodes keeps out nodes beyond the count asked for; since origin >
      // destination, destination is then in range too.
      if (edge.origin < nodes && in[edge.origin] && in[edge.destination] && edge.value >= minor)
        Join(parent, edge.origin, edge.destination);
    }
  }
  int count = 0;
  std::vector<int> number(nodes, -1);
  for (int i = 0; i < nodes; i++) {
    component[i] = -1;
    component_sizes[i] = 0;
  }
  // Nodes are visited in ascending order and a root is its component's lowest node, so numbers
  // follow the lowest nodes. Example: nodes 1 and 3 joined, 4 alone, 0 and 2 out give component
  // [-1,0,-1,0,1], sizes [2,1,0,0,0] and a return of 2.
  for (int i = 0; i < nodes; i++) {
    if (!in[i])
      continue;
    int root = FindRoot(parent, i);
    if (number[root] < 0)
      number[root] = count++;
    component[i] = number[root];
    component_sizes[component[i]]++;
  }
  return count;
}
