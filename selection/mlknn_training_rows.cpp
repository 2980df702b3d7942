#include "selection/mlknn_training_rows.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <limits>
#include <vector>

// Sixteen byte counters added in one instruction where the machine has them.
typedef uint8_t t_Bytes16 __attribute__((vector_size(16)));

struct t_RowsScratch {
  std::vector<t_Bytes16> label_rows;  // per instance, a 1 byte for every label it carries
  std::vector<t_Bytes16> weighted;    // the same times the instance's weight
  std::vector<t_Bytes16> counts;      // per instance, how many of its neighbours carry each label
  std::vector<uint8_t> weight;        // per instance, the slots it fills: its multiplicity, 0..k
  std::vector<int> tables;            // per label, lacking then carrying, k + 1 counters each
  std::vector<scalar> score;          // per label and count: the label's score
  std::vector<uint8_t> decided;       // per label and count: 1 when the label is predicted
  std::vector<int16_t> rank;          // per label and count: the score's place among all, from 1
  std::vector<int32_t> cell;          // per label and count: rank, and decision in bit 16
  std::vector<int16_t> ranks;         // one instance's ranks, then those of its relevant labels
  std::vector<scalar> ratio;          // (scalar)x / y for x, y in 0..L, at x * (L + 1) + y
  std::vector<long> having;           // per label, the multiplicities of its carriers
  std::vector<scalar> sorted;         // the distinct scores
};

// The quotients of whole numbers up to L that the measures add, each the
// same double the division gives, looked up rather than divided again.
static void Ratios(int L, t_RowsScratch *w)
{
  w->ratio.assign((size_t)(L + 1) * (L + 1), 0.0);  // y = 0 is never asked for
  for (int x = 0; x <= L; x++)
    for (int y = 1; y <= L; y++)
      w->ratio[x * (L + 1) + y] = (scalar)x / y;
}

static void LabelRows(const t_MLTrainingSet *train, int blocks, t_RowsScratch *w)
{
  w->label_rows.assign((size_t)train->n * blocks, t_Bytes16{});
  for (int i = 0; i < train->n; i++) {
    uint8_t *row = (uint8_t *)&w->label_rows[(size_t)i * blocks];
    for (int j = 0; j < train->n_labels[i]; j++)
      row[train->labels[i][j]] = 1;
  }
}

// Adds to sum the labels of the instances met walking a cache row until k
// slots are filled, an instance filling as many as its weight (as many as
// remain for the last one). Every entry adds its weighted row (zeros unless
// selected) and advances the slot by its weight: no branch on the
// selection, and the loads of one entry do not wait for the previous one.
// Four entries go at a time, then what went past k is taken back from the
// end. Byte counters may wrap on the way; taking back unwraps them.
static void WalkRow(const cachecell *row, int n, const uint8_t *weight,
                    const t_Bytes16 *weighted, const t_Bytes16 *labels, int k, t_Bytes16 *sum)
{
  int slot = 0, c = 0;
  t_Bytes16 s = *sum;
  for (; c + 4 <= n && slot < k; c += 4) {
    int a = row[c], b = row[c + 1], d = row[c + 2], e = row[c + 3];
    s += (weighted[a] + weighted[b]) + (weighted[d] + weighted[e]);
    slot += (weight[a] + weight[b]) + (weight[d] + weight[e]);
  }
  for (int back = c - 1; slot > k; back--) {
    int x = row[back];
    for (int excess = std::min(slot - k, (int)weight[x]); excess > 0; excess--, slot--)
      s -= labels[x];
  }
  for (; c < n && slot < k; c++) {
    int x = row[c];
    for (int take = std::min(k - slot, (int)weight[x]); take > 0; take--, slot++)
      s += labels[x];
  }
  *sum = s;
}

// The same for label sets wider than one block of counters, an entry at a
// time.
static void WalkRowBlocks(const cachecell *row, int n, const uint8_t *weight,
                          const t_Bytes16 *weighted, const t_Bytes16 *labels, int k, int blocks,
                          t_Bytes16 *sum)
{
  for (int c = 0, slot = 0; c < n && slot < k; c++) {
    int x = row[c], take = std::min(k - slot, (int)weight[x]);
    if (take == weight[x]) {
      for (int b = 0; b < blocks; b++)
        sum[b] += weighted[(size_t)x * blocks + b];
    } else {
      for (int t = 0; t < take; t++)
        for (int b = 0; b < blocks; b++)
          sum[b] += labels[(size_t)x * blocks + b];
    }
    slot += take;
  }
}

// Per instance, the number of its neighbours that carry each label.
static void NeighbourCounts(const t_MLTrainingSet *train, cachecell **cache, int k, int blocks,
                            t_RowsScratch *w)
{
  int n = train->n;
  w->counts.assign((size_t)n * blocks, t_Bytes16{});
  w->weighted.resize((size_t)n * blocks);
  for (int j = 0; j < n; j++)
    for (int b = 0; b < blocks; b++) {
      size_t at = (size_t)j * blocks + b;
      // A carried label's byte is 1, so its negation has every bit set.
      w->weighted[at] = (t_Bytes16{} - w->label_rows[at]) & w->weight[j];
    }
  for (int i = 0; i < n; i++) {
    // Rows are separate blocks, so the prefetcher cannot guess the next one:
    // the start of the row after next is asked for now.
    if (i + 2 < n)
      for (int line = 0; line < 4; line++)
        __builtin_prefetch(cache[i + 2] + 16 * line);
    t_Bytes16 *counts = &w->counts[(size_t)i * blocks];
    if (blocks == 1)
      WalkRow(cache[i], n, w->weight.data(), w->weighted.data(), w->label_rows.data(), k, counts);
    else
      WalkRowBlocks(cache[i], n, w->weight.data(), w->weighted.data(), w->label_rows.data(), k,
                    blocks, counts);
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
  w->having.assign(L, 0);
  long *having = w->having.data(), total = 0;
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
    SmoothedPosteriors(s, k, &tables[2 * l * width], &tables[(2 * l + 1) * width],
                       model->post_0[l], model->post_1[l]);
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

// Trains the model and leaves every instance's label counts and the
// decision and score tables in w; false where the count form does not apply.
static bool CountNeighbourLabels(const t_Parameters *p, const t_MLTrainingSet *train,
                                 const int *selection, cachecell **cache, t_MLkNN *model,
                                 t_RowsScratch *w)
{
  int n = train->n, L = train->L, k = model->k;
  if (cache == NULL || L <= 0 || n <= 0 || k < 0 || k > 255 ||
      (p->multi_selection && p->multi_selection_as_local_k) ||
      CacheWalksMeetSelf(p, cache, n, selection, k))
    return false;
  int blocks = (L + 15) / 16;
  LabelRows(train, blocks, w);
  // A multiplicity of 0 or less fills no slot, and none fills more than k.
  w->weight.resize(n);
  for (int i = 0; i < n; i++)
    w->weight[i] = (uint8_t)std::min(std::max(selection != NULL ? selection[i] : 1, 0), k);
  NeighbourCounts(train, cache, k, blocks, w);
  FillModel(p, train, selection, k, blocks, w, model);
  DecisionTables(model, L, k, w);
  return true;
}

// One scratch per thread, kept across evaluations: nothing is allocated
// once the sizes of a run have been seen.
static t_RowsScratch &Scratch()
{
  thread_local t_RowsScratch w;
  return w;
}

bool MLkNNOnTrainingRows(const t_Parameters *p, const t_MLTrainingSet *train,
                         const int *selection, cachecell **cache, t_MLkNN *model,
                         t_MLPrediction *out)
{
  t_RowsScratch &w = Scratch();
  if (!CountNeighbourLabels(p, train, selection, cache, model, &w))
    return false;
  WritePredictions(train, model->k, (train->L + 15) / 16, &w, out);
  out->label_set_ready = out->ranking_ready = true;
  return true;
}

// Every score of the table replaced by its place among the distinct scores,
// from 1, so that ranks compare as the scores do. False when a score is not
// a number (it compares with nothing) or there are too many places.
static bool RankScores(t_RowsScratch *w)
{
  std::vector<scalar> &sorted = w->sorted;
  sorted = w->score;
  for (scalar v : sorted)
    if (v != v)
      return false;
  std::sort(sorted.begin(), sorted.end());
  sorted.erase(std::unique(sorted.begin(), sorted.end()), sorted.end());
  if (sorted.size() > 32000)
    return false;
  w->rank.resize(w->score.size());
  for (size_t c = 0; c < w->score.size(); c++)
    w->rank[c] = (int16_t)(std::lower_bound(sorted.begin(), sorted.end(), w->score[c]) -
                           sorted.begin() + 1);
  return true;
}

typedef int16_t t_Ranks8 __attribute__((vector_size(16)));

// How many of the ranks (groups of 8) are at least level, among all labels
// and among the relevant ones (whose ranks in relevant are theirs, the
// others' 0). Padding ranks are 0 and level is at least 1. Each lane counts
// all in its low byte and relevant in its high byte; with at most 255
// labels neither overflows, nor does any partial sum of the lanes, so the
// eight lanes are added as four and two and one by whole-word additions.
static void RanksAtLeast(const int16_t *ranks, const int16_t *relevant, int groups,
                         int16_t level, int *all, int *among_relevant)
{
  t_Ranks8 bar = {level, level, level, level, level, level, level, level};
  t_Ranks8 counted = {};
  for (int g = 0; g < groups; g++) {
    t_Ranks8 v, r;
    memcpy(&v, ranks + 8 * g, sizeof v);
    memcpy(&r, relevant + 8 * g, sizeof r);
    // A true comparison is -1: subtracting it adds 1, and 256 once shifted.
    counted -= v >= bar;
    counted -= (r >= bar) * (int16_t)256;
  }
  uint64_t halves[2];
  memcpy(halves, &counted, sizeof halves);
  uint64_t sum = halves[0] + halves[1];
  sum += sum >> 32;
  sum += sum >> 16;
  *all = (int)(sum & 0xFF);
  *among_relevant = (int)((sum >> 8) & 0xFF);
}

// The Hamming loss and the average precision of the predictions, in one
// pass over the instances, term by term as HammingLoss and AveragePrecision
// add them (ranks standing for the scores). Each cell of the table holds the
// score's rank and, above it, the decision.
static void MeasureByCounts(const t_MLTrainingSet *train, int k, int blocks, t_RowsScratch *w,
                            scalar *hamming_loss, scalar *average_precision)
{
  int n = train->n, L = train->L, width = k + 1, groups = (L + 7) / 8;
  w->cell.resize((size_t)L * width);
  for (size_t c = 0; c < w->cell.size(); c++)
    w->cell[c] = (average_precision != NULL ? w->rank[c] : 0) | w->decided[c] << 16;
  w->ranks.assign((size_t)2 * groups * 8, 0);
  int16_t *ranks = w->ranks.data(), *relevant = ranks + groups * 8;
  const int32_t *cell = w->cell.data();
  const scalar *ratio = w->ratio.data();
  scalar hamming_sum = 0.0, precision_sum = 0.0;
  int labelled = 0;
  for (int i = 0; i < n; i++) {
    const uint8_t *count = (const uint8_t *)&w->counts[(size_t)i * blocks];
    const uint8_t *carries = (const uint8_t *)&w->label_rows[(size_t)i * blocks];
    int differ = 0;
    for (int l = 0; l < L; l++) {
      int32_t at = cell[l * width + count[l]];
      differ += carries[l] ^ (at >> 16);
      ranks[l] = (int16_t)at;
      relevant[l] = (int16_t)(at & -(int32_t)carries[l]);
    }
    hamming_sum += ratio[differ * (L + 1) + L];
    int a = train->n_labels[i];
    if (average_precision == NULL || a == 0)
      continue;
    labelled++;
    scalar instance_sum = 0.0;
    for (int q = 0; q < a; q++) {
      int all, among_relevant;
      RanksAtLeast(ranks, relevant, groups, ranks[train->labels[i][q]], &all, &among_relevant);
      instance_sum += ratio[among_relevant * (L + 1) + all];
    }
    precision_sum += instance_sum / a;
  }
  if (hamming_loss != NULL)
    *hamming_loss = hamming_sum / n;
  // As AveragePrecision: over the instances that have a label.
  if (average_precision != NULL)
    *average_precision = labelled > 0 ? precision_sum / labelled
                                      : std::numeric_limits<scalar>::quiet_NaN();
}

bool MLkNNMeasuresOnTrainingRows(const t_Parameters *p, const t_MLTrainingSet *train,
                                 const int *selection, cachecell **cache, t_MLkNN *model,
                                 scalar *hamming_loss, scalar *average_precision)
{
  t_RowsScratch &w = Scratch();
  // The rank counts of an instance are bytes.
  if (train->L > 255 || !CountNeighbourLabels(p, train, selection, cache, model, &w))
    return false;
  if (average_precision != NULL && !RankScores(&w))
    return false;
  int blocks = (train->L + 15) / 16;
  Ratios(train->L, &w);
  MeasureByCounts(train, model->k, blocks, &w, hamming_loss, average_precision);
  return true;
}
