#include "selection/mlknn_training_rows.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <vector>

// Sixteen byte counters added in one instruction where the machine has them.
typedef uint8_t t_Bytes16 __attribute__((vector_size(16)));

struct t_RowsScratch {
  std::vector<t_Bytes16> label_rows;  // per instance, a 1 byte for every label it carries
  std::vector<t_Bytes16> counts;      // per instance, how many of its neighbours carry each label
  std::vector<uint8_t> keep;          // per instance, 1 when selected once
  std::vector<int> slots;             // the neighbours of one instance
  std::vector<int> tables;            // per label, lacking then carrying, k + 1 counters each
  std::vector<scalar> score;          // per label and count: the label's score
  std::vector<uint8_t> decided;       // per label and count: 1 when the label is predicted
};

static void LabelRows(const t_MLTrainingSet *train, int blocks, t_RowsScratch *w)
{
  w->label_rows.assign((size_t)train->n * blocks, t_Bytes16{});
  for (int i = 0; i < train->n; i++) {
    uint8_t *row = (uint8_t *)&w->label_rows[(size_t)i * blocks];
    for (int j = 0; j < train->n_labels[i]; j++)
      row[train->labels[i][j]] = 1;
  }
}

// The k slots of one instance filled walking its cache row: an instance
// selected m times fills m consecutive slots. Returns the number filled.
static int WalkWithMultiplicities(const cachecell *row, int n, const int *selection, int k,
                                  int *slots)
{
  int slot = 0;
  for (int c = 0; c < n && slot < k; c++) {
    int i = row[c];
    for (int m = selection[i]; m > 0 && slot < k; m--)
      slots[slot++] = i;
  }
  return slot;
}

// The same when every instance is selected once or not at all: each entry is
// written to the next slot, which advances only over a selected one. Four
// entries are walked between the tests of the end, so up to three slots past
// k may be written; slots has room for them.
static int WalkOnce(const cachecell *row, int n, const uint8_t *keep, int k, int *slots)
{
  int slot = 0, c = 0;
  for (; c + 4 <= n && slot < k; c += 4) {
    int a = row[c], b = row[c + 1], d = row[c + 2], e = row[c + 3];
    slots[slot] = a;
    slot += keep[a];
    slots[slot] = b;
    slot += keep[b];
    slots[slot] = d;
    slot += keep[d];
    slots[slot] = e;
    slot += keep[e];
  }
  for (; c < n && slot < k; c++) {
    slots[slot] = row[c];
    slot += keep[row[c]];
  }
  return std::min(slot, k);
}

// Per instance, the number of its neighbours that carry each label.
static void NeighbourCounts(const t_MLTrainingSet *train, const int *selection, cachecell **cache,
                            int k, bool once, int blocks, t_RowsScratch *w)
{
  int n = train->n;
  w->counts.assign((size_t)n * blocks, t_Bytes16{});
  w->slots.assign(k + 4, 0);
  int *slots = w->slots.data();
  const uint8_t *keep = w->keep.data();
  for (int i = 0; i < n; i++) {
    // The next row is not where the walk of this one leads the prefetcher.
    if (i + 1 < n)
      __builtin_prefetch(cache[i + 1]);
    int filled = once ? WalkOnce(cache[i], n, keep, k, slots)
                      : WalkWithMultiplicities(cache[i], n, selection, k, slots);
    t_Bytes16 *counts = &w->counts[(size_t)i * blocks];
    for (int s = 0; s < filled; s++) {
      const t_Bytes16 *labels = &w->label_rows[(size_t)slots[s] * blocks];
      for (int b = 0; b < blocks; b++)
        counts[b] += labels[b];
    }
  }
}

// Priors and likelihood tables of the model from the counts of the selected
// instances. Sums of whole multiplicities and counts are exact in a scalar,
// so they give the values that adding them one by one gives.
static void FillModel(const t_Parameters *p, const t_MLTrainingSet *train, const int *selection,
                      int k, int blocks, t_RowsScratch *w, t_MLkNN *model)
{
  int n = train->n, L = train->L, width = k + 1;
  scalar s = p->ml_knn_s;
  std::vector<long> having(L, 0);
  long total = 0;
  w->tables.assign((size_t)2 * L * width, 0);
  int *tables = w->tables.data();
  for (int j = 0; j < n; j++) {
    int m = selection != NULL ? selection[j] : 1;
    if (m < 1)
      continue;
    total += m;
    for (int t = 0; t < train->n_labels[j]; t++)
      having[train->labels[j][t]] += m;
    const uint8_t *count = (const uint8_t *)&w->counts[(size_t)j * blocks];
    const uint8_t *carries = (const uint8_t *)&w->label_rows[(size_t)j * blocks];
    for (int l = 0; l < L; l++)
      tables[(2 * l + carries[l]) * width + count[l]]++;
  }
  for (int l = 0; l < L; l++) {
    model->prior[l] = (s + (scalar)having[l]) / (2 * s + (scalar)total);
    const int *z = &tables[2 * l * width], *o = &tables[(2 * l + 1) * width];
    scalar sum0 = 0, sum1 = 0;
    for (int e = 0; e <= k; e++) {
      sum0 += z[e];
      sum1 += o[e];
    }
    for (int e = 0; e <= k; e++) {
      model->post_1[l][e] = (s + o[e]) / (s * (k + 1) + sum1);
      model->post_0[l][e] = (s + z[e]) / (s * (k + 1) + sum0);
    }
  }
}

// A label is predicted when the posterior of having it is strictly larger;
// its score is that posterior's share.
static void DecisionTables(const t_MLkNN *model, int L, int k, t_RowsScratch *w)
{
  int width = k + 1;
  w->score.resize((size_t)L * width);
  w->decided.resize((size_t)L * width);
  for (int l = 0; l < L; l++)
    for (int c = 0; c <= k; c++) {
      scalar p1 = model->prior[l] * model->post_1[l][c];
      scalar p0 = (1 - model->prior[l]) * model->post_0[l][c];
      w->decided[l * width + c] = p1 > p0;
      w->score[l * width + c] = p1 / (p0 + p1);
    }
}

static void WritePredictions(const t_MLTrainingSet *train, int k, int blocks,
                             const t_RowsScratch *w, t_MLPrediction *out)
{
  int L = train->L, width = k + 1;
  const scalar *score = w->score.data();
  const uint8_t *decided = w->decided.data();
  for (int i = 0; i < train->n; i++) {
    const uint8_t *count = (const uint8_t *)&w->counts[(size_t)i * blocks];
    int *predicted = out->predicted[i], np = 0;
    scalar *scores = out->scores[i];
    for (int l = 0; l < L; l++) {
      int cell = l * width + count[l];
      scores[l] = score[cell];
      predicted[np] = l;
      np += decided[cell];
    }
    out->n_predicted[i] = np;
  }
}

bool MLkNNOnTrainingRows(const t_Parameters *p, const t_MLTrainingSet *train,
                         const int *selection, cachecell **cache, t_MLkNN *model,
                         t_MLPrediction *out)
{
  int n = train->n, L = train->L, k = model->k;
  if (cache == NULL || L <= 0 || n <= 0 || k < 0 || k > 255 ||
      (p->multi_selection && p->multi_selection_as_local_k))
    return false;
  thread_local t_RowsScratch w;
  int blocks = (L + 15) / 16;
  LabelRows(train, blocks, &w);
  // Selections of 0/1 values (and negative ones, which keep nothing) take
  // the walk without multiplicities.
  bool once = true;
  w.keep.resize(n);
  for (int i = 0; i < n; i++) {
    int m = selection != NULL ? selection[i] : 1;
    once = once && m <= 1;
    w.keep[i] = m == 1;
  }
  NeighbourCounts(train, selection, cache, k, once, blocks, &w);
  FillModel(p, train, selection, k, blocks, &w, model);
  DecisionTables(model, L, k, &w);
  WritePredictions(train, k, blocks, &w, out);
  out->label_set_ready = out->ranking_ready = true;
  return true;
}
