// Cross-validation of the k of the k-NN learner.
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "core/catalogue.h"
#include "core/errors.h"
#include "core/memory.h"
#include "core/neighbour_slots.h"
#include "data/kmeans.h"
#include "data/partition.h"
#include "data/resampling.h"
#include "learners/cross_validation_sets.h"
#include "learners/instance_subset.h"
#include "learners/knn.h"
#include "learners/learner_helpers.h"
#include "learners/measures.h"

// With only_selected the unselected instances are left out; otherwise every
// instance is kept and the selection still applies to the training folds.
void GatherSet(scalar **x, int n, const int *labels, int **index, const int *selection,
               bool only_selected, t_InstanceSubset *w)
{
  // The sparse flag of the working set follows whether the caller passed index lists. When only
  // the selected instances are gathered, the selection has already been applied, so none is kept
  // for the training folds.
  w->Clear(index != NULL);
  w->selection = only_selected ? NULL : selection;
  for (int i = 0; i < n; i++)
    if (!only_selected || selection == NULL || selection[i] != 0)
      w->Add(x, labels, index, i);
}

// The working set becomes the instances nearest to the centroids of S
// clusters; their rows are copies that *copies keeps for release.
static void SampleBykMeans(const t_Parameters *p, t_InstanceSubset *w, int classes, int d, int S,
                           scalar ***copies, int *copies_n)
{
  // The k-means samplers are given the addresses of these local pointers, not of the vectors
  // inside w. The vectors are refilled afterwards from *copies and from the sampled labels.
  scalar **rows = w->x.data();
  int *labels = w->labels.data();
  int *sampled_labels = NULL;
  if (p->stratified_sampling)
    kMeansStratifiedSample(p, &rows, w->n(), &labels, copies, &sampled_labels, copies_n, classes,
                           d, S, w->Index(), false);
  else
    kMeansSample(p, &rows, w->n(), &labels, copies, &sampled_labels, copies_n, classes, d, S,
                 w->Index(), false);
  // From here on the working set's rows are the sampled copies. They must outlive the search, and
  // CrossValidatedParameterskNN frees them afterwards through *copies.
  w->x.assign(*copies, *copies + *copies_n);
  w->labels.assign(sampled_labels, sampled_labels + *copies_n);
  if (sampled_labels != NULL)
    FreeIntegerVector(&sampled_labels);
}

// The working set becomes the first of ceil(n / S) random strata.
static void SampleByPartition(const t_Parameters *p, t_InstanceSubset *w, int classes, int d, int S)
{
  // With n instances and a target size S there are strata = ceil(n / S) strata. Each stratum has
  // room = ceil(n / strata) slots, which is never above S. For example, n = 10 and S = 4 give 3
  // strata of 4 slots each.
  int n = w->n();
  int strata = (n + S - 1) / S;
  int room = (n + strata - 1) / strata;
  scalar ***data = (scalar ***)AllocateMemory(strata, sizeof(scalar **), "CVSample: data");
  int **labels = (int **)AllocateMemory(strata, sizeof(int *), "CVSample: labels");
  int **list = (int **)AllocateMemory(strata, sizeof(int *), "CVSample: list");
  int ***index = w->sparse ? (int ***)AllocateMemory(strata, sizeof(int **), "CVSample: index")
                           : NULL;
  int *sizes = AllocateIntegerVector(strata, "CVSample: sizes");
  for (int s = 0; s < strata; s++) {
    data[s] = (scalar **)AllocateMemory(room, sizeof(scalar *), "CVSample: data[s]");
    labels[s] = AllocateIntegerVector(room, "CVSample: labels[s]");
    list[s] = AllocateIntegerVector(room, "CVSample: list[s]");
    if (index != NULL)
      index[s] = (int **)AllocateMemory(room, sizeof(int *), "CVSample: index[s]");
  }
  // DataPartition deals the working set at random into the strata, stratified by class when
  // stratified sampling is set. Sizes[s] receives how many instances each stratum holds.
  DataPartition(p, w->x.data(), n, w->labels.data(), NULL, &strata, &data, &sizes, &labels,
                classes, &list, w->Index(), &index, d, room, pRANDOM, p->stratified_sampling,
                NULL);
  // Only stratum 0 is kept. Its row pointers are copied into a vector before the per-stratum
  // arrays are released below.
  int kept = sizes[0];
  std::vector<scalar *> x(data[0], data[0] + kept);
  w->labels.assign(labels[0], labels[0] + kept);
  if (index != NULL)
    w->index.assign(index[0], index[0] + kept);
  w->x = x;
  // Only the pointer and label arrays allocated in this function are released here. The rows they
  // point to are left alone.
  for (int s = 0; s < strata; s++) {
    FreeMemory((void **)&data[s]);
    FreeIntegerVector(&labels[s]);
    FreeIntegerVector(&list[s]);
    if (index != NULL)
      FreeMemory((void **)&index[s]);
  }
  FreeMemory((void **)&data);
  FreeMemory((void **)&labels);
  FreeMemory((void **)&list);
  if (index != NULL)
    FreeMemory((void **)&index);
  FreeIntegerVector(&sizes);
}

// Whether each training fold is undersampled before it is searched.
bool UndersampledFolds(const t_Parameters *p, int classes)
{
  // Undersampling of the training folds applies only to two-class problems, and only when weighted
  // sampling for training is off.
  return p->random_undersampling_for_training && !p->weighted_sampling_for_training &&
         classes == 2;
}

// Accepts exactly the measures that MeasureOf can return. The G-mean is a two-class measure and
// stops the run for any other class count.
void CheckMeasure(const t_Parameters *p, int classes)
{
  int measure = p->cv_performance_measure;
  if (measure == pfGMean && classes != 2)
    OnErrorExit(INVALID_ARGUMENTS, "Two-class measure for multi-class problem");
  if (measure != pfAccuracy && measure != pfGMean && measure != pfKappa &&
      measure != pfRecallMacro && measure != pfRecallMacroGMean && measure != pfAverageAccuracy)
    OnErrorExit(NOT_IMPLEMENTED, "Metric for cross-validation of parameters");
}

// Stops the run when the settings cannot give a k.
static void CheckSearch(const t_Parameters *p, int classes, const t_InstanceSubset *w)
{
  char message[128];
  if (p->min_k < 1) {
    snprintf(message, sizeof message, "Minimum k must be at least 1 (%d given)", p->min_k);
    OnErrorExit(INVALID_ARGUMENTS, message);
  }
  if (p->min_k > p->max_k) {
    snprintf(message, sizeof message, "Minimum k (%d) above Maximum k (%d)", p->min_k, p->max_k);
    OnErrorExit(INVALID_ARGUMENTS, message);
  }
  CheckMeasure(p, classes);
  CheckFoldCount(p->cv_folds, w->n());
  if (UndersampledFolds(p, classes)) {
    if (w->sparse)
      OnErrorExit(NOT_IMPLEMENTED, "Undersampling for training with sparse data");
    // CrossValidateUndersampled truncates the ratio to an int, so a ratio such as 0.5 would become
    // 0.
    if (p->random_undersampling_ratio < 1) {
      snprintf(message, sizeof message,
               "Random undersampling ratio %g below 1 would remove every majority instance",
               p->random_undersampling_ratio);
      OnErrorExit(INVALID_ARGUMENTS, message);
    }
  }
}

// Class given by the k nearest of the precomputed squared distances: the
// insertion of the search, over the same distances, gives its very slots.
static int ClassFromDistances(const scalar *distances, int n, int k, const int *labels,
                              int classes, int *slots, scalar *slot_distances, scalar *votes)
{
  // The slots are reset on each call because the same buffers serve every k tried for one
  // validation instance.
  for (int s = 0; s < k; s++) {
    slots[s] = -1;
    slot_distances[s] = EMPTY_SLOT_SQUARED_DISTANCE;
  }
  // The strict comparison keeps the earlier instance when distances tie. Once the k-th slot holds
  // distance 0, no later squared distance can be strictly smaller, so the scan stops early.
  for (int i = 0; i < n; i++)
    if (distances[i] < slot_distances[k - 1]) {
      InsertNeighbour(slots, slot_distances, k, i, distances[i]);
      if (slot_distances[k - 1] == 0)
        break;
    }
  for (int c = 0; c < classes; c++)
    votes[c] = 0;
  for (int s = 0; s < k; s++)
    if (slots[s] >= 0)
      votes[labels[slots[s]]] += 1;
  return PredictedClass(votes, classes);
}

// A training fold as the search sees it: rows, labels and index lists.
struct t_Reference {
  scalar **x;
  const int *labels;
  int **index;
  int m;
};

// Adds the predictions of the validation instances (positions in w) against
// one reference set to the confusion matrices of the ks k from min_k + q_from;
// the distances of an instance are computed once for all k.
static void ValidateFold(const t_Parameters *p, const t_InstanceSubset *w,
                         const std::vector<int> &validation, const t_Reference &ref, int d,
                         int classes, const int *weights, int q_from, int ks,
                         std::vector<std::vector<int>> *confusion)
{
  // The buffers are sized for the largest k tried. For example, min_k = 1, q_from = 2 and ks = 3
  // give largest_k = 5.
  int largest_k = p->min_k + q_from + ks - 1;
  std::vector<scalar> distances(ref.m), slot_distances(largest_k), votes(classes);
  std::vector<int> slots(largest_k);
  for (int v : validation) {
    t_NeighbourQuery query = {w->x[v], w->sparse ? w->index[v] : NULL, ref.x, ref.index, d,
                              weights};
    // Each validation instance's distances to the whole reference set are computed once here, then
    // reused by ClassFromDistances for every k.
    for (int i = 0; i < ref.m; i++)
      distances[i] = SquaredSearchDistance(&query, i, HUGE_VAL);
    // Matrix q belongs to k = min_k + q. Its cells are laid out by true label row and predicted
    // column. With 3 classes, true label 2 and predicted 0, the cell index is 2 * 3 + 0 = 6.
    for (int q = q_from; q < q_from + ks; q++) {
      int predicted = ClassFromDistances(distances.data(), ref.m, p->min_k + q, ref.labels,
                                         classes, slots.data(), slot_distances.data(),
                                         votes.data());
      (*confusion)[q][w->labels[v] * classes + predicted]++;
    }
  }
}

// Confusion matrices of every k of [min_k, max_k] over the folds.
static void CrossValidate(const t_Parameters *p, t_InstanceSubset *w, const t_Folds &folds,
                          int d, int classes, const int *weights,
                          std::vector<std::vector<int>> *confusion)
{
  // One subset object is refilled for each fold. Ref points into its vectors, so ref is only valid
  // until the next GatherTrainingFold.
  t_InstanceSubset training;
  for (int f = 0; f < p->cv_folds; f++) {
    GatherTrainingFold(w, folds, f, &training);
    t_Reference ref = {training.x.data(), training.labels.data(), training.Index(),
                       training.n()};
    // Every k in [min_k, max_k] is scored against the same training fold in a single pass.
    ValidateFold(p, w, FoldMembers(folds, f), ref, d, classes, weights, 0,
                 p->max_k - p->min_k + 1, confusion);
  }
}

// The same when every training fold is undersampled, keeping the minority
// class: each k draws its own undersampled folds.
static void CrossValidateUndersampled(const t_Parameters *p, t_InstanceSubset *w,
                                      const t_Folds &folds, int d, int classes,
                                      const int *weights, int minority,
                                      std::vector<std::vector<int>> *confusion)
{
  // For example, a ratio of 2.7 becomes 2.
  int ratio = (int)p->random_undersampling_ratio;
  t_InstanceSubset training;
  // This runs ks × cv_folds undersamplings. Each call to ValidateFold fills only matrix q, with ks
  // = 1.
  for (int q = 0; q < p->max_k - p->min_k + 1; q++)
    for (int f = 0; f < p->cv_folds; f++) {
      GatherTrainingFold(w, folds, f, &training);
      t_Reference ref = {NULL, NULL, NULL, 0};
      int *labels = NULL;
      TemporalUndersampleDataForTraining(training.x.data(), training.n(), classes,
                                         training.labels.data(), ratio, &ref.x, &labels, &ref.m,
                                         minority);
      ref.labels = labels;
      ValidateFold(p, w, FoldMembers(folds, f), ref, d, classes, weights, q, 1, confusion);
      // The undersampled rows and labels belong to this iteration and are released only when a set
      // was produced.
      if (ref.x != NULL) {
        FreeMemory((void **)&ref.x);
        FreeIntegerVector(&labels);
      }
    }
}

// Guards the table lookup against measure codes outside the table.
const char *MeasureName(const t_Parameters *p)
{
  int measure = p->cv_performance_measure;
  return measure >= 0 && measure < performance_measures_table.count
           ? performance_measures_table.names[measure]
           : "Unknown measure";
}

// Cells is one flat classes × classes matrix. The pointer for row c starts at offset c * classes,
// so the measure code can index it as [true][predicted].
scalar MeasureOf(const t_Parameters *p, std::vector<int> &cells, int classes, int n,
                 int minority)
{
  std::vector<int *> rows(classes);
  for (int c = 0; c < classes; c++)
    rows[c] = &cells[(size_t)c * classes];
  t_Measures m = {};
  PrintMulticlassMeasures(rows.data(), classes, n, NULL, NULL, &m);
  switch (p->cv_performance_measure) {
  case pfAccuracy: return m.accuracy;
  case pfKappa: return m.kappa;
  case pfRecallMacro: return m.recall_macro;
  case pfRecallMacroGMean: return m.recall_macro_gmean;
  case pfAverageAccuracy: return m.average_accuracy;
  // Given CheckMeasure, this case is reached only for the G-mean. The positive class is the
  // minority, or class 1 when none is given. Rows[other][positive] counts instances of the other
  // class predicted positive.
  default: {
    int positive = minority >= 0 ? minority : 1, other = (positive + 1) % 2;
    PrintTwoClassMeasures(NULL, NULL, &m, rows[positive][positive], rows[other][other],
                          rows[other][positive], rows[positive][other]);
    return m.g_mean;
  }
  }
}

// The class the undersampled folds keep: the caller's minority class or,
// when it names none, the smaller class of the working set (class 1 on a tie).
int FoldMinority(const t_InstanceSubset *w, int minority)
{
  // Any other value, such as -1, means the caller named no minority. Every label is taken to be 0
  // or 1, which holds because undersampled folds require two classes. For example, counts of 30
  // and 70 give class 0.
  if (minority == 0 || minority == 1)
    return minority;
  int count[2] = {0, 0};
  for (int label : w->labels)
    count[label]++;
  return count[0] >= count[1] ? 1 : 0;
}

static int SearchK(const t_Parameters *p, t_InstanceSubset *w, int d, int classes,
                   const int *weights, int minority)
{
  CheckSearch(p, classes, w);
  int ks = p->max_k - p->min_k + 1;
  t_Folds folds = CrossValidationFolds(p, w->x.data(), w->Index(), w->labels.data(), w->n(), d,
                                       classes, p->cv_folds);
  // There is one zeroed confusion matrix per k tried, so ks = max_k - min_k + 1 matrices.
  std::vector<std::vector<int>> confusion(ks, std::vector<int>((size_t)classes * classes, 0));
  if (UndersampledFolds(p, classes))
    CrossValidateUndersampled(p, w, folds, d, classes, weights, FoldMinority(w, minority),
                              &confusion);
  else
    CrossValidate(p, w, folds, d, classes, weights, &confusion);
  // The strict comparison keeps the smallest k among equal scores. For example, scores 0.80, 0.85
  // and 0.85 for k = 1, 2 and 3 choose k = 2.
  scalar best = -1.0;
  int best_k = -1;
  for (int q = 0; q < ks; q++) {
    int k = p->min_k + q;
    scalar value = MeasureOf(p, confusion[q], classes, w->n(), minority);
    if (value > best) {
      best = value;
      best_k = k;
    }
    if (p->show_progress >= 2 && p->verbose >= 1)
      printf("%s: %lf\tk = %d\n", MeasureName(p), value, k);
  }
  if (p->verbose >= 2)
    fprintf(p->out_file, "Best k: %d (from cross-validation)\n", best_k);
  return best_k;
}

bool DrawWorkingSet(const t_Parameters *p, scalar **x, int n, const int *labels, int **index,
                    const int *selection, int classes, int d, t_InstanceSubset *w,
                    scalar ***copies, int *copies_n)
{
  // A sample is drawn from the selected instances, and replaces the selection.
  int S = p->cv_sampling_size;
  // A sample is drawn only when S is positive, below the number of selected instances, and a
  // sampling method is set. Otherwise every instance is gathered and the selection stays with w.
  bool sampled = S > 0 && S < CountSelected(selection, n) && p->cv_sampling != cvsNone;
  GatherSet(x, n, labels, index, selection, sampled, w);
  *copies = NULL;
  *copies_n = 0;
  if (sampled && p->cv_sampling == cvsKMeans)
    SampleBykMeans(p, w, classes, d, S, copies, copies_n);
  else if (sampled)
    SampleByPartition(p, w, classes, d, S);
  return sampled;
}

// The copies are released only after the search, because the working set's rows point into them.
int CrossValidatedParameterskNN(const t_Parameters *p, scalar **x, int n, const int *labels,
                                const int *weights, int d, int classes, int minority,
                                const int *selection, int **index)
{
  t_InstanceSubset w;
  scalar **copies;
  int copies_n;
  DrawWorkingSet(p, x, n, labels, index, selection, classes, d, &w, &copies, &copies_n);
  int k = SearchK(p, &w, d, classes, weights, minority);
  if (copies != NULL)
    FreeScalarMatrix(&copies, copies_n);
  return k;
}

int ObtainkCrossValidation(const t_Parameters *p, const int *weights, scalar **x, int n,
                           const int *labels, int d, int classes, int **index,
                           const int *selection)
{
  if (index != NULL)
    OnErrorExit(NOT_IMPLEMENTED, "Sparse format for cross-validated k");
  // Passing minority -1 lets FoldMinority choose the smaller class. The G-mean then takes class 1
  // as positive.
  return CrossValidatedParameterskNN(p, x, n, labels, weights, d, classes, -1, selection, NULL);
}
