// Binary relevance: one two-class learner per label, trained independently.
#include "multilabel/binary_relevance.h"

#include <cstdio>

#include "core/errors.h"
#include "core/memory.h"
#include "core/random.h"

// One bit per learner kind; both tests below check the kind's range before shifting, so the shift
// stays below LEARNER_KINDS.
#define KIND_BIT(kind) (1u << (kind))

// Learners that cannot stand for one label: k-NN and the one-versus-one coder
// give no two-class score of their own, naive Bayes and IBT no usable margin.
static const unsigned refused_base_learners =
  KIND_BIT(clkNN) | KIND_BIT(clNBC) | KIND_BIT(clIBT) | KIND_BIT(clOVO);

bool BaseLearnerAccepted(int kind)
{
  return kind >= 0 && kind < LEARNER_KINDS && (refused_base_learners & KIND_BIT(kind)) == 0;
}

// Unlike BaseLearnerAccepted, a kind outside 0..LEARNER_KINDS-1 passes here without stopping the
// run; only the refused kinds end it.
void RefuseBaseLearner(int kind, const char *message)
{
  if (kind >= 0 && kind < LEARNER_KINDS && (refused_base_learners & KIND_BIT(kind)) != 0)
    OnErrorExit(NOT_IMPLEMENTED, message);
}

// The chain starts as the identity, so a BR record's position l is label l. The models are only
// allocated here, and ReleaseLabelModels leaves them alone while trained is false.
void CreateLabelLearners(t_LabelLearners *b, int L, int d, int kind, bool chained)
{
  b->kind = kind;
  b->L = L;
  b->d = d;
  b->chained = chained;
  b->trained = false;
  b->p = NULL;
  b->models = (t_Learner *)AllocateMemory(L, sizeof(t_Learner), "CreateMultiLabelClassifier: learners");
  b->chain = AllocateIntegerVector(L, "TrainMultiLabelClassifier: chain");
  for (int l = 0; l < L; l++)
    b->chain[l] = l;
}

void ReleaseLabelModels(t_LabelLearners *b)
{
  if (!b->trained)
    return;
  // Link l of a chain was trained on d + l inputs, so each model is freed with the width it was
  // built with.
  for (int l = 0; l < b->L; l++)
    SingleClassifierFree(b->p, &b->models[l], b->kind, 2, b->d + (b->chained ? l : 0));
  b->trained = false;
}

void FreeLabelLearners(t_LabelLearners *b)
{
  ReleaseLabelModels(b);
  FreeMemory((void **)&b->models);
  FreeIntegerVector(&b->chain);
}

// Counts the selected instances by target; on equal counts target 1 is the minority. With 10
// selected 1s and 40 selected 0s the ratio is 0.25: every 1 stays, and each 0 stays when a draw
// falls below 0.25, about 10 of the 40. kept serves only the progress line.
void UndersampleDataWithLabel(const t_Parameters *p, const int *targets, int *selection, int n)
{
  int count[2] = {0, 0};
  for (int i = 0; i < n; i++)
    if (selection[i] > 0)
      count[targets[i] != 0]++;
  int minority = count[1] <= count[0] ? 1 : 0;
  int kept = count[0] + count[1];
  // Without a selected instance of the minority target the ratio would be 0
  // and the draw would leave the learner nothing to train on.
  if (count[minority] > 0) {
    scalar ratio = (scalar)count[minority] / count[1 - minority];
    for (int i = 0; i < n; i++) {
      if (selection[i] <= 0 || (targets[i] != 0) == (minority == 1))
        continue;
      if (!(ratio > UniformDraw())) {
        selection[i] = 0;
        kept--;
      }
    }
  }
  if (p->show_progress > 1)
    printf("Undersampling from %d -> %d\n", n, kept);
  fflush(stdout);
}

// Zeroed first, so a label absent from an instance's list reads 0; a label listed twice just sets
// the same 1 again.
int **BinaryTargets(const t_MLTrainingSet *train)
{
  int **targets;
  AllocateIntegerMatrix(&targets, train->L, train->n);
  ZeroIntegerMatrix(targets, train->L, train->n);
  for (int i = 0; i < train->n; i++)
    for (int j = 0; j < train->n_labels[i]; j++)
      targets[train->labels[i][j]][i] = 1;
  return targets;
}

// Without undersampling the chosen selection is returned as it is, with NULL meaning every
// instance. With undersampling, working (n entries) receives a copy, in which NULL becomes all 1s;
// the copy is thinned and returned, and the next label's call overwrites it.
const int *LabelTrainingSelection(const t_Parameters *p, const int *targets, int n,
                                  const int *selection, int **label_selection, int label,
                                  int *working)
{
  const int *in_force = label_selection != NULL ? label_selection[label] : selection;
  if (!p->ml_undersample_binary_learners)
    return in_force;
  for (int i = 0; i < n; i++)
    working[i] = in_force != NULL ? in_force[i] : 1;
  UndersampleDataWithLabel(p, targets, working, n);
  return working;
}

void TrainBinaryRelevanceModels(const t_Parameters *p, const t_MLTrainingSet *train,
                                t_Learner *models, const int *mask, bool cross_validate, int kind,
                                const int *selection, int **label_selection)
{
  RefuseBaseLearner(kind, "BR classification method");
  int n = train->n, d = train->d;
  int *own_mask = NULL;
  // With no mask given, every input is used through an all-ones mask that is owned and freed here.
  if (mask == NULL) {
    own_mask = AllocateIntegerVector(d, "TrainBinaryRelevanceModels: l_subspace");
    for (int j = 0; j < d; j++)
      own_mask[j] = 1;
    mask = own_mask;
  }
  int **targets = BinaryTargets(train);
  int *working = NULL;
  // working is needed only when LabelTrainingSelection thins a copy.
  if (p->ml_undersample_binary_learners)
    working = AllocateIntegerVector(n, "TrainBinaryRelevanceModels: S");
  for (int l = 0; l < train->L; l++) {
    const int *in_force =
      LabelTrainingSelection(p, targets[l], n, selection, label_selection, l, working);
    // Each label's learner is trained with the settings tuned for it alone.
    t_Parameters tuned;
    const t_Parameters *used = p;
    if (cross_validate) {
      tuned = WithTunedSettings(p, CrossValidatedSettings(p, train->x, n, targets[l], mask, d, 2,
                                                          kind, 1, in_force, train->index));
      used = &tuned;
    }
    SingleClassifierTraining(used, kind, train->x, n, targets[l], d, 2, train->index, mask,
                             in_force, true, &models[l]);
  }
  if (working != NULL)
    FreeIntegerVector(&working);
  FreeIntegerMatrix(&targets, train->L);
  if (own_mask != NULL)
    FreeIntegerVector(&own_mask);
}

// Labels are asked in ascending order, so predicted comes out ascending and needs room for L
// entries. scores[l] is written for every label, predicted or not.
void BinaryRelevanceClassifyInstance(const t_Parameters *p, const scalar *x, const int *index,
                                     const t_MLTrainingSet *train, const t_LabelLearners *b,
                                     int *predicted, int *n_predicted, scalar *scores)
{
  *n_predicted = 0;
  for (int l = 0; l < b->L; l++) {
    int decision = SingleClassifier2ClassOutput(p, b->kind, x, b->d, 2, index, NULL, train->x,
                                                train->n, NULL, NULL, b->models[l], 1, &scores[l]);
    if (decision == 1)
      predicted[(*n_predicted)++] = l;
  }
}
