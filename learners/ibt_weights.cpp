// Boosting inside one tree: the vote weight of every node and the instance
// weights that a node hands to each of its sides.
#include <atomic>
#include <cmath>
#include <cstdio>

#include "core/errors.h"
#include "core/memory.h"
#include "core/random.h"
#include "learners/decision_tree.h"

// Updates of the MultiBoost rule over the whole run, shared by every tree.
static std::atomic<int> update_counter{0};

// No boosting, AdaBoost and MultiBoost return; rotation forest stops as unsuitable, and any other
// method stops as not implemented.
static void RequireTreeEnsembleMethod(int method)
{
  if (method == emNoBoost || method == emAdaBoost || method == emMultiBoost)
    return;
  if (method == emRotationForest)
    OnErrorExit(INVALID_ARGUMENTS, "Ensemble method not suitable for IBTs");
  OnErrorExit(NOT_IMPLEMENTED, "Ensemble method for IBTs");
}

scalar GetAlpha(const t_Parameters *p, bool ibt, const scalar *w, const int *instances, int n,
                const int *labels, int node_class)
{
  // Outside an IBT, or with a fixed node weight, every node votes with weight 1.
  if (!ibt || p->ibt_fixed_node_weight)
    return 1;
  RequireTreeEnsembleMethod(p->ibt_alpha_method);
  // Without boosting the weight is the node's accuracy: 3 of 4 instances of node_class give 0.75,
  // and an empty node gives 0.
  if (p->ibt_alpha_method == emNoBoost) {
    int hits = 0;
    for (int j = 0; j < n; j++)
      hits += labels[instances[j]] == node_class;
    return n > 0 ? (scalar)hits / n : 0;
  }
  // w is indexed by position j alongside instances, so both lists must have the same order and
  // length n.
  scalar e = 0;
  for (int j = 0; j < n; j++)
    if (labels[instances[j]] != node_class)
      e += w[j];
  if (e <= 0)
    return 10;
  if (e >= 1)
    return 0;
  // With e = 0.25 the weight is 0.05 * ln 3, about 0.055; e at or above 0.5 gives a non-positive
  // value clamped to 0, and the cap of 10 matches the e <= 0 case.
  scalar alpha = 0.05 * log((1 - e) / e);
  return alpha < 0 ? 0 : (alpha > 10 ? 10 : alpha);
}

static void Normalise(scalar *w, int s)
{
  scalar sum = 0;
  for (int j = 0; j < s; j++)
    sum += w[j];
  // All-zero weights are left as they are instead of being divided by zero.
  if (sum > 0)
    for (int j = 0; j < s; j++)
      w[j] /= sum;
}

static void FreshWeights(scalar *w, int s)
{
  // If every draw is 0 the weights stay 0, since Normalise leaves a zero sum alone.
  for (int j = 0; j < s; j++)
    w[j] = Poisson();
  Normalise(w, s);
}

// One AdaBoost round: the node's class as the weak hypothesis.
static void AdaBoostUpdate(const t_Parameters *p, scalar *w, const int *instances, int s,
                           const int *labels, int node_class, int counter)
{
  Normalise(w, s);
  scalar e = 0;
  for (int j = 0; j < s; j++)
    if (labels[instances[j]] != node_class)
      e += w[j];
  // At e >= 0.5 the node's class does no better than the rest, and at e = 0 beta would be
  // infinite, so both cases draw fresh weights.
  if (e >= 0.5 || e <= 0) {
    if (p->show_progress > 0)
      printf("AdaBoost reinit weights at node %d for %s\n", counter,
             e >= 0.5 ? "e > 0.5" : "e = 0");
    FreshWeights(w, s);
    return;
  }
  // With e = 0.2, beta is 2: correct weights are halved (0.8 becomes 0.4) and wrong ones doubled
  // (0.2 becomes 0.4), so after normalising each side holds half.
  scalar beta = sqrt((1 - e) / e);
  for (int j = 0; j < s; j++)
    w[j] = labels[instances[j]] == node_class ? w[j] / beta : w[j] * beta;
  Normalise(w, s);
}

scalar *AllocateCopyAndUpdateInstanceWeights(const t_Parameters *p, const scalar *w,
                                             const int *instances, int s, const int *labels,
                                             int node_class)
{
  int method = p->ibt_ensemble_method;
  RequireTreeEnsembleMethod(method);
  scalar *updated =
    AllocateScalarVector(s, "AllocateCopyAndUpdateInstanceWeights: train_instances");
  if (method == emNoBoost) {
    // The uniform 1/s ignores w; with s = 0 nothing is written.
    for (int j = 0; j < s; j++)
      updated[j] = 1.0 / s;
    return updated;
  }
  for (int j = 0; j < s; j++)
    updated[j] = w[j];
  if (method == emAdaBoost) {
    // AdaBoost reads the counter without raising it; the counter only appears in its progress
    // message.
    AdaBoostUpdate(p, updated, instances, s, labels, node_class, update_counter.load());
    return updated;
  }
  if (p->ibt_multiboost_i < 1)
    OnErrorExit(INVALID_ARGUMENTS, "IBT MultiBoost I must be at least 1");
  // The atomic increment gives each update a distinct count even across trees; with I = 3, updates
  // 3, 6, 9 … draw fresh weights.
  int counter = ++update_counter;
  if (counter % p->ibt_multiboost_i == 0) {
    if (p->show_progress > 0)
      printf("MultiBoost reinit weights at node %d\n", counter);
    FreshWeights(updated, s);
  } else {
    AdaBoostUpdate(p, updated, instances, s, labels, node_class, counter);
  }
  return updated;
}
