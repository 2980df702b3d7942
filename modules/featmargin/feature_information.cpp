// How much a feature tells of the class: its values cut into intervals by
// the discretiser, and the (weighted) mutual information of the interval
// with the class. The ranking of the initial selection and the order of the
// candidates come from here.
#include <algorithm>
#include <cmath>
#include <vector>

#include "core/errors.h"
#include "core/memory.h"
#include "core/parameter_enums.h"
#include "data/discretisation.h"
#include "modules/featmargin/featmargin.h"

// The cut points of one feature: the rows are seen through pointers shifted
// to the feature, so that the discretiser reads one column without a copy.
static void CutFeature(const t_Parameters *p, scalar **x, int n, const int *labels, int classes,
                       int f, scalar **cuts, int *intervals)
{
  std::vector<scalar *> column(n);
  for (int i = 0; i < n; i++)
    column[i] = x[i] + f;
  if (p->discretizer == dWPKID)
    WPKIDMethod(column.data(), n, 1, cuts, intervals, NULL);
  else
    FayyadAndIraniMDLMethod(column.data(), n, classes, labels, 1, cuts, intervals, NULL, NULL);
}

void DiscretiseFeatures(const t_Parameters *p, scalar **x, int n, const int *labels, int classes,
                        const int *features, int count, t_DiscretisedFeatures *out)
{
  if (p->discretizer != dFAYYAD && p->discretizer != dWPKID)
    OnErrorExit(INVALID_ARGUMENTS, "Information gain needs discretization method");
  out->n = n;
  out->feature.assign(features, features + count);
  out->intervals.assign(count, 1);
  out->bin.assign((size_t)count * n, 0);
  for (int k = 0; k < count; k++) {
    int f = features[k];
    scalar *cuts = NULL;
    int intervals = 1;
    CutFeature(p, x, n, labels, classes, f, &cuts, &intervals);
    // A value up to a cut falls in the interval below it.
    int last = cuts != NULL ? std::max(intervals - 1, 0) : 0;
    for (int i = 0; last > 0 && i < n; i++)
      out->bin[(size_t)k * n + i] = (int)(std::lower_bound(cuts, cuts + last, x[i][f]) - cuts);
    out->intervals[k] = std::max(intervals, 1);
    if (cuts != NULL)
      FreeScalarVector(&cuts);
  }
}

scalar WeightedMutualInformation(const t_DiscretisedFeatures *discretised, int k,
                                 const int *labels, int classes, const scalar *w)
{
  int n = discretised->n, intervals = discretised->intervals[k];
  const int *bin = discretised->bin.data() + (size_t)k * n;
  std::vector<scalar> joint((size_t)intervals * classes, 0), by_bin(intervals, 0),
    by_class(classes, 0);
  scalar total = 0;
  for (int i = 0; i < n; i++) {
    scalar weight = w != NULL ? w[i] : 1;
    joint[(size_t)bin[i] * classes + labels[i]] += weight;
    by_bin[bin[i]] += weight;
    by_class[labels[i]] += weight;
    total += weight;
  }
  if (!(total > 0))
    return 0;
  scalar information = 0;
  for (int b = 0; b < intervals; b++)
    for (int c = 0; c < classes; c++) {
      scalar both = joint[(size_t)b * classes + c];
      if (both > 0)
        information += both / total * log2(both * total / (by_bin[b] * by_class[c]));
    }
  return information;
}

int CompareRankingScore(const void *a, const void *b)
{
  const t_FeatureScore *x = (const t_FeatureScore *)a, *y = (const t_FeatureScore *)b;
  if (x->score != y->score)
    return x->score > y->score ? -1 : 1;
  return (x->feature > y->feature) - (x->feature < y->feature);
}

void FeatureRankingAlgorithm(const t_Parameters *p, scalar **x, int n, const int *labels,
                             int classes, const int *features, int count,
                             t_FeatureScore *ranking)
{
  t_DiscretisedFeatures discretised;
  DiscretiseFeatures(p, x, n, labels, classes, features, count, &discretised);
  for (int k = 0; k < count; k++)
    ranking[k] = {features[k], WeightedMutualInformation(&discretised, k, labels, classes, NULL)};
}
