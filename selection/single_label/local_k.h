#ifndef SELECTION_SINGLE_LABEL_LOCAL_K_H
#define SELECTION_SINGLE_LABEL_LOCAL_K_H

#include <vector>

#include "core/parameters.h"
#include "core/types.h"

// A neighbour count per prototype: a query is classified with the count of
// its nearest selected training instance. For each selected instance u the
// counts in ["Minimum local k", "Maximum local k"] are tried on the instances
// in whose neighbourhood u lies and the best is written into local_k[u];
// "Local k lambda" (or a cross-validated k) where nothing can be measured.
// selection: n multiplicities or absent (all selected once). use_store keeps
// neighbour lists across calls (rebuilt with first_call or when the data
// differ); the store is shared by the process and calls are serialised.
void OptimalLocalK(t_Parameters *p, int *local_k, scalar **x, int n, const int *labels,
                   bool use_store, int d, int classes, int minority, const int *selection,
                   bool first_call, const scalar *scales, int **index);



// Neighbour lists with their distances: row i holds instances by increasing
// distance from i (the distance to j divided by j's scale when scales are
// given), i itself first, ties in random order.
struct t_LocalKLists {
  int n = 0;
  std::vector<std::vector<cachecell>> lists;
  std::vector<std::vector<scalar>> distances;
};
void BuildLocalKLists(t_LocalKLists *store, scalar **x, int n, int d, const scalar *scales,
                      int **index);

// Classifies a query whose neighbours are list[0 .. length-1] (distances
// beside them): each selected instance (selection absent: all, once) fills up
// to its multiplicity of the K slots; "k-NN with weighted votes" and
// "Symmetric k-NN" (store needed) apply; the first class with most votes
// wins. *margin receives the "Margin method" margin for true_label.
int kNearestNeighbourLargeCache(const t_Parameters *p, const cachecell *list,
                                const scalar *list_distances, int length, const int *selection,
                                int *slots, const int *labels, int K, int classes,
                                scalar *margin, int true_label, const t_LocalKLists *store);

// Folds of the k-FOLDCV estimate: fold f holds positions f*s .. (f+1)*s - 1
// of the shuffled order, s = ceil(n/F), clipped to n. Returns the first
// position and writes the end (exclusive).
int LocalKFold(int n, int folds, int f, int *end);

// Artificial instances around every instance: for each of its nearest other
// instances ("neighbours" of them, in order, up to the first one of another
// class) "copies" rows x + u*f*(neighbour - x), a fresh u per input, f = 1
// for a neighbour of x's class and 0.5 otherwise; each takes x's label.
void SMOTEPopulate(std::vector<std::vector<scalar>> *rows, std::vector<int> *row_labels,
                   scalar **x, int n, const int *labels, int d, int copies, int classes,
                   int neighbours);

#endif
