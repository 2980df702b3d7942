// The naive Bayes learner over discretised inputs.
#include "learners/naive_bayes.h"

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "core/errors.h"
#include "core/memory.h"
#include "core/neighbour_slots.h"
#include "data/discretisation.h"
#include "learners/learner_helpers.h"

// Intervals per input of the fixed-count rules.
static int RuleIntervals(const t_Parameters *p, int n)
{
  switch (p->nbc_discretization) {
  case nbPKID:
    return std::max(2, (int)sqrt((scalar)n));
  case nbWPKID:
    return WPKIDIntervals(n);
  default:
    if (p->nbc_intervals < 1)
      OnErrorExit(INVALID_ARGUMENTS, ("Naive Bayes classifier intervals must be at least 1 (" +
                                      std::to_string(p->nbc_intervals) + " given)").c_str());
    return p->nbc_intervals;
  }
}

// Limits of equal width between the smallest and largest value: limit t is
// lo + (t + 1)(hi - lo) / o, each computed on its own, so that an edge that
// falls on a value (an integer input, say) is that value: a sum of widths
// drifts, and a value on an edge would land in the next interval.
static void EqualWidthLimits(const std::vector<scalar> &values, int o, scalar *limit)
{
  auto range = std::minmax_element(values.begin(), values.end());
  scalar lo = *range.first, span = *range.second - *range.first;
  for (int t = 0; t < o; t++)
    limit[t] = lo + span * (t + 1) / o;
}

// Limits at the sorted positions t * (m / o), t = 1 .. o - 1.
static void EqualFrequencyLimits(std::vector<scalar> &values, int o, scalar *limit)
{
  std::sort(values.begin(), values.end());
  int s = (int)values.size() / o;
  for (int t = 1; t < o; t++)
    limit[t - 1] = values[t * s];
}

static void Discretise(const t_Parameters *p, t_NaiveBayes *cl, int n, const int *labels, int d,
                       scalar **x, int classes, const int *selection, const std::vector<int> &rows)
{
  if (p->nbc_discretization == nbFANDI) {
    for (int j = 0; j < d; j++)
      cl->limit[j] = NULL;
    FayyadAndIraniMDLMethod(x, n, classes, labels, d, cl->limit, cl->n_intervals, selection, NULL);
    return;
  }
  int o = RuleIntervals(p, n);
  std::vector<scalar> values(rows.size());
  for (int j = 0; j < d; j++) {
    cl->n_intervals[j] = o;
    cl->limit[j] = AllocateScalarVector(o, "TrainNBCClassifier: cl->limit[j]");
    for (size_t r = 0; r < rows.size(); r++)
      values[r] = x[rows[r]][j];
    if (p->nbc_discretization == nbEWD)
      EqualWidthLimits(values, o, cl->limit[j]);
    else
      EqualFrequencyLimits(values, o, cl->limit[j]);
  }
}

int NBCInterval(const t_NaiveBayes *cl, int j, scalar v)
{
  int last = cl->n_intervals[j] - 1;
  if (last < 1)
    return 0;
  return (int)(std::lower_bound(cl->limit[j], cl->limit[j] + last, v) - cl->limit[j]);
}

void TrainNBCClassifier(const t_Parameters *p, t_NaiveBayes *cl, int n, const int *labels, int d,
                        scalar **x, int classes, const int *selection)
{
  std::vector<int> rows;
  for (int i = 0; i < n; i++)
    if (selection == NULL || selection[i] != 0)
      rows.push_back(i);
  if (rows.empty())
    OnErrorExit(INVALID_ARGUMENTS, "TrainNBCClassifier: no training instances");
  int m = (int)rows.size();
  cl->freq = (scalar ***)AllocateMemory(classes, sizeof(scalar **), "TrainNBCClassifier: cl->freq");
  cl->limit = (scalar **)AllocateMemory(d, sizeof(scalar *), "TrainNBCClassifier: cl->limit");
  cl->class_freq = AllocateScalarVector(classes, "TrainNBCClassifier: cl->class_freq");
  cl->n_intervals = AllocateIntegerVector(d, "TrainNBCClassifier: cl->n_intervals");

  std::vector<int> class_count(classes, 0);
  for (int i : rows)
    class_count[labels[i]]++;
  for (int c = 0; c < classes; c++)
    cl->class_freq[c] = (scalar)class_count[c] / m;
  Discretise(p, cl, n, labels, d, x, classes, selection, rows);

  // Laplace smoothing: every interval starts at one instance.
  for (int c = 0; c < classes; c++) {
    cl->freq[c] = (scalar **)AllocateMemory(d, sizeof(scalar *), "TrainNBCClassifier: cl->freq[i]");
    for (int j = 0; j < d; j++) {
      cl->freq[c][j] =
        AllocateScalarVector(cl->n_intervals[j], "TrainNBCClassifier: cl->freq[i][j]");
      std::fill(cl->freq[c][j], cl->freq[c][j] + cl->n_intervals[j], 1.0);
    }
  }
  for (int i : rows)
    for (int j = 0; j < d; j++)
      cl->freq[labels[i]][j][NBCInterval(cl, j, x[i][j])] += 1;
  for (int c = 0; c < classes; c++)
    for (int j = 0; j < d; j++)
      for (int t = 0; t < cl->n_intervals[j]; t++)
        cl->freq[c][j][t] /= class_count[c] + cl->n_intervals[j];
}

// Log scores of every class and the first class of the largest.
static int LogScores(const t_NaiveBayes *cl, const scalar *instance, int d, int classes,
                     const int *mask, scalar *score)
{
  int best = 0;
  for (int c = 0; c < classes; c++) {
    score[c] = log(cl->class_freq[c]);
    for (int j = 0; j < d; j++)
      if (mask == NULL || mask[j] != 0)
        score[c] += log(cl->freq[c][j][NBCInterval(cl, j, instance[j])]);
    if (score[c] > score[best])
      best = c;
  }
  return best;
}

// Turns log scores into posteriors, relative to the largest so that none
// underflows however many inputs are summed.
static void Posteriors(scalar *score, int classes, int best)
{
  scalar top = score[best], sum = 0;
  for (int c = 0; c < classes; c++)
    sum += score[c] = exp(score[c] - top);
  for (int c = 0; c < classes; c++)
    score[c] /= sum;
}

int NBCOutput(const t_NaiveBayes *cl, const scalar *instance, int d, int classes, scalar *output,
              const int *mask)
{
  if (output == NULL) {
    t_Scratch<scalar> score(classes);
    return LogScores(cl, instance, d, classes, mask, score.data);
  }
  int best = LogScores(cl, instance, d, classes, mask, output);
  Posteriors(output, classes, best);
  return best;
}

scalar NBCMargin(const t_NaiveBayes *cl, const scalar *instance, int d, int classes,
                 const int *mask, int true_label)
{
  t_Scratch<scalar> score(classes);
  int best = LogScores(cl, instance, d, classes, mask, score.data);
  Posteriors(score.data, classes, best);
  return MarginOfScores(score.data, classes, true_label);
}

void FreeNBC(t_NaiveBayes *cl, int d, int classes)
{
  for (int j = 0; j < d; j++)
    FreeScalarVector(&cl->limit[j]);
  for (int c = 0; c < classes; c++) {
    for (int j = 0; j < d; j++)
      FreeScalarVector(&cl->freq[c][j]);
    FreeMemory((void **)&cl->freq[c]);
  }
  FreeMemory((void **)&cl->freq);
  FreeMemory((void **)&cl->limit);
  FreeScalarVector(&cl->class_freq);
  FreeIntegerVector(&cl->n_intervals);
}
