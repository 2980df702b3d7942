// ML-kNN trained on a selection and applied to the training rows through the
// leave-one-out cache by label counts must agree to the last bit with
// training the record and classifying each row on its own, and the Hamming
// loss and average precision it measures from the counts with the metrics of
// those rows.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "core/catalogue.h"
#include "metrics/ml_metrics.h"
#include "ml_test_sets.h"
#include "selection/mlknn_training_rows.h"
#include "test_util.h"

namespace {

// n points in three dimensions with L labels, each carried where a smooth
// function of the position is high (so that neighbours tend to share
// labels), and at least one per instance.
void MakeManyLabelSet(t_OwnedSet *set, int n, int L)
{
  unsigned state = 777;
  auto next = [&state]() {
    state = state * 1103515245u + 12345u;
    return (scalar)((state >> 8) & 0xFFFF) / 65536.0;
  };
  for (int i = 0; i < n; i++) {
    std::vector<scalar> row = {next(), next(), next()};
    std::vector<int> list;
    for (int l = 0; l < L; l++) {
      scalar centre = (scalar)l / L;
      scalar d = (row[0] - centre) * (row[0] - centre) + 0.3 * row[1] * row[2];
      if (d < 0.05 + 0.1 * next())
        list.push_back(l);
    }
    if (list.empty())
      list.push_back((int)(row[2] * L) % L);
    set->rows.push_back(row);
    set->label_lists.push_back(list);
  }
  set->Finish(3, L, true);
}

// Genes drawn from a fixed generator: value v with weight weights[v - low].
std::vector<int> Genes(int n, int low, const std::vector<int> &weights, unsigned seed)
{
  int total = 0;
  for (int w : weights)
    total += w;
  std::vector<int> genes(n);
  unsigned state = seed;
  for (int i = 0; i < n; i++) {
    state = state * 1664525u + 1013904223u;
    int draw = (int)((state >> 8) % (unsigned)total), v = 0;
    while (draw >= weights[v])
      draw -= weights[v++];
    genes[i] = low + v;
  }
  return genes;
}

struct t_RowResults {
  std::vector<scalar> scores;
  std::vector<int> predicted;  // per row: its count, then its labels
};

t_RowResults Collect(const t_MLPrediction &out, int n, int L)
{
  t_RowResults r;
  for (int i = 0; i < n; i++) {
    r.scores.insert(r.scores.end(), out.scores[i], out.scores[i] + L);
    r.predicted.push_back(out.n_predicted[i]);
    r.predicted.insert(r.predicted.end(), out.predicted[i], out.predicted[i] + out.n_predicted[i]);
  }
  return r;
}

// Bitwise, so that two NaN of one origin agree and 0 and -0 do not.
bool SameBits(const std::vector<scalar> &a, const std::vector<scalar> &b)
{
  return a.size() == b.size() && memcmp(a.data(), b.data(), a.size() * sizeof(scalar)) == 0;
}

std::vector<scalar> Tables(const t_MLkNN &m, int L)
{
  std::vector<scalar> t(m.prior, m.prior + L);
  for (int l = 0; l < L; l++) {
    t.insert(t.end(), m.post_0[l], m.post_0[l] + m.k + 1);
    t.insert(t.end(), m.post_1[l], m.post_1[l] + m.k + 1);
  }
  return t;
}

// Both routes on one selection (absent when genes is empty); failures name the case.
void Compare(const t_Parameters &p, const t_OwnedSet &set, int k, const std::vector<int> &genes,
             const std::string &name)
{
  int n = set.train.n, L = set.train.L;
  const int *selection = genes.empty() ? nullptr : genes.data();
  t_MLkNN plain, fast;
  CreateMLkNNClassifier(&plain, L, k);
  CreateMLkNNClassifier(&fast, L, k);
  TrainMultiLabelkNearestNeighbors(&p, &set.train, selection, set.cache, &plain, nullptr);
  std::vector<scalar> score_cells((size_t)n * L);
  std::vector<int> label_cells((size_t)n * L), counts(n);
  std::vector<scalar *> score_rows(n);
  std::vector<int *> label_rows(n);
  for (int i = 0; i < n; i++) {
    score_rows[i] = &score_cells[(size_t)i * L];
    label_rows[i] = &label_cells[(size_t)i * L];
  }
  t_MLPrediction out = {score_rows.data(), label_rows.data(), counts.data(), false, false};
  for (int i = 0; i < n; i++)
    MultiLabelkNearestNeighbors(&p, set.train.x[i], &set.train, out.predicted[i],
                                &out.n_predicted[i], selection, out.scores[i], nullptr, set.cache,
                                i, &plain, nullptr, nullptr);
  t_RowResults expected = Collect(out, n, L);
  ASSERT_TRUE(MLkNNOnTrainingRows(&p, &set.train, selection, set.cache, &fast, &out)) << name;
  t_RowResults got = Collect(out, n, L);
  EXPECT_TRUE(SameBits(Tables(plain, L), Tables(fast, L))) << name;
  EXPECT_TRUE(SameBits(expected.scores, got.scores)) << name;
  EXPECT_EQ(expected.predicted, got.predicted) << name;

  // The measures taken without writing the rows, against the metrics of the rows.
  std::vector<scalar> plain_measures = {
      HammingLoss(set.train.labels, set.train.n_labels, label_rows.data(), counts.data(), n, L),
      AveragePrecision(set.train.labels, set.train.n_labels, score_rows.data(), n, L)};
  std::vector<scalar> measures(2, -1);
  bool some_score_undefined = false;
  for (int l = 0; l < L; l++)
    for (int c = 0; c <= k; c++) {
      scalar p1 = plain.prior[l] * plain.post_1[l][c];
      scalar p0 = (1 - plain.prior[l]) * plain.post_0[l][c];
      some_score_undefined = some_score_undefined || p1 / (p0 + p1) != p1 / (p0 + p1);
    }
  // Ranks stand for scores only when every score is a number; an instance's
  // counts of ranks are bytes.
  bool measured = !some_score_undefined && L <= 255;
  EXPECT_EQ(MLkNNMeasuresOnTrainingRows(&p, &set.train, selection, set.cache, &fast,
                                        &measures[0], &measures[1]),
            measured)
      << name;
  if (measured) {
    EXPECT_TRUE(SameBits(plain_measures, measures)) << name;
  }
  measures = {-1, -1};
  EXPECT_EQ(MLkNNMeasuresOnTrainingRows(&p, &set.train, selection, set.cache, &fast,
                                        &measures[0], nullptr),
            L <= 255)
      << name;
  if (L <= 255) {
    EXPECT_TRUE(SameBits({plain_measures[0], -1}, measures)) << name;
  }
  FreeMLkNN(&plain, L);
  FreeMLkNN(&fast, L);
}

t_Parameters Defaults()
{
  t_Parameters p = {};
  SetDefaultsParameterValues(&p);
  p.show_progress = 0;
  return p;
}

TEST(MLkNNOnTrainingRows, AgreesWithTrainingThenClassifyingEachRow)
{
  struct t_Case {
    const char *name;
    int k;
    int low;                   // smallest gene
    std::vector<int> weights;  // of the genes low, low + 1, ...; empty: no selection
  };
  const t_Case cases[] = {
      {"every instance, no selection", 10, 0, {}},
      {"a tenth selected", 10, 0, {9, 1}},
      {"half selected, k 5", 5, 0, {1, 1}},
      {"all selected once", 10, 1, {1}},
      {"multiplicities up to 3", 10, 0, {4, 2, 1, 1}},
      {"negative genes keep nothing", 7, -2, {1, 2, 2, 3}},
      {"fewer selected than k", 40, 0, {30, 1}},
      {"nothing selected", 10, 0, {1}},
      {"k 0", 0, 0, {1, 1}},
      {"k 1 with multiplicities", 1, 0, {2, 1, 1}},
      {"k 255", 255, 0, {1, 3}},
  };
  t_OwnedSet three;  // 3 labels: one block of counters
  MakeGeneratedSet(&three, 120);
  t_OwnedSet twenty;  // 20 labels: two blocks
  MakeManyLabelSet(&twenty, 150, 20);
  t_OwnedSet many;  // more labels than the measures take
  MakeManyLabelSet(&many, 60, 300);
  t_Parameters p = Defaults();
  for (const t_OwnedSet *set : {&three, &twenty, &many})
    for (const t_Case &c : cases) {
      std::string name = std::string(c.name) + ", L " + std::to_string(set->train.L);
      std::vector<int> genes =
          c.weights.empty() ? std::vector<int>() : Genes(set->train.n, c.low, c.weights, 99);
      Compare(p, *set, c.k, genes, name);
    }
  // Without smoothing a count that no instance shows gives 0 / 0 in the
  // tables; the scores that follow must still be the same.
  p.ml_knn_s = 0;
  Compare(p, twenty, 10, Genes(twenty.train.n, 0, {3, 1}, 5), "no smoothing");
}

TEST(MLkNNOnTrainingRows, DeclinesWhatItDoesNotCover)
{
  t_OwnedSet set;
  MakeGeneratedSet(&set, 30);
  int n = set.train.n, L = set.train.L;
  std::vector<int> genes(n, 1);
  struct t_Case {
    const char *name;
    int k;
    bool local_k;
    bool cache;
  };
  const t_Case cases[] = {
      {"k above 255", 256, false, true},
      {"local-k multi-selection", 10, true, true},
      {"no cache", 10, false, false},
  };
  for (const t_Case &c : cases) {
    t_Parameters p = Defaults();
    p.multi_selection = p.multi_selection_as_local_k = c.local_k;
    t_MLkNN model;
    CreateMLkNNClassifier(&model, L, c.k);
    std::vector<int> counts(n, -7);
    t_MLPrediction out = {nullptr, nullptr, counts.data(), false, false};
    EXPECT_FALSE(MLkNNOnTrainingRows(&p, &set.train, genes.data(), c.cache ? set.cache : nullptr,
                                     &model, &out))
        << c.name;
    EXPECT_EQ(counts, std::vector<int>(n, -7)) << c.name;
    scalar hamming_loss = -1, average_precision = -1;
    EXPECT_FALSE(MLkNNMeasuresOnTrainingRows(&p, &set.train, genes.data(),
                                             c.cache ? set.cache : nullptr, &model,
                                             &hamming_loss, &average_precision))
        << c.name;
    EXPECT_EQ(hamming_loss, -1) << c.name;
    EXPECT_EQ(average_precision, -1) << c.name;
    FreeMLkNN(&model, L);
  }
}

}  // namespace
