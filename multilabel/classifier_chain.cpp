// Classifier chains: the labels in a random order, each link's learner
// seeing the inputs and the labels of the links before it.
#include <cstring>

#include "core/errors.h"
#include "core/memory.h"
#include "core/random.h"
#include "multilabel/binary_relevance.h"

static void RefuseSparse(const void *index)
{
  if (index != NULL)
    OnErrorExit(NOT_IMPLEMENTED, "Sparse format for CC method");
}

// The widest link sees d inputs and L - 1 labels: copies of the rows with
// room for every label column, filled in link by link.
static scalar **ExtendedRows(const t_MLTrainingSet *train)
{
  int width = train->d + (train->L > 0 ? train->L - 1 : 0);
  scalar **rows = (scalar **)AllocateMemory(train->n, sizeof(scalar *),
                                            "TrainClassifierChainModels: t_data");
  for (int i = 0; i < train->n; i++) {
    rows[i] = AllocateScalarVector(width, "TrainClassifierChainModels: t_data[i]");
    memcpy(rows[i], train->x[i], sizeof(scalar) * train->d);
  }
  return rows;
}

void TrainClassifierChainModels(const t_Parameters *p, const t_MLTrainingSet *train,
                                t_Learner *models, const int *mask, bool cross_validate, int kind,
                                const int *selection, int **label_selection, int *chain)
{
  RefuseBaseLearner(kind, "CC classification method");
  // The links would be trained on packed rows read as dense ones.
  RefuseSparse(train->index);
  int n = train->n, d = train->d, L = train->L;
  int *link_mask = AllocateIntegerVector(d + (L > 0 ? L - 1 : 0),
                                         "TrainClassifierChainModels: l_subspace");
  for (int j = 0; j < d + L - 1; j++)
    link_mask[j] = j >= d || mask == NULL || mask[j] != 0;

  for (int l = 0; l < L; l++)
    chain[l] = l;
  RandomizeVector(chain, L);

  int **targets = BinaryTargets(train);
  scalar **rows = ExtendedRows(train);
  int *working = NULL;
  if (p->ml_undersample_binary_learners)
    working = AllocateIntegerVector(n, "TrainBinaryRelevanceModels: S");
  for (int link = 0; link < L; link++) {
    int label = chain[link];
    if (link > 0)  // the previous link's label becomes an input
      for (int i = 0; i < n; i++)
        rows[i][d + link - 1] = targets[chain[link - 1]][i];
    const int *in_force =
      LabelTrainingSelection(p, targets[label], n, selection, label_selection, label, working);
    t_Parameters tuned;
    const t_Parameters *used = p;
    if (cross_validate) {
      tuned = WithTunedSettings(p, CrossValidatedSettings(p, rows, n, targets[label], link_mask,
                                                          d + link, 2, kind, 1, in_force, NULL));
      used = &tuned;
    }
    SingleClassifierTraining(used, kind, rows, n, targets[label], d + link, 2, NULL, link_mask,
                             in_force, true, &models[link]);
  }
  if (working != NULL)
    FreeIntegerVector(&working);
  for (int i = 0; i < n; i++)
    FreeScalarVector(&rows[i]);
  FreeMemory((void **)&rows);
  FreeIntegerMatrix(&targets, L);
  FreeIntegerVector(&link_mask);
}

void ClassifierChainClassifyInstance(const t_Parameters *p, const scalar *x, const int *index,
                                     const t_MLTrainingSet *train, const t_LabelLearners *b,
                                     int *predicted, int *n_predicted, scalar *scores)
{
  *n_predicted = 0;
  RefuseSparse(index);
  int d = b->d, L = b->L;
  scalar *row = AllocateScalarVector(d + (L > 0 ? L - 1 : 0), "ClassifierChainClassifyInstance: q");
  memcpy(row, x, sizeof(scalar) * d);
  // Decisions by label, so that the list comes out in ascending label order.
  int *decided = AllocateIntegerVector(L, "ClassifierChainClassifyInstance: decided");
  for (int link = 0; link < L; link++) {
    int label = b->chain[link];
    decided[label] = SingleClassifier2ClassOutput(p, b->kind, row, d + link, 2, NULL, NULL,
                                                  train->x, train->n, NULL, NULL, b->models[link],
                                                  1, &scores[label]) == 1;
    // Links are trained on the earlier labels' 0/1 values, so by default they
    // read the earlier links' 0/1 decisions; the margins on request.
    if (link + 1 < L)
      row[d + link] = p->cc_feed_margins ? scores[label] : (scalar)decided[label];
  }
  for (int l = 0; l < L; l++)
    if (decided[l])
      predicted[(*n_predicted)++] = l;
  FreeIntegerVector(&decided);
  FreeScalarVector(&row);
}
