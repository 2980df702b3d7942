// Predictions of the boosting-based selection, kept up to date step by step,
// its confusion-matrix measures and the weighting context of its boosting
// weight updates.
#include <cmath>
#include <cstdio>

#include "core/errors.h"
#include "core/neighbour_slots.h"
#include "core/parameter_enums.h"
#include "learners/knn.h"
#include "selection/single_label/boost_based_state.h"

static const scalar NO_SLOT = 1e21;

int BoostClassify(const t_BoostState *st, int q, scalar *kth)
{
  t_Scratch<scalar> votes(st->classes);
  for (int c = 0; c < st->classes; c++)
    votes.data[c] = 0;
  int filled = 0;
  scalar last = NO_SLOT;
  if (st->include_self && st->S[q] > 0) {
    int m = st->S[q] < st->k ? st->S[q] : st->k;
    votes.data[st->labels[q]] += m;
    filled = m;
    last = 0;
  }
  const cachecell *list = st->lists[q];
  for (int e = 0; e < st->n && filled < st->k; e++) {
    int j = list[e];
    if (j < 0 || j == q || st->S[j] == 0)
      continue;
    int m = st->S[j] < st->k - filled ? st->S[j] : st->k - filled;
    votes.data[st->labels[j]] += m;
    filled += m;
    last = st->distances[q][j];
  }
  if (kth != NULL)
    *kth = filled >= st->k ? last : NO_SLOT;
  return filled == 0 ? -1 : PredictedClass(votes.data, st->classes);
}

void BoostClassifyAll(t_BoostState *st)
{
  for (int q = 0; q < st->n; q++)
    st->prediction[q] = BoostClassify(st, q, &st->kth[q]);
}

scalar BoostWeightedAccuracy(const t_BoostState *st)
{
  scalar sum = 0;
  for (int q = 0; q < st->n; q++)
    if (st->prediction[q] == st->labels[q])
      sum += st->w[q];
  return sum;
}

// Whether query q's prediction can change when x goes from multiplicity
// `from` to `to`. Adding an instance of the predicted class only strengthens
// that class (whatever it pushes out of the k slots). Otherwise x matters
// when it lies within the k-th slot distance (ties included: the list order
// decides among equal distances).
static bool MayChange(const t_BoostState *st, int q, int x, int from, int to)
{
  if (q == x && !st->include_self)
    return false;
  if (to > from && st->prediction[q] >= 0 && st->prediction[q] == st->labels[x])
    return false;
  return BoostDistance(st, q, x) <= st->kth[q];
}

// The sum runs over every instance in index order, so that two trials that
// get the same instances right score exactly alike and the first one wins.
scalar BoostTrial(t_BoostState *st, int x, int m)
{
  int from = st->S[x];
  if (m == from)
    return BoostWeightedAccuracy(st);
  st->S[x] = m;
  scalar accuracy = 0;
  for (int q = 0; q < st->n; q++) {
    int predicted = MayChange(st, q, x, from, m) ? BoostClassify(st, q, NULL) : st->prediction[q];
    if (predicted == st->labels[q])
      accuracy += st->w[q];
  }
  st->S[x] = from;
  return accuracy;
}

void BoostApply(t_BoostState *st, int x, int m)
{
  int from = st->S[x];
  if (m == from)
    return;
  std::vector<char> change(st->n);
  for (int q = 0; q < st->n; q++)
    change[q] = MayChange(st, q, x, from, m);
  st->S[x] = m;
  for (int q = 0; q < st->n; q++)
    if (change[q])
      st->prediction[q] = BoostClassify(st, q, &st->kth[q]);
}

scalar PerformanceWithCache(const t_BoostState *st, const int *predictions, int measure,
                            int minority)
{
  if (measure == pfRecallMacroGMean || measure == pfPrecisionMacro || measure == pfF1Macro ||
      measure == pfCC)
    OnErrorExit(NOT_IMPLEMENTED, "Performance metric with cache");
  int classes = st->classes, n = st->n;
  std::vector<scalar> matrix(classes * classes, 0), row(classes, 0), col(classes, 0);
  for (int q = 0; q < n; q++) {
    int predicted = predictions[q];
    int truth = st->labels[q];
    row[truth] += 1;
    if (predicted < 0)
      continue;
    matrix[truth * classes + predicted] += 1;
    col[predicted] += 1;
  }
  scalar trace = 0, chance = 0;
  for (int c = 0; c < classes; c++) {
    trace += matrix[c * classes + c];
    chance += row[c] * col[c];
  }
  auto recall = [&](int c) { return row[c] > 0 ? matrix[c * classes + c] / row[c] : 0.0; };
  switch (measure) {
  case pfAccuracy:
    return n > 0 ? trace / n : 0;
  case pfGMean: {
    if (classes != 2)
      OnErrorExit(INVALID_ARGUMENTS, "Cannot use G measure with more than 2 classes");
    return sqrt(recall(minority) * recall(1 - minority));
  }
  case pfKappa: {
    scalar denominator = (scalar)n * n - chance;
    return denominator <= 1e-6 ? 0 : (n * trace - chance) / denominator;
  }
  default: {
    scalar sum = 0;
    for (int c = 0; c < classes; c++)
      sum += recall(c);
    return classes > 0 ? sum / classes : 0;
  }
  }
}

void CheckBoostMethod(int method)
{
  CheckWeightRule(&instance_selection_weight_rules, method);
}

static void BoostMargins(void *source, scalar *margins)
{
  const t_BoostMarginSource *from = (const t_BoostMarginSource *)source;
  const t_BoostState *st = from->st;
  for (int q = 0; q < st->n; q++)
    margins[q] = kNearestNeighbourMargin(from->x[q], st->labels[q], from->input_weights, from->x,
                                         st->n, from->d, st->k, st->labels, st->classes,
                                         st->S.data());
}

t_WeightingContext BoostWeightingContext(t_BoostMarginSource *source)
{
  return {&instance_selection_weight_rules, BoostMargins, source};
}
