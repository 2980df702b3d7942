/*
 * Pairs the LAML-kNN record with one k vector per cluster, giving LAML-k'sNN. Creation fills each
 * vector from the given rows or with -1, and sizes the inner tables to the largest k in use or
 * given. Training takes the evolutionary or instance-selection path, or else searches per-cluster
 * vectors through the LAML-kNN trainer, resetting them only before the first training.
 * Classification forwards to LAML-kNN with the vectors and, when the record holds its own
 * selection, uses that in place of the caller's.
 */
#include "multilabel/laml_ksnn.h"

#include <algorithm>
#include <cstdio>

#include "core/errors.h"
#include "core/memory.h"
#include "multilabel/ml_classifier.h"
#include "multilabel/mlksnn.h"

// At least one pointer slot and at least one int per row are allocated, even when K or L is 0.
static void AllocateKVectors(t_LAMLksNN *model, int L, int K)
{
  model->K = K;
  model->ks = (int **)AllocateMemory(std::max(K, 1), sizeof(int *), "main: ks");
  for (int c = 0; c < K; c++)
    model->ks[c] = AllocateIntegerVector(std::max(L, 1), "CreateLAMLksNNClassifier: lamlksnn->ks[c]");
}

void CreateLAMLksNNClassifier(const t_Parameters *p, t_LAMLksNN *model, int L, int **initial_ks,
                              int initial_rows, const t_MLTrainingSet *train, int K)
{
  *model = t_LAMLksNN{};
  model->n = train->n;
  AllocateKVectors(model, L, K);
  // The tables must hold both the largest k in use and every given k; for example, 10 in use and a
  // given 15 give capacity 15.
  int capacity = LargestKInUse(p);
  for (int c = 0; c < K; c++)
    for (int l = 0; l < L; l++) {
      bool given = initial_ks != NULL && c < initial_rows && initial_ks[c] != NULL;
      // A missing row, or one beyond initial_rows, is -1, meaning it is searched at training.
      model->ks[c][l] = given ? initial_ks[c][l] : -1;
      capacity = std::max(capacity, model->ks[c][l]);
    }
  CreateLAMLkNNClassifier(&model->lamlknn, train->n, train->index != NULL, train->d, capacity, K,
                          L);
}

void FreeLAMLksNN(t_LAMLksNN *model, int L)
{
  for (int c = 0; c < model->K; c++)
    FreeIntegerVector(&model->ks[c]);
  FreeMemory((void **)&model->ks);
  FreeLAMLkNN(&model->lamlknn, L);
  // The record owns its selection and frees it when present.
  if (model->selection != NULL)
    FreeIntegerVector(&model->selection);
}

void ReallocateCopyLAMLksNNClassifier(const t_Parameters *p, t_LAMLksNN *to,
                                      const t_LAMLksNN *from, int L)
{
  (void)p;
  // to must be a created record, since it is freed before being rebuilt with from's sizes.
  FreeLAMLksNN(to, L);
  *to = t_LAMLksNN{};
  to->n = from->n;
  to->trained = from->trained;
  AllocateKVectors(to, L, from->K);
  for (int c = 0; c < from->K; c++)
    std::copy(from->ks[c], from->ks[c] + L, to->ks[c]);
  const t_LAMLkNN *inner = &from->lamlknn;
  CreateLAMLkNNClassifier(&to->lamlknn, inner->n, inner->centroids_index != NULL, inner->d,
                          inner->k, inner->capacity, L);
  // Tables are first created with from's n, d, k, capacity and sparsity so that CopyLAMLkNN's
  // row-by-row copies fit.
  CopyLAMLkNN(&to->lamlknn, inner, L);
  if (from->selection != NULL) {
    to->selection = AllocateIntegerVector(from->n, "EvolveAndTrainLAMLksNN: selection");
    std::copy(from->selection, from->selection + from->n, to->selection);
  }
}

void TrainLocallyAdaptiveMultiLabelkNearestsNeighbors(const t_Parameters *p,
                                                      const t_MLTrainingSet *train,
                                                      const int *selection, cachecell **cache,
                                                      int **label_selection, t_LAMLksNN *model)
{
  TrainLocallyAdaptiveMultiLabelkNearestNeighbors(p, train, selection, cache, label_selection,
                                                  &model->lamlknn, model->ks);
  // Once trained, later non-evolutionary trainings keep the vectors instead of resetting them to
  // -1.
  model->trained = true;
}

void ReportLAMLksNN(const t_Parameters *p, const t_LAMLksNN *model, int L, const char *title)
{
  int clusters = model->lamlknn.n_clusters, width = WIDTH(p->ml_ksnn_max_k);
  scalar sum = 0;
  // The average covers the n_clusters actually formed, which can be fewer than K.
  for (int c = 0; c < clusters; c++)
    for (int l = 0; l < L; l++)
      sum += model->ks[c][l];
  fprintf(p->out_file, "@LAML-ksNN best number of clusters: %d\n", clusters);
  fprintf(p->out_file, "@LAML-ksNN average k's: %lf\n",
          clusters > 0 && L > 0 ? sum / ((scalar)clusters * L) : 0.0);
  fprintf(p->out_file, "%s", title);
  for (int c = 0; c < clusters; c++) {
    fprintf(p->out_file, "Cluster %d: (", c + 1);
    for (int l = 0; l < L; l++)
      fprintf(p->out_file, l + 1 < L ? "%*d, " : "%*d)\n", width, model->ks[c][l]);
  }
}

void TrainLAMLksNN(const t_Parameters *p, const t_MLTrainingSet *train, const int *selection,
                   cachecell **cache, int **label_selection, t_LAMLksNN *model)
{
  bool evolutionary = p->ml_ksnn_method == kplLAMLksNNEvolutionary;
  // Per-label prototype selection is refused on the evolutionary and instance-selection path.
  if (evolutionary || p->laml_ksnn_is) {
    if (label_selection != NULL)
      OnErrorExit(NOT_IMPLEMENTED, "Per label prototype selection for LAML-kNN");
    EvolveAndTrainLAMLksNN(p, train, cache, model, selection, p->laml_ksnn_is);
  } else {
    // The first training searches every cluster's vector; later ones keep them.
    for (int c = 0; c < model->K && !model->trained; c++)
      std::fill(model->ks[c], model->ks[c] + train->L, -1);
    TrainLocallyAdaptiveMultiLabelkNearestsNeighbors(p, train, selection, cache, label_selection,
                                                     model);
  }
  // The evolutionary method skips the report here.
  if (!evolutionary)
    ReportLAMLksNN(p, model, train->L, "Optimal LAML-k'sNN\n");
}

void LocallyAdaptiveMultiLabelkNearestsNeighbors(const t_Parameters *p, const scalar *instance,
                                                 const t_MLTrainingSet *train, int *predicted,
                                                 int *n_predicted, const int *selection,
                                                 scalar *scores, const int *instance_index,
                                                 cachecell **cache, int cache_row,
                                                 int **label_selection, t_LAMLksNN *model)
{
  // A selection stored in the record replaces the caller's for classification.
  if (model->selection != NULL)
    selection = model->selection;
  LocallyAdaptiveMultiLabelkNearestNeighbors(p, instance, train, predicted, n_predicted, selection,
                                             scores, instance_index, cache, cache_row,
                                             label_selection, &model->lamlknn, model->ks);
}
