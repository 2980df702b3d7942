#ifndef MULTILABEL_LAML_KNN_H
#define MULTILABEL_LAML_KNN_H

#include "core/parameters.h"
#include "core/types.h"
#include "multilabel/mlknn.h"

// Locally adaptive ML-kNN: the training set split into clusters by k-means,
// one ML-kNN model per cluster trained on its members only. An instance is
// classified by the model of its nearest centroid, with neighbours from that
// cluster alone. The clustering is made at the first training and kept by
// later trainings of the record (which may change the weights).
struct t_LAMLkNN {
  int k;
  int n_clusters;
  int *partition;         // cluster of each training instance, -1 outside the clustering
  scalar **centroids;     // rows of d+1; sparse: values packed to the front
  int **centroids_index;  // sparse only: 1-based index lists ended by -1
  scalar **prior;         // per cluster, L priors
  scalar ***post_0;       // per cluster and label, k+1 likelihoods
  scalar ***post_1;
  bool clustered;
  int n, d;               // training instances and inputs of the clustering
  int capacity;           // clusters the tables hold (at least one)
  bool *modelled;         // per cluster: trained on at least one weighted member
  bool whole;             // no cluster had a member: cluster 0 holds ML-kNN over the selection
  const int *seeds;       // first instances of the next clustering, or NULL to draw them
};

// Tables for K clusters (at least one) of L labels and k up to the given k;
// indexed means sparse inputs.
void CreateLAMLkNNClassifier(t_LAMLkNN *model, int n, bool indexed, int d, int k, int K, int L);
void FreeLAMLkNN(t_LAMLkNN *model, int L);

// Clusters the training set into n_clusters (at most n) by weighted k-means,
// the selection as weights, and marks the record clustered.
void ClusterLAMLkNN(const t_Parameters *p, t_LAMLkNN *model, const t_MLTrainingSet *train,
                    const int *selection);
// Gives a record created with the same sizes the clustering of another.
void CopyLAMLkNNClustering(t_LAMLkNN *to, const t_LAMLkNN *from);

// Rows of the cache for the instances with a translation (in index order),
// each the instance's cached row restricted to translated instances and
// translated: a permutation of 0 .. m-1 for m translated instances. to holds
// m rows of m cells, and one cell more after the last row.
void TranslateCache(const int *translation, cachecell **from, cachecell **to, int n);

// Clusters the record when it is not yet clustered, then trains one ML-kNN
// model per cluster on its members (instances of the cluster with a weight
// above 0), over the cache restricted to the cluster when a cache is given.
// A cluster without members has no model. When no cluster has one, the
// record falls back to one ML-kNN model over the whole selection (in cluster
// 0's tables). With cluster_ks each cluster's model is an ML-k'sNN model of
// its k vector, a vector still -1 being searched on the cluster's members;
// the tables grow to the largest k.
void TrainLocallyAdaptiveMultiLabelkNearestNeighbors(const t_Parameters *p,
                                                     const t_MLTrainingSet *train,
                                                     const int *selection, cachecell **cache,
                                                     int **label_selection, t_LAMLkNN *model,
                                                     int **cluster_ks = NULL);

// Grows every cluster's tables to hold k (the record's k becomes k when larger).
void GrowLAMLkNNTables(t_LAMLkNN *model, int k, int L);
// Copies everything of a record into one created with the same sizes.
void CopyLAMLkNN(t_LAMLkNN *to, const t_LAMLkNN *from, int L);

// Classifies one instance with the model of the nearest centroid whose
// cluster has a model. cluster_ks, when given, holds per cluster a k per label.
void LocallyAdaptiveMultiLabelkNearestNeighbors(const t_Parameters *p, const scalar *instance,
                                                const t_MLTrainingSet *train, int *predicted,
                                                int *n_predicted, const int *selection,
                                                scalar *scores, const int *instance_index,
                                                cachecell **cache, int cache_row,
                                                int **label_selection, t_LAMLkNN *model,
                                                int **cluster_ks);

#endif
