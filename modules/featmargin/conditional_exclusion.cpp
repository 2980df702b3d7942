// FloatBoost's conditional exclusion: after a feature is added, the selected
// features that no longer pay their way are removed one at a time.
#include <cmath>
#include <cstdio>
#include <vector>

#include "core/parameter_enums.h"
#include "modules/featmargin/featmargin.h"
#include "modules/featmargin/semi_cache.h"
#include "multilabel/ml_classifier.h"

namespace {
// Gathers one exclusion run's arguments so that Query and Performance can build each trial from a
// single pointer. reference holds TrainingMembership's marks of which rows of x are the training
// rows, and Query hands NULL in its place when it is empty.
struct t_Exclusion {
  const t_Parameters *p;
  int *S;
  scalar **x;
  int n, d;
  const int *labels;
  int classes, minority;
  scalar **tx;
  int tn;
  const int *tlabels;
  bool filter;
  const t_SqDistanceCache *cache;
  std::vector<char> reference;
  const t_InstanceWeight *order;
  int sample_size;
};
}  // namespace

// The query never adds a feature (add -1) and subtracts `remove` from the cached distances. With
// remove -1 the cache is read as it stands, which must match S.
static t_SemiCacheQuery Query(const t_Exclusion *e, int remove)
{
  return {e->x,          e->S,     e->n,     e->d,
          e->labels,     e->cache, -1,       remove,
          e->p->mabuse_folds,
          e->reference.empty() ? NULL : e->reference.data(),
          e->order,      e->sample_size,
          "ConditionalExclusionMarginBasedFS: fold"};
}

// Performance of S, which the caller has already cleared of `remove` (the
// feature to subtract from the cache), or of S itself with remove -1.
static scalar Performance(const t_Exclusion *e, int remove, std::vector<int> *new_prediction)
{
  t_SemiCacheQuery q = Query(e, remove);
  // The margin path ignores the weighted sample: order is cleared before SemiCacheMargin, so the
  // margin covers every instance.
  if (e->p->mabuse_condit_excl_with_margin) {
    q.order = NULL;
    return SemiCacheMargin(&q);
  }
  // In the filter form the 1-NN predictions are written first, and SubspaceUnweightedPerformance
  // then reads them instead of training a learner.
  if (e->filter)
    SemiCachePredictions(&q, new_prediction->data());
  return SubspaceUnweightedPerformance(e->p, e->p->mabuse_classifier, e->S, e->labels, e->n,
                                       e->classes, e->x, e->d, e->p->mabuse_performance_measure,
                                       e->minority, e->tx, e->tn, e->tlabels, e->filter,
                                       new_prediction->data(), e->order, e->sample_size);
}

int ConditionalExclusionMarginBasedFS(const t_Parameters *p, int *S, int *selected, scalar **x,
                                      int n, int d, const int *labels, int classes, int minority,
                                      scalar **tx, int tn, const int *tlabels, bool filter,
                                      int *predictions, t_SqDistanceCache *cache, int *life,
                                      int just_added, const t_InstanceWeight *order,
                                      int sample_size)
{
  // With zero or one feature there is nothing to remove, and the loop below also always leaves at
  // least one feature selected.
  if (*selected <= 1)
    return 0;
  t_Exclusion e = {p,  S,  x,  n,      d,   labels, classes, minority, tx,
                   tn, tlabels, filter, cache, TrainingMembership(x, n, tx, tn), order,
                   sample_size};
  std::vector<int> new_prediction(n);
  scalar reference = Performance(&e, -1, &new_prediction);
  int removed = 0;
  int width = WIDTH(d);
  while (*selected > 1) {
    int winner = -1;
    // best starts at the reference and the test is >=, so a removal that merely ties is accepted,
    // and the last tying feature in index order wins: with reference 0.80, and 0.80 both without
    // feature 2 and without feature 5, feature 5 is removed.
    scalar best = reference;
    for (int f = 0; f < d; f++) {
      // The feature added in this step is never a candidate, and neither is a feature whose life
      // is used up.
      if (S[f] == 0 || f == just_added || life[f] <= 0)
        continue;
      // S is cleared only for the trial, because Performance reads S without f, and it must be
      // restored before the next candidate is tried.
      S[f] = 0;
      scalar performance = Performance(&e, f, &new_prediction);
      S[f] = 1;
      if (performance >= best) {
        best = performance;
        winner = f;
      }
    }
    // No removal reached the reference, so the exclusion ends here.
    if (winner < 0)
      break;
    S[winner] = 0;
    (*selected)--;
    life[winner]--;
    reference = best;
    removed++;
    if (p->show_progress)
      printf("FloatBoost Conditional Exclusion removed: %*d\n", width, winner + 1);
    // The cache must follow S, so that the next round's trials subtract only their own candidate
    // from the distances.
    if (cache != NULL && cache->d2 != NULL)
      UpdateCache(cache, x, winner, -1);
  }
  if (p->show_progress)
    printf("FloatBoost Conditional Exclusion removed %*d feature(s)\n", width, removed);
  // The caller's predictions are recomputed from the final S, and only in the filter form when S
  // has changed.
  if (removed > 0 && filter) {
    t_SemiCacheQuery q = Query(&e, -1);
    SemiCachePredictions(&q, predictions);
  }
  return removed;
}
