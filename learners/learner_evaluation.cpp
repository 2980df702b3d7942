// Evaluation loops of the learner framework: margins over a set, test and
// k-fold evaluation, weighted error, and the two-class score lists.
//
// Parallel loops store one result per instance and reduce them afterwards in
// instance order, so that any number of threads gives the same figures.
#include <cstdio>
#include <string>
#include <vector>

#include "core/errors.h"
#include "learners/learner.h"
#include "learners/learner_helpers.h"

// A learner borrowed from the caller, or trained here and released on leaving.
struct t_LearnerInUse {
  // Kept so that the destructor frees the learner with the same record it was trained with.
  const t_Parameters *p;
  // The kind, class count and input count that SingleClassifierFree needs to release the model.
  int kind, classes, d;
  // Either a copy of the caller's handle, which holds a single pointer and so shares the caller's
  // model, or the learner trained in the constructor.
  t_Learner model;
  // True only when the learner was trained here, so the destructor never frees a learner that
  // belongs to the caller.
  bool owned;

  // With a given learner, its handle is copied. Otherwise the learner is trained on (x, n, labels)
  // with release set, and owned makes the destructor free it.
  t_LearnerInUse(t_Parameters *params, int k, int c, int inputs, const t_Learner *given,
                 scalar **x, int n, const int *labels, int **index, const int *mask,
                 const int *selection)
    : p(params), kind(k), classes(c), d(inputs), model(), owned(given == NULL)
  {
    if (given != NULL)
      model = *given;
    else
      SingleClassifierTraining(params, k, x, n, labels, inputs, c, index, mask, selection, true,
                               &model);
  }
  // Runs on every way out of the enclosing scope, so an owned learner is freed once the loop that
  // uses it is done.
  ~t_LearnerInUse()
  {
    if (owned)
      SingleClassifierFree(p, &model, kind, classes, d);
  }
  // Copying is disabled: two copies of an owning object would both free the same model.
  t_LearnerInUse(const t_LearnerInUse &) = delete;
  t_LearnerInUse &operator=(const t_LearnerInUse &) = delete;
};

// Evaluations count predictions in a confusion matrix: the kind must be a learner.
static void RequireKnownKind(int kind)
{
  // Only kinds 0..LEARNER_KINDS-1 pass. For example, kind 10 reports "Unknown learner kind 10"
  // through OnErrorExit with INVALID_ARGUMENTS.
  if (kind < 0 || kind >= LEARNER_KINDS) {
    std::string message = "Unknown learner kind " + std::to_string(kind);
    OnErrorExit(INVALID_ARGUMENTS, message.c_str());
  }
}

// The positive class is checked only for two classes, because only then does ReportConfusion index
// the matrix with it.
static void RequireTwoClassPositive(int classes, int positive)
{
  if (classes == 2 && positive != 0 && positive != 1) {
    std::string message = "Positive class " + std::to_string(positive) + " is not 0 or 1";
    OnErrorExit(INVALID_ARGUMENTS, message.c_str());
  }
}

// Trains through t_LearnerInUse without index lists, so the rows must be dense. Margins are then
// taken one instance at a time, in order.
scalar SingleClassifierDatasetMargin(t_Parameters *p, int kind, scalar **x, int n,
                                     const int *labels, scalar **ex, int m, const int *elabels,
                                     int d, int classes, const int *mask, scalar *min_margin,
                                     const t_Learner *learner, scalar *margins,
                                     const int *selection)
{
  // Passes a NULL index, so a learner trained here uses dense rows.
  t_LearnerInUse use(p, kind, classes, d, learner, x, n, labels, NULL, mask, selection);
  scalar sum = 0;
  *min_margin = 1e21;
  for (int j = 0; j < m; j++) {
    scalar margin = SingleClassifierMargin(p, kind, ex[j], d, classes, NULL, mask, elabels[j], x,
                                           n, labels, selection, use.model);
    if (margins != NULL)
      margins[j] = margin;
    if (margin < *min_margin)
      *min_margin = margin;
    sum += margin;
  }
  return m > 0 ? sum / m : 0;
}

// Classes of rows 0..m-1 in parallel, each with its true label and position.
static void ClassifyRows(const t_Parameters *p, int kind, scalar **tx, int m, const int *tlabels,
                         int **test_index, scalar **x, int n, const int *labels, int d,
                         int classes, const int *mask, const int *selection, t_Learner model,
                         cachecell **lists, int **index, bool parallel, int *predicted)
{
#pragma omp parallel for schedule(dynamic, 1) if (parallel)
  // Each iteration writes only predicted[i], so thread order cannot change the results.
  // Neighbour-list position i ties list i to test row i, and -1 is passed when there are no lists.
  for (int i = 0; i < m; i++)
    predicted[i] = SingleClassifierOutput(p, kind, tx[i], d, classes,
                                          test_index != NULL ? test_index[i] : NULL, mask, x, n,
                                          labels, selection, model, tlabels[i], lists,
                                          lists != NULL ? i : -1, index);
}

// Rows are true labels and columns are predicted classes. The matrix is zeroed over classes x
// classes first, so labels and predictions must lie in 0..classes-1.
static void CountConfusion(int **confusion, int classes, const int *tlabels,
                           const int *predicted, int m)
{
  for (int c = 0; c < classes; c++)
    for (int j = 0; j < classes; j++)
      confusion[c][j] = 0;
  for (int i = 0; i < m; i++)
    confusion[tlabels[i]][predicted[i]]++;
}

// The multi-class report and, for two classes, the two-class report.
static void ReportConfusion(int **confusion, int classes, int n, int positive, FILE *out,
                            const char *title, t_Measures *measures)
{
  PrintMulticlassMeasures(confusion, classes, n, out, title, measures);
  if (classes != 2)
    return;
  // The other class: positive 0 gives o = 1, and positive 1 gives o = 0.
  int o = (positive + 1) % 2;
  // Passes, in order, true positives, true negatives, false positives (true o, predicted positive)
  // and false negatives (true positive, predicted o).
  PrintTwoClassMeasures(out, title, measures, confusion[positive][positive], confusion[o][o],
                        confusion[o][positive], confusion[positive][o]);
}

// The test instances' outcomes, in parallel; their classes into predicted.
static void ClassifyTestRows(const t_Parameters *p, int kind, scalar **tx, int m,
                             const int *tlabels, int **test_index, scalar **x, int n,
                             const int *labels, int d, int classes, const int *mask,
                             const int *selection, t_Learner model, cachecell **lists, int **index,
                             int positive, const t_KeptOutcomes *keep, int *predicted)
{
#pragma omp parallel for schedule(dynamic, 1)
  // Always parallel. Each iteration writes only its own outcome and predicted slot.
  for (int i = 0; i < m; i++) {
    keep->outcomes[i] = SingleClassifierOutcome(p, kind, tx[i], d, classes,
                                                test_index != NULL ? test_index[i] : NULL, mask,
                                                x, n, labels, selection, model, tlabels[i], lists,
                                                lists != NULL ? i : -1, index, positive,
                                                keep->score, keep->margin);
    // The class is copied out so that CountConfusion reads the same buffer whether or not outcomes
    // are kept.
    predicted[i] = keep->outcomes[i].predicted;
  }
}

void SingleClassifierEvaluation(t_Parameters *p, scalar **tx, int m, const int *tlabels,
                                scalar **x, int n, const int *labels, const int *mask, int d,
                                const int *selection, bool cross_validate, int classes, int kind,
                                t_Learner *out_learner, int positive, int **test_confusion,
                                int **training_confusion, t_Measures *test_measures,
                                t_Measures *training_measures, FILE *out, const char *test_title,
                                const char *training_title, cachecell **lists, int **test_index,
                                int **index)
{
  // keep is NULL, so ClassifyRows produces the classes and no outcomes are stored.
  SingleClassifierEvaluationKeeping(p, tx, m, tlabels, x, n, labels, mask, d, selection,
                                    cross_validate, classes, kind, out_learner, positive,
                                    test_confusion, training_confusion, test_measures,
                                    training_measures, out, test_title, training_title, lists,
                                    test_index, index, NULL);
}

void SingleClassifierEvaluationKeeping(t_Parameters *p, scalar **tx, int m, const int *tlabels,
                                       scalar **x, int n, const int *labels, const int *mask,
                                       int d, const int *selection, bool cross_validate,
                                       int classes, int kind, t_Learner *out_learner,
                                       int positive, int **test_confusion,
                                       int **training_confusion, t_Measures *test_measures,
                                       t_Measures *training_measures, FILE *out,
                                       const char *test_title, const char *training_title,
                                       cachecell **lists, int **test_index, int **index,
                                       const t_KeptOutcomes *keep)
{
  // Both checks run before tuning or training, so bad arguments stop the call before any work is
  // done.
  RequireKnownKind(kind);
  RequireTwoClassPositive(classes, positive);
  // Tuned settings stay with this learner: the caller's record is not written.
  t_Parameters tuned;
  if (cross_validate) {
    tuned = WithTunedSettings(p, CrossValidatedSettings(p, x, n, labels, mask, d, classes, kind,
                                                        positive, selection, index));
    p = &tuned;
  } else if (kind == clSVM) {
    // The warning goes to standard output, not to out.
    printf("WARNING: SVM should be used with cross-validation of hyper-parameters\n");
  }
  // Zero-initialised so that the handle is defined before training fills it.
  t_Learner model = {};
  SingleClassifierTraining(p, kind, x, n, labels, d, classes, index, mask, selection, true, &model);

  t_Measures local;
  // Sized to the larger set so the same buffer can hold the test classes and then the training
  // classes. For example, m = 50 and n = 200 gives 200 slots.
  std::vector<int> predicted(m > n ? m : n);
  if (keep != NULL)
    ClassifyTestRows(p, kind, tx, m, tlabels, test_index, x, n, labels, d, classes, mask,
                     selection, model, lists, index, positive, keep, predicted.data());
  else
    ClassifyRows(p, kind, tx, m, tlabels, test_index, x, n, labels, d, classes, mask, selection,
                 model, lists, index, true, predicted.data());
  CountConfusion(test_confusion, classes, tlabels, predicted.data(), m);
  ReportConfusion(test_confusion, classes, m, positive, out, test_title,
                  test_measures != NULL ? test_measures : &local);

  // The neighbour lists belong to the test rows: training rows are searched.
  if (training_confusion != NULL && training_measures != NULL) {
    // Training rows are classified against themselves, without threads and without neighbour
    // lists. index serves both as the rows' own index lists and as the reference lists.
    ClassifyRows(p, kind, x, n, labels, index, x, n, labels, d, classes, mask, selection, model,
                 NULL, index, false, predicted.data());
    // The training matrix counts all n rows, including those that selection leaves out of
    // training.
    CountConfusion(training_confusion, classes, labels, predicted.data(), n);
    ReportConfusion(training_confusion, classes, n, positive, out, training_title,
                    training_measures);
  }
  // With out_learner the caller takes ownership. Otherwise the learner is freed here with the
  // record it was trained with, tuned or not.
  if (out_learner != NULL)
    *out_learner = model;
  else
    SingleClassifierFree(p, &model, kind, classes, d);
}

// Rows are treated as dense: no index lists are passed to tuning, training or classification.
// minority is handed to tuning in the positive-class argument.
scalar SingleClassifierClassifyDataset(t_Parameters *p, int kind, scalar **tx, int m,
                                       const int *tlabels, scalar **x, int n, const int *labels,
                                       int d, int classes, const int *mask, const int *selection,
                                       bool cross_validate, int minority, t_Learner *out_learner,
                                       int *hits, int *predicted)
{
  t_Parameters tuned;
  if (cross_validate) {
    tuned = WithTunedSettings(p, CrossValidatedSettings(p, x, n, labels, mask, d, classes, kind,
                                                        minority, selection, NULL));
    p = &tuned;
  }
  t_Learner model = {};
  SingleClassifierTraining(p, kind, x, n, labels, d, classes, NULL, mask, selection, true, &model);
  // Classes are collected here first, so hits and predicted stay optional.
  std::vector<int> classes_of(m);
  ClassifyRows(p, kind, tx, m, tlabels, NULL, x, n, labels, d, classes, mask, selection, model,
               NULL, NULL, true, classes_of.data());
  int errors = 0;
  for (int i = 0; i < m; i++) {
    bool hit = classes_of[i] == tlabels[i];
    // Errors are tallied serially after the parallel classification, in instance order.
    errors += !hit;
    if (hits != NULL)
      hits[i] = hit;
    if (predicted != NULL)
      predicted[i] = classes_of[i];
  }
  if (out_learner != NULL)
    *out_learner = model;
  else
    SingleClassifierFree(p, &model, kind, classes, d);
  // Accuracy is the share of hits. For example, m = 20 with 3 errors gives 1 - 3/20 = 0.85, and m
  // = 0 gives 0.
  return m > 0 ? 1 - (scalar)errors / m : 0;
}

scalar SingleClassifierWeightedError(t_Parameters *p, int kind, const int *mask, scalar **ex, int d,
                                     int m, const int *elabels, int classes, int *hits,
                                     const scalar *weights, const t_Learner *learner,
                                     scalar *margins, scalar **x, int n, const int *labels)
{
  // Declared outside the branch so that the buffer weights points to outlives the loop.
  std::vector<scalar> uniform;
  if (weights == NULL) {
    // For example, m = 4 gives 0.25 each, so the result is the fraction of instances whose margin
    // is not positive.
    uniform.assign(m, 1.0 / m);
    weights = uniform.data();
  }
  // Checked before any learner is trained, so a record asking for weighted sampling ends the call
  // here.
  if (p->weighted_sampling_for_training)
    OnErrorExit(NOT_IMPLEMENTED, "Weighted undersampling for boost FS method");
  // The reference set of the margins is the set the learner was trained on.
  if (x == NULL) {
    // With no training set, the evaluation set becomes both the training set of a learner trained
    // here and the reference set of the margins.
    x = ex;
    n = m;
    labels = elabels;
  }
  // No selection is passed to training, so every reference instance is used.
  t_LearnerInUse use(p, kind, classes, d, learner, x, n, labels, NULL, mask, NULL);
  std::vector<scalar> error(m);
#pragma omp parallel for schedule(dynamic, 1)
  for (int i = 0; i < m; i++) {
    scalar margin = SingleClassifierMargin(p, kind, ex[i], d, classes, NULL, mask, elabels[i], x,
                                           n, labels, NULL, use.model);
    if (margins != NULL)
      margins[i] = margin;
    // hits is written for every instance, so the caller must give room for m values. A margin of
    // exactly 0 counts as a miss and adds its weight.
    hits[i] = margin > 0;
    error[i] = margin <= 0 ? weights[i] : 0;
  }
  // The weights are added in instance order after the loop, so any number of threads gives the
  // same sum.
  scalar sum = 0;
  for (int i = 0; i < m; i++)
    sum += error[i];
  return sum;
}

void kFoldSingleClassifierEvaluation(t_Parameters *p, scalar **x, int n, const int *labels,
                                     const int *mask, int d, const int *selection, int classes,
                                     int kind, int positive, int **confusion,
                                     t_Measures *measures, FILE *out, const char *title,
                                     int folds)
{
  // A single fold would leave no rows to train on, so it is refused.
  if (folds == 1)
    OnErrorExit(INVALID_ARGUMENTS, "CV with just one fold");
  RequireKnownKind(kind);
  RequireTwoClassPositive(classes, positive);
  // The fold count used is the record's cv_folds; the folds argument serves only the check above.
  int F = p->cv_folds;
  CheckFoldCount(F, n);
  // Block size: n = 10 and F = 3 give s = 3. Blocks start at 0, 3 and 6, so row 9 is never
  // validated.
  int s = n / F;
  for (int c = 0; c < classes; c++)
    for (int j = 0; j < classes; j++)
      confusion[c][j] = 0;
  std::vector<scalar *> training_x;
  std::vector<int> training_labels;
  for (int f = 0; f < F; f++) {
    int start = (f * s) % n;
    training_x.clear();
    training_labels.clear();
    // The training rows are the n - s rows that follow the block, wrapping around. For fold 2 with
    // n = 10 and s = 3, the training rows are 9, 0, 1, 2, 3, 4, 5.
    for (int t = 0; t < n - s; t++) {
      int i = (start + s + t) % n;
      // selection filters only training rows. Every row of the validation block is classified.
      if (selection == NULL || selection[i] != 0) {
        training_x.push_back(x[i]);
        training_labels.push_back(labels[i]);
      }
    }
    int tn = (int)training_x.size();
    t_Learner model = {};
    // The fold's training set is already compacted, so no selection or index lists are passed. It
    // is also the reference set for classification below.
    SingleClassifierTraining(p, kind, training_x.data(), tn, training_labels.data(), d, classes,
                             NULL, mask, NULL, true, &model);
    for (int j = 0; j < s; j++) {
      int v = (start + j) % n;
      int predicted = SingleClassifierOutput(p, kind, x[v], d, classes, NULL, mask,
                                             training_x.data(), tn, training_labels.data(), NULL,
                                             model, labels[v], NULL, -1, NULL);
      confusion[labels[v]][predicted]++;
    }
    // Each fold's learner is freed before the next fold is trained.
    SingleClassifierFree(p, &model, kind, classes, d);
  }
  t_Measures local;
  // The instance count reported is F * s, the number of validated rows, which leaves out the
  // remainder of n / F.
  ReportConfusion(confusion, classes, F * s, positive, out, title,
                  measures != NULL ? measures : &local);
}

void GetPositiveAndNegativeInstancesOutputs(t_Parameters *p, int kind, scalar **x, int n,
                                            const int *labels, scalar **tx, int m,
                                            const int *tlabels, scalar *positive_scores,
                                            scalar *negative_scores, int positive, int d,
                                            const t_Learner *learner, int classes,
                                            int **test_index, int **index, const int *selection,
                                            const int *mask)
{
  // A learner trained here uses the rows' index lists, unlike the margin and weighted-error loops.
  t_LearnerInUse use(p, kind, classes, d, learner, x, n, labels, index, mask, selection);
  int np = 0, nn = 0;
  for (int i = 0; i < m; i++) {
    scalar score = 0;
    // The predicted class is discarded; only the two-class score is used.
    SingleClassifier2ClassOutput(p, kind, tx[i], d, classes,
                                 test_index != NULL ? test_index[i] : NULL, mask, x, n, labels,
                                 selection, use.model, positive, &score);
    // Any label other than positive counts as negative. Both lists fill from index 0, and their
    // lengths are not returned.
    if (tlabels[i] == positive)
      positive_scores[np++] = score;
    else
      negative_scores[nn++] = score;
  }
}
