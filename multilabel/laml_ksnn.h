#ifndef MULTILABEL_LAML_KSNN_H
#define MULTILABEL_LAML_KSNN_H

#include "core/parameters.h"
#include "core/types.h"
#include "multilabel/laml_knn.h"
#include "multilabel/mlknn.h"

// LAML-kNN whose clusters each hold an ML-k'sNN model: a k per cluster and
// label. The k vectors are searched cluster by cluster (GetKPerLabel on the
// cluster's members), or evolved together with the number of clusters and,
// optionally, a selection of the training instances.
struct t_LAMLksNN {
  int **ks;           // K vectors of L; -1 = not searched yet
  int K;              // vectors held (the inner record may use fewer clusters)
  t_LAMLkNN lamlknn;  // clustering and per-cluster tables
  int *selection;     // the selection an evolved model trained on (n), or NULL
  int n;
  bool trained;       // the first training searches the k's, later ones keep them
};

// K clusters of L labels over the training set; the k vectors are copies of
// the first initial_rows initial vectors, the others -1.
void CreateLAMLksNNClassifier(const t_Parameters *p, t_LAMLksNN *model, int L, int **initial_ks,
                              int initial_rows, const t_MLTrainingSet *train, int K);
void FreeLAMLksNN(t_LAMLksNN *model, int L);

// Releases the destination and makes it a deep copy of the source.
void ReallocateCopyLAMLksNNClassifier(const t_Parameters *p, t_LAMLksNN *to,
                                      const t_LAMLksNN *from, int L);

// Clusters the record when it is not clustered, then trains every cluster
// with members as an ML-k'sNN model of its k vector, searching a vector that
// is still -1 on the cluster's members.
void TrainLocallyAdaptiveMultiLabelkNearestsNeighbors(const t_Parameters *p,
                                                      const t_MLTrainingSet *train,
                                                      const int *selection, cachecell **cache,
                                                      int **label_selection, t_LAMLksNN *model);

// The training of the test stage and of every other user: the evolutionary
// search under "ML-k'sNN method" LAMLksNNEvolutionary or "LAML-k'sNN instance
// selection", else the per-cluster searches at the first training; then,
// unless the method is LAMLksNNEvolutionary, the model's report.
void TrainLAMLksNN(const t_Parameters *p, const t_MLTrainingSet *train, const int *selection,
                   cachecell **cache, int **label_selection, t_LAMLksNN *model);

// Classifies one instance by the cluster of its nearest centroid with that
// cluster's k vector. An evolved model classifies with the selection it
// trained on, whatever selection is passed.
void LocallyAdaptiveMultiLabelkNearestsNeighbors(const t_Parameters *p, const scalar *instance,
                                                 const t_MLTrainingSet *train, int *predicted,
                                                 int *n_predicted, const int *selection,
                                                 scalar *scores, const int *instance_index,
                                                 cachecell **cache, int cache_row,
                                                 int **label_selection, t_LAMLksNN *model);

// Genetic search of whole LAML-k'sNN models (k vectors, number of clusters
// and, with instance_selection, a selection): the best becomes the model,
// trained with the selection it was scored with.
void EvolveAndTrainLAMLksNN(const t_Parameters *p, const t_MLTrainingSet *train,
                            cachecell **cache, t_LAMLksNN *model, const int *selection,
                            bool instance_selection);

// "@LAML-ksNN best number of clusters", "@LAML-ksNN average k's", the title
// and one line of k's per cluster.
void ReportLAMLksNN(const t_Parameters *p, const t_LAMLksNN *model, int L, const char *title);

#endif
