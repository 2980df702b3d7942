#ifndef SELECTION_SINGLE_LABEL_SL_SELECTION_H
#define SELECTION_SINGLE_LABEL_SL_SELECTION_H

#include <utility>
#include <vector>

#include "core/parameters.h"
#include "core/types.h"

// Instance selection for a single-label training set: every member writes a
// 0/1 selection vector of n entries and returns the number it selected.

// The training set as the members see it. index: sparse index lists of the
// rows (absent for dense rows); weights: an integer weight per input used in
// every distance (absent: all 1). lists: per instance all instances by
// increasing distance; distances: the matrix of distances. Both are optional;
// lists built with leave-one-out carry the instance itself last and a large
// diagonal, lists built without it carry it first. The members never rely on
// either: an instance's distance to itself is 0 and its own entry is skipped.
struct t_SLSet {
  scalar **x;
  int n;
  int d;
  const int *labels;
  int classes;
  int **index;
  const int *weights;
  cachecell **lists;
  scalar **distances;
};

// Selects, from a cleared selection, one instance drawn uniformly from each
// class that has instances; returns the number of classes that have some.
int SelectOneRandomSampleFromEveryClass(int *selection, int n, const int *labels, int classes);

// Runs the selection algorithm `algorithm` (t_InstanceSelection) on the set
// (*x, *n, *labels). *selection holds n entries; only SMOTE replaces the set,
// the count and the labels (and then reallocates the selection, or leaves it
// absent for an empty set). ratio: the share RANDOM keeps. minority: the
// class the imbalance methods protect; minority_start: CNN starts from it.
// A member that keeps fewer instances than there are classes is replaced by
// one random instance per class; otherwise a class that has instances but
// none selected gets one random instance of it. Returns the number selected.
int InstanceSelectionAlgorithm(t_Parameters *p, int algorithm, int **selection, scalar ***x,
                               int *n, int d, scalar ratio, int **labels, int classes,
                               int **index, cachecell **lists, scalar **distances, int minority,
                               int minority_start, const int *weights);

// Stops the run when the algorithm cannot run with these settings: a wrong
// k, a missing "Resampling", an algorithm that is refused or not available.
// Callers that pick algorithms during a search check every candidate first.
void CheckInstanceSelectionSettings(const t_Parameters *p, int algorithm, int classes,
                                    bool has_weights, bool sparse);

// Members. S is the selection; members that work on a given selection
// (Drop3, ICFAlgorithm) start from the one passed in.
int Drop3(t_Parameters *p, const t_SLSet *set, int *S, bool drop2);
int ICFAlgorithm(t_Parameters *p, const t_SLSet *set, int *S);
int MSSAlgorithm(t_Parameters *p, const t_SLSet *set, int *S);
int ReducedNearestNeighbor(t_Parameters *p, const t_SLSet *set, int *S);
// IB3 visits the instances in index order, or with "IB3 random order" in a
// seeded shuffle.
int IB3Algorithm(t_Parameters *p, const t_SLSet *set, int *S);
int RandomSelection(t_Parameters *p, int n, int *S, scalar ratio);
int PSRCGAlgorithm(t_Parameters *p, const t_SLSet *set, int *S);
int RobustDT(t_Parameters *p, const t_SLSet *set, int *S);
int ConsensusFilter(t_Parameters *p, const t_SLSet *set, int *S);
int PatternSelectionAlgorithm(t_Parameters *p, const t_SLSet *set, int *S);
// eligible: when given, only those instances may be added, in shuffled order.
// One pass, or with "CNN repeat passes" seeded passes until one adds nothing
// (also in CNNAndTomekLinks and OneSidedSelection); "Tomek links mutual"
// makes their Tomek pairs mutual.
int CondensedNearestNeighborRule(t_Parameters *p, const t_SLSet *set, int *S, bool minority_start,
                                 int minority, const int *eligible, int k);
int CNNAndTomekLinks(t_Parameters *p, const t_SLSet *set, int *S, int minority, int k);
int OneSidedSelection(t_Parameters *p, const t_SLSet *set, int *S, int minority, int k);
int EntropyInstanceSelection(t_Parameters *p, const t_SLSet *set, int *S);
int RandomUndersampling(t_Parameters *p, const t_SLSet *set, int *S, int minority);
int GeneralizedCondensedNearestNeighborRule(t_Parameters *p, const t_SLSet *set, int *S);
int RelativeNeighborhoodGraphEditing(t_Parameters *p, const t_SLSet *set, int *S);
int MinimalConsistentSet(t_Parameters *p, const t_SLSet *set, int *S);

// Pairs (i, j) of selected instances where j is i's nearest selected
// instance other than itself and of another class, ordered by i. With mutual
// only the Tomek links proper: i is also j's nearest, each pair once, i < j.
std::vector<std::pair<int, int>> GetTomekLinks(const t_SLSet *set, const int *S, bool mutual);
// The Tomek step of CNNTL and OSS: of each pair of GetTomekLinks (mutual
// with "Tomek links mutual") the members not of the minority class are
// unselected. Returns the number still selected.
int RemoveTomekLinkMembers(const t_Parameters *p, const t_SLSet *set, int *S, int minority);

// IB3's tests of a saved instance's record against its class frequency:
// acceptable when the lower bound of its success ratio (z = 0.9) exceeds the
// upper bound of the frequency; droppable when the upper bound of the ratio
// (z = 0.7) is below the lower bound of the frequency.
bool IsAcceptable(int attempts, scalar success_ratio, scalar frequency, int seen);
bool IsDroppable(int attempts, scalar success_ratio, scalar frequency, int seen);

// Adjacency lists of the proximity graphs over all instances of the set.
std::vector<std::vector<int>> GabrielGraph(const t_SLSet *set);
std::vector<std::vector<int>> RelativeNeighborhoodGraph(const t_SLSet *set);
// Index of the first maximum of v; 0 for fewer than 2 entries.
int VectorMaxIndex(const int *v, int n);

// Wilson editing of the selection S: every selected instance that its k
// nearest other selected instances misclassify is unselected, in index order,
// unless it is the last of its class in class_counts (which drops with each
// removal). Prints the reduction when "Verbose" reaches verbose_level.
int WilsonEditing(t_Parameters *p, const t_SLSet *set, int *S, int *class_counts,
                  int verbose_level);

// Shared helpers of the members.

// Distance between instances i and j; 0 for i == j.
scalar SLDistance(const t_SLSet *set, int i, int j);
// The k nearest selected instances of instance r (slots, -1 when unfilled,
// with their distances when given), closest first, ties by index. With
// include_self a selected r stands first; otherwise r is never a neighbour.
// Returns the number of slots filled.
int SLNeighbours(const t_SLSet *set, const int *S, int r, int k, bool include_self, int *slots,
                 scalar *distances);
// Class that the k nearest selected instances give instance r (majority,
// ties to the lowest class; "k-NN with weighted votes" applies).
int SLClassify(const t_Parameters *p, const t_SLSet *set, const int *S, int r, int k,
               bool include_self);
// Class that the filled slots (with their distances) vote for.
int VoteOfSlots(const t_Parameters *p, const t_SLSet *set, const int *slots,
                const scalar *distances, int k);
// Distance from instance i to the nearest selected instance of another
// class; 1e21 when there is none.
scalar NearestEnemyDistance(const t_SLSet *set, const int *S, int i);
// reachable[j]: size of j's local set (the selected instances nearer than its
// nearest selected enemy, or its k nearest when it has none); coverage[m]:
// the number of local sets that m belongs to.
void ComputeReachableAndCoverage(const t_Parameters *p, const t_SLSet *set, const int *S,
                                 int *reachable, int *coverage);
std::vector<int> ClassCounts(const t_SLSet *set, const int *S);
int CountSelection(const int *S, int n);

// Neighbour lists (and distances) that a member builds because the caller
// gave none it can use; released when the holder goes out of scope.
struct t_BuiltLists {
  cachecell **lists = nullptr;
  scalar **distances = nullptr;
  int n = 0;
  t_BuiltLists() = default;
  t_BuiltLists(const t_BuiltLists &) = delete;
  t_BuiltLists &operator=(const t_BuiltLists &) = delete;
  ~t_BuiltLists();
};
// The set with lists (and, with matrix, distances) present, built into
// holder when absent.
t_SLSet WithNeighbourLists(const t_SLSet *set, bool matrix, t_BuiltLists *holder);

#endif
