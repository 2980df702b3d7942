/*
 * Scores a candidate instance selection for a multi-label classifier: it trains the caller's
 * classifier record on the candidate, classifies the training rows and folds the weighted metrics
 * and the reduction figures into one number. EvaluateIndividualFitness first turns a
 * cooperative-coevolution combination into a flat or per-label selection. It then computes the
 * reduction figures and consults the shared hash table, and only on a miss measures the candidate
 * and stores the result. The metric table ties each weight in t_Parameters to a metric index and
 * to how that metric becomes a base value. CombineFitness chooses between a weighted sum and a
 * weighted product. A metric is computed only when its own weight, or a weight in its group, is in
 * use, so the others keep the zeros the caller starts with.
 */
#include "selection/fitness.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <vector>

#include "core/distances.h"
#include "core/errors.h"
#include "core/memory.h"
#include "core/vectors.h"
#include "selection/cooperative_coevolution.h"
#include "selection/mlknn_training_rows.h"

// Weights at or below this count as unused, and metric values at or below it are treated as zero
// wherever they would divide.
static const scalar USED = 1e-6;

// Gain metrics grow with quality, loss metrics shrink with it, and coverage is compared against a
// best attainable coverage.
enum t_TermKind { tkGain, tkLoss, tkCoverage };

// One weighted metric, in the order of t_MLMetrics (its reference index).
struct t_MetricTerm {
  // Member pointer to this metric's weight in the parameter record, read through TermWeight.
  scalar t_Parameters::*weight;
  t_TermKind kind;
  bool in_exponent;  // its weight joins the exponent of the product form
};

// Entries must stay in the order of the metric indices, since TermUsed, AnyTermUsed and
// MLMetricValue all address this table and the metrics by the same index.
static const t_MetricTerm metric_terms[ML_METRICS_COUNT] = {
  {&t_Parameters::pop_fw_eb_subset_accuracy, tkGain, true},
  {&t_Parameters::pop_fw_eb_hamming_loss, tkLoss, true},
  {&t_Parameters::pop_fw_eb_accuracy, tkGain, true},
  {&t_Parameters::pop_fw_eb_precision, tkGain, true},
  {&t_Parameters::pop_fw_eb_recall, tkGain, true},
  {&t_Parameters::pop_fw_eb_f1, tkGain, true},
  {&t_Parameters::pop_fw_lb_accuracy_macro, tkGain, true},
  {&t_Parameters::pop_fw_lb_precision_macro, tkGain, true},
  {&t_Parameters::pop_fw_lb_recall_macro, tkGain, true},
  {&t_Parameters::pop_fw_lb_f1_macro, tkGain, true},
  {&t_Parameters::pop_fw_lb_accuracy_micro, tkGain, true},
  {&t_Parameters::pop_fw_lb_precision_micro, tkGain, true},
  {&t_Parameters::pop_fw_lb_recall_micro, tkGain, true},
  {&t_Parameters::pop_fw_lb_f1_micro, tkGain, true},
  {&t_Parameters::pop_fw_lb_f1_instance, tkGain, false},
  {&t_Parameters::pop_fw_eb_one_error, tkLoss, false},
  {&t_Parameters::pop_fw_eb_coverage, tkCoverage, true},
  {&t_Parameters::pop_fw_eb_ranking_loss, tkLoss, false},
  {&t_Parameters::pop_fw_eb_average_precision, tkGain, false},
  {&t_Parameters::pop_fw_lb_auc_macro, tkGain, false},
  {&t_Parameters::pop_fw_lb_auc_micro, tkGain, false},
  {&t_Parameters::pop_fw_lb_auc_instance, tkGain, false},
};

static scalar TermWeight(const t_Parameters *p, int index)
{
  return p->*metric_terms[index].weight;
}

// Subset accuracy enters the product form with any non-zero weight.
static bool TermUsed(const t_Parameters *p, int index)
{
  scalar w = TermWeight(p, index);
  if (index == mmSubsetAccuracy && p->ml_combine_g_mean)
    return w != 0;
  // Every other case, and subset accuracy in the sum form, needs a weight above 1e-6, so zero and
  // negative weights drop the metric.
  return w > USED;
}

// The range is inclusive and relies on the table order, so first..last must name a contiguous
// group such as the four example-based metrics.
static bool AnyTermUsed(const t_Parameters *p, int first, int last)
{
  for (int index = first; index <= last; index++)
    if (TermUsed(p, index))
      return true;
  return false;
}

// The value a metric contributes before its weight; false when it
// contributes nothing (a coverage of 0).
static bool TermBase(const t_FitnessFigures *f, const t_MLMetrics *reference, int index,
                     scalar *base)
{
  scalar x = MLMetricValue(&f->metrics, index);
  // Without a reference every kind works from the measured value alone.
  scalar ref = reference != NULL ? MLMetricValue(reference, index) : 0;
  switch (metric_terms[index].kind) {
  // With a usable reference a gain becomes a ratio: accuracy 0.6 against a reference of 0.8 gives
  // 0.75; a reference at or below 1e-6 leaves the raw value.
  case tkGain:
    *base = reference != NULL && ref > USED ? x / ref : x;
    return true;
  // A loss without reference turns into 1 - x, so a Hamming loss of 0.1 gives 0.9. With a
  // reference it becomes ref / x, so 0.1 against 0.2 gives 0.5, and a near-zero loss yields the
  // reference itself instead of dividing.
  case tkLoss:
    if (reference == NULL)
      *base = 1 - x;
    else
      *base = x > USED ? ref / x : ref;
    return true;
  // Coverage divides the reference, or the optimal coverage that RankingMetrics wrote, by the
  // measured coverage: optimal 2 and coverage 4 give 0.5.
  default:
    if (x <= USED)
      return false;
    *base = (reference != NULL ? ref : f->optimal_coverage) / x;
    return true;
  }
}

// Adds weight times base for every used metric and reports that sum as the performance. It then
// adds the reduction figures times their weights.
static scalar SumForm(const t_Parameters *p, const t_FitnessFigures *f,
                      const t_MLMetrics *reference, scalar *performance)
{
  scalar metrics = 0;
  for (int index = 0; index < ML_METRICS_COUNT; index++) {
    scalar base;
    if (TermUsed(p, index) && TermBase(f, reference, index, &base))
      metrics += TermWeight(p, index) * base;
  }
  *performance = metrics;
  // These figures enter without a use test; ReductionFigures leaves the last three at 0 when they
  // do not apply, so their terms vanish.
  scalar fitness = p->pop_fw_reduction * f->reduction +
                   p->pop_fw_per_label_reduction * f->per_label_reduction +
                   p->pop_fw_multi_selection_reduction * f->multi_reduction +
                   p->pop_fw_negative_subpopulations * f->negative_share + metrics;
  // predicted_count is only measured when this weight exceeds 1e-6, and the same test guards its
  // use here.
  if (p->pop_fw_n_predicted_labels > USED)
    fitness += p->pop_fw_n_predicted_labels * f->predicted_count;
  return fitness;
}

// Multiplies each figure raised to its weight, then raises the product to the summed weights.
// Example: reduction 0.4 and subset accuracy 0.9, both weighted 0.5 with nothing else weighted,
// give a product of 0.4^0.5 * 0.9^0.5 = 0.6, an exponent of 1 and a fitness of 0.6. Since pow(x,
// 0) is 1, an unweighted figure leaves the product unchanged even when it is 0.
static scalar ProductForm(const t_Parameters *p, const t_FitnessFigures *f,
                          const t_MLMetrics *reference, scalar *performance)
{
  scalar product = pow(f->reduction, p->pop_fw_reduction) *
                   pow(f->per_label_reduction, p->pop_fw_per_label_reduction) *
                   pow(f->multi_reduction, p->pop_fw_multi_selection_reduction) *
                   pow(f->negative_share, p->pop_fw_negative_subpopulations);
  // The exponent sums the reduction, per-label, negative-subpopulation and predicted-label weights
  // plus the weight of every metric flagged in_exponent, whether that metric is used or not.
  scalar exponent = p->pop_fw_reduction + p->pop_fw_per_label_reduction +
                    p->pop_fw_negative_subpopulations + p->pop_fw_n_predicted_labels;
  for (int index = 0; index < ML_METRICS_COUNT; index++) {
    if (metric_terms[index].in_exponent)
      exponent += TermWeight(p, index);
    scalar base;
    if (TermUsed(p, index) && TermBase(f, reference, index, &base))
      product *= pow(base, TermWeight(p, index));
  }
  if (p->pop_fw_n_predicted_labels > USED)
    product *= pow(f->predicted_count, p->pop_fw_n_predicted_labels);
  scalar fitness = pow(product, exponent);
  *performance = fitness;
  return fitness;
}

// Chooses the form by ml_combine_g_mean; both forms write performance before returning.
scalar CombineFitness(const t_Parameters *p, const t_FitnessFigures *f,
                      const t_MLMetrics *reference, scalar *performance)
{
  if (p->ml_combine_g_mean)
    return ProductForm(p, f, reference, performance);
  return SumForm(p, f, reference, performance);
}

// Single digits stand alone and anything else is bracketed: genes {1,2} append "12", gene 12
// appends "(12)" and -1 appends "(-1)", so the gene sequence can be read back unambiguously.
static void AppendGene(std::string *key, int gene)
{
  if (gene >= 0 && gene <= 9)
    *key += (char)('0' + gene);
  else
    *key += "(" + std::to_string(gene) + ")";
}

// The leading 'f' is a tag that LookUpCandidate and StoreCandidate overwrite. For ML-kNN with k 5
// and the flat selection {1,0,2}, the key reads "f", then the method number, then "k5F102".
std::string FitnessHashKey(const t_MLClassifier *c, const int *selection, int **label_selection,
                           int n, int L)
{
  std::string key = "f" + std::to_string(c->method);
  if (c->method == mlLAMLkNN) {
    key += "k" + std::to_string(c->lamlknn.k) + "c" + std::to_string(c->lamlknn.n_clusters);
  } else if (c->method == mlMLksNN) {
    for (int l = 0; l < c->mlksnn.L; l++)
      key += "k" + std::to_string(c->mlksnn.ks[l]);
  } else
    key += "k" + std::to_string(c->mlknn.k);
  if (selection != NULL) {
    // Reserves one character per gene, the least the genes take; bracketed values extend the key
    // further.
    key.reserve(key.size() + 1 + n);
    key += 'F';
    for (int i = 0; i < n; i++)
      AppendGene(&key, selection[i]);
  } else if (label_selection != NULL) {
    key.reserve(key.size() + 1 + (size_t)n * L);
    key += 'P';
    for (int l = 0; l < L; l++)
      for (int i = 0; i < n; i++)
        AppendGene(&key, label_selection[l][i]);
  } else {
    // 'A' marks training on every instance once.
    key += 'A';
  }
  return key;
}

// kept counts instances with a non-zero flat gene or any non-zero label gene, and sum totals the
// multiplicities. With no selection both stay at n, so the first three figures are 0. Example:
// flat {0,2,1,0} gives kept 2 and sum 3, so a reduction of 0.5 and a multi-selection reduction of
// 0.25.
static void ReductionFigures(const t_Parameters *p, const t_MLCombination *combination, int n,
                             int L, const int *selection, int **label_selection,
                             t_FitnessFigures *f)
{
  int kept = n;
  // Counters are long since pairs can reach n times L.
  long pairs = 0, sum = n;
  if (selection != NULL) {
    kept = sum = 0;
    for (int i = 0; i < n; i++) {
      kept += selection[i] != 0;
      sum += selection[i];
    }
  } else if (label_selection != NULL) {
    kept = 0;
    for (int i = 0; i < n; i++) {
      bool any = false;
      for (int l = 0; l < L; l++) {
        pairs += label_selection[l][i] != 0;
        any = any || label_selection[l][i] != 0;
      }
      kept += any;
    }
  }
  f->reduction = n > 0 ? (scalar)(n - kept) / n : 0;
  // Example: n 3, L 2 and 4 non-zero pairs give 1 - 4/6 ≈ 0.33; the figure stays 0 for a flat
  // selection.
  f->per_label_reduction =
      label_selection != NULL && selection == NULL && n > 0 && L > 0
          ? 1 - (scalar)pairs / ((scalar)n * L) : 0;
  // Multiplicities above one can make this negative: {2,2} gives 1 - 4/2 = -1.
  f->multi_reduction = p->multi_selection && p->pop_fw_multi_selection_reduction > 0 && n > 0
                           ? 1 - (scalar)sum / n : 0;
  f->negative_share = 0;
  // Only labels that name no subindividual count: one label out of four gives 0.25.
  if (combination != NULL && p->pop_fw_negative_subpopulations > USED && combination->s > 0) {
    int negative = 0;
    for (int l = 0; l < combination->s; l++)
      negative += combination->indices[l] < 0;
    f->negative_share = (scalar)negative / combination->s;
  }
}

// The example-based four come from one call, and the eight macro and micro label-based metrics
// come from one set of per-label confusion counts, computed when any of them is weighted.
static void ClassificationMetrics(const t_Parameters *p, const t_MLTrainingSet *train,
                                  const t_MLPrediction *out, t_MLMetrics *m)
{
  int n = train->n, L = train->L;
  int **actual = train->labels;
  const int *n_actual = train->n_labels;
  if (TermUsed(p, mmSubsetAccuracy))
    m->subset_accuracy = SubsetAccuracy(actual, n_actual, out->predicted, out->n_predicted, n);
  if (TermUsed(p, mmHammingLoss))
    m->hamming_loss = HammingLoss(actual, n_actual, out->predicted, out->n_predicted, n, L);
  if (AnyTermUsed(p, mmAccuracy, mmF1))
    ExampleBased(actual, n_actual, out->predicted, out->n_predicted, n, &m->accuracy,
                 &m->precision, &m->recall, &m->f1);
  if (AnyTermUsed(p, mmAccuracyMacro, mmF1Micro)) {
    // At least one slot, so the count buffers are not empty when L is 0.
    int width = std::max(L, 1);
    std::vector<scalar> TP(width), FP(width), TN(width), FN(width);
    BinaryPerformancePerLabel(actual, n_actual, out->predicted, out->n_predicted, n, L,
                              TP.data(), FP.data(), TN.data(), FN.data());
    m->accuracy_macro = AccuracyMacro(TP.data(), TN.data(), L, n);
    m->precision_macro = PrecisionMacro(TP.data(), FP.data(), L);
    m->recall_macro = RecallMacro(TP.data(), FN.data(), L);
    m->f1_macro = F1Macro(TP.data(), FN.data(), FP.data(), L);
    m->accuracy_micro = AccuracyMicro(TP.data(), TN.data(), FP.data(), FN.data(), n, L);
    m->precision_micro = PrecisionMicro(TP.data(), FP.data(), L);
    m->recall_micro = RecallMicro(TP.data(), FN.data(), L);
    m->f1_micro = F1Micro(TP.data(), FN.data(), FP.data(), L);
  }
  if (TermUsed(p, mmF1Instance))
    m->f1_instance = F1Instance(actual, n_actual, out->predicted, out->n_predicted, n);
}

// These metrics read the scores rather than the predicted sets. Coverage also writes
// optimal_coverage, which TermBase uses when no reference is given.
static void RankingMetrics(const t_Parameters *p, const t_MLTrainingSet *train,
                           const t_MLPrediction *out, t_FitnessFigures *f)
{
  int n = train->n, L = train->L;
  int **actual = train->labels;
  const int *n_actual = train->n_labels;
  t_MLMetrics *m = &f->metrics;
  if (TermUsed(p, mmOneError))
    m->one_error = OneError(actual, n_actual, out->scores, n, L);
  if (TermUsed(p, mmCoverage))
    m->coverage = Coverage(actual, n_actual, out->scores, n, L, &f->optimal_coverage);
  if (TermUsed(p, mmRankingLoss))
    m->ranking_loss = RankingLoss(actual, n_actual, out->scores, n, L);
  if (TermUsed(p, mmAveragePrecision))
    m->average_precision = AveragePrecision(actual, n_actual, out->scores, n, L);
  if (TermUsed(p, mmAUCMacro))
    m->auc_macro = AUCMacro(actual, n_actual, out->scores, n, L);
  if (TermUsed(p, mmAUCMicro))
    m->auc_micro = AUCMicro(actual, n_actual, out->scores, n, L);
  if (TermUsed(p, mmAUCInstance))
    m->auc_instance = AUCInstance(actual, n_actual, out->scores, n, L);
}

// ML-kNN over the cache measures the Hamming loss and the average precision
// without writing out the predicted rows, when no other metric is weighed.
static bool MeasuredByCounts(const t_Parameters *p, const t_MLTrainingSet *train,
                             const int *selection, int **label_selection, cachecell **cache,
                             t_MLClassifier *c, t_FitnessFigures *f)
{
  // Any of these conditions sends the candidate down the general path, and so does a false result
  // from the counting routine.
  if (c->method != mlMLkNN || label_selection != NULL || p->show_progress > 2 ||
      p->pop_fw_n_predicted_labels > USED)
    return false;
  for (int index = 0; index < ML_METRICS_COUNT; index++)
    if (index != mmHammingLoss && index != mmAveragePrecision && TermUsed(p, index))
      return false;
  return MLkNNMeasuresOnTrainingRows(
      p, train, selection, cache, &c->mlknn,
      TermUsed(p, mmHammingLoss) ? &f->metrics.hamming_loss : NULL,
      TermUsed(p, mmAveragePrecision) ? &f->metrics.average_precision : NULL);
}

// Trains the record on the candidate, classifies the training set through the
// cache and measures what the weights ask for.
static void MeasureCandidate(const t_Parameters *p, const t_MLTrainingSet *train,
                             const int *selection, int **label_selection, cachecell **cache,
                             t_MLClassifier *c, t_FitnessFigures *f)
{
  // Tries up to three routes in turn: ML-kNN over the cache on the training rows, then the joint
  // train-and-classify routine. Only when both decline does it train separately and then classify
  // every training row.
  if (MeasuredByCounts(p, train, selection, label_selection, cache, c, f))
    return;
  // Sizes are at least 1, so the prediction scratch is never zero-sized.
  int n = train->n, rows = std::max(n, 1), columns = std::max(train->L, 1);
  t_MLPrediction out = PredictionScratch(rows, columns);
  // The same neighbours serve training and classification: found once where possible.
  // Classification shows every row above progress 2: the plain path does that.
  bool by_counts = c->method == mlMLkNN && label_selection == NULL && p->show_progress <= 2 &&
                   MLkNNOnTrainingRows(p, train, selection, cache, &c->mlknn, &out);
  if (!by_counts &&
      !TrainAndClassifyTrainingRows(p, c, train, selection, cache, label_selection, &out)) {
    TrainMultiLabelClassifier(p, c, train, selection, cache, label_selection);
    out = PredictionScratch(rows, columns);
    // The instances classified are the training rows themselves, so the metrics measure the fit to
    // the training set.
    t_MLInstances instances = {train->x, train->index, n};
    ClassifyDataset(p, c, &instances, train, selection, cache, label_selection, &out);
  }
  // The metrics are computed from out whichever route filled it.
  ClassificationMetrics(p, train, &out, &f->metrics);
  RankingMetrics(p, train, &out, f);
  if (p->pop_fw_n_predicted_labels > USED && n > 0)
    f->predicted_count = AverageNumberOfPredictedLabelsDifference(out.n_predicted,
                                                                  train->n_labels, n);
}

// The selection a combination stands for: its merge, or per label the rows
// of the named subindividuals (a label naming none trains on nothing).
static void CombinationSelection(const t_Parameters *p, const t_MLCombination *combination,
                                 int n, std::vector<int> *selection,
                                 std::vector<int *> *rows, std::vector<int> *empty)
{
  // Per label, the rows point into the subpopulations rather than copying them, and every label
  // naming no subindividual shares the one all-zero row. Only one of selection and rows is filled,
  // and the caller tells them apart by emptiness.
  if (p->ml_is_per_label) {
    empty->assign(std::max(n, 1), 0);
    rows->assign(combination->s, empty->data());
    for (int l = 0; l < combination->s; l++)
      if (combination->indices[l] >= 0)
        (*rows)[l] = combination->subpopulations[l][combination->indices[l]];
    return;
  }
  // max(n,1) keeps data() usable for an empty training set.
  selection->assign(std::max(n, 1), 0);
  CreateSelectionFromSubpopulations(p, combination->indices, combination->subpopulations,
                                    combination->s, selection->data(), n, combination->threshold,
                                    combination->accuracies);
}

// A stored candidate: its fitness under the key tagged 'f', its performance
// under the key tagged 'p'. A table filled by someone else may hold only the
// fitness.
static bool LookUpCandidate(t_HashTable *table, std::string *key, scalar *fitness,
                            scalar *performance, bool *has_performance)
{
  // Runs inside the unnamed critical section, the same lock that StoreCandidate takes, because
  // threads share the table. The key is edited in place and leaves with 'f' or 'p' as its first
  // character; a candidate counts as found only through its 'f' entry.
  bool found = false;
#pragma omp critical
  {
    (*key)[0] = 'f';
    const t_HashEntry *entry = HashSearchEntry(table, key->c_str());
    if (entry != NULL) {
      found = true;
      *fitness = entry->ok;
      (*key)[0] = 'p';
      entry = HashSearchEntry(table, key->c_str());
      *has_performance = entry != NULL;
      if (entry != NULL)
        *performance = entry->ok;
    }
  }
  return found;
}

// Both entries go in under one lock, so a lookup never finds this call's fitness without its
// performance. entry.key points into the key's buffer, which is retagged between the two adds.
static void StoreCandidate(t_HashTable *table, std::string *key, scalar fitness,
                           scalar performance)
{
#pragma omp critical
  {
    t_HashEntry entry;
    (*key)[0] = 'f';
    entry.key = &(*key)[0];
    entry.ok = fitness;
    HashAddEntry(table, &entry);
    (*key)[0] = 'p';
    entry.ok = performance;
    HashAddEntry(table, &entry);
  }
}

// Resolves a combination into a selection and computes the reduction figures, which both the key
// and a table hit need. It then looks the candidate up, and only on a miss trains, classifies,
// combines, validates and stores.
scalar EvaluateIndividualFitness(const t_Parameters *p, const t_MLCombination *combination,
                                 const t_MLTrainingSet *train, const int *selection,
                                 int **label_selection, cachecell **cache, t_HashTable *table,
                                 scalar *performance, t_MLClassifier *c,
                                 const t_MLMetrics *reference)
{
  std::vector<int> merged, empty;
  std::vector<int *> merged_rows;
  if (combination != NULL && selection == NULL && label_selection == NULL) {
    CombinationSelection(p, combination, train->n, &merged, &merged_rows, &empty);
    // Only one of the two vectors was filled, so the other pointer becomes NULL.
    selection = merged.empty() ? NULL : merged.data();
    label_selection = merged_rows.empty() ? NULL : merged_rows.data();
  }
  int n = train->n, L = train->L;
  // Caching needs both the parameter and a table.
  bool remember = p->ml_use_hash_table && table != NULL;
  std::string key;
  scalar stored = 0, stored_performance = 0;
  bool has_performance = false, found = false;
  // Starts at zero, so unmeasured metrics and figures weigh nothing.
  t_FitnessFigures f = {};
  ReductionFigures(p, combination, n, L, selection, label_selection, &f);
  if (remember) {
    key = FitnessHashKey(c, selection, label_selection, n, L);
    // Combinations that merge into one selection but name no subindividual
    // for different numbers of labels differ in fitness.
    if (f.negative_share > 0)
      key += "n" + std::to_string(std::lround(f.negative_share * combination->s));
    found = LookUpCandidate(table, &key, &stored, &stored_performance, &has_performance);
  }
  // Without a stored performance, it is rebuilt by removing the reduction terms from the fitness:
  // a fitness of 0.9 with reduction 0.5 weighted 0.4 gives 0.7.
  if (found) {
    *performance = has_performance ? stored_performance
                                   : stored - f.reduction * p->pop_fw_reduction -
                                         f.negative_share * p->pop_fw_negative_subpopulations -
                                         f.per_label_reduction * p->pop_fw_per_label_reduction;
    return stored;
  }
  MeasureCandidate(p, train, selection, label_selection, cache, c, &f);
  scalar fitness = CombineFitness(p, &f, reference, performance);
  // A NaN or infinite fitness ends the run, for example when the product form raises a negative
  // base to a fractional weight.
  if (!std::isfinite(fitness))
    OnErrorExit(NUMERICAL_ERROR, "Fitness invalid value (NaN or infinite)");
  // Stored only after the finiteness check, so this call stores finite values only.
  if (remember)
    StoreCandidate(table, &key, fitness, *performance);
  if (p->show_progress >= 3)
    printf("Evaluated individual fitness, reduction: %6.4lf, %6.4lf\n", fitness, f.reduction);
  return fitness;
}
