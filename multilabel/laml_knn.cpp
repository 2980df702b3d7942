/*
 * Builds, copies, trains and applies the locally adaptive record. CreateLAMLkNNClassifier
 * allocates tables for capacity clusters, and ClusterLAMLkNN runs kMeansSparse once and marks the
 * record clustered. Training gathers each cluster's weighted members into a training set of their
 * own with a translated cache, then trains ML-kNN, or ML-k'sNN with a k vector, in that cluster's
 * tables. Classification picks the nearest modelled centroid and hands the partition and cluster
 * to MultiLabelkNearestNeighbors. When no cluster had members, the whole flag sends every instance
 * to cluster 0's model over the full selection.
 */
#include "multilabel/laml_knn.h"

#include <algorithm>
#include <cstdio>
#include <ctime>
#include <vector>

#include "core/distances.h"
#include "core/errors.h"
#include "core/memory.h"
#include "multilabel/k_per_label.h"
#include "multilabel/kmeans_sparse.h"
#include "multilabel/mlksnn.h"

// An array of count pointers, filled in by the caller.
static void *Rows(int count, const char *message)
{
  return AllocateMemory(count, sizeof(void *), message);
}

void CreateLAMLkNNClassifier(t_LAMLkNN *model, int n, bool indexed, int d, int k, int K, int L)
{
  *model = t_LAMLkNN{};
  model->k = k;
  model->n_clusters = K;
  model->n = n;
  model->d = d;
  // One cluster at least: the fallback model of a record without members lives there.
  int C = model->capacity = std::max(K, 1);
  // One cell per neighbour count 0..k; a negative k is treated as 0.
  int cells = std::max(k, 0) + 1;
  model->partition = AllocateIntegerVector(n, "CreateLAMLkNNClassifier: partition");
  model->centroids = (scalar **)Rows(C, "CreateLAMLkNNClassifier: lamlknn->centroids");
  if (indexed)
    model->centroids_index = (int **)Rows(C, "CreateLAMLkNNClassifier: lamlknn->centroids_index");
  for (int c = 0; c < C; c++) {
    // Rows of d+1 leave room for the -1 written after d packed entries in a sparse centroid.
    model->centroids[c] = AllocateScalarVector(d + 1, "CreateLAMLkNNClassifier: lamlknn->centroids[i]");
    if (indexed)
      model->centroids_index[c] =
          AllocateIntegerVector(d + 1, "CreateLAMLkNNClassifier: lamlknn->centroids_index[i]");
  }
  model->modelled = (bool *)AllocateMemory(C, sizeof(bool), "CreateLAMLkNNClassifier: modelled");
  std::fill(model->modelled, model->modelled + C, false);
  // With no labels there are no probability tables, so FreeLAMLkNN and CopyLAMLkNN must be given
  // the same L.
  if (L <= 0)
    return;
  model->prior = (scalar **)Rows(C, "CreateLAMLkNNClassifier: lamlknn->prior");
  model->post_0 = (scalar ***)Rows(C, "CreateLAMLkNNClassifier: lamlknn->post_0");
  model->post_1 = (scalar ***)Rows(C, "CreateLAMLkNNClassifier: lamlknn->post_1");
  for (int c = 0; c < C; c++) {
    model->prior[c] = AllocateScalarVector(L, "CreateLAMLkNNClassifier: lamlknn->prior[i]");
    model->post_0[c] = (scalar **)Rows(L, "CreateLAMLkNNClassifier: lamlknn->post_0[i]");
    model->post_1[c] = (scalar **)Rows(L, "CreateLAMLkNNClassifier: lamlknn->post_1[i]");
    for (int l = 0; l < L; l++) {
      model->post_0[c][l] = AllocateScalarVector(cells, "CreateLAMLkNNClassifier: lamlknn->post_0[i][j]");
      model->post_1[c][l] = AllocateScalarVector(cells, "CreateLAMLkNNClassifier: lamlknn->post_1[i][j]");
    }
  }
}

void FreeLAMLkNN(t_LAMLkNN *model, int L)
{
  // The post and prior tables are freed only when L > 0, matching creation with the same L.
  int C = model->capacity;
  if (L > 0) {
    for (int c = 0; c < C; c++) {
      FreeScalarMatrix(&model->post_0[c], L);
      FreeScalarMatrix(&model->post_1[c], L);
    }
    FreeMemory((void **)&model->post_0);
    FreeMemory((void **)&model->post_1);
    FreeScalarMatrix(&model->prior, C);
  }
  FreeScalarMatrix(&model->centroids, C);
  if (model->centroids_index != NULL)
    FreeIntegerMatrix(&model->centroids_index, C);
  FreeMemory((void **)&model->modelled);
  FreeIntegerVector(&model->partition);
}

void ClusterLAMLkNN(const t_Parameters *p, t_LAMLkNN *model, const t_MLTrainingSet *train,
                    const int *selection)
{
  // k-means seeds its clusters with distinct instances: no more clusters than instances.
  model->n_clusters = std::max(0, std::min({model->n_clusters, model->capacity, train->n}));
  time_t start = time(NULL);
  kMeansSparse(train->x, train->n, model->n_clusters, train->d, p->kmeans_max_iterations,
               train->index, model->centroids, model->centroids_index, model->partition,
               selection, model->seeds);
  model->clustered = true;
  if (p->time_all) {
    printf("k-Means sparse algorithm: %ld s\n", (long)(time(NULL) - start));
    fflush(stdout);
  }
}

// Copies the first n_clusters centroid rows of d+1 and the n partition entries; to must have been
// created with the same n, d and capacity.
void CopyLAMLkNNClustering(t_LAMLkNN *to, const t_LAMLkNN *from)
{
  to->n_clusters = from->n_clusters;
  to->clustered = from->clustered;
  std::copy(from->partition, from->partition + from->n, to->partition);
  for (int c = 0; c < from->n_clusters; c++) {
    std::copy(from->centroids[c], from->centroids[c] + from->d + 1, to->centroids[c]);
    if (from->centroids_index != NULL)
      std::copy(from->centroids_index[c], from->centroids_index[c] + from->d + 1,
                to->centroids_index[c]);
  }
}

void CopyLAMLkNN(t_LAMLkNN *to, const t_LAMLkNN *from, int L)
{
  CopyLAMLkNNClustering(to, from);
  to->k = from->k;
  to->whole = from->whole;
  for (int c = 0; c < from->capacity; c++) {
    to->modelled[c] = from->modelled[c];
    if (L <= 0)
      continue;
    std::copy(from->prior[c], from->prior[c] + L, to->prior[c]);
    for (int l = 0; l < L; l++) {
      // Copies from->k + 1 cells, so to's tables must already hold from's k.
      std::copy(from->post_0[c][l], from->post_0[c][l] + from->k + 1, to->post_0[c][l]);
      std::copy(from->post_1[c][l], from->post_1[c][l] + from->k + 1, to->post_1[c][l]);
    }
  }
}

void GrowLAMLkNNTables(t_LAMLkNN *model, int k, int L)
{
  // Tables only grow; a smaller or equal k leaves everything as it is.
  if (k <= model->k)
    return;
  for (int c = 0; c < model->capacity && L > 0; c++)
    for (int l = 0; l < L; l++) {
      model->post_0[c][l] = (scalar *)ResizeMemory(model->post_0[c][l], k + 1, sizeof(scalar),
                                                   "CreateLAMLkNNClassifier: lamlknn->post_0[i][j]");
      model->post_1[c][l] = (scalar *)ResizeMemory(model->post_1[c][l], k + 1, sizeof(scalar),
                                                   "CreateLAMLkNNClassifier: lamlknn->post_1[i][j]");
    }
  model->k = k;
}

// Only instances with a translation get a row, stored at to[translation[j]]. Negative entries of
// from[j] are skipped. Example: translation {0,-1,1} and from[0] = {2,1,0} write 1, then -1
// without advancing, then 0 over it, giving row {1,0}.
void TranslateCache(const int *translation, cachecell **from, cachecell **to, int n)
{
  for (int j = 0; j < n; j++) {
    if (translation[j] < 0)
      continue;
    cachecell *row = to[translation[j]];
    int m = 0;
    // Every entry is written and kept only by advancing: members are a
    // scattered minority, and a branch on them would mostly mispredict. The
    // row needs one cell beyond its members for the last write.
    for (int e = 0; e < n; e++) {
      int t = from[j][e];
      if (t < 0)
        continue;
      int member = translation[t];
      row[m] = member;
      m += member >= 0;
    }
  }
}

// Cluster c's tables as an ML-kNN model.
static t_MLkNN ClusterModel(const t_LAMLkNN *model, int c)
{
  // The view points into cluster c's tables without copying them; when there are no label tables
  // its table pointers stay NULL.
  t_MLkNN view = {model->k, NULL, NULL, NULL};
  if (model->prior != NULL) {
    view.prior = model->prior[c];
    view.post_0 = model->post_0[c];
    view.post_1 = model->post_1[c];
  }
  return view;
}

// The members of one cluster as a training set of their own, with the cache
// restricted to them.
struct t_ClusterMembers {
  // Pointer vectors reuse the training set's rows and label lists; each vector is sized n by the
  // caller and refilled per cluster.
  std::vector<scalar *> x;
  std::vector<int *> index, labels;
  std::vector<int> n_labels, weights, translation;
  std::vector<cachecell> cells;
  std::vector<cachecell *> cache_rows;
  t_MLTrainingSet set;
};

// Members are instances of cluster c with a positive selection, or all of them without a
// selection, in training order; translation maps each instance to its member number or -1; weights
// are their selection values.
static void GatherMembers(const t_MLTrainingSet *train, const int *selection,
                          const int *partition, int c, t_ClusterMembers *m)
{
  int n = train->n, count = 0;
  for (int j = 0; j < n; j++) {
    m->translation[j] = -1;
    if (partition[j] != c || (selection != NULL && selection[j] <= 0))
      continue;
    m->translation[j] = count;
    m->x[count] = train->x[j];
    if (train->index != NULL)
      m->index[count] = train->index[j];
    m->labels[count] = train->labels[j];
    m->n_labels[count] = train->n_labels[j];
    m->weights[count] = selection != NULL ? selection[j] : 1;
    count++;
  }
  m->set = {m->x.data(), train->index != NULL ? m->index.data() : NULL, m->labels.data(),
            m->n_labels.data(), count, train->d, train->L};
}

static cachecell **ClusterCache(cachecell **cache, int n, t_ClusterMembers *m)
{
  size_t count = m->set.n;
  // m members need m*m cells plus the one extra cell TranslateCache writes into; for example, 3
  // members use 10 cells.
  m->cells.resize(count * count + 1);
  m->cache_rows.resize(count);
  for (size_t r = 0; r < count; r++)
    m->cache_rows[r] = &m->cells[r * count];
  TranslateCache(m->translation.data(), cache, m->cache_rows.data(), n);
  return m->cache_rows.data();
}

static void PrintTime(const t_Parameters *p, const char *format, time_t start)
{
  if (!p->time_all)
    return;
  printf(format, (long)(time(NULL) - start));
  fflush(stdout);
}

// Cluster c's model over the set: ML-kNN, or with a k vector ML-k'sNN (its
// vector searched first when still -1).
static void TrainClusterModel(const t_Parameters *p, const t_MLTrainingSet *set,
                              const int *weights, cachecell **cache, t_LAMLkNN *model, int c,
                              int *ks)
{
  // Without a k vector the cluster gets plain ML-kNN in its own tables.
  if (ks == NULL) {
    t_MLkNN view = ClusterModel(model, c);
    TrainMultiLabelkNearestNeighbors(p, set, weights, cache, &view, NULL);
    return;
  }
  int L = set->L;
  if (L <= 0)
    return;
  // A vector starting with -1 has not been searched yet, so it is searched on this cluster's
  // members.
  if (ks[0] == -1)
    GetKPerLabel(p, set, weights, ks);
  // Every cluster's tables grow before the view is built, because the view takes its k from the
  // record.
  GrowLAMLkNNTables(model, LargestK(ks, L), L);
  t_MLksNN view = {ks, model->prior[c], model->post_0[c], model->post_1[c], model->k, L};
  TrainMultiLabelKsNearestNeighbors(p, set, weights, cache, &view, NULL);
}

void TrainLocallyAdaptiveMultiLabelkNearestNeighbors(const t_Parameters *p,
                                                     const t_MLTrainingSet *train,
                                                     const int *selection, cachecell **cache,
                                                     int **label_selection, t_LAMLkNN *model,
                                                     int **cluster_ks)
{
  if (label_selection != NULL)
    OnErrorExit(NOT_IMPLEMENTED, "Per label prototype selection for LAML-kNN");
  if (!model->clustered)
    ClusterLAMLkNN(p, model, train, selection);
  int n = train->n;
  // Models are reset on each training while the clustering is kept.
  std::fill(model->modelled, model->modelled + model->capacity, false);
  model->whole = false;
  t_ClusterMembers m;
  m.x.resize(n);
  m.index.resize(train->index != NULL ? n : 0);
  m.labels.resize(n);
  m.n_labels.resize(n);
  m.weights.resize(n);
  m.translation.resize(n);
  bool any = false;
  // Only clusters with at least one member get a model.
  for (int c = 0; c < model->n_clusters; c++) {
    GatherMembers(train, selection, model->partition, c, &m);
    if (m.set.n == 0)
      continue;
    cachecell **cluster_cache = NULL;
    if (cache != NULL) {
      time_t start = time(NULL);
      cluster_cache = ClusterCache(cache, n, &m);
      PrintTime(p, "Translate cache: %ld s\n", start);
    }
    time_t start = time(NULL);
    // Member weights are passed only when a selection exists; without one the cluster trains
    // unweighted.
    TrainClusterModel(p, &m.set, selection != NULL ? m.weights.data() : NULL, cluster_cache,
                      model, c, cluster_ks != NULL ? cluster_ks[c] : NULL);
    PrintTime(p, "Training ML-kNN cache: %ld s\n", start);
    model->modelled[c] = any = true;
  }
  if (any)
    return;
  // Only an empty selection (or no cluster at all) leaves every cluster
  // without members; nearest centroids would then name no model.
  if (p->show_progress > 0)
    printf("No LAML-kNN cluster has members: one ML-kNN model over the whole selection\n");
  // The fallback trains on the full training set and cache, in cluster 0's tables.
  TrainClusterModel(p, train, selection, cache, model, 0,
                    cluster_ks != NULL ? cluster_ks[0] : NULL);
  model->whole = true;
}

// The nearest centroid of a cluster with a model; on equal distances the
// lower cluster.
static int NearestModelledCentroid(const t_LAMLkNN *model, const scalar *instance,
                                   const int *instance_index)
{
  // Stays -1 when no cluster has a model.
  int best = -1;
  scalar best_distance = 0;
  for (int c = 0; c < model->n_clusters; c++) {
    if (!model->modelled[c])
      continue;
    const int *index_c = model->centroids_index != NULL ? model->centroids_index[c] : NULL;
    scalar distance = EuclideanDistanceSparseData(instance, model->centroids[c], model->d,
                                                  instance_index, index_c);
    if (best < 0 || distance < best_distance) {
      best = c;
      best_distance = distance;
    }
  }
  return best;
}

void LocallyAdaptiveMultiLabelkNearestNeighbors(const t_Parameters *p, const scalar *instance,
                                                const t_MLTrainingSet *train, int *predicted,
                                                int *n_predicted, const int *selection,
                                                scalar *scores, const int *instance_index,
                                                cachecell **cache, int cache_row,
                                                int **label_selection, t_LAMLkNN *model,
                                                int **cluster_ks)
{
  if (label_selection != NULL)
    OnErrorExit(NOT_IMPLEMENTED, "Per label prototype selection for LAML-kNN");
  // The fallback model covers the whole selection, so no partition restriction is passed.
  if (model->whole) {
    t_MLkNN view = ClusterModel(model, 0);
    MultiLabelkNearestNeighbors(p, instance, train, predicted, n_predicted, selection, scores,
                                instance_index, cache, cache_row, &view, NULL,
                                cluster_ks != NULL ? cluster_ks[0] : NULL);
    return;
  }
  int c = NearestModelledCentroid(model, instance, instance_index);
  t_MLkNN view = ClusterModel(model, c);
  // Passing the partition and c restricts the neighbours to this cluster's instances.
  MultiLabelkNearestNeighbors(p, instance, train, predicted, n_predicted, selection, scores,
                              instance_index, cache, cache_row, &view, NULL,
                              cluster_ks != NULL ? cluster_ks[c] : NULL, NULL, model->partition,
                              c);
}
