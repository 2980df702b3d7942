// Multi-label random oversampling: labels whose imbalance ratio is above the
// mean get clones of the instances that carry them, one clone per label and
// pass, until their ratio falls to the mean.
#include "selection/class_imbalance.h"

#include <climits>
#include <cstdio>
#include <cstdlib>

#include "core/catalogue.h"
#include "core/errors.h"
#include "core/memory.h"
#include "core/parameter_enums.h"
#include "core/random.h"
#include "data/dataset.h"

// The caller's set while it grows. The arrays keep room for capacity
// instances so that a long run of clones does not copy them once per clone;
// they are trimmed to n at the end.
struct t_GrowingSet {
  int *n;
  scalar ***data;
  int ***labels;
  int **n_labels;
  int ***in_index;  // NULL in dense storage
  int capacity;
};

// Minority labels and, for each, the instances read from the file that carry it.
struct t_MinorityBags {
  int *minority;
  int **bags;
  int *bag_size;
  int labels_left;
  int samples;  // instances carrying at least one minority label
};

static void *Resize(void *block, int count, size_t size, const char *message)
{
  void *resized = realloc(block, AllocationSize(count, size));
  if (resized == NULL)
    OnErrorExit(MEMORY_ERROR, message);
  return resized;
}

static void ResizeSet(t_GrowingSet *set, int capacity)
{
  *set->data = (scalar **)Resize(*set->data, capacity, sizeof(scalar *),
                                 "MLRandomOversampling: *data");
  *set->n_labels = (int *)Resize(*set->n_labels, capacity, sizeof(int),
                                 "MLRandomOversampling: *n_labels");
  *set->labels = (int **)Resize(*set->labels, capacity, sizeof(int *),
                                "MLRandomOversampling: *labels");
  if (set->in_index != NULL)
    *set->in_index = (int **)Resize(*set->in_index, capacity, sizeof(int *),
                                    "MLRandomOversampling: *index");
  set->capacity = capacity;
}

static int StoredFeatures(const int *index)
{
  int stored = 0;
  while (index[stored] != -1)
    stored++;
  return stored;
}

// Appends at index n a copy of instance source in the set's own storage.
static void AppendClone(t_GrowingSet *set, int source, int d)
{
  if (*set->n == set->capacity)
    ResizeSet(set, set->capacity < INT_MAX / 2 ? 2 * set->capacity + 16 : INT_MAX);
  int target = *set->n;
  int values = d;
  if (set->in_index != NULL) {
    const int *index = (*set->in_index)[source];
    values = StoredFeatures(index);
    int *copy = AllocateIntegerVector(values + 1, "MLRandomOversampling: (*index)[*instances]");
    CopyIntegerVector(index, copy, values + 1);
    (*set->in_index)[target] = copy;
  }
  const scalar *row = (*set->data)[source];
  scalar *copy = NULL;
  if (row != NULL && values > 0) {
    copy = AllocateScalarVector(values, "MLRandomOversampling: (*data)[*instances]");
    CopyScalarVector(row, copy, values);
  }
  (*set->data)[target] = copy;

  int count = (*set->n_labels)[source];
  int *list = NULL;
  if (count > 0) {
    list = AllocateIntegerVector(count, "MLRandomOversampling: (*labels)[*instances]");
    CopyIntegerVector((*set->labels)[source], list, count);
  }
  (*set->labels)[target] = list;
  (*set->n_labels)[target] = count;
  ++*set->n;
}

// Flags the labels above the mean ratio and fills their bags in instance
// order. Bags are sized by the carriers actually found, so figures that do
// not match the label lists cannot overflow them; a minority label that no
// instance carries cannot be served and is dropped.
static void FillMinorityBags(int n, int **labels, const int *n_labels, int L,
                             const scalar *ir_lbl, scalar mean_ir, t_MinorityBags *b)
{
  b->minority = AllocateIntegerVector(L, "MLRandomOversampling: minority");
  b->bag_size = AllocateIntegerVector(L, "MLRandomOversampling: bag_size");
  b->bags = (int **)AllocateMemory(L, sizeof(int *), "MLRandomOversampling: bags");
  for (int l = 0; l < L; l++) {
    b->minority[l] = ir_lbl[l] > mean_ir;
    b->bag_size[l] = 0;
    b->bags[l] = NULL;
  }
  for (int i = 0; i < n; i++)
    for (int j = 0; j < n_labels[i]; j++)
      b->bag_size[labels[i][j]] += b->minority[labels[i][j]];
  b->labels_left = 0;
  for (int l = 0; l < L; l++) {
    if (b->minority[l] && b->bag_size[l] == 0)
      b->minority[l] = 0;
    if (b->minority[l]) {
      b->bags[l] = AllocateIntegerVector(b->bag_size[l], "MLRandomOversampling: bags[i]");
      b->bag_size[l] = 0;
      b->labels_left++;
    }
  }
  b->samples = 0;
  for (int i = 0; i < n; i++) {
    bool carries = false;
    for (int j = 0; j < n_labels[i]; j++) {
      int l = labels[i][j];
      if (b->minority[l]) {
        b->bags[l][b->bag_size[l]++] = i;
        carries = true;
      }
    }
    b->samples += carries;
  }
}

static void ReleaseMinorityBags(t_MinorityBags *b, int L)
{
  for (int l = 0; l < L; l++)
    if (b->bags[l] != NULL)
      FreeIntegerVector(&b->bags[l]);
  FreeMemory((void **)&b->bags);
  FreeIntegerVector(&b->bag_size);
  FreeIntegerVector(&b->minority);
}

// trunc(n * ratio), kept within int; a negative or undefined product means no pass.
static int PassCount(int n, scalar ratio)
{
  scalar passes = n * ratio;
  if (!(passes >= 1))
    return 0;
  return passes >= (scalar)INT_MAX ? INT_MAX : (int)passes;
}

// Every pass serves each label still above the mean with one clone drawn from
// its bag; a served label leaves once its ratio, counted against the largest
// count at entry, reaches the mean at entry.
static void RunPasses(t_GrowingSet *set, int L, int d, int passes, int largest, scalar mean_ir,
                      t_MinorityBags *b, scalar *ir_lbl, int *counts)
{
  for (int t = 0; t < passes && b->labels_left > 0; t++)
    for (int l = 0; l < L && b->labels_left > 0; l++) {
      if (!b->minority[l])
        continue;
      AppendClone(set, b->bags[l][RandomIndex(b->bag_size[l])], d);
      counts[l]++;
      ir_lbl[l] = (scalar)largest / counts[l];
      if (ir_lbl[l] <= mean_ir) {
        b->minority[l] = 0;
        b->labels_left--;
      }
    }
}

// The served counts miss the other labels of each clone and the ratios keep
// the largest count at entry; the later stages get figures of the set as it is.
static void RecountLabelStatistics(int n, int **labels, const int *n_labels, int L, int d,
                                   scalar *ir_lbl, scalar *mean_ir, int *counts)
{
  scalar cardinality, density, proportion, cvir;
  int diversity;
  MLDatasetInfo(n, labels, n_labels, 0, NULL, NULL, L, &cardinality, &density, &diversity,
                &proportion, NULL, mean_ir, ir_lbl, &cvir, counts, d);
}

void MLRandomOversampling(const t_Parameters *p, int *n, scalar ***data, int ***labels,
                          int **n_labels, int L, scalar ratio, int d, int ***in_index,
                          scalar *ir_lbl, scalar *mean_ir, int *counts)
{
  if (L <= 0)
    return;
  t_MinorityBags bags;
  FillMinorityBags(*n, *labels, *n_labels, L, ir_lbl, *mean_ir, &bags);
  if (bags.labels_left == 0) {
    ReleaseMinorityBags(&bags, L);
    return;
  }
  fprintf(p->out_file, "@Minority samples: %d\n", bags.samples);
  fprintf(p->out_file, "@Minority samples ratio: %lf\n", (scalar)bags.samples / *n);

  int largest = 0;
  for (int l = 0; l < L; l++)
    if (counts[l] > largest)
      largest = counts[l];
  bool sparse = in_index != NULL && *in_index != NULL;
  t_GrowingSet set = {n, data, labels, n_labels, sparse ? in_index : NULL, *n};
  RunPasses(&set, L, d, PassCount(*n, ratio), largest, *mean_ir, &bags, ir_lbl, counts);
  if (set.capacity > *n)
    ResizeSet(&set, *n);
  ReleaseMinorityBags(&bags, L);
  RecountLabelStatistics(*n, *labels, *n_labels, L, d, ir_lbl, mean_ir, counts);
}

void ClassImbalanceMethodMultiLabel(const t_Parameters *p, int *n, scalar ***data, int ***labels,
                                    int **n_labels, int L, int d, int ***in_index,
                                    scalar *ir_lbl, scalar *mean_ir, int *counts)
{
  int method = p->ml_class_imbalance_method;
  int before = *n;
  if (method == mciRandomOS)
    MLRandomOversampling(p, n, data, labels, n_labels, L, p->ml_random_oversampling_ratio, d,
                         in_index, ir_lbl, mean_ir, counts);
  else if (method != mciNone)
    OnErrorExit(NOT_IMPLEMENTED, "ClassImbalanceMethodMultiLabel: unknown method");
  fprintf(p->out_file, "CI %s method: %d -> %d instances\n",
          ml_class_imbalance_table.names[method], before, *n);
  // An empty set has nothing to reduce.
  fprintf(p->out_file, "@CI Reduction: %lf\n", before > 0 ? 1.0 - (scalar)*n / before : 0.0);
}
