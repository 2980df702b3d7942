#ifndef SELECTION_INSTANCE_SELECTION_H
#define SELECTION_INSTANCE_SELECTION_H

#include "core/parameters.h"
#include "core/types.h"
#include "multilabel/ml_classifier.h"
#include "multilabel/mlknn.h"

// What a selection run receives besides the parameter record: the training
// set (or one stratum of it), the label imbalance figures, the buffers of
// neighbour counts the search may tune, the multi-label method and the test
// set for algorithms that report test figures while they run.
struct t_MLSelectionInput {
  t_MLTrainingSet train;
  scalar mean_ir;
  const scalar *ir_lbl;     // L per-label imbalance ratios
  int *ks;                  // L per-label neighbour counts (-1 = not set), or NULL
  int **la_ks;              // "LAML-kNN maximum number of clusters" rows of L counts, or NULL
  int method;               // t_MultiLabelMethod
  const t_MLInstances *test;
  int **test_labels;
  const int *test_n_labels;
};

// One stratum of a partitioned run. The member rows, label lists and index
// lists are those of the training set, not copies.
struct t_MLStratum {
  t_MLTrainingSet set;    // set.n members, room for "Subset size"
  int *home;              // member j is instance home[j] of the training set
  int *selection;         // what the algorithm selected, or absent
  int **label_selection;  // per-label rows of the stratum, or absent
};

// One selection run over a set: allocates the outputs it fills and returns
// the reduction; generations receives the generations performed. p is the
// run's own copy of the record, never the loaded one: a search may narrow the
// k range there and store the k, clusters and per-label interval it chose,
// which InstanceSelectionWithRun hands back as tuned values.
typedef scalar (*t_MLSelectionRun)(t_Parameters *p, const t_MLSelectionInput *in, int **selection,
                                   int ***label_selection, int *generations);

// The values a selection run tunes and the stages after it use: "ML-kNN k"
// and the k range the search may have fixed, "LAML-kNN number of clusters",
// "k-NN k" and the per-label k interval.
struct t_MLTunedValues {
  int ml_knn_k;
  int ml_knn_min_k;
  int ml_knn_max_k;
  int laml_knn_clusters;
  int k;
  int ml_ksnn_min_k;
  int ml_ksnn_max_k;
};

// The record's values of those settings.
t_MLTunedValues TunedValuesOf(const t_Parameters *p);
// A copy of the record carrying the tuned values: the record the stages after
// the selection use.
t_Parameters WithTunedValues(const t_Parameters *p, const t_MLTunedValues &tuned);

// Selects training instances with "ML instance selection algorithm", over
// random strata of "Subset size" when "Data partition method" asks for it.
// Both outputs must be absent on entry; they stay absent for "None" (every
// instance kept once). Returns the fraction of the training set removed;
// tuned receives the values the search chose. The record is left as loaded:
// the searches work on a record of their own.
scalar InstanceSelection(const t_Parameters *p, const t_MLSelectionInput *in, int **selection,
                         int ***label_selection, t_MLTunedValues *tuned);

// InstanceSelection with the given run in place of the algorithm dispatch.
//
// The run works on a private copy of the parameter record; strata run side by
// side, each on its own copy of the record and of the neighbour-count buffers.
// Afterwards the tuned values of stratum 0 (its per-label and per-cluster
// counts too, but not a per-label interval fitted to the stratum) become the
// run's: a rule that does not depend on which thread finishes last, and that
// makes a run of one stratum equal to the unpartitioned run. The reduction is the
// mean of the strata's reductions weighted by their sizes, so it is the
// fraction removed from the whole set. If nothing at all is selected, one
// instance drawn at random is kept and the reduction becomes (n - 1) / n.
scalar InstanceSelectionWithRun(const t_Parameters *p, const t_MLSelectionInput *in,
                                int **selection, int ***label_selection, t_MLSelectionRun run,
                                t_MLTunedValues *tuned);

// The dispatch: allocates the outputs the algorithm fills and runs it on the
// set. "None" allocates nothing and returns 0.
scalar InstanceSelectionAlgorithmML(t_Parameters *p, const t_MLSelectionInput *in,
                                    int **selection, int ***label_selection, int *generations);

// CHC's count of selected genes as a reduction: 1 - c / n, or 1 - c / (n L)
// for per-label chromosomes.
scalar ReductionFromCount(int count, int n, int L, bool per_label);

// ceil(n / S) strata of capacity S.
int NumberOfStrata(int n, int S);

// Allocates m empty strata of capacity S over the training set's layout.
t_MLStratum *AllocateStrata(const t_MLTrainingSet *train, int m, int S);
void FreeStrata(t_MLStratum **strata, int m);

// Fills the m strata: all instances in order when m is 1; otherwise a
// shuffled list dealt in blocks of floor(n / m), the rest to random strata
// that still have room.
void DataPartitionML(const t_Parameters *p, const t_MLTrainingSet *train, int m,
                     t_MLStratum *strata, int S);


// Writes the reduction lines (and the multi-selection histogram) of a
// selection into the output file.
void ShowMLInstanceSelectionInfo(const t_Parameters *p, int n, int L, const int *selection,
                                 int **label_selection, scalar reduction);

#endif
