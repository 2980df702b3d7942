#include "k_ensemble_cv.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "core/distances.h"
#include "core/errors.h"
#include "core/memory.h"

// Distance of an empty neighbour slot; a prototype must be strictly nearer.
static const scalar EMPTY_SLOT = 1e21;
// Below this many steps of work a loop runs in the calling thread: waking the
// team would cost more.
static const long long PARALLEL_WORK = 100000;

// The inputs that take part in distances, in order.
static std::vector<int> ActiveInputs(int inputs, const scalar *weights)
{
  std::vector<int> active;
  for (int i = 0; i < inputs; i++)
    if (weights == NULL || weights[i] != 0)
      active.push_back(i);
  return active;
}

static void Gather(const scalar *row, const std::vector<int> &active, scalar *out)
{
  for (size_t i = 0; i < active.size(); i++)
    out[i] = row[active[i]];
}

// Every distance is the core's dense kernel over the gathered inputs, so the
// search's table holds exactly the values of EuclideanDistanceSubspaceScalar.
static inline scalar GatheredDistance(const scalar *a, const scalar *b, int m)
{
  return m > 0 ? sqrt(SquaredEuclideanDistance(a, b, m)) : 0;
}

scalar EuclideanDistanceSubspaceScalar(const scalar *row, const scalar *proto, int inputs,
                                       const scalar *weights)
{
  std::vector<int> active = ActiveInputs(inputs, weights);
  int m = (int)active.size();
  if (m == inputs)
    return GatheredDistance(row, proto, m);
  std::vector<scalar> a(m), b(m);
  Gather(row, active, a.data());
  Gather(proto, active, b.data());
  return GatheredDistance(a.data(), b.data(), m);
}

// Puts prototype j at distance d (smaller than the last slot's) before the
// first of the k slots whose distance is not smaller; the last one falls out.
static inline void InsertNeighbour(scalar *slot_d, int *slot_p, int k, scalar d, int j)
{
  int s = k - 1;
  for (; s > 0 && slot_d[s - 1] >= d; s--) {
    slot_d[s] = slot_d[s - 1];
    slot_p[s] = slot_p[s - 1];
  }
  slot_d[s] = d;
  slot_p[s] = j;
}

static inline void ClearSlots(scalar *slot_d, int *slot_p, int k)
{
  for (int s = 0; s < k; s++) {
    slot_d[s] = EMPTY_SLOT;
    slot_p[s] = -1;
  }
}

// Class of the filled slots' vote (they come first, nearest first). Weighted
// votes are taken relative to the nearest slot: e^-d itself is 0 beyond
// d = 745 and would leave every vote at 0.
static int Vote(const t_ClassModel *model, const scalar *slot_d, const int *slot_p, int k,
                int classes, scalar *votes)
{
  if (classes < 2)
    return 0;
  std::fill(votes, votes + classes, 0.0);
  int filled = 0;
  while (filled < k && slot_p[filled] >= 0)
    filled++;
  if (!model->weight_by_distance) {
    for (int s = 0; s < filled; s++)
      votes[model->labels[slot_p[s]]] += 1;
  } else if (filled > 0) {
    scalar sum = 0;
    for (int s = 0; s < filled; s++)
      sum += exp(-(slot_d[s] - slot_d[0]));
    sum = std::max(1e-4, sum);
    for (int s = 0; s < filled; s++)
      votes[model->labels[slot_p[s]]] += exp(-(slot_d[s] - slot_d[0])) / sum;
  }
  int best = 0;
  for (int c = 1; c < classes; c++)
    if (votes[c] > votes[best])
      best = c;
  return best;
}

int kNearestNeighbourInEnsembleCached(const t_ClassModel *model, int i, const int *mask,
                                      scalar **D, int classes)
{
  int k = std::max(model->k, 0);
  std::vector<scalar> slot_d(k), votes(std::max(classes, 1));
  std::vector<int> slot_p(k);
  ClearSlots(slot_d.data(), slot_p.data(), k);
  for (int j = 0; k > 0 && j < model->n; j++)
    if (mask[j] && D[i][j] < slot_d[k - 1])
      InsertNeighbour(slot_d.data(), slot_p.data(), k, D[i][j], j);
  return Vote(model, slot_d.data(), slot_p.data(), k, classes, votes.data());
}

// Weighted confusion counts of one block.
struct t_BlockCounts {
  scalar total, correct, tp, tn, fp, fn;
};

static void CountPrediction(t_BlockCounts *c, scalar w, int truth, int predicted, int positive)
{
  c->total += w;
  if (predicted == truth) {
    c->correct += w;
    if (predicted == positive)
      c->tp += w;
    else
      c->tn += w;
  } else if (truth == positive) {
    c->fn += w;
  } else {
    c->fp += w;
  }
}

static scalar Rate(scalar hits, scalar misses)
{
  return hits + misses > 0 ? hits / (hits + misses) : 0;
}

static scalar BlockScore(const t_BlockCounts *c, bool g_mean)
{
  if (g_mean)
    return sqrt(Rate(c->tp, c->fn) * Rate(c->tn, c->fp));
  return c->total > 0 ? c->correct / c->total : 0;
}

scalar EvaluatekEnsemble(const int *mask, const t_ClassModel *model, const scalar *weights,
                         scalar **D, int lo, int hi, const int *labels, int classes, int positive,
                         bool g_mean)
{
  t_BlockCounts counts = {};
  for (int i = lo; i < hi; i++) {
    int predicted = kNearestNeighbourInEnsembleCached(model, i, mask, D, classes);
    CountPrediction(&counts, weights != NULL ? weights[i] : 1, labels[i], predicted, positive);
  }
  return BlockScore(&counts, g_mean);
}

// Working buffers of one thread.
struct t_Scratch {
  std::vector<scalar> d;
  std::vector<int> near;
  std::vector<std::pair<scalar, int>> sorted;
  std::vector<scalar> slot_d;
  std::vector<int> slot_p;
  std::vector<scalar> votes;
};

// Predictions of instance i for every k of min_k .. max_k, as
// kNearestNeighbourInEnsembleCached gives them. A prototype beyond the
// max_k-th smallest distance never changes the slots of any k <= max_k: it
// enters only behind every nearer one, so it keeps none out and is pushed out
// again by the end. The slots are therefore filled from the few nearer
// prototypes alone, and when their distances all differ the slots of k are
// simply the k nearest in order.
static void PredictEveryk(const t_ClassModel *model, int i, const int *mask, scalar **D, int n,
                          int classes, int min_k, int max_k, t_Scratch *s, int *predicted)
{
  const scalar *row = D[i];
  s->d.clear();
  for (int j = 0; j < n; j++)
    if (mask[j] && row[j] < EMPTY_SLOT)
      s->d.push_back(row[j]);
  scalar reach = EMPTY_SLOT;
  if ((int)s->d.size() >= max_k) {
    std::nth_element(s->d.begin(), s->d.begin() + (max_k - 1), s->d.end());
    reach = s->d[max_k - 1];
  }
  s->near.clear();
  s->sorted.clear();
  for (int j = 0; j < n; j++)
    if (mask[j] && row[j] < EMPTY_SLOT && row[j] <= reach) {
      s->near.push_back(j);
      s->sorted.push_back({row[j], j});
    }
  std::sort(s->sorted.begin(), s->sorted.end());
  bool distinct = true;
  for (size_t a = 1; a < s->sorted.size(); a++)
    distinct = distinct && s->sorted[a].first != s->sorted[a - 1].first;

  int count = (int)s->near.size();
  for (int k = min_k; k <= max_k; k++) {
    scalar *slot_d = s->slot_d.data();
    int *slot_p = s->slot_p.data();
    ClearSlots(slot_d, slot_p, k);
    if (distinct) {
      for (int a = 0; a < std::min(k, count); a++) {
        slot_d[a] = s->sorted[a].first;
        slot_p[a] = s->sorted[a].second;
      }
    } else {
      for (int j : s->near)
        if (row[j] < slot_d[k - 1])
          InsertNeighbour(slot_d, slot_p, k, row[j], j);
    }
    predicted[k - min_k] = Vote(model, slot_d, slot_p, k, classes, s->votes.data());
  }
}

// Adds the score of the block lo .. hi-1, for every k, to score[k]: the sum
// that EvaluatekEnsemble gives for each k with this mask.
static void ScoreBlock(const t_kCVSettings *p, const t_ClassModel *model, const int *mask,
                       scalar **D, int n, int lo, int hi, const int *labels, int classes,
                       int positive, scalar *score)
{
  int min_k = p->min_k, range = p->max_k - p->min_k + 1;
  std::vector<int> predicted((size_t)(hi - lo) * range);
#pragma omp parallel if ((long long)(hi - lo) * n > PARALLEL_WORK)
  {
    t_Scratch s;
    s.slot_d.resize(p->max_k);
    s.slot_p.resize(p->max_k);
    s.votes.resize(std::max(classes, 1));
#pragma omp for schedule(dynamic, 8)
    for (int i = lo; i < hi; i++)
      PredictEveryk(model, i, mask, D, n, classes, min_k, p->max_k, &s,
                    &predicted[(size_t)(i - lo) * range]);
  }
  for (int r = 0; r < range; r++) {
    t_BlockCounts counts = {};
    for (int i = lo; i < hi; i++)
      CountPrediction(&counts, model->sample != NULL ? model->sample[i] : 1, labels[i],
                      predicted[(size_t)(i - lo) * range + r], positive);
    score[min_k + r] += BlockScore(&counts, p->use_g_mean);
  }
}

// D[i][j] for every instance i and every prototype j that the mask keeps.
// When the prototypes are the data rows themselves, each pair is computed
// once: the kernel gives d(a, b) and d(b, a) bit for bit alike.
static scalar **DistanceTable(const t_ClassModel *model, const int *mask, int n, scalar **data)
{
  scalar **D = (scalar **)AllocateMemory(n, sizeof(scalar *),
                                         "ObtainkCrossValidationEnsemble: dist_cache");
  for (int i = 0; i < n; i++)
    D[i] = AllocateScalarVector(n, "ObtainkCrossValidationEnsemble: dist_cache[i]");
  std::vector<int> active = ActiveInputs(model->inputs, model->subspace);
  int m = (int)active.size();
  bool symmetric = model->protos == data;
  std::vector<scalar> rows((size_t)n * m), protos(symmetric ? 0 : (size_t)n * m);
  for (int i = 0; i < n; i++) {
    Gather(data[i], active, rows.data() + (size_t)i * m);
    if (!symmetric)
      Gather(model->protos[i], active, protos.data() + (size_t)i * m);
  }
  const scalar *P = symmetric ? rows.data() : protos.data();
#pragma omp parallel for schedule(dynamic, 8) if ((long long)n * n * (m + 1) > PARALLEL_WORK)
  for (int i = 0; i < n; i++) {
    const scalar *a = rows.data() + (size_t)i * m;
    for (int j = 0; j <= (symmetric ? i : n - 1); j++) {
      bool to_j = mask[j], to_i = symmetric && mask[i];
      if (!to_j && !to_i)
        continue;
      scalar d = GatheredDistance(a, P + (size_t)j * m, m);
      if (to_j)
        D[i][j] = d;
      if (to_i)
        D[j][i] = d;
    }
  }
  return D;
}

static void ValidateSearch(const t_kCVSettings *p, const t_ClassModel *model, int n)
{
  if (p->min_k < 1)
    OnErrorExit(INVALID_ARGUMENTS, "ObtainkCrossValidationEnsemble: Minimum k below 1");
  if (p->knn_folds < 1)
    OnErrorExit(INVALID_ARGUMENTS, "ObtainkCrossValidationEnsemble: fold count below 1");
  if (model->n != n)
    OnErrorExit(INVALID_ARGUMENTS,
                "ObtainkCrossValidationEnsemble: prototypes and instances differ in number");
}

void kCrossValidationEnsembleScores(const t_kCVSettings *p, t_ClassModel *model,
                                    const int *selection, int n, scalar **data,
                                    const int *labels, int classes, int positive, scalar *score)
{
  ValidateSearch(p, model, n);
  if (p->max_k < p->min_k)
    return;
  int *fold = AllocateIntegerVector(n, "ObtainkCrossValidationEnsemble: fold");
  int *all_ones = AllocateIntegerVector(n, "ObtainkCrossValidationEnsemble: all_ones");
  std::fill(all_ones, all_ones + n, 1);
  const int *M = selection != NULL ? selection : all_ones;
  CopyIntegerVector(M, fold, n);
  scalar **D = DistanceTable(model, M, n, data);
  std::fill(score + p->min_k, score + p->max_k + 1, 0.0);

  // One fold scores every instance against every prototype, itself included.
  int F = p->knn_folds, scored = 0;
  if (F == 1) {
    ScoreBlock(p, model, M, D, n, 0, n, labels, classes, positive, score);
    scored = 1;
  }
  for (int f = 0; F > 1 && f < F; f++) {
    int lo = (int)((long long)f * n / F), hi = (int)((long long)(f + 1) * n / F);
    if (lo == hi)
      continue;
    std::fill(fold + lo, fold + hi, 0);
    ScoreBlock(p, model, fold, D, n, lo, hi, labels, classes, positive, score);
    std::copy(M + lo, M + hi, fold + lo);
    scored++;
  }
  for (int k = p->min_k; k <= p->max_k && scored > 0; k++)
    score[k] /= scored;
  model->k = p->max_k;

  FreeScalarMatrix(&D, n);
  FreeIntegerVector(&all_ones);
  FreeIntegerVector(&fold);
}

int ReportBestCVk(const t_kCVSettings *p, const scalar *score)
{
  int best = p->min_k;
  for (int k = p->min_k + 1; k <= p->max_k; k++)
    if (score[k] > score[best])
      best = k;
  fprintf(p->out_file, "@Best CV k: %d\n", best);
  return best;
}

int ObtainkCrossValidationEnsemble(const t_kCVSettings *p, t_ClassModel *model,
                                   const int *selection,
                                   const int * /*input_mask*/, int /*inputs*/, int n,
                                   scalar **data, int ** /*in_index*/, const int *labels,
                                   int classes, int positive)
{
  ValidateSearch(p, model, n);
  scalar *score = NULL;
  if (p->max_k >= p->min_k)
    score = AllocateScalarVector(p->max_k + 1, "ObtainkCrossValidationEnsemble: accuracy");
  kCrossValidationEnsembleScores(p, model, selection, n, data, labels, classes, positive, score);
  int best = ReportBestCVk(p, score);
  if (score != NULL)
    FreeScalarVector(&score);
  return best;
}
