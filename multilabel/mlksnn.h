#ifndef MULTILABEL_MLKSNN_H
#define MULTILABEL_MLKSNN_H

#include "core/parameters.h"
#include "core/types.h"
#include "multilabel/mlknn.h"

// ML-kNN with a neighbourhood size of its own for every label: the tables and
// the decision rule of ML-kNN, label l counting only its first ks[l]
// neighbours.
struct t_MLksNN {
  int *ks;          // per label; all -1 until the first training searches them
  scalar *prior;
  scalar **post_0;  // per label, capacity+1 likelihoods
  scalar **post_1;
  int capacity;     // largest k the tables hold; training grows them when a k is larger
  int L;
};

// The largest k that the searches and the evolved counts of a run can hand a
// per-label model: "ML-k'sNN maximum k", and the global k and its search range,
// which the perpendicular rows, the regularisation target and CHC's evolved
// counts draw from.
int LargestKInUse(const t_Parameters *p);

// Tables for L labels and every k up to LargestKInUse (or the largest initial
// k); ks copied from initial_ks, or all -1.
void CreateMLksNNClassifier(const t_Parameters *p, t_MLksNN *model, int L, const int *initial_ks);
void FreeMLksNN(t_MLksNN *model, int L);

// A negative "ML-k'sNN minimum k" asks for the interval around the global k
// that the ML-kNN search finds on the training set: [min + G, min(n, G + max)],
// shifted up when its lower end falls below 1. LAML-k'sNN ends the upper side
// at n - 1 before the shift. Returns a copy of the record that carries the
// interval (the record itself when the minimum is not negative), for the
// stage that trains with it; the record is left as loaded.
t_Parameters WithKPerLabelInterval(const t_Parameters *p, const t_MLTrainingSet *train,
                                   bool locally_adaptive);

// The record the k searches score with: the record itself, or, when no
// weight of the combined performance is set, a copy that weighs the Hamming
// loss alone (the measure ML-kNN's k is usually tuned by), so that the
// searches measure something.
t_Parameters WithKSearchMeasure(const t_Parameters *p);

// Searches the ks with GetKPerLabel at the first training (ks[0] = -1), then
// computes the priors and the per-label likelihoods.
void TrainMultiLabelKsNearestNeighbors(const t_Parameters *p, const t_MLTrainingSet *train,
                                       const int *selection, cachecell **cache, t_MLksNN *model,
                                       int **label_selection);

// The model's tables as an ML-kNN model for its largest k.
t_MLkNN MLksNNTables(const t_MLksNN *model, int L);

// Grows the tables of every label so that they hold every k up to k (a
// record may be trained on fewer labels than it holds).
void GrowMLksNNTables(t_MLksNN *model, int k);

// Largest of the first L entries.
int LargestK(const int *ks, int L);

#endif
