// The learner framework's dispatch: every operation switches on the learner
// kind and calls that kind's own functions.
#include "learners/learner.h"

#include <string>

#include "core/catalogue.h"
#include "core/errors.h"
#include "core/memory.h"
#include "data/partition.h"
#include "learners/instance_subset.h"
#include "learners/knn.h"
#include "learners/neighbour_slots.h"

static bool KnownKind(int kind)
{
  return kind >= 0 && kind < LEARNER_KINDS;
}

const char *LearnerName(int kind)
{
  return KnownKind(kind) ? learners_table.names[kind] : "unknown learner";
}

// Kinds whose learner is not built yet stop the run, naming the learner.
[[noreturn]] static void NotAvailable(int kind)
{
  std::string message = std::string("Learner ") + LearnerName(kind) + " is not available yet";
  OnErrorExit(NOT_IMPLEMENTED, message.c_str());
}

#define KINDS(a) (1u << (a))

// Kinds that take no sparse rows, per operation.
static const unsigned refuse_sparse_training =
  KINDS(clC45) | KINDS(clELM) | KINDS(clMLP) | KINDS(clNBC) | KINDS(clOVO);
static const unsigned refuse_sparse_output =
  refuse_sparse_training | KINDS(clIBT);

static void RefuseSparse(int kind, unsigned refused, const void *index)
{
  if (index == NULL || (refused & KINDS(kind)) == 0)
    return;
  std::string message = std::string("Sparse data for ") + LearnerName(kind);
  OnErrorExit(NOT_IMPLEMENTED, message.c_str());
}

int CountSelected(const int *selection, int n)
{
  if (selection == NULL)
    return n;
  int count = 0;
  for (int i = 0; i < n; i++)
    count += selection[i] != 0;
  return count;
}

// For two classes, the class with fewer training instances (class 1 on a
// tie); -1 otherwise.
static int MinorityClass(const int *labels, int n, const int *selection, int classes)
{
  if (classes != 2)
    return -1;
  int count[2] = {0, 0};
  for (int i = 0; i < n; i++)
    if ((selection == NULL || selection[i] != 0) && labels[i] >= 0 && labels[i] < 2)
      count[labels[i]]++;
  return count[0] >= count[1] ? 1 : 0;
}

static void TrainkNN(t_Parameters *p, scalar **x, int n, const int *labels, int d, int classes,
                     int **index, const int *mask, const int *selection, t_Learner *learner)
{
  t_kNN *knn = (t_kNN *)AllocateMemory(1, sizeof(t_kNN), "SingleClassifierTraining: learner->knn");
  if (p->k < 1)
    CrossValidatedParameterskNN(p, x, n, labels, mask, d, classes,
                                MinorityClass(labels, n, selection, classes), selection, index);
  *knn = t_kNN{p->k, NULL, NULL, NULL};
  learner->knn = knn;
}

static void TrainKind(t_Parameters *p, int kind, scalar **x, int n, const int *labels, int d,
                      int classes, int **index, const int *mask, const int *selection,
                      t_Learner *learner)
{
  RefuseSparse(kind, refuse_sparse_training, index);
  if (kind != clkNN)
    NotAvailable(kind);
  TrainkNN(p, x, n, labels, d, classes, index, mask, selection, learner);
}

static void TrainOnSample(t_Parameters *p, int kind, scalar **x, int n, const int *labels, int d,
                          int classes, int **index, const int *mask, const int *selection,
                          t_Learner *learner)
{
  // A class-stratified sample of the selected instances, each with its index list.
  int size = p->max_instances_for_training;
  t_InstanceSubset selected;
  selected.Clear(index != NULL);
  for (int i = 0; i < n; i++)
    if (selection == NULL || selection[i] != 0)
      selected.Add(x, labels, index, i);
  scalar **sample_x = NULL;
  int *sample_labels = NULL;
  int **sample_index = NULL;
  StratifiedRandomSample(selected.x.data(), selected.n(), selected.labels.data(), &sample_x,
                         &sample_labels, size, classes, NULL, selected.Index(),
                         index != NULL ? &sample_index : NULL);
  TrainKind(p, kind, sample_x, size, sample_labels, d, classes, sample_index, mask, NULL, learner);
  FreeMemory((void **)&sample_x);
  FreeIntegerVector(&sample_labels);
  if (sample_index != NULL)
    FreeMemory((void **)&sample_index);
}

void SingleClassifierTraining(t_Parameters *p, int kind, scalar **x, int n, const int *labels,
                              int d, int classes, int **index, const int *mask,
                              const int *selection, bool release, t_Learner *learner)
{
  (void)release;  // no built learner keeps a copy of the training data
  if (!KnownKind(kind))
    return;
  int limit = p->max_instances_for_training;
  if (limit > 0 && limit < CountSelected(selection, n))
    TrainOnSample(p, kind, x, n, labels, d, classes, index, mask, selection, learner);
  else
    TrainKind(p, kind, x, n, labels, d, classes, index, mask, selection, learner);
}

int SingleClassifierOutput(const t_Parameters *p, int kind, const scalar *instance, int d,
                           int classes, const int *instance_index, const int *mask, scalar **x,
                           int n, const int *labels, const int *selection, t_Learner learner,
                           int true_label, cachecell **lists, int position, int **index)
{
  (void)p;
  (void)true_label;
  if (!KnownKind(kind))
    return -1;
  RefuseSparse(kind, refuse_sparse_output, instance_index);
  if (kind != clkNN)
    NotAvailable(kind);
  int k = learner.knn->k;
  t_Scratch<int> slots(k > 0 ? k : 1);
  return kNNCategory(instance, x, mask, n, k, d, labels, classes, slots.data, selection, NULL,
                     lists, position, index, instance_index);
}

scalar SingleClassifierMargin(const t_Parameters *p, int kind, const scalar *instance, int d,
                              int classes, const int *instance_index, const int *mask,
                              int true_label, scalar **x, int n, const int *labels,
                              const int *selection, t_Learner learner)
{
  (void)p;
  if (!KnownKind(kind))
    return -1.0;
  if (kind == clOVO)
    OnErrorExit(NOT_IMPLEMENTED, "Margin for OVO method");
  if (instance_index != NULL) {
    if (kind == clSVM)
      OnErrorExit(NOT_IMPLEMENTED, "Sparse data for SVMs");
    if (kind == clkNN)
      OnErrorExit(NOT_IMPLEMENTED, "Sparse data for kNN");
    RefuseSparse(kind, KINDS(clC45) | KINDS(clMLP) | KINDS(clNBC) | KINDS(clIBT), instance_index);
  }
  if (kind != clkNN)
    NotAvailable(kind);
  return kNearestNeighbourMargin(instance, true_label, mask, x, n, d, learner.knn->k, labels,
                                 classes, selection);
}

int SingleClassifier2ClassOutput(const t_Parameters *p, int kind, const scalar *instance, int d,
                                 int classes, const int *instance_index, const int *mask,
                                 scalar **x, int n, const int *labels, const int *selection,
                                 t_Learner learner, int positive, scalar *score)
{
  (void)p;
  if (!KnownKind(kind))
    return -1;
  if (kind == clOVO)
    OnErrorExit(UNEXPECTED_RESULT, "OVO should not be here");
  if (instance_index != NULL) {
    if (kind == clSVM)
      OnErrorExit(NOT_IMPLEMENTED, "Sparse data for SVMs");
    RefuseSparse(kind, refuse_sparse_output | KINDS(clkNN), instance_index);
  }
  if (kind != clkNN)
    NotAvailable(kind);
  int k = learner.knn->k;
  t_Scratch<int> slots(k > 0 ? k : 1);
  t_Scratch<scalar> votes(classes);
  int predicted = kNNCategory(instance, x, mask, n, k, d, labels, classes, slots.data, selection,
                              votes.data, NULL, -1, NULL, NULL);
  int other = (positive + 1) % 2;
  *score = (votes.data[positive] - votes.data[other]) / k;
  return predicted;
}

static void FreekNN(t_kNN **knn)
{
  if ((*knn)->localk != NULL)
    FreeIntegerVector(&(*knn)->localk);
  if ((*knn)->r != NULL)
    FreeScalarVector(&(*knn)->r);
  if ((*knn)->distance_to_furthest_neighbor != NULL)
    FreeScalarVector(&(*knn)->distance_to_furthest_neighbor);
  FreeMemory((void **)knn);
}

void SingleClassifierFree(const t_Parameters *p, t_Learner *learner, int kind, int classes, int d)
{
  (void)p;
  (void)classes;
  (void)d;
  if (!KnownKind(kind))
    return;
  // Every kind releases its model, the forest included.
  if (kind != clkNN)
    NotAvailable(kind);
  FreekNN(&learner->knn);
}

void SetCrossValidatedParameters(t_Parameters *p, scalar **x, int n, const int *labels,
                                 const int *mask, int d, int classes, int kind, int minority,
                                 const int *selection, int **index)
{
  if (!KnownKind(kind))
    return;
  if (kind == clSVM || kind == clC45)
    NotAvailable(kind);
  if (kind == clkNN) {
    CrossValidatedParameterskNN(p, x, n, labels, mask, d, classes, minority, selection, index);
    return;
  }
  if (p->verbose > 0)
    printf("WARNING: No hyper-parameters CV available for MLP/ELM/DT/NBC/IBT/OVO/RF\n");
}

void CheckFoldCount(int folds, int n)
{
  char message[128];
  if (folds == 1)
    OnErrorExit(INVALID_ARGUMENTS, "CV with just one fold");
  if (folds < 1)
    snprintf(message, sizeof message, "CV folds must be at least 2 (%d given)", folds);
  else if (folds > n)
    snprintf(message, sizeof message, "CV with more folds (%d) than instances (%d)", folds, n);
  else
    return;
  OnErrorExit(INVALID_ARGUMENTS, message);
}
