#include "multilabel/mlknn.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include <omp.h>

#include "core/distance_panels.h"
#include "core/distances.h"
#include "core/errors.h"
#include "core/memory.h"
#include "core/screened_neighbours.h"
#include "core/vectors.h"
#include "multilabel/mlksnn.h"
#include "multilabel/sparse_columns.h"

void CreateMLkNNClassifier(t_MLkNN *model, int L, int k)
{
  model->k = k;
  model->prior = NULL;
  model->post_0 = NULL;
  model->post_1 = NULL;
  if (L <= 0)
    return;
  model->prior = AllocateScalarVector(L, "CreateMLkNNClassifier: mlknn->prior");
  model->post_0 = (scalar **)AllocateMemory(L, sizeof(scalar *), "CreateMLkNNClassifier: mlknn->post_0");
  model->post_1 = (scalar **)AllocateMemory(L, sizeof(scalar *), "CreateMLkNNClassifier: mlknn->post_1");
  for (int l = 0; l < L; l++) {
    model->post_0[l] = k < 0 ? NULL : AllocateScalarVector(k + 1, "CreateMLkNNClassifier: mlknn->post_0[i]");
    model->post_1[l] = k < 0 ? NULL : AllocateScalarVector(k + 1, "CreateMLkNNClassifier: mlknn->post_1[i]");
  }
}

void FreeMLkNN(t_MLkNN *model, int L)
{
  FreeScalarMatrix(&model->post_0, L);
  FreeScalarMatrix(&model->post_1, L);
  FreeScalarVector(&model->prior);
}

void ComputePriorProbabilities(const t_Parameters *p, scalar *prior, int n, const int *selection,
                               int **label_selection, const int *n_labels, int **labels, int L)
{
  scalar s = p->ml_knn_s;
  std::vector<scalar> having(L, 0.0), totals(L, 0.0);
  for (int i = 0; i < n; i++) {
    if (label_selection != NULL) {
      for (int l = 0; l < L; l++)
        totals[l] += label_selection[l][i];
      for (int j = 0; j < n_labels[i]; j++)
        having[labels[i][j]] += label_selection[labels[i][j]][i];
      continue;
    }
    scalar w = selection == NULL ? 1 : selection[i];
    if (w <= 0)
      continue;
    for (int l = 0; l < L; l++)
      totals[l] += w;
    for (int j = 0; j < n_labels[i]; j++)
      having[labels[i][j]] += w;
  }
  for (int l = 0; l < L; l++)
    prior[l] = (s + having[l]) / (2 * s + totals[l]);
}

static bool SelectedForSomeLabel(int **label_selection, int L, int i)
{
  for (int l = 0; l < L; l++)
    if (label_selection[l][i] != 0)
      return true;
  return false;
}

static bool IsCandidate(const t_MLTrainingSet *train, const int *selection, int **label_selection,
                        int i)
{
  if (selection != NULL)
    return selection[i] >= 1;
  if (label_selection != NULL)
    return SelectedForSomeLabel(label_selection, train->L, i);
  return true;
}

// Without a partition every instance is in; with one, those of the key's part.
static bool InPartition(const int *partition, int key, int i)
{
  return partition == NULL || partition[i] == key;
}

struct t_Neighbour {
  scalar distance;
  int index;
};

static bool Closer(const t_Neighbour &a, const t_Neighbour &b)
{
  return a.distance < b.distance || (a.distance == b.distance && a.index < b.index);
}

static scalar SquaredDistance(const scalar *instance, const int *instance_index,
                              const t_MLTrainingSet *train, int i)
{
  if (instance_index == NULL)
    return SquaredEuclideanDistance(instance, train->x[i], train->d);
  return SquaredEuclideanDistanceSparse(instance, train->x[i], instance_index, train->index[i]);
}

// Keeps in best, a heap on Closer, the `needed` closest candidates offered.
static void KeepIfCloser(std::vector<t_Neighbour> *best, size_t needed, t_Neighbour c)
{
  if (best->size() < needed) {
    best->push_back(c);
    std::push_heap(best->begin(), best->end(), Closer);
  } else if (Closer(c, best->front())) {
    std::pop_heap(best->begin(), best->end(), Closer);
    best->back() = c;
    std::push_heap(best->begin(), best->end(), Closer);
  }
}

// The `needed` nearest dense candidates, scanned in index order with a heap
// of the best so far: a candidate is dropped as soon as its partial distance
// exceeds the worst kept one. Ties keep the lower index, as in a full sort.
static void NearestDenseCandidates(const scalar *instance, const t_MLTrainingSet *train,
                                   const int *selection, int **label_selection,
                                   const int *partition, int key, size_t needed,
                                   std::vector<t_Neighbour> *best)
{
  best->clear();
  for (int i = 0; i < train->n; i++) {
    if (!InPartition(partition, key, i) || !IsCandidate(train, selection, label_selection, i))
      continue;
    if (best->size() < needed) {
      best->push_back({SquaredEuclideanDistance(instance, train->x[i], train->d), i});
      std::push_heap(best->begin(), best->end(), Closer);
      continue;
    }
    scalar worst = best->front().distance;
    scalar d = SquaredEuclideanDistanceBounded(instance, train->x[i], train->d, worst);
    if (d < worst) {
      std::pop_heap(best->begin(), best->end(), Closer);
      best->back() = {d, i};
      std::push_heap(best->begin(), best->end(), Closer);
    }
  }
  std::sort_heap(best->begin(), best->end(), Closer);
}

// A sparse row spread over zeroed dense arrays (ScatterSparseRow), wide
// enough for the row and the training features; each thread keeps its own.
struct t_ScatteredRow {
  std::vector<scalar> dense, present, present_other;
};

static t_ScatteredRow *ScatterRow(const scalar *x, const int *index, int d)
{
  thread_local t_ScatteredRow row;
  size_t width = std::max(d, 0);
  for (int f = 0; index[f] != -1; f++)
    width = std::max(width, (size_t)index[f]);
  if (row.dense.size() < width) {
    row.dense.resize(width, 0);
    row.present.resize(width, 0);
    row.present_other.resize(width, 0);
  }
  ScatterSparseRow(x, index, row.dense.data(), row.present.data());
  return &row;
}

// Distance from the scattered row (x, index) to training instance i: the
// value SquaredEuclideanDistanceSparse gives, without its merge's branches,
// or some value above bound found sooner.
static scalar ScatteredDistance(const scalar *x, const int *index, t_ScatteredRow *row,
                                const t_MLTrainingSet *train, int i, scalar bound = HUGE_VAL)
{
  return SquaredEuclideanDistanceScatteredBounded(x, index, row->dense.data(),
                                                  row->present.data(), train->x[i],
                                                  train->index[i], row->present_other.data(),
                                                  bound);
}

// The sparse counterpart of NearestDenseCandidates: the query is scattered
// once and met with every candidate.
static void NearestSparseCandidates(const scalar *instance, const int *instance_index,
                                    const t_MLTrainingSet *train, const int *selection,
                                    int **label_selection, const int *partition, int key,
                                    size_t needed, std::vector<t_Neighbour> *best)
{
  best->clear();
  t_ScatteredRow *row = ScatterRow(instance, instance_index, train->d);
  for (int i = 0; i < train->n && needed > 0; i++) {
    if (!InPartition(partition, key, i) || !IsCandidate(train, selection, label_selection, i))
      continue;
    scalar bound = best->size() < needed ? HUGE_VAL : best->front().distance;
    KeepIfCloser(best, needed,
                 {ScatteredDistance(instance, instance_index, row, train, i, bound), i});
  }
  ClearScatteredRow(instance_index, row->dense.data(), row->present.data());
  std::sort_heap(best->begin(), best->end(), Closer);
}

// The `needed` nearest candidates by the given squared distances to every
// training instance; most are passed over on their distance alone.
static void NearestListedCandidates(const scalar *distances, const t_MLTrainingSet *train,
                                    const int *selection, int **label_selection,
                                    const int *partition, int key, size_t needed,
                                    std::vector<t_Neighbour> *best)
{
  best->clear();
  for (int i = 0; i < train->n && needed > 0; i++) {
    if (best->size() == needed && distances[i] > best->front().distance)
      continue;
    if (InPartition(partition, key, i) && IsCandidate(train, selection, label_selection, i))
      KeepIfCloser(best, needed, {distances[i], i});
  }
  std::sort_heap(best->begin(), best->end(), Closer);
}

// Candidates in order of increasing distance (ties by index). Only the first
// `needed` are ordered: each candidate fills at least one slot, so no more
// can be used. distances, when given, holds the squared distance to every
// training instance.
static void OrderCandidates(const scalar *instance, const t_MLTrainingSet *train,
                            const int *instance_index, const int *selection,
                            int **label_selection, const int *partition, int key, int needed,
                            const scalar *distances, std::vector<int> *order)
{
  std::vector<t_Neighbour> candidates;
  size_t wanted = (size_t)std::max(needed, 0);
  if (distances == NULL && instance_index == NULL && wanted < (size_t)train->n) {
    NearestDenseCandidates(instance, train, selection, label_selection, partition, key, wanted,
                           &candidates);
  } else if (distances != NULL && wanted < (size_t)train->n) {
    NearestListedCandidates(distances, train, selection, label_selection, partition, key, wanted,
                            &candidates);
  } else if (wanted < (size_t)train->n) {
    NearestSparseCandidates(instance, instance_index, train, selection, label_selection,
                            partition, key, wanted, &candidates);
  } else {
    candidates.reserve(train->n);
    for (int i = 0; i < train->n; i++)
      if (InPartition(partition, key, i) && IsCandidate(train, selection, label_selection, i))
        candidates.push_back({distances != NULL ? distances[i]
                                                : SquaredDistance(instance, instance_index, train, i),
                              i});
    size_t used = std::min(wanted, candidates.size());
    std::partial_sort(candidates.begin(), candidates.begin() + used, candidates.end(), Closer);
    candidates.resize(used);
  }
  order->resize(candidates.size());
  for (size_t c = 0; c < candidates.size(); c++)
    (*order)[c] = candidates[c].index;
}

// Walks the candidates in order (a cache row or a computed order) and fills
// the k slots. With a partition only the key's part is walked; instance self
// (-1: none) is passed over. Cache rows are permutations; -1 entries are
// skipped only where no selection is given or in local-k mode.
static void FillSlots(const int *order, int count, int k, int *neighbours, const int *selection,
                      int **label_selection, const t_MLTrainingSet *train, bool local_k,
                      const int *partition, int key, int self)
{
  int slot = 0, taken = 0;
  if (selection != NULL && !local_k) {
    // The common case inside instance selection. Most candidates are 0 or 1:
    // the slot is written anyway and advanced by the test's value, which
    // spares the branch that a sparse selection makes unpredictable.
    for (int c = 0; c < count && slot < k; c++) {
      int i = order[c];
      int m = selection[i];
      if (partition != NULL)
        m = partition[i] == key ? m : 0;
      if (i == self)
        m = 0;
      neighbours[slot] = i;
      if (m > 1) {
        for (; m > 0 && slot < k; m--)
          neighbours[slot++] = i;
      } else {
        slot += m > 0;
      }
    }
    for (int s = slot; s < k; s++)
      neighbours[s] = -1;
    return;
  }
  for (int c = 0; c < count && slot < k; c++) {
    int i = order[c];
    if (i < 0 || i == self || !InPartition(partition, key, i) ||
        !IsCandidate(train, selection, label_selection, i))
      continue;
    if (selection == NULL) {
      neighbours[slot++] = i;
    } else {
      neighbours[slot++] = i;
      taken += selection[i];
      if (taken >= k)
        break;
    }
  }
}

// The search of GetkNeighborsForMLWithPartition, with the squared distances
// to the training instances already computed when distances is given.
// Training instance self (-1: none) is no candidate: the textbook training
// finds a training instance's neighbours among the others.
static void FindNeighbours(const scalar *instance, const t_MLTrainingSet *train,
                           const int *instance_index, int k, int *neighbours,
                           const int *selection, cachecell **cache, int cache_row, bool local_k,
                           int **label_selection, const scalar *distances, const int *partition,
                           int key, int self = -1)
{
  for (int s = 0; s < k; s++)
    neighbours[s] = -1;
  if (cache != NULL) {
    FillSlots(cache[cache_row], train->n, k, neighbours, selection, label_selection, train,
              local_k, partition, key, self);
    return;
  }
  std::vector<int> order;
  // One candidate more, in case the instance itself is among the nearest.
  OrderCandidates(instance, train, instance_index, selection, label_selection, partition, key,
                  self >= 0 ? k + 1 : k, distances, &order);
  if (self >= 0)
    order.erase(std::remove(order.begin(), order.end(), self), order.end());
  FillSlots(order.data(), (int)order.size(), k, neighbours, selection, label_selection, train,
            local_k, NULL, -1, -1);
}

void GetkNeighborsForML(const scalar *instance, const t_MLTrainingSet *train,
                        const int *instance_index, int k, int *neighbours, const int *selection,
                        cachecell **cache, int cache_row, bool local_k, int **label_selection)
{
  FindNeighbours(instance, train, instance_index, k, neighbours, selection, cache, cache_row,
                 local_k, label_selection, NULL, NULL, -1);
}

void GetkNeighborsForMLWithPartition(const scalar *instance, const t_MLTrainingSet *train,
                                     const int *instance_index, int k, int *neighbours,
                                     const int *selection, cachecell **cache, int cache_row,
                                     bool local_k, int **label_selection, const int *partition,
                                     int key)
{
  FindNeighbours(instance, train, instance_index, k, neighbours, selection, cache, cache_row,
                 local_k, label_selection, NULL, partition, key);
}

void GetkNeighborsForMLWithSelectionPerLabel(const scalar *instance, const t_MLTrainingSet *train,
                                             const int *instance_index, int k, int **lists,
                                             cachecell **cache, int cache_row,
                                             int **label_selection, const int *ks, int self)
{
  const int *order;
  int count;
  std::vector<int> computed;
  if (cache != NULL) {
    order = cache[cache_row];
    count = train->n;
  } else {
    // A label's list may need candidates far down the order: order them all.
    OrderCandidates(instance, train, instance_index, NULL, label_selection, NULL, -1, train->n,
                    NULL, &computed);
    order = computed.data();
    count = (int)computed.size();
  }
  for (int l = 0; l < train->L; l++) {
    int slots = ks != NULL ? ks[l] : k;
    int slot = 0;
    for (int c = 0; c < count && slot < slots; c++)
      for (int m = 0; order[c] != self && m < label_selection[l][order[c]] && slot < slots; m++)
        lists[l][slot++] = order[c];
    for (; slot < slots; slot++)
      lists[l][slot] = -1;
  }
}

static bool Carries(const t_MLTrainingSet *train, int i, int l)
{
  return LabelInList(l, train->labels[i], train->n_labels[i]) != 0;
}

static bool LocalKMode(const t_Parameters *p)
{
  return p->multi_selection && p->multi_selection_as_local_k;
}

// Labels in ascending order of their k (ties by label).
static void LabelsByK(const int *ks, int L, std::vector<int> *by_k)
{
  by_k->resize(L);
  for (int l = 0; l < L; l++)
    (*by_k)[l] = l;
  std::stable_sort(by_k->begin(), by_k->end(), [ks](int a, int b) { return ks[a] < ks[b]; });
}

// Counts of neighbours carrying each label in a neighbour list: label l
// counts the first ks[l] slots (all k without ks). With ks, by_k lists the
// labels by their k: the walk keeps running counts and hands each label its
// count as it passes the label's k, with no test per slot and label.
static void CountLabelsInList(const t_MLTrainingSet *train, const int *list, int k,
                              const int *ks, const int *by_k, int *counts)
{
  int L = train->L;
  if (ks == NULL) {
    std::fill(counts, counts + L, 0);
    // One k for every label: each filled slot counts all its instance's labels.
    for (int s = 0; s < k; s++) {
      int t = list[s];
      if (t < 0)
        continue;
      const int *y = train->labels[t];
      for (int j = 0, m = train->n_labels[t]; j < m; j++)
        counts[y[j]]++;
    }
    return;
  }
  thread_local std::vector<int> running;
  running.assign(L, 0);
  int next = 0;
  for (int s = 0; s < k; s++) {
    for (; next < L && ks[by_k[next]] <= s; next++)
      counts[by_k[next]] = running[by_k[next]];
    int t = list[s];
    if (t < 0)
      continue;
    const int *y = train->labels[t];
    for (int j = 0, m = train->n_labels[t]; j < m; j++)
      running[y[j]]++;
  }
  for (; next < L; next++)
    counts[by_k[next]] = running[by_k[next]];
}

// Counts with one neighbour list per label: label l counts the instances of
// its own list (its first ks[l] slots, or k) that carry it.
static void CountLabelsInLabelLists(const t_MLTrainingSet *train, int *const *lists, int k,
                                    const int *ks, int *counts)
{
  for (int l = 0; l < train->L; l++) {
    int slots = ks != NULL ? ks[l] : k;
    counts[l] = 0;
    for (int s = 0; s < slots; s++)
      if (lists[l][s] >= 0 && Carries(train, lists[l][s], l))
        counts[l]++;
  }
}

// Count for label l over a list under a per-label selection: an entry
// selected for l with multiplicity m uses up to m slots, and adds them to the
// count when it carries l.
static int CountWithLabelSelection(const t_MLTrainingSet *train, const int *list, int k, int l,
                                   int **label_selection)
{
  int used = 0, count = 0;
  for (int s = 0; s < k && used < k; s++) {
    int t = list[s];
    if (t < 0)
      continue;
    int m = label_selection[l][t];
    if (m <= 0)
      continue;
    int add = std::min(m, k - used);
    used += add;
    if (Carries(train, t, l))
      count += add;
  }
  return count;
}

// Training instance j, whose neighbours carry label l counts[l] times, adds
// one to c1[l][counts[l]] for each label it carries and to c0 for the others.
static void AddToCountTables(const t_MLTrainingSet *train, int j, const int *counts, int width,
                             std::vector<int> *c0, std::vector<int> *c1)
{
  // Every label counts as lacking, then the instance's own labels move over.
  for (int l = 0; l < train->L; l++)
    (*c0)[(size_t)l * width + counts[l]]++;
  for (int t = 0; t < train->n_labels[j]; t++) {
    int l = train->labels[j][t];
    (*c0)[(size_t)l * width + counts[l]]--;
    (*c1)[(size_t)l * width + counts[l]]++;
  }
}

void SmoothedPosteriors(scalar s, int k, const int *z, const int *o, scalar *post_0,
                        scalar *post_1)
{
  scalar sum0 = 0, sum1 = 0;
  for (int e = 0; e <= k; e++) {
    sum0 += z[e];
    sum1 += o[e];
  }
  for (int e = 0; e <= k; e++) {
    post_1[e] = (s + o[e]) / (s * (k + 1) + sum1);
    post_0[e] = (s + z[e]) / (s * (k + 1) + sum0);
  }
}

static void FillTables(const t_Parameters *p, t_MLkNN *model, int L, const std::vector<int> &c0,
                       const std::vector<int> &c1, int width, const int *ks)
{
  for (int l = 0; l < L; l++)
    SmoothedPosteriors(p->ml_knn_s, ks != NULL ? ks[l] : model->k, &c0[(size_t)l * width],
                       &c1[(size_t)l * width], model->post_0[l], model->post_1[l]);
}

// The full matrix of dense training distances, n x n in D. A panel of rows
// meets every row up to its last, and each value is written to both of its
// cells: a thread owns the panel's columns above the diagonal and the panel's
// rows left of it, so no two threads write the same cell.
static void DenseTrainingDistances(const t_MLTrainingSet *train, scalar *D)
{
  size_t n = train->n;
  t_DensePanels panels;
  BuildDensePanels(train->x, train->n, train->d, &panels);
#pragma omp parallel for schedule(dynamic)
  for (int p = panels.count - 1; p >= 0; p--) {
    size_t first = (size_t)p * PANEL_ROWS, rows = std::min((size_t)PANEL_ROWS, n - first);
    scalar out[PANEL_ROWS];
    for (size_t i = 0; i < first + rows; i++) {
      PanelDistances(train->x[i], &panels, p, p + 1, out);
      for (size_t c = 0; c < rows; c++) {
        D[i * n + first + c] = out[c];
        D[(first + c) * n + i] = out[c];
      }
    }
  }
  for (size_t i = 0; i < n; i++)
    D[i * n + i] = 0;
}

// A bounded heap of the K nearest offered so far, the farthest on top. Most
// offers are farther than the top and go no further than the first test.
static inline void OfferNeighbour(t_Neighbour *heap, int *size, int K, t_Neighbour c)
{
  auto closer = [](const t_Neighbour &a, const t_Neighbour &b) { return Closer(a, b); };
  if (*size == K && c.distance > heap[0].distance)
    return;
  if (*size < K) {
    heap[(*size)++] = c;
    std::push_heap(heap, heap + *size, closer);
  } else if (closer(c, heap[0])) {
    std::pop_heap(heap, heap + K, closer);
    heap[K - 1] = c;
    std::push_heap(heap, heap + K, closer);
  }
}

// Neighbour lists of K slots for every training instance, kept by one thread.
struct t_NeighbourHeaps {
  std::vector<t_Neighbour> cells;
  std::vector<int> sizes;
};

// Offers the distances from row i to the rows of panel p to both ends of
// each pair, every pair once: the rows of the panel after i, and i itself at
// distance zero.
static void OfferPanelPairs(const t_DensePanels *panels, int p, int i, const scalar *out, int K,
                            t_NeighbourHeaps *heaps)
{
  int first = p * PANEL_ROWS, rows = std::min(PANEL_ROWS, panels->n - first);
  t_Neighbour *own = &heaps->cells[(size_t)i * K];
  for (int c = std::max(0, i - first); c < rows; c++) {
    int j = first + c;
    if (j == i) {
      OfferNeighbour(own, &heaps->sizes[i], K, {0, i});
      continue;
    }
    OfferNeighbour(own, &heaps->sizes[i], K, {out[c], j});
    OfferNeighbour(&heaps->cells[(size_t)j * K], &heaps->sizes[j], K, {out[c], i});
  }
}

// The K nearest training instances of every dense training instance, itself
// included, in K slots per instance (-1 when unfilled): what the search over
// the matrix of training distances finds when every instance is a
// candidate. Each pair's distance is computed once and offered to both of
// its instances. (distance, index) orders the candidates strictly when no
// distance is NaN, so the lists do not depend on the order of the offers,
// nor on which thread made them: each thread keeps heaps of its own, merged
// at the end.
static void DenseNeighbourLists(const t_MLTrainingSet *train, int K, std::vector<int> *lists)
{
  int n = train->n;
  t_DensePanels panels;
  BuildDensePanels(train->x, n, train->d, &panels);
  std::vector<t_NeighbourHeaps> all;
#pragma omp parallel
  {
#pragma omp single
    all.resize(omp_get_num_threads());
    t_NeighbourHeaps &heaps = all[omp_get_thread_num()];
    heaps.cells.resize((size_t)n * K);
    heaps.sizes.assign(n, 0);
    scalar out[PANEL_ROWS];
#pragma omp for schedule(dynamic)
    for (int p = panels.count - 1; p >= 0; p--) {
      int last = std::min(n, (p + 1) * PANEL_ROWS);
      for (int i = 0; i < last; i++) {
        PanelDistances(train->x[i], &panels, p, p + 1, out);
        OfferPanelPairs(&panels, p, i, out, K, &heaps);
      }
    }
  }
  lists->assign((size_t)n * K, -1);
  std::vector<t_Neighbour> merged;
  for (int i = 0; i < n; i++) {
    merged.clear();
    for (auto &heaps : all)
      merged.insert(merged.end(), heaps.cells.begin() + (size_t)i * K,
                    heaps.cells.begin() + (size_t)i * K + heaps.sizes[i]);
    size_t used = std::min(merged.size(), (size_t)K);
    std::partial_sort(merged.begin(), merged.begin() + used, merged.end(), Closer);
    for (size_t s = 0; s < used; s++)
      (*lists)[(size_t)i * K + s] = merged[s].index;
  }
}

// The lists of DenseNeighbourLists from the screened search, when the values
// allow it (false otherwise).
static bool ScreenedNeighbourLists(const t_MLTrainingSet *train, int K, std::vector<int> *lists)
{
  int n = train->n;
  t_ScreeningPanels panels;
  BuildScreeningPanels(train->x, n, train->d, &panels);
  if (!panels.usable)
    return false;
  lists->assign((size_t)n * K, -1);
#pragma omp parallel for schedule(dynamic)
  for (int first = 0; first < n; first += SCREEN_BLOCK)
    ScreenedNearest(train->x + first, std::min(SCREEN_BLOCK, n - first), train->x, &panels, K,
                    lists->data() + (size_t)first * K, NULL);
  return true;
}

// Past this many slots per list the heaps of the threads of DenseNeighbourLists
// grow towards the size of the matrix they replace, and every offer costs more.
#define DIRECT_LISTS_MAX_K 64

// Whether no value of the dense training set is NaN or infinite, which
// DenseNeighbourLists needs.
static bool AllFinite(const t_MLTrainingSet *train)
{
  for (int i = 0; i < train->n; i++)
    for (int f = 0; f < train->d; f++)
      if (!std::isfinite(train->x[i][f]))
        return false;
  return true;
}

// Training without a cache searches the neighbours of every training
// instance among the training set: each distance is needed twice, so they are
// computed once into a matrix when it stays small. d(i, j) and d(j, i) are the
// same to the last bit, so this changes no result.
static void TrainingDistances(const t_MLTrainingSet *train, std::vector<scalar> *distances)
{
  const size_t limit = (size_t)1 << 25;  // 256 MB of distances
  const int tile = 16;
  size_t n = train->n;
  if (n * n > limit)
    return;
  distances->resize(n * n);
  scalar *D = distances->data();
  if (train->index == NULL) {
    DenseTrainingDistances(train, D);
    return;
  }
  // A sparse row i is scattered once and met with every later row.
#pragma omp parallel for schedule(dynamic)
  for (size_t start = 0; start < n; start += tile) {
    size_t end = std::min(n, start + tile);
    for (size_t i = start; i < end; i++) {
      t_ScatteredRow *row = ScatterRow(train->x[i], train->index[i], train->d);
      for (size_t j = i + 1; j < n; j++)
        D[i * n + j] = ScatteredDistance(train->x[i], train->index[i], row, train, (int)j);
      ClearScatteredRow(train->index[i], row->dense.data(), row->present.data());
    }
  }
  for (size_t i = 0; i < n; i++) {
    D[i * n + i] = 0;
    for (size_t j = 0; j < i; j++)
      D[i * n + j] = D[j * n + i];
  }
}

// What the training passes share: the options, the per-label k's (by_k
// ordered by k), the training distances when they were computed, the
// training set by feature when its distances are exact integers, and the
// lists found ahead (list_width slots per instance, one more than K when
// each instance's own place in its list is to be dropped).
struct t_CountingPass {
  const t_Parameters *p;
  const t_MLTrainingSet *train;
  const int *selection;
  cachecell **cache;
  int **label_selection;
  int K;
  const int *ks;
  const int *by_k;
  bool same_neighbours;
  const scalar *distances;
  const t_SparseColumns *columns;
  const int *lists;
  int list_width;
  bool exclude_self;
};

// The first K entries of a list found ahead, without the instance itself.
static void ListWithoutSelf(const int *found, int width, int K, int self, int *list)
{
  int slot = 0;
  for (int s = 0; s < width && slot < K; s++)
    if (found[s] != self)
      list[slot++] = found[s];
  for (; slot < K; slot++)
    list[slot] = -1;
}

// Count tables of the training instances first..last-1 added to c0 and c1.
static void CountInstances(const t_CountingPass *pass, int first, int last, std::vector<int> *c0,
                           std::vector<int> *c1)
{
  const t_MLTrainingSet *train = pass->train;
  int L = train->L, K = pass->K;
  std::vector<int> list(std::max(K, 1)), counts(L);
  std::vector<scalar> exact(pass->columns != NULL ? train->n : 0);
  std::vector<std::vector<int>> label_lists;
  std::vector<int *> label_rows(L);
  if (pass->same_neighbours) {
    label_lists.assign(L, std::vector<int>(std::max(K, 1)));
    for (int l = 0; l < L; l++)
      label_rows[l] = label_lists[l].data();
  }
  for (int j = first; j < last; j++) {
    if (pass->selection != NULL && pass->selection[j] < 1)
      continue;
    const int *index = train->index != NULL ? train->index[j] : NULL;
    int self = pass->exclude_self ? j : -1;
    if (pass->same_neighbours) {
      GetkNeighborsForMLWithSelectionPerLabel(train->x[j], train, index, K, label_rows.data(),
                                              pass->cache, j, pass->label_selection, pass->ks,
                                              self);
      CountLabelsInLabelLists(train, label_rows.data(), K, pass->ks, counts.data());
    } else {
      if (pass->lists != NULL) {
        ListWithoutSelf(pass->lists + (size_t)j * pass->list_width, pass->list_width, K, self,
                        list.data());
      } else {
        const scalar *row =
            pass->distances != NULL ? &pass->distances[(size_t)j * train->n] : NULL;
        if (pass->columns != NULL && ExactSparseDistances(pass->columns, train->x[j], index,
                                                          exact.data()))
          row = exact.data();
        FindNeighbours(train->x[j], train, index, K, list.data(), pass->selection, pass->cache,
                       j, LocalKMode(pass->p), pass->label_selection, row, NULL, -1, self);
      }
      if (pass->label_selection == NULL)
        CountLabelsInList(train, list.data(), K, pass->ks, pass->by_k, counts.data());
      else
        for (int l = 0; l < L; l++)
          counts[l] = CountWithLabelSelection(train, list.data(),
                                              pass->ks != NULL ? pass->ks[l] : K, l,
                                              pass->label_selection);
    }
    AddToCountTables(train, j, counts.data(), K + 1, c0, c1);
  }
}

// Instances per block of the parallel training pass: small enough to share
// the work evenly, large enough that taking a block costs nothing.
#define TRAINING_BLOCK 64

// Training steps shared by the single k and the k-per-label forms: neighbour
// lists of K slots for every training instance, counts c0/c1 per label, tables.
// Without a cache each instance's search reads the whole training set, so the
// instances are shared among threads; each thread counts into its own tables,
// and integer sums are the same in any order.
static void CountAndFill(const t_Parameters *p, const t_MLTrainingSet *train, const int *selection,
                         cachecell **cache, t_MLkNN *model, int **label_selection, int K,
                         const int *ks)
{
  int L = train->L, n = train->n;
  if (selection != NULL && label_selection != NULL)
    OnErrorExit(UNEXPECTED_RESULT,
                "ML instance selection and per-label instance selection are incompatible");
  int width = K + 1;
  std::vector<int> c0((size_t)L * width, 0), c1((size_t)L * width, 0);
  bool same_neighbours = label_selection != NULL && p->ml_is_per_label_same_neighbors;
  std::vector<scalar> distances;
  t_SparseColumns columns = {};
  if (cache == NULL && !same_neighbours && train->index != NULL)
    BuildSparseColumns(train->x, train->index, n, &columns);
  // When every instance is a candidate the lists come straight from the
  // pairs' distances, without the matrix; one slot more when each instance
  // is to be left out of its own list.
  std::vector<int> lists;
  bool exclude_self = p->ml_knn_exclude_self;
  int list_width = exclude_self ? K + 1 : K;
  bool direct = cache == NULL && selection == NULL && label_selection == NULL &&
                train->index == NULL && K >= 1 && AllFinite(train);
  if (direct && !ScreenedNeighbourLists(train, list_width, &lists)) {
    direct = list_width <= DIRECT_LISTS_MAX_K;
    if (direct)
      DenseNeighbourLists(train, list_width, &lists);
  }
  if (!direct && cache == NULL && !same_neighbours && !columns.exact)
    TrainingDistances(train, &distances);
  std::vector<int> by_k;
  if (ks != NULL)
    LabelsByK(ks, L, &by_k);
  t_CountingPass pass = {p, train, selection, cache, label_selection, K, ks, by_k.data(),
                         same_neighbours, distances.empty() ? NULL : distances.data(),
                         columns.exact ? &columns : NULL, direct ? lists.data() : NULL,
                         list_width, exclude_self};
#pragma omp parallel if (cache == NULL && n > TRAINING_BLOCK)
  {
    std::vector<int> own0((size_t)L * width, 0), own1((size_t)L * width, 0);
#pragma omp for schedule(dynamic)
    for (int first = 0; first < n; first += TRAINING_BLOCK)
      CountInstances(&pass, first, std::min(n, first + TRAINING_BLOCK), &own0, &own1);
#pragma omp critical(mlknn_count_tables)
    for (size_t c = 0; c < own0.size(); c++) {
      c0[c] += own0[c];
      c1[c] += own1[c];
    }
  }
  FillTables(p, model, L, c0, c1, width, ks);
}

void TrainMultiLabelkNearestNeighbors(const t_Parameters *p, const t_MLTrainingSet *train,
                                      const int *selection, cachecell **cache, t_MLkNN *model,
                                      int **label_selection)
{
  ComputePriorProbabilities(p, model->prior, train->n, selection, label_selection,
                            train->n_labels, train->labels, train->L);
  CountAndFill(p, train, selection, cache, model, label_selection, model->k, NULL);
}

void ComputePosteriorProbabilities(const t_Parameters *p, const t_MLTrainingSet *train,
                                   const int *selection, cachecell **cache, t_MLkNN *model,
                                   int **label_selection, const int *ks)
{
  int K = 0;
  for (int l = 0; l < train->L; l++)
    K = std::max(K, ks[l]);
  CountAndFill(p, train, selection, cache, model, label_selection, K, ks);
}

// C[l] for one instance under a per-label selection without the
// same-neighbours option: slots count per label up to its own k.
static void CountWithLabelSelectionOneList(const t_MLTrainingSet *train, const int *list, int k,
                                           int **label_selection, const int *ks, int *counts)
{
  int L = train->L;
  std::vector<int> used(L, 0);
  std::fill(counts, counts + L, 0);
  for (int s = 0; s < k; s++) {
    int t = list[s];
    if (t < 0)
      continue;
    for (int j = 0; j < train->n_labels[t]; j++) {
      int l = train->labels[t][j];
      int limit = ks != NULL ? ks[l] : k;
      if (s >= limit || used[l] >= limit)
        continue;
      int m = label_selection[l][t];
      if (m <= 0)
        continue;
      int add = std::min(m, limit - used[l]);
      used[l] += add;
      counts[l] += add;
    }
  }
}

// A label is predicted when the posterior of having it is strictly larger.
static void Decide(const t_MLkNN *model, const int *counts, int L, int *predicted,
                   int *n_predicted, scalar *scores)
{
  *n_predicted = 0;
  for (int l = 0; l < L; l++) {
    scalar p1 = model->prior[l] * model->post_1[l][counts[l]];
    scalar p0 = (1 - model->prior[l]) * model->post_0[l][counts[l]];
    if (p1 > p0)
      predicted[(*n_predicted)++] = l;
    scores[l] = p1 / (p0 + p1);
  }
}

void MultiLabelkNearestNeighbors(const t_Parameters *p, const scalar *instance,
                                 const t_MLTrainingSet *train, int *predicted, int *n_predicted,
                                 const int *selection, scalar *scores, const int *instance_index,
                                 cachecell **cache, int cache_row, t_MLkNN *model,
                                 int **label_selection, const int *ks, const scalar *distances,
                                 const int *partition, int key)
{
  int L = train->L;
  // Threads may classify with one model side by side: the largest k is
  // written only when it changes.
  if (ks != NULL && model->k != LargestK(ks, L))
    model->k = LargestK(ks, L);
  int k = model->k;
  // Scratch reused across calls: this runs once per instance of every evaluation.
  thread_local std::vector<int> counts, list, by_k;
  if (ks != NULL)
    LabelsByK(ks, L, &by_k);
  counts.assign(L, 0);
  *n_predicted = 0;
  if (label_selection != NULL && p->ml_is_per_label_same_neighbors) {
    std::vector<std::vector<int>> lists(L, std::vector<int>(std::max(k, 1)));
    std::vector<int *> rows(L);
    for (int l = 0; l < L; l++)
      rows[l] = lists[l].data();
    GetkNeighborsForMLWithSelectionPerLabel(instance, train, instance_index, k, rows.data(), cache,
                                            cache_row, label_selection, ks);
    CountLabelsInLabelLists(train, rows.data(), k, ks, counts.data());
  } else {
    list.resize(std::max(k, 1));
    FindNeighbours(instance, train, instance_index, k, list.data(), selection, cache, cache_row,
                   LocalKMode(p), label_selection, distances, partition, key);
    if (label_selection != NULL)
      CountWithLabelSelectionOneList(train, list.data(), k, label_selection, ks, counts.data());
    else
      CountLabelsInList(train, list.data(), k, ks, by_k.data(), counts.data());
  }
  Decide(model, counts.data(), L, predicted, n_predicted, scores);
}

bool CacheWalksMeetSelf(const t_Parameters *p, cachecell **cache, int n, const int *selection,
                        int k)
{
  if (!p->ml_knn_exclude_self)
    return false;
  long total = 0, largest = 0;
  for (int i = 0; i < n; i++) {
    if (cache[i][n - 1] != i)
      return true;
    long w = selection != NULL ? std::max(selection[i], 0) : 1;
    total += w;
    largest = std::max(largest, w);
  }
  // Row i's other entries fill total - w_i >= total - largest slots.
  return total - largest < k;
}

void DenseQueryDistances(scalar *const *queries, int q, const t_DensePanels *panels, scalar *out)
{
  // A panel is met by every query of the block while it stays in the cache.
  for (int p = 0; p < panels->count; p++)
    for (int r = 0; r < q; r++)
      PanelDistances(queries[r], panels, p, p + 1,
                     out + (size_t)r * panels->n + (size_t)p * PANEL_ROWS);
}

void MultiLabelkNearestNeighborsFromList(const t_MLTrainingSet *train, const int *list,
                                         const t_MLkNN *model, const int *ks, int *predicted,
                                         int *n_predicted, scalar *scores)
{
  int L = train->L;
  thread_local std::vector<int> own_counts, own_by_k;
  std::vector<int> &counts = own_counts, &by_k = own_by_k;
  if (ks != NULL)
    LabelsByK(ks, L, &by_k);
  counts.assign(L, 0);
  CountLabelsInList(train, list, model->k, ks, by_k.data(), counts.data());
  Decide(model, counts.data(), L, predicted, n_predicted, scores);
}

void TrainAndClassifyTrainingSet(const t_Parameters *p, const t_MLTrainingSet *train,
                                 const int *selection, cachecell **cache, t_MLkNN *model,
                                 int **predicted, int *n_predicted, scalar **scores,
                                 const int *ks)
{
  int L = train->L, n = train->n;
  if (ks != NULL) {
    model->k = 0;
    for (int l = 0; l < L; l++)
      model->k = std::max(model->k, ks[l]);
  }
  int K = model->k, width = K + 1;
  ComputePriorProbabilities(p, model->prior, n, selection, NULL, train->n_labels, train->labels,
                            L);
  std::vector<int> c0((size_t)L * width, 0), c1((size_t)L * width, 0);
  std::vector<int> list(std::max(K, 1)), counts((size_t)n * L), by_k, own(L);
  if (ks != NULL)
    LabelsByK(ks, L, &by_k);
  for (int j = 0; j < n; j++) {
    const int *index = train->index != NULL ? train->index[j] : NULL;
    int *row = &counts[(size_t)j * L];
    FindNeighbours(train->x[j], train, index, K, list.data(), selection, cache, j, LocalKMode(p),
                   NULL, NULL, NULL, -1);
    CountLabelsInList(train, list.data(), K, ks, by_k.data(), row);
    if (selection != NULL && selection[j] < 1)
      continue;
    // Training leaves the instance out of its own list, classification of
    // the training rows does not (a leave-one-out cache has it last anyway).
    const int *trained = row;
    if (p->ml_knn_exclude_self && std::find(list.begin(), list.begin() + K, j) != list.begin() + K) {
      FindNeighbours(train->x[j], train, index, K, list.data(), selection, cache, j,
                     LocalKMode(p), NULL, NULL, NULL, -1, j);
      CountLabelsInList(train, list.data(), K, ks, by_k.data(), own.data());
      trained = own.data();
    }
    AddToCountTables(train, j, trained, width, &c0, &c1);
  }
  FillTables(p, model, L, c0, c1, width, ks);
  for (int i = 0; i < n; i++)
    Decide(model, &counts[(size_t)i * L], L, predicted[i], &n_predicted[i], scores[i]);
}
