// The support vector machine learner over LIBSVM: problems from the toolkit's
// rows, training, and the label, decision value and vote margin of one
// instance. Sequence kernels train LIBSVM on their precomputed kernel matrix.
#include "learners/svm.h"

#include <cstdlib>
#include <cstring>
#include <mutex>
#include <vector>

#include "core/errors.h"
#include "core/memory.h"
#include "core/neighbour_slots.h"
#include "learners/learner_helpers.h"

static const char *const kernel_names[KERNEL_CODES] = {
  "linear", "polynomial", "rbf", "sigmoid", "precomputed", "wd", "wds",
  "li", "spectrum", "mismatch", "smithwaterman", "wildcard", "hybrid"};

const char *KernelName(int kernel_type)
{
  return kernel_type >= 0 && kernel_type < KERNEL_CODES ? kernel_names[kernel_type] : NULL;
}

static bool IsStringKernel(int kernel_type)
{
  return kernel_type >= kWD && kernel_type <= kHYBRID;
}

// LIBSVM reports its progress on standard output; the toolkit reports its own.
static void Quiet(const char *) {}

static void SilenceLibsvm()
{
  static std::once_flag once;
  std::call_once(once, [] { svm_set_print_string_function(Quiet); });
}

static bool Used(const int *mask, int j)
{
  return mask == NULL || mask[j] != 0;
}

// The nodes of one instance. Dense rows give (column from 1, value) for every
// used column (numbered as sparse rows and LIBSVM's files number them), leaving out values whose square is at most 1e-12 unless
// keep_zeros (a sequence keeps every symbol, 0 included); sparse rows give
// (feature number, value) for every used listed feature. nodes, when given,
// receives them and the closing index -1; the count without it is returned.
static int InstanceNodes(const scalar *row, const int *index, const int *mask, int d,
                         bool keep_zeros, svm_node *nodes)
{
  int count = 0;
  if (index != NULL) {
    for (int k = 0; index[k] != -1; k++)
      if (Used(mask, index[k] - 1)) {
        if (nodes != NULL)
          nodes[count] = svm_node{index[k], row[k]};
        count++;
      }
  } else {
    for (int j = 0; j < d; j++)
      if (Used(mask, j) && (keep_zeros || row[j] * row[j] > 1e-12)) {
        if (nodes != NULL)
          nodes[count] = svm_node{j + 1, row[j]};
        count++;
      }
  }
  if (nodes != NULL)
    nodes[count].index = -1;
  return count;
}

static svm_parameter Parameters(const t_Parameters *p, int d)
{
  svm_parameter param;
  memset(&param, 0, sizeof param);
  param.svm_type = p->svm_type;
  param.kernel_type = p->kernel_type;
  param.degree = p->degree;
  param.gamma = p->gamma == 0 ? 1.0 / d : p->gamma;
  param.coef0 = p->coef0;
  param.cache_size = p->cache_size;
  param.eps = p->eps;
  param.C = p->svm_c;
  param.nu = 0.5;
  param.p = 0.1;
  param.shrinking = 1;
  param.probability = 0;
  param.nr_weight = 0;
  return param;
}

// The selected instances as a LIBSVM problem, every vector in one block.
struct t_Problem {
  svm_problem prob;
  svm_node *block;
};

static t_Problem BuildProblem(scalar **x, const int *mask, int n, const int *labels, int d,
                              const int *selection, int **index, bool keep_zeros)
{
  t_Problem problem;
  int l = 0;
  size_t nodes = 0;
  for (int i = 0; i < n; i++)
    if (selection == NULL || selection[i] != 0) {
      l++;
      nodes += InstanceNodes(x[i], index ? index[i] : NULL, mask, d, keep_zeros, NULL) + 1;
    }
  problem.prob.l = l;
  problem.prob.x =
    (svm_node **)AllocateMemory(l, sizeof(svm_node *), "TrainSVMClassifierSubspace: prob.x");
  problem.prob.y = (double *)AllocateMemory(l, sizeof(double), "TrainSVMClassifierSubspace: prob.y");
  problem.block = (svm_node *)AllocateMemory(nodes, sizeof(svm_node),
                                             "TrainSVMClassifierSubspace: prob.x[i]");
  svm_node *next = problem.block;
  int t = 0;
  for (int i = 0; i < n; i++)
    if (selection == NULL || selection[i] != 0) {
      problem.prob.x[t] = next;
      problem.prob.y[t] = labels[i];
      next += InstanceNodes(x[i], index ? index[i] : NULL, mask, d, keep_zeros, next) + 1;
      t++;
    }
  return problem;
}

static void FreeProblem(t_Problem *problem)
{
  FreeMemory((void **)&problem->prob.x);
  FreeMemory((void **)&problem->prob.y);
  FreeMemory((void **)&problem->block);
}

// malloc'd copy of n elements (LIBSVM releases its models with free).
template <typename T>
static T *CopyArray(const T *source, int n)
{
  if (source == NULL || n <= 0)
    return NULL;
  T *copy = (T *)malloc(sizeof(T) * n);
  if (copy == NULL)
    OnErrorExit(MEMORY_ERROR, "CopySVMModel: array");
  memcpy(copy, source, sizeof(T) * n);
  return copy;
}

static int VectorLength(const svm_node *v)
{
  int length = 0;
  while (v[length].index != -1)
    length++;
  return length;
}

svm_model *CopySVMModel(const svm_model *model)
{
  svm_model *copy = (svm_model *)malloc(sizeof(svm_model));
  if (copy == NULL)
    OnErrorExit(MEMORY_ERROR, "CopySVMModel: model");
  *copy = *model;
  int k = model->nr_class, l = model->l, pairs = k * (k - 1) / 2;
  copy->param.nr_weight = 0;
  copy->param.weight_label = NULL;
  copy->param.weight = NULL;
  copy->rho = CopyArray(model->rho, pairs);
  copy->probA = CopyArray(model->probA, pairs);
  copy->probB = CopyArray(model->probB, pairs);
  copy->sv_indices = CopyArray(model->sv_indices, l);
  copy->label = CopyArray(model->label, k);
  copy->nSV = CopyArray(model->nSV, k);
  copy->sv_coef = CopyArray(model->sv_coef, k - 1);
  for (int c = 0; c < k - 1; c++)
    copy->sv_coef[c] = CopyArray(model->sv_coef[c], l);
  // The support vectors in one block, as a model read from a file holds them.
  copy->SV = CopyArray(model->SV, l);
  size_t nodes = 0;
  for (int j = 0; j < l; j++)
    nodes += VectorLength(model->SV[j]) + 1;
  svm_node *block = NULL;
  if (l > 0) {
    block = (svm_node *)malloc(sizeof(svm_node) * nodes);
    if (block == NULL)
      OnErrorExit(MEMORY_ERROR, "CopySVMModel: SV");
  }
  for (int j = 0; j < l; j++) {
    int length = VectorLength(model->SV[j]) + 1;
    memcpy(block, model->SV[j], sizeof(svm_node) * length);
    copy->SV[j] = block;
    block += length;
  }
  copy->free_sv = 1;
  return copy;
}

static t_SVM *NewSVM()
{
  t_SVM *svm = (t_SVM *)AllocateMemory(1, sizeof(t_SVM), "TrainSupportVectorMachine: svm");
  memset(svm, 0, sizeof *svm);
  return svm;
}

static void CheckParameters(const svm_problem *prob, svm_parameter param)
{
  if (IsStringKernel(param.kernel_type))
    param.kernel_type = PRECOMPUTED;
  const char *message = svm_check_parameter(prob, &param);
  if (message != NULL)
    OnErrorExit(NOT_IMPLEMENTED, message);
}

t_SVM *TrainSupportVectorMachine(const t_Parameters *p, scalar **x, const int *mask, int n,
                                 const int *labels, int d, const int *selection, int **index)
{
  bool any = false;
  for (int j = 0; j < d && !any; j++)
    any = Used(mask, j);
  if (!any || CountSelected(selection, n) == 0)
    return NULL;
  SilenceLibsvm();
  svm_parameter param = Parameters(p, d);
  bool sequences = IsStringKernel(param.kernel_type);
  t_Problem problem = BuildProblem(x, mask, n, labels, d, selection, index, sequences);
  CheckParameters(&problem.prob, param);
  t_SVM *svm = NewSVM();
  if (sequences) {
    svm->kernel = t_StringKernel{param.kernel_type, param.degree, param.gamma, param.coef0, 0, 0};
    CheckStringKernel(&svm->kernel);
    TrainOnSequences(svm, &problem.prob, param);
  } else {
    svm_model *trained = svm_train(&problem.prob, &param);
    svm->model = CopySVMModel(trained);
    svm_free_and_destroy_model(&trained);
  }
  FreeProblem(&problem);
  return svm;
}

void FreeSupportVectorMachine(t_SVM **svm)
{
  if (*svm == NULL)
    OnErrorExit(MEMORY_ERROR, "Attempt to free NULL pointer");
  svm_free_and_destroy_model(&(*svm)->model);
  if ((*svm)->sequences != NULL) {
    FreeMemory((void **)&(*svm)->sequences[0]);
    FreeMemory((void **)&(*svm)->sequences);
  }
  delete[] (*svm)->spectra;
  FreeMemory((void **)svm);
}

// The machine's LIBSVM model; training with no used input or no instance
// leaves no machine to ask.
static const svm_model *Model(const t_SVM *svm)
{
  if (svm == NULL)
    OnErrorExit(INVALID_ARGUMENTS,
                "SupportVectorMachineOutput: no machine (no used input or no training instance)");
  return svm->model;
}

// LIBSVM's label for one instance; dec receives the one-versus-one decision
// values (room for nr_class (nr_class - 1) / 2).
static int PredictValues(const t_SVM *svm, const scalar *instance, const int *index,
                         const int *mask, int d, double *dec)
{
  bool sequence = svm->sequences != NULL;
  int count = InstanceNodes(instance, index, mask, d, sequence, NULL);
  t_Scratch<svm_node> nodes(count + 1);
  InstanceNodes(instance, index, mask, d, sequence, nodes.data);
  if (!sequence)
    return (int)svm_predict_values(svm->model, nodes.data, dec);
  t_Scratch<svm_node> values(svm->model->l + 2);
  KernelValuesAgainstSupportVectors(svm, nodes.data, values.data);
  return (int)svm_predict_values(svm->model, values.data, dec);
}

int SupportVectorMachineOutput(const t_SVM *svm, const scalar *instance, int d, const int *mask,
                               const int *index)
{
  int k = Model(svm)->nr_class;
  t_Scratch<double> dec(k * (k - 1) / 2 + 1);
  return PredictValues(svm, instance, index, mask, d, dec.data);
}

// The decision value of the first pair oriented towards the positive class.
static scalar OrientedScore(const svm_model *model, int predicted, const double *dec,
                            int positive)
{
  int k = model->nr_class;
  if (model->label == NULL)  // one-class and regression machines: their one value
    return dec[0];
  if (k < 2)  // a model of one class has no decision value: it is sure of its class
    return predicted == positive ? 1 : -1;
  return model->label[0] == positive ? dec[0] : -dec[0];
}

// The votes of the true label over the most of any other label among the
// one-versus-one decisions.
static scalar VoteMargin(const svm_model *model, int predicted, const double *dec, int true_label,
                         int classes)
{
  int k = model->nr_class;
  if (k < 2 || model->label == NULL)  // no pairs of classes to vote
    return predicted == true_label ? 1 : -1;
  // Votes per class label; labels outside 0..classes-1 get none.
  t_Scratch<int> votes(classes > 0 ? classes : 1);
  for (int c = 0; c < classes; c++)
    votes.data[c] = 0;
  int pair = 0;
  for (int i = 0; i < k; i++)
    for (int j = i + 1; j < k; j++, pair++) {
      int winner = model->label[dec[pair] > 0 ? i : j];
      if (winner >= 0 && winner < classes)
        votes.data[winner]++;
    }
  // Whether the true label wins, ties or loses, this is the margin.
  int own = true_label >= 0 && true_label < classes ? votes.data[true_label] : 0, other = 0;
  for (int c = 0; c < classes; c++)
    if (c != true_label && votes.data[c] > other)
      other = votes.data[c];
  return own - other;
}

int SupportVectorMachine2ClassOutput(const t_SVM *svm, const scalar *instance, int d,
                                     scalar *score, const int *mask, int positive)
{
  const svm_model *model = Model(svm);
  int k = model->nr_class;
  t_Scratch<double> dec(k * (k - 1) / 2 + 1);
  int predicted = PredictValues(svm, instance, NULL, mask, d, dec.data);
  *score = OrientedScore(model, predicted, dec.data, positive);
  return predicted;
}

scalar SupportVectorMachineMargin(const t_SVM *svm, const scalar *instance, int true_label,
                                  const int *mask, int classes, int d)
{
  const svm_model *model = Model(svm);
  int k = model->nr_class;
  t_Scratch<double> dec(k * (k - 1) / 2 + 1);
  int predicted = PredictValues(svm, instance, NULL, mask, d, dec.data);
  return VoteMargin(model, predicted, dec.data, true_label, classes);
}

int SupportVectorMachineOutcome(const t_SVM *svm, const scalar *instance, int d, const int *mask,
                                const int *index, int positive, scalar *score, int true_label,
                                int classes, scalar *margin)
{
  const svm_model *model = Model(svm);
  int k = model->nr_class;
  t_Scratch<double> dec(k * (k - 1) / 2 + 1);
  int predicted = PredictValues(svm, instance, index, mask, d, dec.data);
  if (score != NULL)
    *score = OrientedScore(model, predicted, dec.data, positive);
  if (margin != NULL)
    *margin = VoteMargin(model, predicted, dec.data, true_label, classes);
  return predicted;
}
