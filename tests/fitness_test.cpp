/*
 * Checks how candidate instance selections for a multi-label classifier are scored. CombineFitness
 * turns figures and weights into a fitness and a performance, and EvaluateIndividualFitness trains
 * and measures a classifier for each candidate before combining. Small hand-made sets from
 * MakeLineSet and OneLabelTest give values worked by hand, while sets from MakeGeneratedSet are
 * compared against the report functions or against runs with the fitness hash table off. Every
 * whole evaluation builds a fresh classifier through t_OwnedClassifier, and runs with the table on
 * must match runs with it off exactly: one at a time, inside a seeded search and under OpenMP. The
 * last tests score one label at a time through EvaluateSelectionOneLabel and OneLabelPerformance,
 * and check the fatal paths through EXPECT_FATAL.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <iostream>
#include <string>
#include <unistd.h>
#include <vector>

#include "core/catalogue.h"
#include "core/hash_table.h"
#include "core/memory.h"
#include "core/random.h"
#include "metrics/ml_metrics.h"
#include "multilabel/ml_classifier.h"
#include "selection/fitness.h"
#include "core/neighbours_cache.h"
#include "ml_test_sets.h"
#include "test_util.h"


namespace {

// Four instances on a line; the reduction terms do not depend on the data.
void MakeLineSet(t_OwnedSet *set)
{
  // Instance 3 at x = 10 sits apart from the three others, and instance 1 carries both labels 0
  // and 1. Finish is called only after both lists are filled, with the same true flag that
  // OneLabelTest passes for its loo set.
  set->rows = {{0}, {1}, {2}, {10}};
  set->label_lists = {{0}, {0, 1}, {1}, {1}};
  set->Finish(1, 2, true);
}

// Value-initialising first leaves at zero any field SetDefaultsParameterValues skips. The worked
// values in these tests hold only if every fitness weight a test does not set stays at 0, or at
// most 1e-6, after the defaults. For example, a Hamming loss weight of 1 would add 1 − 0 = 1 to
// the "reduction only" case.
t_Parameters Defaults()
{
  t_Parameters p = {};
  SetDefaultsParameterValues(&p);
  p.show_progress = 0;
  return p;
}

// Owns a record made with mlMLkNN for L labels and k neighbours and frees it on scope exit, so
// failing expectations still release it. L is kept because FreeMLClassifier needs the label count
// again.
struct t_OwnedClassifier {
  t_MLClassifier record;
  int L;
  t_OwnedClassifier(const t_Parameters *p, int L, int k) : L(L)
  {
    CreateMultiLabelClassifier(p, &record, mlMLkNN, L, k);
  }
  ~t_OwnedClassifier() { FreeMLClassifier(&record, L); }
};

// Runs one whole evaluation with no combination, the set's own neighbour cache and a classifier
// built only for this call, so no trained state carries over between calls. The table may be null
// for runs with the table off, and a non-null reference switches the metric terms to their ratio
// forms.
scalar Evaluate(const t_Parameters &p, t_OwnedSet &set, const int *selection,
                int **label_selection, int k, t_HashTable *table, scalar *performance,
                const t_MLMetrics *reference = nullptr)
{
  t_OwnedClassifier c(&p, set.train.L, k);
  return EvaluateIndividualFitness(&p, nullptr, &set.train, selection, label_selection, set.cache,
                                   table, performance, &c.record, reference);
}

}  // namespace

// Worked values of the combination: each case sets figures and weights and
// states the fitness and performance by hand.
TEST(FitnessCombination, WorkedValuesOfBothForms)
{
  // Each case fills only the weights and figures it needs, through its function. The three term
  // forms traced below are: a gain x counts as x, or x / ref with a reference; a loss counts as 1
  // − x, or ref / x (just ref when x is at most 1e-6); coverage counts as optimal / x, or ref / x.
  struct t_Case {
    const char *name;
    void (*set)(t_Parameters *p, t_FitnessFigures *f, t_MLMetrics *ref, bool *use_ref);
    scalar fitness, performance;
  } cases[] = {
    {"reduction only", [](t_Parameters *p, t_FitnessFigures *f, t_MLMetrics *, bool *) {
       // Reduction counts towards fitness only: 1 × 0.5 = 0.5, while performance stays 0.
       p->pop_fw_reduction = 1; f->reduction = 0.5; }, 0.5, 0},
    {"Hamming loss as a ratio to the reference",
     [](t_Parameters *p, t_FitnessFigures *f, t_MLMetrics *ref, bool *use) {
       // The ratio of a loss is ref / x = 0.1 / 0.05 = 2.
       p->pop_fw_eb_hamming_loss = 1; f->metrics.hamming_loss = 0.05; ref->hamming_loss = 0.1;
       *use = true; }, 2, 2},
    {"loss of 0 with a reference", [](t_Parameters *p, t_FitnessFigures *, t_MLMetrics *ref,
                                      bool *use) {
       // One error is 0, so the ratio falls back to ref: 2 × 0.1 = 0.2.
       p->pop_fw_eb_one_error = 2; ref->one_error = 0.1; *use = true; }, 0.2, 0.2},
    {"loss without a reference", [](t_Parameters *p, t_FitnessFigures *f, t_MLMetrics *, bool *) {
       // Without a reference a loss counts as 1 − 0.25 = 0.75.
       p->pop_fw_eb_ranking_loss = 1; f->metrics.ranking_loss = 0.25; }, 0.75, 0.75},
    {"gain as a ratio", [](t_Parameters *p, t_FitnessFigures *f, t_MLMetrics *ref, bool *use) {
       // A gain ratio is x / ref = 0.3 / 0.6 = 0.5.
       p->pop_fw_eb_subset_accuracy = 1; f->metrics.subset_accuracy = 0.3;
       ref->subset_accuracy = 0.6; *use = true; }, 0.5, 0.5},
    {"gain with a reference of 0 stays plain",
     [](t_Parameters *p, t_FitnessFigures *f, t_MLMetrics *, bool *use) {
       // The reference stays zero here, so no division happens and the plain 0.3 is kept even
       // though use is set.
       p->pop_fw_lb_f1_micro = 1; f->metrics.f1_micro = 0.3; *use = true; }, 0.3, 0.3},
    {"coverage against the best attainable",
     [](t_Parameters *p, t_FitnessFigures *f, t_MLMetrics *, bool *) {
       // optimal / x = 1 / 2 = 0.5.
       p->pop_fw_eb_coverage = 1; f->metrics.coverage = 2; f->optimal_coverage = 1; }, 0.5, 0.5},
    {"coverage against the reference",
     [](t_Parameters *p, t_FitnessFigures *f, t_MLMetrics *ref, bool *use) {
       p->pop_fw_eb_coverage = 1; f->metrics.coverage = 2; ref->coverage = 1.5; *use = true; },
     0.75, 0.75},
    {"coverage of 0 adds nothing", [](t_Parameters *p, t_FitnessFigures *f, t_MLMetrics *, bool *) {
       // Coverage 0 would make optimal / x divide by zero; the expected 0 means the term is
       // dropped instead.
       p->pop_fw_eb_coverage = 1; f->optimal_coverage = 1; }, 0, 0},
    {"predicted label counts leave the performance",
     [](t_Parameters *p, t_FitnessFigures *f, t_MLMetrics *, bool *) {
       // The predicted-count term enters fitness (1 × 0.75) but not performance.
       p->pop_fw_n_predicted_labels = 1; f->predicted_count = 0.75; }, 0.75, 0},
    {"per-label, multi-selection and negative terms",
     [](t_Parameters *p, t_FitnessFigures *f, t_MLMetrics *, bool *) {
       // Sum: 0.625 + 2 × 0.25 + 1 × 0.5 + 0.4 = 2.025. Only the accuracy 0.4 reaches performance,
       // and the negative share is added, not subtracted.
       p->pop_fw_per_label_reduction = 1; f->per_label_reduction = 0.625;
       p->pop_fw_multi_selection_reduction = 2; f->multi_reduction = 0.25;
       p->pop_fw_negative_subpopulations = 1; f->negative_share = 0.5;
       p->pop_fw_eb_accuracy = 1; f->metrics.accuracy = 0.4; }, 2.025, 0.4},
    {"weights of 1e-6 and below leave their metric out",
     [](t_Parameters *p, t_FitnessFigures *f, t_MLMetrics *, bool *) {
       // Both weights are at or below 1e-6, so neither 0.5 counts in the sum form.
       p->pop_fw_eb_subset_accuracy = 1e-7; f->metrics.subset_accuracy = 0.5;
       p->pop_fw_lb_auc_macro = 1e-6; f->metrics.auc_macro = 0.5; }, 0, 0},
    {"product: keeping every instance with reduction weight 1",
     [](t_Parameters *p, t_FitnessFigures *f, t_MLMetrics *, bool *) {
       // In the product form the reduction factor is 0 when every instance is kept, so the product
       // is 0 whatever the accuracy.
       p->ml_combine_g_mean = true; p->pop_fw_reduction = 1; p->pop_fw_eb_accuracy = 1;
       f->metrics.accuracy = 0.9; }, 0, 0},
    {"product raised to the sum of the weights",
     [](t_Parameters *p, t_FitnessFigures *f, t_MLMetrics *, bool *) {
       // (0.5 × (1 − 0.2))^(1 + 1) = 0.4² = 0.16, and performance equals fitness.
       p->ml_combine_g_mean = true; p->pop_fw_eb_subset_accuracy = 1;
       f->metrics.subset_accuracy = 0.5; p->pop_fw_eb_hamming_loss = 1;
       f->metrics.hamming_loss = 0.2; }, 0.16, 0.16},
    {"product: one error is a factor but not in the exponent",
     [](t_Parameters *p, t_FitnessFigures *f, t_MLMetrics *, bool *) {
       // 0.5 × (1 − 0.2) = 0.4, raised to 1 because only the subset accuracy weight enters the
       // exponent.
       p->ml_combine_g_mean = true; p->pop_fw_eb_subset_accuracy = 1;
       f->metrics.subset_accuracy = 0.5; p->pop_fw_eb_one_error = 1;
       f->metrics.one_error = 0.2; }, 0.4, 0.4},
    {"product: any non-zero subset accuracy weight counts",
     [](t_Parameters *p, t_FitnessFigures *f, t_MLMetrics *, bool *) {
       // Subset accuracy is 0, and its weight, though below 1e-6, still makes it a factor, which
       // zeroes the product.
       p->ml_combine_g_mean = true; p->pop_fw_eb_subset_accuracy = 1e-7;
       p->pop_fw_eb_accuracy = 1; f->metrics.accuracy = 0.5; }, 0, 0},
    {"product: ratio with a reference and predicted counts",
     [](t_Parameters *p, t_FitnessFigures *f, t_MLMetrics *ref, bool *use) {
       // (0.4 / 0.8 × 0.5)^(1 + 1) = 0.25² = 0.0625.
       p->ml_combine_g_mean = true; p->pop_fw_eb_recall = 1; f->metrics.recall = 0.4;
       ref->recall = 0.8; p->pop_fw_n_predicted_labels = 1; f->predicted_count = 0.5;
       *use = true; }, 0.0625, 0.0625},
  };
  for (const t_Case &c : cases) {
    t_Parameters p = Defaults();
    t_FitnessFigures f = {};
    t_MLMetrics ref = {};
    bool use_ref = false;
    c.set(&p, &f, &ref, &use_ref);
    // Starting at −99 makes any path that forgets to write performance fail.
    scalar performance = -99;
    // The reference is passed only when the case asked for it, so the other cases take the plain
    // forms.
    scalar fitness = CombineFitness(&p, &f, use_ref ? &ref : nullptr, &performance);
    EXPECT_NEAR(fitness, c.fitness, 1e-12) << c.name;
    EXPECT_NEAR(performance, c.performance, 1e-12) << c.name;
  }
}

// The reduction terms of whole evaluations on a four-instance set.
TEST(Fitness, ReductionTermsOfWholeEvaluations)
{
  t_OwnedSet set;
  MakeLineSet(&set);
  // multi keeps instances 0 and 2, the second three times; flat keeps the same two once each. row0
  // and row1 are the per-label selections for labels 0 and 1.
  int multi[4] = {1, 0, 3, 0}, flat[4] = {1, 0, 1, 0};
  int row0[4] = {1, 0, 0, 0}, row1[4] = {1, 1, 0, 0};
  int *rows[2] = {row0, row1};
  // Worked: dropping 2 of 4 instances gives reduction 0.5. The multi-selection figures fit 1 −
  // (sum of multiplicities) / n: 1 − 4/4 = 0 for multi and 1 − 2/4 = 0.5 for flat, and without
  // multi_selection the term is absent. Per label, instances 2 and 3 are in no row, 2/4 = 0.5; of
  // the 8 instance-label pairs 3 are kept, 1 − 3/8 = 0.625. A null selection keeps everything and
  // scores 0.
  struct t_Case {
    const char *name;
    const int *selection;
    bool per_label, multi_selection;
    scalar w_r, w_p, w_m;
    scalar fitness;
  } cases[] = {
    {"reduction of 1, 0, 3, 0", multi, false, false, 1, 0, 0, 0.5},
    {"multi-selection reduction of 1, 0, 3, 0", multi, false, true, 0, 0, 1, 0},
    {"multi-selection reduction of 1, 0, 1, 0", flat, false, true, 0, 0, 1, 0.5},
    {"no multi-selection term without the switch", flat, false, false, 0, 0, 1, 0},
    {"per-label reduction: instances no row keeps", nullptr, true, false, 1, 0, 0, 0.5},
    {"per-label reduction: pairs", nullptr, true, false, 0, 1, 0, 0.625},
    {"keeping every instance", nullptr, false, false, 1, 1, 0, 0},
  };
  for (const t_Case &c : cases) {
    t_Parameters p = Defaults();
    p.multi_selection = c.multi_selection;
    p.pop_fw_reduction = c.w_r;
    p.pop_fw_per_label_reduction = c.w_p;
    p.pop_fw_multi_selection_reduction = c.w_m;
    scalar performance = -99;
    // The call uses k = 1 and no table. With every metric weight at zero, performance must stay 0.
    scalar fitness = Evaluate(p, set, c.selection, c.per_label ? rows : nullptr, 1, nullptr,
                              &performance);
    EXPECT_DOUBLE_EQ(fitness, c.fitness) << c.name;
    EXPECT_DOUBLE_EQ(performance, 0) << c.name;
  }
}

// Every metric weight alone, with and without a reference: the evaluation
// must weigh the metric the report computes for the same predictions, in the
// way the metric's kind asks.
TEST(Fitness, EachWeightPicksItsMetric)
{
  t_OwnedSet set;
  // Every third instance is dropped, so the selection differs from the full set.
  MakeGeneratedSet(&set, 30);
  int n = set.train.n, L = set.train.L, k = 5;
  std::vector<int> selection(n, 1);
  for (int i = 0; i < n; i += 3)
    selection[i] = 0;

  // Predictions of the same classifier, measured by the report functions.
  t_Parameters base = Defaults();
  t_OwnedClassifier c(&base, L, k);
  // A separate classifier with the same selection, cache and k is trained and run here. The
  // evaluation below must reproduce these predictions exactly for the comparisons to hold.
  TrainMultiLabelClassifier(&base, &c.record, &set.train, selection.data(), set.cache, nullptr);
  t_MLPrediction out = {};
  AllocateScalarMatrix(&out.scores, n, L);
  AllocateIntegerMatrix(&out.predicted, n, L);
  out.n_predicted = AllocateIntegerVector(n, "test");
  t_MLInstances rows = {set.train.x, nullptr, n};
  ClassifyDataset(&base, &c.record, &rows, &set.train, selection.data(), set.cache, nullptr, &out);
  t_MLMetrics measured;
  // The report functions fill measured, and Coverage also returns through optimal the best
  // coverage attainable, which the plain coverage term uses.
  PrintClassificationMetrics(&measured, set.train.labels, set.train.n_labels, out.predicted,
                             out.n_predicted, n, L, true, nullptr, "", false);
  PrintRankingMetrics(&measured, set.train.labels, set.train.n_labels, out.scores, n, L, nullptr,
                      "", false);
  scalar optimal;
  Coverage(set.train.labels, set.train.n_labels, out.scores, n, L, &optimal);
  // The test expects the predicted-labels term to be exactly this value.
  scalar count_agreement = AverageNumberOfPredictedLabelsDifference(out.n_predicted,
                                                                    set.train.n_labels, n);
  // The prediction buffers are released before the loop because only the figures are needed from
  // here on.
  FreeScalarMatrix(&out.scores, n);
  FreeIntegerMatrix(&out.predicted, n);
  FreeIntegerVector(&out.n_predicted);

  // This array is indexed like MLMetricField and MLMetricValue, so its order must follow the
  // metric indices. A shift would pair a weight with the wrong expected value.
  scalar t_Parameters::*weights[ML_METRICS_COUNT] = {
    &t_Parameters::pop_fw_eb_subset_accuracy, &t_Parameters::pop_fw_eb_hamming_loss,
    &t_Parameters::pop_fw_eb_accuracy, &t_Parameters::pop_fw_eb_precision,
    &t_Parameters::pop_fw_eb_recall, &t_Parameters::pop_fw_eb_f1,
    &t_Parameters::pop_fw_lb_accuracy_macro, &t_Parameters::pop_fw_lb_precision_macro,
    &t_Parameters::pop_fw_lb_recall_macro, &t_Parameters::pop_fw_lb_f1_macro,
    &t_Parameters::pop_fw_lb_accuracy_micro, &t_Parameters::pop_fw_lb_precision_micro,
    &t_Parameters::pop_fw_lb_recall_micro, &t_Parameters::pop_fw_lb_f1_micro,
    &t_Parameters::pop_fw_lb_f1_instance, &t_Parameters::pop_fw_eb_one_error,
    &t_Parameters::pop_fw_eb_coverage, &t_Parameters::pop_fw_eb_ranking_loss,
    &t_Parameters::pop_fw_eb_average_precision, &t_Parameters::pop_fw_lb_auc_macro,
    &t_Parameters::pop_fw_lb_auc_micro, &t_Parameters::pop_fw_lb_auc_instance};
  t_MLMetrics reference;
  // Distinct, non-zero references 0.50, 0.51, … let a wrong pairing show and keep every ratio
  // defined.
  for (int index = 0; index < ML_METRICS_COUNT; index++)
    *MLMetricField(&reference, index) = 0.5 + 0.01 * index;
  for (int index = 0; index < ML_METRICS_COUNT; index++) {
    // Hamming loss, one error and ranking loss take the loss form, coverage has its own form, and
    // every other metric is a gain.
    bool loss = index == mmHammingLoss || index == mmOneError || index == mmRankingLoss;
    scalar x = MLMetricValue(&measured, index), ref = MLMetricValue(&reference, index);
    scalar plain, ratio;
    if (index == mmCoverage) {
      plain = optimal / x;
      ratio = ref / x;
    } else if (loss) {
      plain = 1 - x;
      // This mirrors the combination's fallback: a loss of at most 1e-6 keeps ref rather than
      // dividing by it.
      ratio = x > 1e-6 ? ref / x : ref;
    } else {
      plain = x;
      ratio = x / ref;
    }
    for (bool with_reference : {false, true}) {
      t_Parameters p = Defaults();
      // With weight 2 alone, the fitness must be twice the term, and with no reduction weight the
      // performance equals it.
      p.*weights[index] = 2;
      scalar performance;
      scalar fitness = Evaluate(p, set, selection.data(), nullptr, k, nullptr, &performance,
                                with_reference ? &reference : nullptr);
      EXPECT_NEAR(fitness, 2 * (with_reference ? ratio : plain), 1e-12)
          << "metric " << index << " reference " << with_reference;
      EXPECT_DOUBLE_EQ(performance, fitness);
    }
  }
  t_Parameters p = Defaults();
  // With the predicted-count term alone, fitness is the agreement value and performance is 0.
  p.pop_fw_n_predicted_labels = 1;
  scalar performance;
  EXPECT_DOUBLE_EQ(Evaluate(p, set, selection.data(), nullptr, k, nullptr, &performance),
                   count_agreement);
  EXPECT_DOUBLE_EQ(performance, 0);
}

TEST(Fitness, StoredCandidateIsNotTrainedAgain)
{
  t_OwnedSet set;
  MakeLineSet(&set);
  t_Parameters p = Defaults();
  p.ml_use_hash_table = true;
  p.pop_fw_reduction = 1;
  p.pop_fw_eb_accuracy = 1;
  // Two of the four instances are dropped, which gives reduction 0.5.
  int selection[4] = {1, 0, 3, 0};
  t_OwnedClassifier c(&p, 2, 1);
  t_HashTable table;
  CreateHashTable(&table);
  // A value no training would give, stored by someone else under the key.
  std::string key = FitnessHashKey(&c.record, selection, nullptr, 4, 2);
  t_HashEntry entry = {&key[0], 7.25};
  HashAddEntry(&table, &entry);
  scalar performance;
  scalar fitness = EvaluateIndividualFitness(&p, nullptr, &set.train, selection, nullptr,
                                             set.cache, &table, &performance, &c.record, nullptr);
  // The exact stored 7.25 comes back, which no fresh training would give.
  EXPECT_EQ(fitness, 7.25);
  // Performance is the stored fitness less the reduction term recomputed from the selection: 7.25
  // − 1 × 0.5.
  EXPECT_DOUBLE_EQ(performance, 7.25 - 0.5);
  // A hit adds no entry.
  EXPECT_EQ(table.size, 1);
  DestroyHashTable(&table);
}

TEST(Fitness, KeysTellApartEveryCandidateScoredDifferently)
{
  // These records fill only the method and k; building keys needs no training.
  t_MLClassifier k3 = {mlMLkNN, {3, nullptr, nullptr, nullptr}};
  t_MLClassifier k13 = {mlMLkNN, {13, nullptr, nullptr, nullptr}};
  t_MLClassifier k1 = {mlMLkNN, {1, nullptr, nullptr, nullptr}};
  // a and b would both read 112 if the numbers were simply joined, and e differs from f only by
  // sign.
  int a[2] = {1, 12}, b[2] = {11, 2}, c[2] = {1, 1}, d[2] = {1, 2}, e[2] = {-1, 1}, f[2] = {0, 1};
  int *rows_ab[2] = {a, b}, *rows_ba[2] = {b, a};
  // The lamlknn fields are set explicitly, so keys for this method must read k and n_clusters from
  // them.
  t_MLClassifier laml3 = {mlLAMLkNN, {3, nullptr, nullptr, nullptr}};
  laml3.lamlknn.k = 3;
  laml3.lamlknn.n_clusters = 2;
  t_MLClassifier laml3_more = laml3;
  laml3_more.lamlknn.n_clusters = 4;
  struct t_Pair {
    const char *name;
    std::string first, second;
  } pairs[] = {
    {"multiplicities", FitnessHashKey(&k3, c, nullptr, 2, 1), FitnessHashKey(&k3, d, nullptr, 2, 1)},
    {"values above 9", FitnessHashKey(&k3, a, nullptr, 2, 1), FitnessHashKey(&k3, b, nullptr, 2, 1)},
    {"negative genes", FitnessHashKey(&k3, e, nullptr, 2, 1), FitnessHashKey(&k3, f, nullptr, 2, 1)},
    {"neighbour counts", FitnessHashKey(&k1, c, nullptr, 2, 1), FitnessHashKey(&k13, c, nullptr, 2, 1)},
    {"methods", FitnessHashKey(&k3, c, nullptr, 2, 1), FitnessHashKey(&laml3, c, nullptr, 2, 1)},
    {"numbers of clusters", FitnessHashKey(&laml3, c, nullptr, 2, 1),
     FitnessHashKey(&laml3_more, c, nullptr, 2, 1)},
    {"per-label rows", FitnessHashKey(&k3, nullptr, rows_ab, 2, 2),
     FitnessHashKey(&k3, nullptr, rows_ba, 2, 2)},
    {"flat against per-label", FitnessHashKey(&k3, a, nullptr, 2, 2),
     FitnessHashKey(&k3, nullptr, rows_ab, 2, 2)},
    {"selection against none", FitnessHashKey(&k3, c, nullptr, 2, 1),
     FitnessHashKey(&k3, nullptr, nullptr, 2, 1)},
  };
  // Each pair scores differently, so a shared key would let one candidate take the other's stored
  // value.
  for (const t_Pair &pair : pairs)
    EXPECT_NE(pair.first, pair.second) << pair.name;
  int a_again[2] = {1, 12};
  // Equal contents at a different address must give the same key, or the table could never hit.
  EXPECT_EQ(FitnessHashKey(&k3, a, nullptr, 2, 1), FitnessHashKey(&k3, a_again, nullptr, 2, 1));
}

// Candidates that share their set of kept instances but not their scoring:
// with the table on each must still get the value it gets with the table off.
TEST(Fitness, TableKeepsMultiplicitiesNeighbourCountsAndRowsApart)
{
  t_OwnedSet set;
  MakeGeneratedSet(&set, 30);
  int n = set.train.n;
  t_Parameters p = Defaults();
  // multi_selection makes the multiplicity of 3 used by twice count.
  p.multi_selection = true;
  p.pop_fw_eb_hamming_loss = 1;
  p.pop_fw_eb_average_precision = 1;
  std::vector<int> once(n, 1), twice(n, 1);
  // Even positions are kept three times and the rest once, so twice keeps the same instances as
  // once.
  for (int i = 0; i < n; i += 2)
    twice[i] = 3;
  std::vector<int> all(n, 1), odd(n, 0), even(n, 0);
  for (int i = 0; i < n; i++)
    (i % 2 ? odd : even)[i] = 1;
  // rows_b swaps the rows of the second and third labels of rows_a.
  int *rows_a[3] = {all.data(), odd.data(), even.data()};
  int *rows_b[3] = {all.data(), even.data(), odd.data()};
  // The sixth candidate repeats the first, so it is the only one the table should find.
  struct t_Candidate {
    const int *selection;
    int **rows;
    int k;
  } candidates[] = {
    {once.data(), nullptr, 1}, {once.data(), nullptr, 9}, {twice.data(), nullptr, 9},
    {nullptr, rows_a, 5}, {nullptr, rows_b, 5}, {once.data(), nullptr, 1},
  };
  std::vector<scalar> off, on;
  t_HashTable table;
  CreateHashTable(&table);
  for (const t_Candidate &c : candidates) {
    scalar performance_off, performance_on;
    p.ml_use_hash_table = false;
    // The same candidate is evaluated with the table off and a null table, then with it on; each
    // pair of performances must be equal exactly.
    off.push_back(Evaluate(p, set, c.selection, c.rows, c.k, nullptr, &performance_off));
    p.ml_use_hash_table = true;
    on.push_back(Evaluate(p, set, c.selection, c.rows, c.k, &table, &performance_on));
    EXPECT_EQ(performance_on, performance_off);
  }
  EXPECT_EQ(on, off);
  // These checks guard the test: if the data made the candidates score alike, equal values with
  // the table on would prove nothing.
  EXPECT_NE(off[0], off[1]) << "the data should make k matter";
  EXPECT_NE(off[1], off[2]) << "the data should make multiplicities matter";
  EXPECT_NE(off[3], off[4]) << "the data should make per-label rows matter";
  // Five distinct candidates each add two entries, and the repeat adds none.
  EXPECT_EQ(table.size, 2 * 5) << "the repeated candidate is found, the others are not";
  DestroyHashTable(&table);
}

// A small search of random mutations (genes, multiplicities and k), run with
// the table off and on from the same seed: the same sequence of values, and
// the table spares trainings.
TEST(Fitness, SearchGivesTheSameValuesWithAndWithoutTheTable)
{
  t_OwnedSet set;
  MakeGeneratedSet(&set, 40);
  int n = set.train.n, L = set.train.L;
  const int evaluations = 200;
  // A hill climb: each step mutates the current candidate in one of three ways, evaluates it, and
  // moves to it when its fitness is at least the best so far.
  auto search = [&](bool use_table, int *stored) {
    t_Parameters p = Defaults();
    p.multi_selection = true;
    p.ml_use_hash_table = use_table;
    p.pop_fw_reduction = 0.2;
    p.pop_fw_multi_selection_reduction = 0.1;
    p.pop_fw_eb_hamming_loss = 1;
    p.pop_fw_eb_f1 = 1;
    p.pop_fw_lb_f1_macro = 0.5;
    p.pop_fw_eb_coverage = 0.3;
    p.pop_fw_n_predicted_labels = 0.2;
    t_HashTable table;
    CreateHashTable(&table);
    // Both runs reseed to 7, so they draw the same mutations only while their evaluations take the
    // same numbers from the generator. A table hit that skipped draws made in training would make
    // the sequences part.
    SeedRandomGenerator(7);
    std::vector<int> current(n, 1), candidate;
    int current_k = 3;
    scalar best = -1;
    std::vector<scalar> values;
    for (int e = 0; e < evaluations; e++) {
      candidate = current;
      int k = current_k;
      // Only the first 8 positions mutate, so candidates repeat. XOR flips 0 and 1 and swaps
      // multiplicities 2 and 3. The new k is one of 1, 3, 5 or 7.
      int what = RandomIndex(3);
      if (what == 0)
        candidate[RandomIndex(8)] ^= 1;  // few positions: candidates repeat
      else if (what == 1)
        candidate[RandomIndex(8)] = 1 + RandomIndex(3);
      else
        k = 1 + 2 * RandomIndex(4);
      t_OwnedClassifier c(&p, L, k);
      scalar performance;
      scalar fitness = EvaluateIndividualFitness(&p, nullptr, &set.train, candidate.data(),
                                                 nullptr, set.cache, &table, &performance,
                                                 &c.record, nullptr);
      values.push_back(fitness);
      // Both values are recorded, so performance must also match between the runs.
      values.push_back(performance);
      // Using >= lets the climb move to equally good candidates, which changes the later
      // mutations.
      if (fitness >= best) {
        best = fitness;
        current = candidate;
        current_k = k;
      }
    }
    *stored = table.size;
    DestroyHashTable(&table);
    return values;
  };
  int stored_off, stored_on;
  std::vector<scalar> off = search(false, &stored_off);
  std::vector<scalar> on = search(true, &stored_on);
  EXPECT_EQ(on, off);
  EXPECT_EQ(stored_off, 0);
  // Two entries per stored candidate means stored_on / 2 trainings; every other evaluation was a
  // hit.
  int hits = evaluations - stored_on / 2;
  EXPECT_GT(hits, 0);
  std::cout << "table hits: " << hits << " of " << evaluations << " evaluations\n";
}

// Parallel evaluations of repeated candidates, each thread with its own
// record, agree with sequential ones.
TEST(Fitness, ParallelEvaluationsShareTheTable)
{
  t_OwnedSet set;
  MakeGeneratedSet(&set, 30);
  int n = set.train.n, L = set.train.L;
  t_Parameters p = Defaults();
  p.pop_fw_eb_accuracy = 1;
  p.pop_fw_reduction = 0.5;
  const int count = 48;
  // Pattern m = j % 8 keeps instance i unless 7i + 3m is divisible by m + 2. For example, m = 0
  // keeps the odd indices.
  std::vector<std::vector<int>> candidates(count, std::vector<int>(n, 1));
  // Eight different candidates, each six times.
  for (int j = 0; j < count; j++)
    for (int i = 0; i < n; i++)
      candidates[j][i] = (i * 7 + (j % 8) * 3) % (j % 8 + 2) != 0;
  std::vector<scalar> sequential(count), parallel(count);
  for (int j = 0; j < count; j++) {
    scalar performance;
    // These are the reference values, computed with the table off and one evaluation at a time.
    sequential[j] = Evaluate(p, set, candidates[j].data(), nullptr, 3, nullptr, &performance);
  }
  p.ml_use_hash_table = true;
  t_HashTable table;
  CreateHashTable(&table);
#pragma omp parallel for schedule(dynamic)
  for (int j = 0; j < count; j++) {
    // Each thread builds its own record because the record is trained during the evaluation; only
    // the table and the set are shared.
    t_OwnedClassifier c(&p, L, 3);
    scalar performance;
    parallel[j] = EvaluateIndividualFitness(&p, nullptr, &set.train, candidates[j].data(),
                                            nullptr, set.cache, &table, &performance, &c.record,
                                            nullptr);
  }
  EXPECT_EQ(parallel, sequential);
  // There are at least two entries per distinct candidate. The upper bound leaves room for threads
  // that evaluate the same candidate before either has stored it.
  EXPECT_GE(table.size, 2 * 8);
  EXPECT_LE(table.size, 2 * count);
  DestroyHashTable(&table);
}

TEST(Fitness, NegativeShareOfACombinationWithItsSelection)
{
  t_OwnedSet set;
  MakeLineSet(&set);
  t_Parameters p = Defaults();
  p.pop_fw_negative_subpopulations = 1;
  // Two of the three indices are negative, so the share is 2/3. With every instance kept and no
  // metric weights, that share is the whole fitness, and performance stays 0.
  int indices[3] = {-1, 4, -2};
  t_MLCombination combination = {indices, nullptr, 3, 0.5, nullptr};
  int selection[4] = {1, 1, 1, 1};
  t_OwnedClassifier c(&p, 2, 1);
  scalar performance;
  scalar fitness = EvaluateIndividualFitness(&p, &combination, &set.train, selection, nullptr,
                                             set.cache, nullptr, &performance, &c.record, nullptr);
  EXPECT_DOUBLE_EQ(fitness, 2.0 / 3);
  EXPECT_DOUBLE_EQ(performance, 0);
}

TEST(FitnessDeathTest, FatalCases)
{
  t_OwnedSet set;
  MakeLineSet(&set);
  t_Parameters p = Defaults();
  // Product form: 0 to the power -1 is infinite.
  p.ml_combine_g_mean = true;
  // A null selection keeps every instance, which makes the reduction factor 0; the Hamming term
  // alone would be finite.
  p.pop_fw_reduction = -1;
  p.pop_fw_eb_hamming_loss = 2;
  scalar performance;
  // The parentheses are escaped because the message is matched as a regular expression.
  EXPECT_FATAL(Evaluate(p, set, nullptr, nullptr, 1, nullptr, &performance), 8,
               "Numerical error: Fitness invalid value \\(NaN or infinite\\)");
}

// Six points on a line, x = 0, 1, 2, 3, 10, 11; label 0 on instances 0, 1, 4.
class OneLabelTest : public ::testing::Test {
protected:
  // loo and plain hold the same six points; only the flag passed to Finish differs, and Measure
  // can still pass a null cache for either.
  t_OwnedSet loo, plain;
  t_Parameters p;
  void SetUp() override
  {
    for (t_OwnedSet *set : {&loo, &plain}) {
      set->rows = {{0}, {1}, {2}, {3}, {10}, {11}};
      set->label_lists = {{0}, {0, 1}, {1}, {1}, {0}, {1}};
    }
    loo.Finish(1, 2, true);
    plain.Finish(1, 2, false);
    p = Defaults();
  }
  // Scores one label with clkNN at a fixed k. The null and 0 arguments leave out the population
  // from which k could be derived, and subset, when given, limits the scored instances to the
  // listed indices.
  scalar Measure(t_OwnedSet &set, const int *selection, bool with_cache, int k, int measure,
                 const int *subset = nullptr, int size = 0)
  {
    return EvaluateSelectionOneLabel(&p, &set.train, clkNN, selection,
                                     with_cache ? set.cache : nullptr, k, nullptr, 0, nullptr, 0,
                                     measure, subset, size);
  }
};

// Worked by hand. k = 1, every instance once, leave-one-out (ties by index):
// TP 2 (0, 1), FP 2 (2, 5), TN 1 (3), FN 1 (4). k = 3 with instance 1 three
// times: TP 1 (0), FN 2 (1, 4), FP 2 (2, 3), TN 1 (5); margins 1, 1/3, 1,
// 1/3, 1, 1/3.
TEST_F(OneLabelTest, MeasuresOfHandWorkedVotes)
{
  int once[6] = {1, 1, 1, 1, 1, 1}, triple[6] = {1, 3, 1, 1, 1, 1};
  // Worked for k = 1: accuracy (2 + 1) / 6 = 0.5, recall 2/3, precision 2/4, F1 = 2 × 0.5 × 2/3 /
  // (0.5 + 2/3) = 4/7, G-mean √(2/3 × 1/3). For kappa, observed 0.5 and chance 4/6 × 3/6 + 2/6 ×
  // 3/6 = 0.5 give 0. For correlation, 2 × 1 − 2 × 1 = 0.
  struct t_Case {
    int measure;
    scalar k1, k3;
  } cases[] = {
    {pfAccuracy, 0.5, 1.0 / 3},
    {pfAverageAccuracy, 0.5, 1.0 / 3},
    {pfGMean, sqrt(2.0 / 9), 1.0 / 3},
    {pfKappa, 0, -1.0 / 3},
    {pfRecallMacro, 2.0 / 3, 1.0 / 3},
    {pfRecallMacroGMean, 2.0 / 3, 1.0 / 3},
    {pfPrecisionMacro, 0.5, 1.0 / 3},
    {pfF1Macro, 4.0 / 7, 1.0 / 3},
    {pfCC, 0, -1.0 / 3},
    {pfMargin, 1, 2.0 / 3},
  };
  // Worked for k = 3: accuracy 2/6; recall, precision and F1 are 1/3; kappa is (1/3 − 1/2) / (1/2)
  // = −1/3; correlation is (1 × 1 − 2 × 2) / √(3⁴) = −1/3; the margin is the mean of the six
  // margins, 2/3.
  for (const t_Case &c : cases) {
    EXPECT_NEAR(Measure(loo, once, true, 1, c.measure), c.k1, 1e-12) << c.measure;
    EXPECT_NEAR(Measure(loo, triple, true, 3, c.measure), c.k3, 1e-12) << c.measure;
  }
  // Instance 0 is a true positive and instance 4 a false negative, so accuracy and recall over the
  // subset are both 1/2.
  int subset[2] = {0, 4};
  EXPECT_DOUBLE_EQ(Measure(loo, once, true, 1, pfAccuracy, subset, 2), 0.5);
  EXPECT_DOUBLE_EQ(Measure(loo, once, true, 1, pfRecallMacro, subset, 2), 0.5);
}

// Without a cache the search keeps the instance itself; an instance as far
// as the last slot does not enter, and of two equally near instances the
// later stands first (the cache puts the lower index first).
TEST_F(OneLabelTest, SearchWithoutCache)
{
  int once[6] = {1, 1, 1, 1, 1, 1}, without_2[6] = {1, 1, 0, 1, 1, 1};
  // With the instance itself among its neighbours, k = 1 always votes its own label, so accuracy
  // is 1.
  EXPECT_DOUBLE_EQ(Measure(plain, once, false, 1, pfAccuracy), 1);
  // Instance 2 (no label 0) is as near to 1 (label 0) as to 3 (none): 1 comes first.
  int subset[1] = {2};
  EXPECT_DOUBLE_EQ(Measure(plain, without_2, false, 1, pfAccuracy, subset, 1), 0);
  EXPECT_DOUBLE_EQ(Measure(plain, without_2, true, 1, pfAccuracy, subset, 1), 0);
  // Query 3 at 0 (label 0, left out); A at 1 (label 0) and B at -1 (none) tie,
  // C at 0.5 (label 0) is nearest. k = 2: the search keeps C and B (a tie of
  // votes, negative), the cache C and A (positive).
  t_OwnedSet tie;
  tie.rows = {{1}, {-1}, {0.5}, {0}};
  tie.label_lists = {{0}, {1}, {0}, {0}};
  tie.Finish(1, 2, false);
  // Instance 3 is the query and is left out of the selection, so only A, B and C can vote.
  int without_query[4] = {1, 1, 1, 0}, query[1] = {3};
  EXPECT_DOUBLE_EQ(Measure(tie, without_query, false, 2, pfAccuracy, query, 1), 0);
  EXPECT_DOUBLE_EQ(Measure(tie, without_query, true, 2, pfAccuracy, query, 1), 1);
}

TEST_F(OneLabelTest, NeighbourCountFromThePopulation)
{
  int once[6] = {1, 1, 1, 1, 1, 1};
  p.population_size = 3;
  int c0[2] = {2, 0}, c1[2] = {5, 0}, c2[2] = {2, 0};
  int *population[3] = {c0, c1, c2};
  int ks[3] = {3, 9, 6};
  // Combinations 0 and 2 name subindividual 2: ceil((1 + 3 + 6) / 3) = 4.
  scalar derived = EvaluateSelectionOneLabel(&p, &loo.train, clkNN, once, loo.cache, 0, ks, 0,
                                             population, 2, pfMargin, nullptr, 0);
  // The derived value equals the fixed-k value at 4 but not at 3 or 5, so the data tells
  // neighbouring k apart and pins the derived k down.
  EXPECT_DOUBLE_EQ(derived, Measure(loo, once, true, 4, pfMargin));
  EXPECT_NE(derived, Measure(loo, once, true, 3, pfMargin));
  EXPECT_NE(derived, Measure(loo, once, true, 5, pfMargin));
  // Named by no combination, or no population: k = 1.
  EXPECT_DOUBLE_EQ(EvaluateSelectionOneLabel(&p, &loo.train, clkNN, once, loo.cache, 0, ks, 0,
                                             population, 7, pfMargin, nullptr, 0),
                   Measure(loo, once, true, 1, pfMargin));
  // A fixed k of 0 behaves as k = 1.
  EXPECT_DOUBLE_EQ(Measure(loo, once, true, 0, pfKappa), Measure(loo, once, true, 1, pfKappa));
}

TEST(OneLabelPerformance, DegenerateCounts)
{
  // Each case expects a defined, finite figure where the measure's formula has no value, such as
  // G-mean with one class absent. 99 names no measure and gives 0.
  struct t_Case {
    const char *name;
    int measure;
    t_OneLabelCounts counts;
    scalar value;
  } cases[] = {
    {"G-mean without negatives", pfGMean, {3, 0, 0, 1, 0, 4}, 0},
    {"G-mean without positives", pfGMean, {0, 3, 1, 0, 0, 4}, 0},
    {"kappa of a perfect vote", pfKappa, {0, 4, 0, 0, 0, 4}, 1},
    {"correlation with one class predicted", pfCC, {2, 0, 2, 0, 0, 4}, 0},
    {"F1 without true positives", pfF1Macro, {0, 2, 1, 1, 0, 4}, 0},
    {"precision without predicted positives", pfPrecisionMacro, {0, 3, 0, 1, 0, 4}, 0},
    {"recall without positives", pfRecallMacro, {0, 3, 1, 0, 0, 4}, 0},
    {"nothing evaluated", pfAccuracy, {0, 0, 0, 0, 0, 0}, 0},
    {"a measure without a one-label form", 99, {1, 1, 1, 1, 0, 4}, 0},
  };
  for (const t_Case &c : cases)
    EXPECT_DOUBLE_EQ(OneLabelPerformance(c.measure, &c.counts), c.value) << c.name;
}

TEST_F(OneLabelTest, RefusedLearnersAndMeasures)
{
  int once[6] = {1, 1, 1, 1, 1, 1};
  // Here clSVM is expected to end fatally with the message shown instead of returning a value.
  EXPECT_FATAL(EvaluateSelectionOneLabel(&p, &loo.train, clSVM, once, loo.cache, 1, nullptr, 0,
                                         nullptr, 0, pfAccuracy, nullptr, 0),
               1, "Not yet implemented: Selected classifier");
  // The area measures pfauROC and pfauPRC are refused for this one-label evaluation and must also
  // end fatally.
  for (int measure : {(int)pfauROC, (int)pfauPRC})
    EXPECT_FATAL(Measure(loo, once, true, 1, measure), 1,
                 "Performance measure for subpopulation evaluation");
}
