/*
 * Builds, sizes and trains ML-kNN models that keep one neighbourhood size per label. Training
 * searches the ks when they are still -1, then grows every label's likelihood rows to the largest
 * k. It then fills priors and likelihoods through a t_MLkNN view that shares the model's arrays.
 * The interval helpers return altered copies of the parameter record and leave the caller's record
 * as it was.
 */
#include "multilabel/mlksnn.h"

#include <algorithm>
#include <cstdio>

#include "core/errors.h"
#include "core/memory.h"
#include "multilabel/k_per_label.h"
#include "multilabel/performance_evaluation.h"

int LargestKInUse(const t_Parameters *p)
{
  // The trailing 0 keeps the result non-negative when every setting is negative.
  return std::max({p->ml_ksnn_max_k, p->ml_knn_max_k, p->ml_knn_k, 0});
}

int LargestK(const int *ks, int L)
{
  int K = 0;
  for (int l = 0; l < L; l++)
    K = std::max(K, ks[l]);
  return K;
}

void CreateMLksNNClassifier(const t_Parameters *p, t_MLksNN *model, int L, const int *initial_ks)
{
  *model = t_MLksNN{};
  model->capacity = LargestKInUse(p);
  model->L = L;
  // With no labels nothing is allocated and the pointers stay null from the zeroing above.
  // FreeMLksNN returns early in the same case.
  if (L <= 0)
    return;
  model->ks = AllocateIntegerVector(L, "main: ks");
  for (int l = 0; l < L; l++)
    model->ks[l] = initial_ks != NULL ? initial_ks[l] : -1;
  if (initial_ks != NULL)
    model->capacity = std::max(model->capacity, LargestK(initial_ks, L));
  // A label counting k neighbours can see 0..k of them carry it, hence k+1 likelihoods per row.
  int cells = model->capacity + 1;
  model->prior = AllocateScalarVector(L, "CreateMLksNNClassifier: mlksnn->prior");
  model->post_0 = (scalar **)AllocateMemory(L, sizeof(scalar *), "CreateMLksNNClassifier: mlksnn->post_0");
  model->post_1 = (scalar **)AllocateMemory(L, sizeof(scalar *), "CreateMLksNNClassifier: mlksnn->post_1");
  for (int l = 0; l < L; l++) {
    model->post_0[l] = AllocateScalarVector(cells, "CreateMLksNNClassifier: mlksnn->post_0[i]");
    model->post_1[l] = AllocateScalarVector(cells, "CreateMLksNNClassifier: mlksnn->post_1[i]");
  }
}

void FreeMLksNN(t_MLksNN *model, int L)
{
  if (L <= 0)
    return;
  FreeScalarMatrix(&model->post_0, L);
  FreeScalarMatrix(&model->post_1, L);
  FreeScalarVector(&model->prior);
  FreeIntegerVector(&model->ks);
}

void GrowMLksNNTables(t_MLksNN *model, int k)
{
  // Tables never shrink: a k at or below capacity leaves them as they are.
  if (k <= model->capacity)
    return;
  for (int l = 0; l < model->L; l++) {
    model->post_0[l] = (scalar *)ResizeMemory(model->post_0[l], k + 1, sizeof(scalar),
                                              "CreateMLksNNClassifier: mlksnn->post_0[i]");
    model->post_1[l] = (scalar *)ResizeMemory(model->post_1[l], k + 1, sizeof(scalar),
                                              "CreateMLksNNClassifier: mlksnn->post_1[i]");
  }
  model->capacity = k;
}

t_MLkNN MLksNNTables(const t_MLksNN *model, int L)
{
  // The view shares prior and the row arrays instead of copying them. Its k is 0 when there are no
  // labels.
  t_MLkNN view = {L > 0 ? LargestK(model->ks, L) : 0, model->prior, model->post_0, model->post_1};
  return view;
}

t_Parameters WithKSearchMeasure(const t_Parameters *p)
{
  t_Parameters measured = *p;
  if (NoPerformanceWeight(p))
    measured.pop_fw_eb_hamming_loss = 1;
  return measured;
}

t_Parameters WithKPerLabelInterval(const t_Parameters *p, const t_MLTrainingSet *train,
                                   bool locally_adaptive)
{
  t_Parameters adjusted = *p;
  // A non-negative minimum is taken as absolute, and the unchanged copy is returned.
  if (p->ml_ksnn_min_k >= 0)
    return adjusted;
  const t_Parameters measured = WithKSearchMeasure(p);
  int G = CrossValidaHyperParametersForMultiLabel(&measured, mlMLkNN, train, NULL).k;
  int n = train->n;
  // Example: minimum -5, maximum 5, G = 3, n = 100 gives lo = -2, shift = 2 and lo = 1. Then hi =
  // min(min(100, 8) + 2, 100) = 10, giving [1, 10].
  int lo = p->ml_ksnn_min_k + G;
  int shift = lo < 0 ? -lo : 0;
  if (lo <= 0)
    lo = 1;
  // The locally adaptive form caps the upper end at n - 1 before the shift. The outer min with n
  // bounds it after the shift.
  int reach = locally_adaptive ? n - 1 : n;
  int hi = std::min(std::min(reach, G + p->ml_ksnn_max_k) + shift, n);
  // A copy for the stage that asked: the loaded record keeps the relative one.
  adjusted.ml_ksnn_min_k = lo;
  adjusted.ml_ksnn_max_k = hi;
  printf("Interval for multiple k's adjusted to [%d, %d]\n", lo, hi);
  fprintf(p->out_file, "Interval for multiple k's adjusted to [%d, %d]\n", lo, hi);
  return adjusted;
}

void TrainMultiLabelKsNearestNeighbors(const t_Parameters *p, const t_MLTrainingSet *train,
                                       const int *selection, cachecell **cache, t_MLksNN *model,
                                       int **label_selection)
{
  int L = train->L;
  if (L <= 0)
    return;
  // Only the first entry is tested, so the ks are taken as either all searched or all -1.
  if (model->ks[0] == -1)
    GetKPerLabel(p, train, selection, model->ks);
  // This must come before the likelihoods, which write ks[l]+1 cells in each row.
  GrowMLksNNTables(model, LargestK(model->ks, L));
  ComputePriorProbabilities(p, model->prior, train->n, selection, label_selection,
                            train->n_labels, train->labels, L);
  t_MLkNN view = MLksNNTables(model, L);
  ComputePosteriorProbabilities(p, train, selection, cache, &view, label_selection, model->ks);
}
