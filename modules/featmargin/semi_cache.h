#ifndef MODULES_FEATMARGIN_SEMI_CACHE_H
#define MODULES_FEATMARGIN_SEMI_CACHE_H

// The filter's 1-NN rule with every option the search needs; the exported
// semi-cache functions of featmargin.h are its plain cases.

#include <vector>

#include "modules/featmargin/featmargin.h"

struct t_SemiCacheQuery {
  scalar **x;
  const int *S;  // read when there is no cache
  int n, d;
  const int *labels;
  const t_SqDistanceCache *cache;  // absent or d2 NULL: squared distances over S
  int add, remove;                 // the feature toggled against the cache, or -1
  int folds;
  const char *reference;           // the instances that may be neighbours; absent: all
  const t_InstanceWeight *order;   // absent: every instance is predicted
  int sample_size;                 // the heaviest instances of order that are predicted
  const char *fold_message;        // allocation message of the fold array
};

// Fills predictions as NearestNeighborWithSemiCache(WihtWeights) does,
// neighbours restricted to the reference instances.
void SemiCachePredictions(const t_SemiCacheQuery *q, int *predictions);
// The mean margin of NearestNeighborMarginWithSemiCache over the reference
// neighbours.
scalar SemiCacheMargin(const t_SemiCacheQuery *q);

// Which instances of x the training rows tx are (pointers into x): empty when
// tx is x itself. Training rows that are no rows of x stop the run (code 6).
std::vector<char> TrainingMembership(scalar **x, int n, scalar **tx, int tn);

// Sample size of the weighted sample for a share of the instances: the
// truncation of share * n, at least 1 and at most n.
int WeightedSampleSize(scalar share, int n);
// The n instances by increasing weight (CompareWeight).
void OrderByWeight(const scalar *w, int n, t_InstanceWeight *order);

#endif
