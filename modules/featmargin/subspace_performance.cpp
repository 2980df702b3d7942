// A selection judged by a learner: the weighted error that scores the
// wrapper's candidates and the unweighted performance of an iteration.
//
// The learner framework may tune settings of the record it is handed, so
// every call hands it a copy: the caller's record is only read.
#include <cmath>
#include <vector>

#include "core/errors.h"
#include "core/parameter_enums.h"
#include "learners/learner.h"
#include "modules/featmargin/featmargin.h"

// The class with the fewest instances, the first of equal ones.
static int FewestClass(const int *labels, int n, int classes)
{
  // The count vector has at least one entry, so classes <= 0 still returns class 0; every label
  // must lie in 0 .. classes-1.
  std::vector<int> count(classes > 0 ? classes : 1, 0);
  for (int i = 0; i < n; i++)
    count[labels[i]]++;
  int fewest = 0;
  // The strict < keeps the first of equal counts: counts {3, 2, 2} give class 1.
  for (int c = 1; c < classes; c++)
    if (count[c] < count[fewest])
      fewest = c;
  return fewest;
}

// Returns the sum of w over the n instances whose hit flag came back 0, and writes 1 or 0 for each
// instance to hits.
scalar GetWeightedErrorFS(const t_Parameters *p, int kind, const int *S, scalar **x, int n,
                          const int *labels, int d, int classes, scalar **tx, int tn,
                          const int *tlabels, const scalar *w, char *hits)
{
  t_Parameters learner = *p;
  std::vector<int> hit(n);
  SingleClassifierClassifyDataset(&learner, kind, x, n, labels, tx, tn, tlabels, d, classes, S,
                                  NULL, p->cv_hyperparameters, FewestClass(tlabels, tn, classes),
                                  NULL, hit.data(), NULL);
  scalar error = 0;
  for (int i = 0; i < n; i++) {
    // Flags are stored as 0 or 1. With w = {0.2, 0.5, 0.3} and hit flags {1, 0, 0}, the error is
    // 0.8.
    hits[i] = hit[i] != 0;
    if (!hits[i])
      error += w[i];
  }
  return error;
}

void CheckSubspaceMeasure(int measure, int classes)
{
  // These measures stop the program before any learner runs; G-mean is accepted only for two
  // classes.
  if (measure == pfauROC || measure == pfauPRC || measure == pfRecallMacro ||
      measure == pfRecallMacroGMean)
    OnErrorExit(NOT_IMPLEMENTED,
                "auPRC/auROC/RecallMacro/RecallMacroGMean performance for Margin-Based FS");
  if (measure == pfGMean && classes != 2)
    OnErrorExit(INVALID_ARGUMENTS, "G-mean measure for N-class problem");
}

namespace {
// Counts [class][prediction]; a prediction of -1 counts in its row only.
struct t_Confusion {
  int classes;
  std::vector<scalar> cell, row, column;
  scalar count = 0;

  explicit t_Confusion(int c) : classes(c), cell((size_t)c * c, 0), row(c, 0), column(c, 0) {}
  void Add(int truth, int predicted)
  {
    // Every instance counts in its row, so a prediction of -1 lowers accuracy and the rates but
    // adds to no column.
    row[truth] += 1;
    count += 1;
    if (predicted < 0)
      return;
    cell[(size_t)truth * classes + predicted] += 1;
    column[predicted] += 1;
  }
  scalar Trace() const
  {
    scalar trace = 0;
    for (int c = 0; c < classes; c++)
      trace += cell[(size_t)c * classes + c];
    return trace;
  }
  // The recall of class c, which is 0 when class c has no instances.
  scalar Rate(int c) const { return row[c] > 0 ? cell[(size_t)c * classes + c] / row[c] : 0; }
};
}  // namespace

static scalar MeasureOf(const t_Confusion &m, int measure, int minority)
{
  switch (measure) {
  case pfAccuracy:
    return m.count > 0 ? m.Trace() / m.count : 0;
  case pfGMean:
    // The two classes are minority and the other one, (minority + 1) % 2. Rates of 0.8 and 0.5
    // give sqrt(0.4), about 0.632.
    return sqrt(m.Rate((minority + 1) % 2) * m.Rate(minority));
  case pfKappa: {
    scalar chance = 0;
    for (int c = 0; c < m.classes; c++)
      chance += m.row[c] * m.column[c];
    // A sample of one class predicted as that class leaves no denominator.
    scalar denominator = m.count * m.count - chance;
    // With count 10, trace 7, rows {5, 5} and columns {6, 4}, chance is 50 and kappa is (70 - 50)
    // / (100 - 50) = 0.4.
    return denominator <= 1e-6 ? 0 : (m.Trace() * m.count - chance) / denominator;
  }
  default:
    // Any other measure scores 0.
    return 0;
  }
}

scalar SubspaceUnweightedPerformance(const t_Parameters *p, int kind, const int *S,
                                     const int *labels, int n, int classes, scalar **x, int d,
                                     int measure, int minority, scalar **tx, int tn,
                                     const int *tlabels, bool use_predictions,
                                     const int *predictions, const t_InstanceWeight *order,
                                     int sample_size)
{
  CheckSubspaceMeasure(measure, classes);
  // Sampling applies only when an order is given and the sample is smaller than n.
  bool sampled = order != NULL && sample_size < n;
  t_Confusion confusion(classes);
  if (use_predictions && measure != pfMargin) {
    // Only the last sample_size entries of order are scored: with n = 10 and sample_size 4, k runs
    // from 6 to 9.
    if (sampled)
      for (int k = n - sample_size; k < n; k++)
        confusion.Add(labels[order[k].instance], predictions[order[k].instance]);
    else
      for (int i = 0; i < n; i++)
        confusion.Add(labels[i], predictions[i]);
    return MeasureOf(confusion, measure, minority);
  }
  t_Parameters learner = *p;
  // Margin always runs the learner, because cached predictions are never used for it, and it
  // cannot be sampled.
  if (measure == pfMargin) {
    if (sampled)
      OnErrorExit(NOT_IMPLEMENTED, "Weighted sampling for margin as performance measure");
    scalar smallest;
    // The margin is the return value; smallest receives a second result that is not read here.
    return SingleClassifierDatasetMargin(&learner, kind, tx, tn, tlabels, x, n, labels, d, classes,
                                         S, &smallest, NULL, NULL, NULL);
  }
  if (sampled)
    OnErrorExit(NOT_IMPLEMENTED, "Weighted sampling without cache");
  std::vector<int> predicted(n);
  // Without cached predictions, the learner classifies all n instances afresh, and its predictions
  // fill the confusion counts.
  SingleClassifierClassifyDataset(&learner, kind, x, n, labels, tx, tn, tlabels, d, classes, S,
                                  NULL, false, minority, NULL, NULL, predicted.data());
  for (int i = 0; i < n; i++)
    confusion.Add(labels[i], predicted[i]);
  return MeasureOf(confusion, measure, minority);
}
