// The filter's classifier: every instance predicted by its nearest instance
// in another fold, with distances from the squared-distance cache plus or
// minus one feature, or recomputed over the selection; the weighted error
// and the mean margin of that rule.
//
// Instances are predicted in parallel, each into its own slot, and the folds
// are drawn before: any number of threads gives the same predictions.
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <unordered_map>
#include <vector>

#include "core/errors.h"
#include "core/memory.h"
#include "core/random.h"
#include "modules/featmargin/featmargin.h"
#include "modules/featmargin/semi_cache.h"

namespace {

// Squared distances from one instance i to every other, as the query asks.
struct t_DistanceRow {
  const t_SemiCacheQuery *q;
  const scalar *cached;     // cache row of i, or NULL
  const scalar *column;     // the toggled feature's column, or NULL
  scalar toggled_value;     // i's value in that feature
  int sign;                 // +1 add, -1 remove
  const std::vector<int> *features;  // selected features without a cache

  scalar operator()(int i, int j) const
  {
    if (cached != NULL) {
      if (column == NULL)
        return cached[j];
      scalar diff = toggled_value - column[j];
      return sign > 0 ? cached[j] + diff * diff : cached[j] - diff * diff;
    }
    const scalar *a = q->x[i], *b = q->x[j];
    scalar sum = 0;
    for (int f : *features) {
      scalar diff = a[f] - b[f];
      sum += diff * diff;
    }
    return sum;
  }
};

// Everything a search shares between its instances.
struct t_Prepared {
  std::vector<int> features;
  std::vector<scalar> column;
  int *fold = NULL;  // absent: leave-one-out
  int sign = 0;
  int toggled = -1;
};

}  // namespace

static bool UsesCache(const t_SemiCacheQuery *q)
{
  return q->cache != NULL && q->cache->d2 != NULL;
}

static void Prepare(const t_SemiCacheQuery *q, t_Prepared *prepared)
{
  if (UsesCache(q)) {
    prepared->toggled = q->add >= 0 ? q->add : q->remove;
    prepared->sign = q->add >= 0 ? 1 : -1;
    if (prepared->toggled >= 0) {
      prepared->column.resize(q->n);
      for (int j = 0; j < q->n; j++)
        prepared->column[j] = q->x[j][prepared->toggled];
    }
  } else {
    for (int f = 0; f < q->d; f++)
      if (q->S[f] != 0)
        prepared->features.push_back(f);
  }
  if (q->folds > 1) {
    prepared->fold = AllocateIntegerVector(q->n, q->fold_message);
    for (int i = 0; i < q->n; i++)
      prepared->fold[i] = RandomIndex(q->folds);
  }
}

static void Release(t_Prepared *prepared)
{
  if (prepared->fold != NULL)
    FreeIntegerVector(&prepared->fold);
}

static t_DistanceRow RowOf(const t_SemiCacheQuery *q, const t_Prepared *prepared, int i)
{
  t_DistanceRow row = {q, NULL, NULL, 0, prepared->sign, &prepared->features};
  if (UsesCache(q)) {
    row.cached = q->cache->d2[i];
    if (prepared->toggled >= 0) {
      row.column = prepared->column.data();
      row.toggled_value = prepared->column[i];
    }
  }
  return row;
}

static bool MayBeNeighbour(const t_SemiCacheQuery *q, const t_Prepared *prepared, int i, int j)
{
  if (prepared->fold != NULL ? prepared->fold[j] == prepared->fold[i] : j == i)
    return false;
  return q->reference == NULL || q->reference[j];
}

// The class of the nearest of every instance but i, the first of equal
// distances; d2(j) gives the squared distance to j.
template <typename Distance>
static int NearestOfAllOthers(int i, int n, const int *labels, Distance d2)
{
  scalar best = HUGE_VAL;
  int nearest = -1;
  for (int j = 0; j < i; j++) {
    scalar v = d2(j);
    if (v < best) {
      best = v;
      nearest = j;
    }
  }
  for (int j = i + 1; j < n; j++) {
    scalar v = d2(j);
    if (v < best) {
      best = v;
      nearest = j;
    }
  }
  return nearest < 0 ? -1 : labels[nearest];
}

// The class of i's nearest neighbour (the first of equal distances), or -1.
static int NearestClass(const t_SemiCacheQuery *q, const t_Prepared *prepared, int i)
{
  t_DistanceRow distance = RowOf(q, prepared, i);
  // Leave-one-out over the cache, the search of every candidate: one pass
  // over i's cache row without further tests.
  if (prepared->fold == NULL && q->reference == NULL && distance.cached != NULL) {
    const scalar *row = distance.cached, *column = distance.column;
    scalar value = distance.toggled_value;
    if (column == NULL)
      return NearestOfAllOthers(i, q->n, q->labels, [&](int j) { return row[j]; });
    if (distance.sign > 0)
      return NearestOfAllOthers(i, q->n, q->labels, [&](int j) {
        scalar diff = value - column[j];
        return row[j] + diff * diff;
      });
    return NearestOfAllOthers(i, q->n, q->labels, [&](int j) {
      scalar diff = value - column[j];
      return row[j] - diff * diff;
    });
  }
  scalar best = HUGE_VAL;
  int predicted = -1;
  for (int j = 0; j < q->n; j++) {
    if (!MayBeNeighbour(q, prepared, i, j))
      continue;
    scalar d2 = distance(i, j);
    if (d2 < best) {
      best = d2;
      predicted = q->labels[j];
    }
  }
  return predicted;
}

void SemiCachePredictions(const t_SemiCacheQuery *q, int *predictions)
{
  t_Prepared prepared;
  Prepare(q, &prepared);
  int n = q->n;
  std::vector<int> targets;
  if (q->order != NULL && q->sample_size < n) {
    for (int i = 0; i < n; i++)
      predictions[i] = q->labels[i];
    for (int k = n - q->sample_size; k < n; k++)
      targets.push_back(q->order[k].instance);
  } else {
    targets.resize(n);
    for (int i = 0; i < n; i++)
      targets[i] = i;
  }
  int count = (int)targets.size();
#pragma omp parallel for schedule(dynamic, 16)
  for (int t = 0; t < count; t++)
    predictions[targets[t]] = NearestClass(q, &prepared, targets[t]);
  Release(&prepared);
}

// (d_miss - d_hit) / (d_miss + d_hit) of instance i.
static scalar InstanceMargin(const t_SemiCacheQuery *q, const t_Prepared *prepared, int i)
{
  t_DistanceRow distance = RowOf(q, prepared, i);
  scalar hit = HUGE_VAL, miss = HUGE_VAL;
  for (int j = 0; j < q->n; j++) {
    if (!MayBeNeighbour(q, prepared, i, j))
      continue;
    scalar d2 = distance(i, j);
    scalar &nearest = q->labels[j] == q->labels[i] ? hit : miss;
    if (d2 < nearest)
      nearest = d2;
  }
  if (hit == HUGE_VAL)
    return -1;
  if (miss == HUGE_VAL)
    return 1;
  // The cache may hold a rounding residue below 0 after a subtraction.
  scalar dh = sqrt(std::max(hit, 0.0)), dm = sqrt(std::max(miss, 0.0));
  return dh + dm > 0 ? (dm - dh) / (dm + dh) : 0;
}

scalar SemiCacheMargin(const t_SemiCacheQuery *q)
{
  t_Prepared prepared;
  Prepare(q, &prepared);
  int n = q->n;
  std::vector<scalar> margin(n);
#pragma omp parallel for schedule(dynamic, 16)
  for (int i = 0; i < n; i++)
    margin[i] = InstanceMargin(q, &prepared, i);
  Release(&prepared);
  scalar sum = 0;
  for (int i = 0; i < n; i++)
    sum += margin[i];
  return n > 0 ? sum / n : 0;
}

void NearestNeighborWithSemiCache(scalar **x, const int *S, int n, int d, const int *labels,
                                  const t_SqDistanceCache *cache, int *predictions, int add,
                                  int remove, int folds)
{
  t_SemiCacheQuery q = {x,    S,      n,    d, labels, cache, add, remove,
                        folds, NULL, NULL, n, "NearestNeighborWithSemiCache: fold"};
  SemiCachePredictions(&q, predictions);
}

void NearestNeighborWithSemiCacheWihtWeights(scalar **x, const int *S, int n, int d,
                                             const int *labels, const t_SqDistanceCache *cache,
                                             int *predictions, int add, int remove, int folds,
                                             const t_InstanceWeight *order, int sample_size)
{
  t_SemiCacheQuery q = {x,     S,     n,           d,
                        labels, cache, add,         remove,
                        folds, NULL,  order,       sample_size,
                        "NearestNeighborWithSemiCacheWihtWeights: fold"};
  SemiCachePredictions(&q, predictions);
}

scalar NearestNeighborMarginWithSemiCache(scalar **x, const int *S, int n, int d,
                                          const int *labels, const t_SqDistanceCache *cache,
                                          int add, int remove)
{
  t_SemiCacheQuery q = {x, S, n, d, labels, cache, add, remove, 1, NULL, NULL, n, NULL};
  return SemiCacheMargin(&q);
}

scalar GetFilterWeightedError(int n, const int *labels, char *hits, const scalar *w,
                              const int *predictions)
{
  scalar error = 0;
  for (int i = 0; i < n; i++) {
    hits[i] = predictions[i] == labels[i];
    if (!hits[i])
      error += w[i];
  }
  return error;
}

int CompareWeight(const void *a, const void *b)
{
  const t_InstanceWeight *x = (const t_InstanceWeight *)a, *y = (const t_InstanceWeight *)b;
  if (x->weight != y->weight)
    return x->weight < y->weight ? -1 : 1;
  return (x->instance > y->instance) - (x->instance < y->instance);
}

void OrderByWeight(const scalar *w, int n, t_InstanceWeight *order)
{
  for (int i = 0; i < n; i++)
    order[i] = {i, w[i]};
  qsort(order, n, sizeof(t_InstanceWeight), CompareWeight);
}

int WeightedSampleSize(scalar share, int n)
{
  scalar size = std::trunc(share * n);
  if (!(size >= 1))
    return n > 0 ? 1 : 0;
  return size >= n ? n : (int)size;
}

std::vector<char> TrainingMembership(scalar **x, int n, scalar **tx, int tn)
{
  std::vector<char> member;
  if (tx == x && tn == n)
    return member;
  std::unordered_map<const scalar *, int> position;
  for (int i = 0; i < n; i++)
    position.emplace(x[i], i);
  member.assign(n, 0);
  for (int k = 0; k < tn; k++) {
    auto found = position.find(tx[k]);
    if (found == position.end())
      OnErrorExit(INVALID_ARGUMENTS, "Margin-based feature selection: training rows must be "
                                     "rows of the data");
    member[found->second] = 1;
  }
  return member;
}
