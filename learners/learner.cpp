// The learner framework's dispatch: every operation switches on the learner
// kind and calls that kind's own functions.
#include "learners/learner.h"

#include <climits>
#include <cmath>
#include <string>

#include "core/catalogue.h"
#include "core/errors.h"
#include "core/memory.h"
#include "core/neighbour_slots.h"
#include "data/partition.h"
#include "learners/c45.h"
#include "learners/decision_tree.h"
#include "learners/elm.h"
#include "learners/instance_subset.h"
#include "learners/knn.h"
#include "learners/mlp.h"
#include "learners/naive_bayes.h"
#include "learners/output_coder.h"
#include "learners/random_forest.h"
#include "learners/svm.h"

// Kind codes are indices into the learner table, from 0 up to LEARNER_KINDS - 1.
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

// Each kind is one bit of an unsigned mask, so sets of kinds combine with | and are tested with &.
#define KINDS(a) (1u << (a))

// A trained forest votes with every tree it grew.
#define EVERY_TREE INT_MAX

// Kinds that take no sparse rows, per operation.
static const unsigned refuse_sparse_training =
  KINDS(clC45) | KINDS(clELM) | KINDS(clMLP) | KINDS(clNBC) | KINDS(clOVO);
// Output refuses IBT on sparse rows even though IBT can be trained on them.
static const unsigned refuse_sparse_output =
  refuse_sparse_training | KINDS(clIBT);

// Does nothing for dense rows (index NULL) or for kinds outside the mask.
static void RefuseSparse(int kind, unsigned refused, const void *index)
{
  if (index == NULL || (refused & KINDS(kind)) == 0)
    return;
  std::string message = std::string("Sparse data for ") + LearnerName(kind);
  OnErrorExit(NOT_IMPLEMENTED, message.c_str());
}

// For two classes, the class with fewer training instances (class 1 on a
// tie); -1 otherwise.
static int MinorityClass(const int *labels, int n, const int *selection, int classes)
{
  // Labels outside 0 and 1 and unselected instances are skipped. For example, 40 instances of
  // class 0 and 60 of class 1 give class 0.
  if (classes != 2)
    return -1;
  int count[2] = {0, 0};
  for (int i = 0; i < n; i++)
    if ((selection == NULL || selection[i] != 0) && labels[i] >= 0 && labels[i] < 2)
      count[labels[i]]++;
  return count[0] >= count[1] ? 1 : 0;
}

// The set a k-NN learner searches: the sample it was trained on, when it
// keeps one (neighbour lists of the whole set do not apply to it), else the
// training set handed in.
struct t_kNNReference {
  scalar **x;
  int n;
  const int *labels;
  const int *selection;
  cachecell **lists;
  int **index;
};

// A kept sample carries no selection and no neighbour lists, because the lists are indexed by
// positions in the whole set.
static t_kNNReference kNNReference(const t_kNN *knn, scalar **x, int n, const int *labels,
                                   const int *selection, cachecell **lists, int **index)
{
  if (knn->sample_x == NULL)
    return t_kNNReference{x, n, labels, selection, lists, index};
  return t_kNNReference{knn->sample_x, knn->sample_n, knn->sample_labels, NULL, NULL,
                        knn->sample_index};
}

static void TrainkNN(const t_Parameters *p, scalar **x, int n, const int *labels, int d,
                     int classes, int **index, const int *mask, const int *selection,
                     t_Learner *learner)
{
  // When "k" is below 1, k is chosen by cross-validation on the selected instances. The input mask
  // serves as the input weights of the distance.
  t_kNN *knn = (t_kNN *)AllocateMemory(1, sizeof(t_kNN), "SingleClassifierTraining: learner->knn");
  // Below 1 each training chooses its own k; the model keeps it.
  int k = p->k;
  if (k < 1)
    k = CrossValidatedParameterskNN(p, x, n, labels, mask, d, classes,
                                    MinorityClass(labels, n, selection, classes), selection, index);
  *knn = t_kNN{k, NULL, NULL, NULL, NULL, NULL, NULL, 0};
  learner->knn = knn;
}

static void TrainKind(const t_Parameters *p, int kind, scalar **x, int n, const int *labels, int d,
                      int classes, int **index, const int *mask, const int *selection,
                      bool release, t_Learner *learner)
{
  // Sparse rows are refused before any model memory is allocated.
  RefuseSparse(kind, refuse_sparse_training, index);
  switch (kind) {
  case clSVM:
    learner->svm = TrainSupportVectorMachine(p, x, mask, n, labels, d, selection, index);
    return;
  case clkNN:
    TrainkNN(p, x, n, labels, d, classes, index, mask, selection, learner);
    return;
  case clC45:
    learner->tree = TrainC45(p, x, mask, n, labels, d, release, selection, classes);
    return;
  case clMLP:
    learner->mlp = TrainMultiLayerPerceptron(p, x, n, classes, d, labels, mask, selection);
    return;
  case clDT:
  case clIBT:
    learner->dt = DecisionTreeTrain(p, x, n, labels, d, selection, mask, classes, kind == clIBT,
                                    index);
    return;
  case clOVO:
    learner->ocoder = CreateOneVsOneClassifier(p, classes);
    OutputCodingTraining(p, x, n, labels, d, classes, NULL, mask, selection, release, learner);
    return;
  case clRF:
    learner->forest = TrainRandomForest(p, x, mask, n, labels, d, selection, index);
    return;
  case clELM:
    learner->elm =
      (t_ELM *)AllocateMemory(1, sizeof(t_ELM), "SingleClassifierTraining: learner->elm");
    CreateAndInitializeELM(p, learner->elm, d, classes);
    TrainELM(learner->elm, x, labels, n, d, classes, selection, mask);
    return;
  case clNBC:
    learner->nbc = (t_NaiveBayes *)AllocateMemory(1, sizeof(t_NaiveBayes),
                                                  "SingleClassifierTraining: learner->nbc");
    TrainNBCClassifier(p, learner->nbc, n, labels, d, x, classes, selection);
    return;
  default:
    NotAvailable(kind);
  }
}

// The sample has exactly max_instances_for_training rows, drawn with class stratification from the
// selected instances only. Training on it therefore passes no selection.
static void TrainOnSample(const t_Parameters *p, int kind, scalar **x, int n, const int *labels,
                          int d, int classes, int **index, const int *mask, const int *selection,
                          bool release, t_Learner *learner)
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
  TrainKind(p, kind, sample_x, size, sample_labels, d, classes, sample_index, mask, NULL, release,
            learner);
  // Ownership of the sample arrays moves into the k-NN model, and FreekNN later releases them. For
  // every other kind they are released right after training.
  if (kind == clkNN) {
    // The neighbours are searched among the sample: the learner keeps it.
    *learner->knn = t_kNN{learner->knn->k, NULL, NULL, NULL, sample_x, sample_labels,
                          sample_index, size};
    return;
  }
  FreeMemory((void **)&sample_x);
  FreeIntegerVector(&sample_labels);
  if (sample_index != NULL)
    FreeMemory((void **)&sample_index);
}

// Unknown kinds return without touching the learner. For example, a limit of 500 with 2000
// selected instances trains on a sample of 500, while a limit of 0 trains on the whole selection.
void SingleClassifierTraining(const t_Parameters *p, int kind, scalar **x, int n,
                              const int *labels, int d, int classes, int **index, const int *mask,
                              const int *selection, bool release, t_Learner *learner)
{
  if (!KnownKind(kind))
    return;
  int limit = p->max_instances_for_training;
  if (limit > 0 && limit < CountSelected(selection, n))
    TrainOnSample(p, kind, x, n, labels, d, classes, index, mask, selection, release, learner);
  else
    TrainKind(p, kind, x, n, labels, d, classes, index, mask, selection, release, learner);
}

// The class of the kinds that classify by a per-class vector (votes, class
// weights, outputs or shares), which v receives.
static int ClassVector(int kind, const scalar *instance, int d, int classes,
                       const int *instance_index, const int *mask, t_Learner learner,
                       int true_label, bool show, scalar *v)
{
  // Returns the class predicted by the kind. Callers that only need the class pass a NULL v. Kinds
  // without a per-class vector end in NotAvailable, which does not return.
  switch (kind) {
  case clC45:
    return C45OutputValues(learner.tree, instance, mask, d, v);
  case clMLP:
    return NetworkActualOutput(learner.mlp, instance, v, classes);
  case clDT:
    return DecisionTreeClassify(learner.dt, instance, v, classes, instance_index);
  case clIBT:
    return IBTClassify(learner.dt, instance, v, classes, true_label, learner.dt->vote_leaf_only,
                       learner.dt->vote_probabilities, show);
  case clRF:
    return RandomForestClassify(learner.forest, instance, instance_index, d, mask, EVERY_TREE,
                                classes, v);
  case clELM:
    return ELMPredictClass(learner.elm, instance, d, classes, mask, v);
  case clNBC:
    return NBCOutput(learner.nbc, instance, d, classes, v, mask);
  default:
    NotAvailable(kind);
  }
}

// Returns -1 for an unknown kind. The sparse check runs before the dispatch, so refused kinds
// never reach their own code.
int SingleClassifierOutput(const t_Parameters *p, int kind, const scalar *instance, int d,
                           int classes, const int *instance_index, const int *mask, scalar **x,
                           int n, const int *labels, const int *selection, t_Learner learner,
                           int true_label, cachecell **lists, int position, int **index)
{
  if (!KnownKind(kind))
    return -1;
  RefuseSparse(kind, refuse_sparse_output, instance_index);
  switch (kind) {
  case clSVM:
    return SupportVectorMachineOutput(learner.svm, instance, d, mask, instance_index);
  case clkNN: {
    // The slot buffer has at least one entry, so it keeps a positive size even when the model's k
    // is below 1.
    int k = learner.knn->k;
    t_kNNReference r = kNNReference(learner.knn, x, n, labels, selection, lists, index);
    t_Scratch<int> slots(k > 0 ? k : 1);
    return kNNCategory(instance, r.x, mask, r.n, k, d, r.labels, classes, slots.data, r.selection,
                       NULL, r.lists, position, r.index, instance_index);
  }
  case clC45:
    return C45Output(learner.tree, instance, mask, d);
  case clMLP: {
    // The network fills this buffer, but only the returned class is used.
    t_Scratch<scalar> outputs(classes);
    return NetworkActualOutput(learner.mlp, instance, outputs.data, classes);
  }
  case clOVO:
    return OneVsOneOutput(p, learner.ocoder, instance, mask, d, classes, x, n, labels, selection);
  default:
    return ClassVector(kind, instance, d, classes, instance_index, mask, learner, true_label,
                       p->show_progress > 2, NULL);
  }
}

// Kinds that give no margin, or none of a sparse instance, stop the run.
static void CheckMargin(int kind, const int *instance_index)
{
  // OVO gives no margin for any row. The other refusals apply only when the instance is sparse.
  if (kind == clOVO)
    OnErrorExit(NOT_IMPLEMENTED, "Margin for OVO method");
  if (instance_index == NULL)
    return;
  if (kind == clSVM)
    OnErrorExit(NOT_IMPLEMENTED, "Sparse data for SVMs");
  if (kind == clkNN)
    OnErrorExit(NOT_IMPLEMENTED, "Sparse data for kNN");
  RefuseSparse(kind, KINDS(clC45) | KINDS(clMLP) | KINDS(clNBC) | KINDS(clIBT), instance_index);
}

// Kinds that give no two-class score, or none of a sparse instance, stop the run.
static void CheckTwoClassOutput(int kind, const int *instance_index)
{
  // Sparse k-NN is refused for the score, although the class alone can be given for a sparse
  // instance.
  if (kind == clOVO)
    OnErrorExit(UNEXPECTED_RESULT, "OVO should not be here");
  if (instance_index == NULL)
    return;
  if (kind == clSVM)
    OnErrorExit(NOT_IMPLEMENTED, "Sparse data for SVMs");
  RefuseSparse(kind, refuse_sparse_output | KINDS(clkNN), instance_index);
}

// Returns -1.0 for an unknown kind. All checks run before the model is read.
scalar SingleClassifierMargin(const t_Parameters *p, int kind, const scalar *instance, int d,
                              int classes, const int *instance_index, const int *mask,
                              int true_label, scalar **x, int n, const int *labels,
                              const int *selection, t_Learner learner)
{
  (void)p;  // every kind's trained model carries what it needs
  if (!KnownKind(kind))
    return -1.0;
  CheckMargin(kind, instance_index);
  switch (kind) {
  case clSVM:
    return SupportVectorMachineMargin(learner.svm, instance, true_label, mask, classes, d);
  case clkNN: {
    // Neither neighbour lists nor index lists are passed, so the margin search runs on dense rows.
    t_kNNReference r = kNNReference(learner.knn, x, n, labels, selection, NULL, NULL);
    return kNearestNeighbourMargin(instance, true_label, mask, r.x, r.n, d, learner.knn->k,
                                   r.labels, classes, r.selection);
  }
  case clC45:
    return C45Margin(learner.tree, instance, mask, d, true_label);
  case clMLP:
    return MLPMargin(learner.mlp, instance, classes, true_label);
  case clDT:
  case clIBT:
    return DecisionTreeMargin(learner.dt, instance, true_label, classes, kind == clIBT,
                              learner.dt->vote_leaf_only, learner.dt->vote_probabilities,
                              instance_index);
  case clRF:
    return RandomForestMargin(learner.forest, instance, true_label, classes, d, mask,
                              instance_index, EVERY_TREE);
  case clELM:
    return ELMMargin(learner.elm, instance, d, classes, mask, true_label);
  case clNBC:
    return NBCMargin(learner.nbc, instance, d, classes, mask, true_label);
  default:
    NotAvailable(kind);
  }
}

int SingleClassifier2ClassOutput(const t_Parameters *p, int kind, const scalar *instance, int d,
                                 int classes, const int *instance_index, const int *mask,
                                 scalar **x, int n, const int *labels, const int *selection,
                                 t_Learner learner, int positive, scalar *score)
{
  (void)p;  // every kind's trained model carries what it needs
  if (!KnownKind(kind))
    return -1;
  CheckTwoClassOutput(kind, instance_index);
  // The class not named positive, for two classes: 0 becomes 1 and 1 becomes 0.
  int other = (positive + 1) % 2;
  if (kind == clSVM)
    return SupportVectorMachine2ClassOutput(learner.svm, instance, d, score, mask, positive);
  t_Scratch<scalar> v(classes);
  if (kind == clkNN) {
    int k = learner.knn->k;
    t_kNNReference r = kNNReference(learner.knn, x, n, labels, selection, NULL, NULL);
    t_Scratch<int> slots(k > 0 ? k : 1);
    int predicted = kNNCategory(instance, r.x, mask, r.n, k, d, r.labels, classes, slots.data,
                                r.selection, v.data, NULL, -1, NULL, NULL);
    *score = (v.data[positive] - v.data[other]) / k;
    return predicted;
  }
  int predicted = ClassVector(kind, instance, d, classes, instance_index, mask, learner, -1, false,
                              v.data);
  *score = v.data[positive] - v.data[other];
  return predicted;
}

// The k-NN outcome: one scan for class, votes and margin where the rows allow
// it, the separate searches otherwise.
static t_Outcome kNNOutcome(const t_Parameters *p, const scalar *instance, int d, int classes,
                            const int *instance_index, const int *mask, scalar **x, int n,
                            const int *labels, const int *selection, t_Learner learner,
                            int true_label, cachecell **lists, int position, int **index,
                            int positive, bool score, bool margin)
{
  int k = learner.knn->k, other = (positive + 1) % 2;
  t_kNNReference r = kNNReference(learner.knn, x, n, labels, selection, lists, index);
  t_Outcome o = {-1, 0, 0};
  // The single scan is used only with no neighbour lists, dense rows in both the model and the
  // instance, no input mask, and k of at least 1. Any other case runs up to three separate
  // searches.
  if (r.lists == NULL && r.index == NULL && instance_index == NULL && mask == NULL && k >= 1) {
    t_Scratch<scalar> votes(classes);
    // When no margin is asked for, m stays 0, which is the margin returned.
    scalar m = 0;
    if (margin) {
      o.predicted = kNNCategoryAndMargin(instance, r.x, r.n, k, d, r.labels, classes, r.selection,
                                         true_label, votes.data, &m);
    } else {
      t_Scratch<int> slots(k);
      o.predicted = kNNCategory(instance, r.x, NULL, r.n, k, d, r.labels, classes, slots.data,
                                r.selection, votes.data, NULL, -1, NULL, NULL);
    }
    if (score)
      o.score = (votes.data[positive] - votes.data[other]) / k;
    o.margin = m;
    return o;
  }
  // The fallback repeats the checks and the reference lookup in each call, so it costs one search
  // per asked result.
  o.predicted = SingleClassifierOutput(p, clkNN, instance, d, classes, instance_index, mask, x, n,
                                       labels, selection, learner, true_label, lists, position,
                                       index);
  if (score)
    SingleClassifier2ClassOutput(p, clkNN, instance, d, classes, instance_index, mask, x, n,
                                 labels, selection, learner, positive, &o.score);
  if (margin)
    o.margin = SingleClassifierMargin(p, clkNN, instance, d, classes, instance_index, mask,
                                      true_label, x, n, labels, selection, learner);
  return o;
}

t_Outcome SingleClassifierOutcome(const t_Parameters *p, int kind, const scalar *instance, int d,
                                  int classes, const int *instance_index, const int *mask,
                                  scalar **x, int n, const int *labels, const int *selection,
                                  t_Learner learner, int true_label, cachecell **lists,
                                  int position, int **index, int positive, bool score,
                                  bool margin)
{
  // An unknown kind gives class -1 and margin -1.0, as SingleClassifierOutput and
  // SingleClassifierMargin do.
  if (!KnownKind(kind))
    return t_Outcome{-1, 0, -1.0};
  // Both checks run before any classification, so a refused request stops the run without partial
  // work.
  if (score)
    CheckTwoClassOutput(kind, instance_index);
  if (margin)
    CheckMargin(kind, instance_index);
  if (!score && !margin)
    return t_Outcome{SingleClassifierOutput(p, kind, instance, d, classes, instance_index, mask, x,
                                            n, labels, selection, learner, true_label, lists,
                                            position, index),
                     0, 0};
  if (kind == clkNN)
    return kNNOutcome(p, instance, d, classes, instance_index, mask, x, n, labels, selection,
                      learner, true_label, lists, position, index, positive, score, margin);
  t_Outcome o = {-1, 0, 0};
  if (kind == clSVM) {
    // NULL pointers tell the SVM which results were not asked for.
    o.predicted = SupportVectorMachineOutcome(learner.svm, instance, d, mask, instance_index,
                                              positive, score ? &o.score : NULL, true_label,
                                              classes, margin ? &o.margin : NULL);
    return o;
  }
  t_Scratch<scalar> v(classes);
  o.predicted = ClassVector(kind, instance, d, classes, instance_index, mask, learner, true_label,
                            p->show_progress > 2, v.data);
  if (score)
    o.score = v.data[positive] - v.data[(positive + 1) % 2];
  // The margin of the other kinds is taken from the same per-class vector that gave the class, so
  // the model is evaluated only once.
  if (margin)
    o.margin = MarginOfScores(v.data, classes, true_label);
  return o;
}

static void FreekNN(t_kNN **knn)
{
  // Each per-instance array is released only if present. Sample_labels is allocated together with
  // sample_x and is released with it.
  if ((*knn)->localk != NULL)
    FreeIntegerVector(&(*knn)->localk);
  if ((*knn)->r != NULL)
    FreeScalarVector(&(*knn)->r);
  if ((*knn)->distance_to_furthest_neighbor != NULL)
    FreeScalarVector(&(*knn)->distance_to_furthest_neighbor);
  if ((*knn)->sample_x != NULL) {
    FreeMemory((void **)&(*knn)->sample_x);
    FreeIntegerVector(&(*knn)->sample_labels);
  }
  if ((*knn)->sample_index != NULL)
    FreeMemory((void **)&(*knn)->sample_index);
  // The record itself goes last, after the arrays it points to.
  FreeMemory((void **)knn);
}

void SingleClassifierFree(const t_Parameters *p, t_Learner *learner, int kind, int classes, int d)
{
  if (!KnownKind(kind))
    return;
  // Every kind releases its model, the forest included.
  switch (kind) {
  case clSVM:
    if (learner->svm != NULL)  // no used input trains no machine
      FreeSupportVectorMachine(&learner->svm);
    return;
  case clkNN:
    FreekNN(&learner->knn);
    return;
  case clC45:
    FreeC45Tree(&learner->tree);
    return;
  case clMLP:
    FreeClassifier(p, &learner->mlp, classes);
    return;
  case clDT:
  case clIBT:
    FreeDecisionTree(&learner->dt);
    return;
  case clOVO:
    FreeOutputCoder(p, &learner->ocoder, classes, d);
    return;
  case clRF:
    if (learner->forest != NULL)  // no used input or no training instance grows no forest
      FreeRandomForest(&learner->forest);
    return;
  case clELM:
    DestroyELM(learner->elm, classes);
    FreeMemory((void **)&learner->elm);
    return;
  case clNBC:
    FreeNBC(learner->nbc, d, classes);
    FreeMemory((void **)&learner->nbc);
    return;
  default:
    NotAvailable(kind);
  }
}

// Starts from the settings in the parameters, then replaces only the one that is tuned. Only SVM,
// k-NN and C4.5 are tuned; every other kind gets the settings back unchanged, with a warning when
// verbose.
t_TunedSettings CrossValidatedSettings(const t_Parameters *p, scalar **x, int n, const int *labels,
                                       const int *mask, int d, int classes, int kind, int minority,
                                       const int *selection, int **index)
{
  t_TunedSettings chosen = TunedSettingsOf(p);
  if (!KnownKind(kind))
    return chosen;
  if (kind == clSVM) {
    CrossValidatedParametersSupportVectorMachine(p, x, n, labels, mask, d, classes, minority,
                                                 selection, index, &chosen);
    return chosen;
  }
  if (kind == clkNN) {
    chosen.k =
      CrossValidatedParameterskNN(p, x, n, labels, mask, d, classes, minority, selection, index);
    return chosen;
  }
  if (kind == clC45) {
    chosen.c45_confidence =
      CrossValidatedParametersC45(p, x, n, labels, mask, d, classes, minority, selection, index);
    return chosen;
  }
  if (p->verbose > 0)
    printf("WARNING: No hyper-parameters CV available for MLP/ELM/DT/NBC/IBT/OVO/RF\n");
  return chosen;
}
