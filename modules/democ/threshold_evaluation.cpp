// Threshold lists, scoring over folds, coefficients and the evaluation of
// one graph method's threshold pairs, shared by the threshold evaluations.
#include "modules/democ/threshold_evaluation.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <string>

#include "core/digit_width.h"
#include "core/errors.h"
#include "core/hash_table.h"
#include "core/memory.h"
#include "learners/tuned_settings.h"
#include "modules/democ/graph_selection.h"
#include "modules/democ/vote_graph.h"

// Sorts the values and drops duplicates. When cap is set and smaller than the count, it returns
// cap evenly spaced values from the smallest to the largest, which need not be among the inputs.
// For example, {0, 0.2, 0.5, 1} with cap 3 gives step 0.5 and {0, 0.5, 1}; cap 1 gives just the
// smallest.
std::vector<scalar> ThresholdList(std::vector<scalar> values, int cap, const char *key)
{
  if (cap < 0) {
    std::string message = std::string("\"") + key + "\" must be 0 (no limit) or above";
    OnErrorExit(INVALID_ARGUMENTS, message.c_str());
  }
  std::sort(values.begin(), values.end());
  values.erase(std::unique(values.begin(), values.end()), values.end());
  if (cap == 0 || cap >= (int)values.size())
    return values;
  scalar smallest = values.front(), largest = values.back();
  std::vector<scalar> spaced(cap);
  spaced[0] = smallest;
  scalar step = cap > 1 ? (largest - smallest) / (cap - 1) : 0;
  for (int t = 1; t < cap; t++)
    spaced[t] = spaced[t - 1] + step;
  return spaced;
}

static bool TriesMajors(int method)
{
  return method == MajorMinorThreshold || method == MajorMinorConnectedSubgraph ||
         method == MajorMinorThresholdChain;
}

std::vector<scalar> MajorThresholds(const t_Graph *graph, int nodes, int method, int cap,
                                    const char *key)
{
  // Methods without a major threshold try only 0. The others try every node value plus 0, so a
  // pass for every node is always among the candidates.
  std::vector<scalar> values(1, 0.0);
  if (TriesMajors(method)) {
    values.resize((size_t)nodes + 1);
    for (int i = 0; i < nodes; i++)
      values[i] = GetValueFromNode(graph, i);
    values[nodes] = 0;
  }
  return ThresholdList(values, cap, key);
}

std::vector<scalar> MinorThresholds(const t_Graph *graph, int cap, const char *key)
{
  scalar *listed = NULL;
  bool absent = false;
  // Pairs without an edge act as edges of value 0, so 0 is added for them. It is also added when
  // no edge is listed, which keeps the list from being empty.
  int count = GetListOfEdgeValues(graph, &listed, &absent);
  std::vector<scalar> values(listed, listed + count);
  FreeScalarVector(&listed);
  if (absent || values.empty())
    values.push_back(0);
  return ThresholdList(values, cap, key);
}

// ---------------------------------------------------------------------------

void CheckFoldScoring(const t_FoldScoring &s, const char *where)
{
  // Checks every index that ScoreWithFolds and ScoreFold use: the learner kind, the subset of each
  // instance, each label as a confusion row, and a fold count that is not negative.
  std::string w(where);
  int kind = s.p->votes_evaluator_classifier;
  if (kind < 0 || kind >= LEARNER_KINDS)
    OnErrorExit(INVALID_ARGUMENTS, (w + ": \"Votes evaluator classifier\" names no learner").c_str());
  if (s.n_subsets < 1)
    OnErrorExit(INVALID_ARGUMENTS, (w + ": a partition needs at least one subset").c_str());
  if (s.folds < 0)
    OnErrorExit(INVALID_ARGUMENTS, (w + ": \"Evaluation folds\" must be 0 or above").c_str());
  if (s.classes < 1)
    OnErrorExit(INVALID_ARGUMENTS, (w + ": no classes").c_str());
  for (int i = 0; i < s.instances; i++) {
    if (s.partition[i] < 0 || s.partition[i] >= s.n_subsets)
      OnErrorExit(INVALID_ARGUMENTS, (w + ": an instance outside the partition's subsets").c_str());
    if (s.labels[i] < 0 || s.labels[i] >= s.classes)
      OnErrorExit(INVALID_ARGUMENTS, (w + ": a label outside 0 .. classes-1").c_str());
  }
}

scalar ConfusionPerformance(int measure, const std::vector<long> &confusion, int classes,
                            int instances, int minority, scalar margin_sum)
{
  // Rows are true labels and columns are predictions, stored row-major in classes × classes cells.
  auto at = [&](int t, int q) { return (scalar)confusion[(size_t)t * classes + q]; };
  scalar trace = 0;
  std::vector<scalar> row(classes, 0), column(classes, 0);
  for (int t = 0; t < classes; t++)
    for (int q = 0; q < classes; q++) {
      row[t] += at(t, q);
      column[q] += at(t, q);
      if (t == q)
        trace += at(t, q);
    }
  scalar n = instances;
  switch (measure) {
  // Divides by all instances, not by the confusion total. Instances never classified, because
  // their fold was skipped or their prediction was out of range, therefore count as errors.
  case pfAccuracy:
    return n > 0 ? trace / n : 0;
  case pfGMean: {
    if (classes < 2 || minority < 0 || minority > 1)
      return 0;
    // Class minority (0 or 1) is p and the other is o; the result is the square root of
    // specificity times sensitivity. For example, at(o,o)=8, at(o,p)=2, at(p,p)=3 and at(p,o)=1
    // give sp 0.8, sn 0.75 and sqrt(0.6) = 0.775.
    int p = minority, o = (p + 1) % 2;
    scalar ds = at(o, o) + at(o, p), dn = at(p, p) + at(p, o);
    scalar sp = ds > 1e-6 ? at(o, o) / ds : 0;
    scalar sn = dn > 1e-6 ? at(p, p) / dn : 0;
    return std::sqrt(sp * sn);
  }
  case pfKappa: {
    scalar theta2 = 0;
    for (int c = 0; c < classes; c++)
      theta2 += row[c] * column[c];
    // Computes (n·trace − Σ row·column) / (n² − Σ row·column) with n the instance count. It gives
    // 0 when the denominator is at most 1e-6.
    scalar denominator = n * n - theta2;
    return denominator > 1e-6 ? (n * trace - theta2) / denominator : 0;
  }
  case pfRecallMacro:
  case pfRecallMacroGMean: {
    scalar sum = 0, product = 1;
    for (int c = 0; c < classes; c++) {
      // A class with no instances has recall 0, which also makes the geometric form 0.
      scalar recall = row[c] > 0 ? at(c, c) / row[c] : 0;
      sum += recall;
      product *= recall;
    }
    return measure == pfRecallMacro ? sum / classes : std::pow(product, 1.0 / classes);
  }
  case pfMargin:
    // margin_sum holds each fold's mean margin times its block size, so this is the mean margin
    // per instance.
    return n > 0 ? margin_sum / n : 0;
  case pfauROC:
  case pfauPRC:
    OnErrorExit(NOT_IMPLEMENTED, "auROC/auPRC evaluation for thresholds");
  default:
    return 0;
  }
}

// Rows, labels and index lists gathered from the data set.
struct t_Gathered {
  std::vector<scalar *> x;
  std::vector<int> labels;
  std::vector<int *> index;
  void Clear()
  {
    x.clear();
    labels.clear();
    index.clear();
  }
  void Add(const t_FoldScoring &s, int i)
  {
    x.push_back(s.data[i]);
    labels.push_back(s.labels[i]);
    if (s.index != NULL)
      index.push_back(s.index[i]);
  }
  int **Index() { return index.empty() ? NULL : index.data(); }
};

// One fold: trains on the training set, classifies the validation block.
static void ScoreFold(const t_FoldScoring &s, const int *mask, t_Gathered &train,
                      const std::vector<int> &block, std::vector<long> &confusion,
                      scalar *margin_sum)
{
  // Trains one learner on the gathered training set through the feature mask, optionally with
  // hyperparameters cross-validated on that training set alone. It then adds either the block's
  // mean margin times its size or each prediction into confusion.
  const t_Parameters *p = s.p;
  int kind = p->votes_evaluator_classifier;
  int **train_index = s.index != NULL ? train.Index() : NULL;
  // tuned must stay in scope while p points to it, which is up to the final free.
  t_Parameters tuned;
  if (p->cv_hyperparameters) {
    tuned = WithTunedSettings(p, CrossValidatedSettings(p, train.x.data(), (int)train.x.size(),
                                                        train.labels.data(), mask, s.inputs,
                                                        s.classes, kind, s.minority, NULL,
                                                        train_index));
    p = &tuned;
  }
  int tn = (int)train.x.size();
  t_Learner learner = {};
  SingleClassifierTraining(p, kind, train.x.data(), tn, train.labels.data(), s.inputs, s.classes,
                           train_index, mask, NULL, true, &learner);
  int m = (int)block.size();
  if (p->performance_measure == pfMargin) {
    std::vector<scalar *> vx(m);
    std::vector<int> vl(m);
    for (int v = 0; v < m; v++) {
      vx[v] = s.data[block[v]];
      vl[v] = s.labels[block[v]];
    }
    // The learner framework reads its own copy of the record.
    t_Parameters local = *p;
    scalar least;
    scalar mean = SingleClassifierDatasetMargin(&local, kind, train.x.data(), tn, train.labels.data(),
                                                vx.data(), m, vl.data(), s.inputs, s.classes,
                                                mask, &least, &learner, NULL, NULL);
    *margin_sum += mean * m;
  } else {
    std::vector<int> predicted(m);
#pragma omp parallel for schedule(dynamic, 4) if (m > 32)
    for (int v = 0; v < m; v++) {
      int i = block[v];
      predicted[v] = SingleClassifierOutput(p, kind, s.data[i], s.inputs, s.classes,
                                            s.index != NULL ? s.index[i] : NULL, mask,
                                            train.x.data(), tn, train.labels.data(), NULL, learner,
                                            s.labels[i], NULL, -1, train_index);
    }
    // Predictions outside 0 .. classes-1 are not counted, so they lower accuracy.
    for (int v = 0; v < m; v++)
      if (predicted[v] >= 0 && predicted[v] < s.classes)
        confusion[(size_t)s.labels[block[v]] * s.classes + predicted[v]]++;
  }
  SingleClassifierFree(p, &learner, kind, s.classes, s.inputs);
}

// Cross-validates inside each partition subset separately, with members in instance order. kept
// filters only the training instances, so every member is validated, kept or not. All folds of all
// subsets add into one confusion matrix that a single measure is computed from.
scalar ScoreWithFolds(const t_FoldScoring &s, const int *mask, const int *kept)
{
  const t_Parameters *p = s.p;
  if (p->performance_measure == pfMargin && !s.margin_allowed)
    OnErrorExit(NOT_IMPLEMENTED, "Margin performance measure");
  if (p->performance_measure == pfauROC || p->performance_measure == pfauPRC)
    OnErrorExit(NOT_IMPLEMENTED, "auROC/auPRC evaluation for thresholds");
  std::vector<std::vector<int>> members(s.n_subsets);
  for (int i = 0; i < s.instances; i++)
    members[s.partition[i]].push_back(i);
  std::vector<long> confusion((size_t)s.classes * s.classes, 0);
  scalar margin_sum = 0;
  t_Gathered train;
  std::vector<int> block;
  for (const std::vector<int> &subset : members) {
    int64_t c = (int64_t)subset.size();
    // Fold f of a subset with c members validates positions f·c/F up to (f+1)·c/F, and the last
    // block runs to c. For example, c=10 and F=3 give [0,3), [3,6) and [6,10). F=0 means one block
    // per member.
    int64_t F = s.folds > 0 ? s.folds : c;
    for (int64_t f = 0; f < F; f++) {
      // 64 bits: f·c overflows an int above 46,340 instances.
      int64_t begin = f * c / F, end = f == F - 1 ? c : (f + 1) * c / F;
      // When F exceeds c some blocks are empty and are skipped.
      if (end <= begin)
        continue;
      block.assign(subset.begin() + begin, subset.begin() + end);
      train.Clear();
      // A single fold trains on the whole subset, its own block included.
      if (F == 1) {
        for (int i : subset)
          if (kept == NULL || kept[i] != 0)
            train.Add(s, i);
      } else {
        // t runs from the block's end around to its start modulo c: with c=10 and block [3,6) the
        // training members are 6, 7, 8, 9, 0, 1, 2.
        for (int64_t t = end; t < c + begin; t++) {
          int i = subset[t % c];
          if (kept == NULL || kept[i] != 0)
            train.Add(s, i);
        }
      }
      // A fold with no kept training instance is skipped. Its instances still count in the
      // denominator of accuracy.
      if (train.x.empty())
        continue;
      if (s.index != NULL && s.sparse_training_stop != NULL)
        OnErrorExit(NOT_IMPLEMENTED, s.sparse_training_stop);
      ScoreFold(s, mask, train, block, confusion, &margin_sum);
    }
  }
  return ConfusionPerformance(p->performance_measure, confusion, s.classes, s.instances,
                              s.minority, margin_sum);
}

// ---------------------------------------------------------------------------

scalar ThresholdCoefficient(scalar P, scalar R, scalar a, scalar b, bool geometric, bool harmonic)
{
  // Combines performance P and reduction R with weights a and b, checking the geometric form
  // first. The geometric form is (P^a·R^b)^(1/(a+b)), the harmonic (a+b)/(a/P+b/R), otherwise the
  // arithmetic mean. For a=b=1, P=0.8 and R=0.5 they give 0.632, 0.615 and 0.65.
  if (geometric) {
    if (P < 0 || R < 0)
      return 0;
    return std::pow(std::pow(P, a) * std::pow(R, b), 1.0 / (a + b));
  }
  if (harmonic)
    return P > 1e-6 && R > 1e-6 ? (a + b) / (b / R + a / P) : 0;
  return (R * b + P * a) / (a + b);
}

void CheckThresholdWeights(const t_Parameters *p, const char *where)
{
  // The coefficient divides by the sum of the two weights, so the sum must be positive.
  if (p->alpha_ok + p->alpha_red > 0)
    return;
  std::string message = std::string(where) +
                        ": \"Threshold evaluation accuracy weight\" and \"Threshold evaluation "
                        "reduction weight\" must sum to more than 0";
  OnErrorExit(INVALID_ARGUMENTS, message.c_str());
}

// ---------------------------------------------------------------------------

static scalar Reduction(int n, int N, bool exponential)
{
  // The plain form is the fraction of the N nodes left out, and N must be above 0. The exponential
  // form tanh(plain·s)/tanh(s) with s = 10·e^(−0.025N) keeps 0 at 0 and 1 at 1 and raises the
  // middle values. For N=100, s is 0.821 and plain 0.5 becomes 0.576.
  scalar plain = 1 - (scalar)n / N;
  if (!exponential)
    return plain;
  scalar scale = 10 * std::exp(-0.025 * N);
  scalar denominator = std::tanh(scale);
  // Far above a thousand nodes the scale underflows: the limit is the plain reduction.
  return denominator > 0 ? std::tanh(plain * scale) / denominator : plain;
}

// Selection by the method, on the sorted graph when there is one.
struct t_Selector {
  const t_GraphEvaluation *e;
  const t_SortedGraph *sorted;
  int Select(int *S, scalar major, scalar minor) const
  {
    if (sorted != NULL)
      return SelectWithSortedGraph(e->p, sorted, e->nodes, S, e->method, major, minor);
    return SelectWithGraph(e->p, e->graph, e->nodes, S, major, minor, e->method);
  }
};

static void ChooseBest(const t_GraphEvaluation &e, t_ThresholdTable *t)
{
  const t_Parameters *p = e.p;
  size_t minors = t->minor.size();
  // Instance rules always maximise from -1. Otherwise the search minimises from 1e21 or maximises
  // from -1e21. Comparing with ≤ or ≥ makes the last of equal coefficients, in major-then-minor
  // order, the best.
  scalar best = e.instance_rules ? -1 : (e.minimised ? 1e21 : -1e21);
  t->best_major = t->best_minor = -1;
  for (size_t i = 0; i < t->major.size(); i++)
    for (size_t j = 0; j < minors; j++) {
      size_t at = i * minors + j;
      scalar c = ThresholdCoefficient(t->performance[at], t->reduction[at], p->alpha_ok,
                                      p->alpha_red, p->coeff_as_geom_mean, p->coeff_as_harm_mean);
      t->coefficient[at] = c;
      bool taken = e.minimised && !e.instance_rules ? c <= best : c >= best;
      if (taken) {
        best = c;
        t->best_major = (int)i;
        t->best_minor = (int)j;
      }
    }
  t->best_coefficient = best;
  // Without instance rules a missing best pair stops the run. With them, -1 indices go back to the
  // caller.
  if (t->best_major < 0 && !e.instance_rules)
    OnErrorExit(UNEXPECTED_RESULT, "Major/minor threshold -1");
}

// Prints one row per threshold pair, unless verbose is negative or there is no output file. With
// verbose 1 or more each row also lists its selected nodes numbered from 1, which costs one more
// selection per pair.
static void Report(const t_GraphEvaluation &e, const t_ThresholdTable &t, const t_Selector &select)
{
  const t_Parameters *p = e.p;
  FILE *out = p->out_file;
  if (p->verbose < 0 || out == NULL)
    return;
  size_t minors = t.minor.size(), pairs = t.major.size() * minors;
  if (p->verbose > 0)
    fprintf(out, "%d out of %d found in hash table\n", t.hits, (int)pairs);
  fprintf(out, "Accuracy weight: %lf\n", p->alpha_ok);
  fprintf(out, "Reduction weight: %lf\n", p->alpha_red);
  fprintf(out, "Major\tMinor\tAcc.\tRed.\tA-Mean\tG-mean\tH-mean     %s\n",
          p->verbose >= 1 ? (e.instance_rules ? "Instances" : "Features") : "");
  std::vector<int> S(e.nodes);
  for (size_t i = 0; i < t.major.size(); i++)
    for (size_t j = 0; j < minors; j++) {
      size_t at = i * minors + j;
      scalar P = t.performance[at], R = t.reduction[at];
      // The G-mean and H-mean columns are unweighted. The A-Mean column is the weighted sum, not
      // divided by the sum of the weights.
      scalar g = P > 0 && R > 0 ? std::sqrt(R * P) : 0;
      scalar h = P > 0 && R > 0 ? 2 / (1 / P + 1 / R) : 0;
      // Every pair whose coefficient equals the best is starred, so ties show several stars.
      bool best = t.best_major >= 0 && t.coefficient[at] == t.best_coefficient;
      fprintf(out, "%4.1lf\t%4.1lf\t%6.4lf\t%6.4lf\t%6.4lf\t%6.4lf\t%6.4lf%s", t.major[i],
              t.minor[j], P, R, p->alpha_ok * P + p->alpha_red * R, g, h,
              best ? " (*) " : "     ");
      if (p->verbose >= 1) {
        select.Select(S.data(), t.major[i], t.minor[j]);
        for (int n = 0; n < e.nodes; n++)
          if (S[n] != 0)
            fprintf(out, "%d ", n + 1);
      }
      fprintf(out, "\n");
    }
}

// Builds the threshold lists, selects and scores every pair in major-then-minor order, then
// chooses the best pair and reports. The tables are row-major, with pair (i, j) at i·minors + j.
// Returns the best coefficient.
scalar EvaluateGraphThresholds(const t_GraphEvaluation &e, t_ThresholdTable *t)
{
  const t_Parameters *p = e.p;
  t->major = MajorThresholds(e.graph, e.nodes, e.method, e.cap, e.cap_key);
  t->minor = MinorThresholds(e.graph, e.cap, e.cap_key);
  size_t majors = t->major.size(), minors = t->minor.size(), pairs = majors * minors;
  t->performance.assign(pairs, 0);
  t->reduction.assign(pairs, 0);
  t->coefficient.assign(pairs, 0);
  t->selected.assign(pairs, 0);
  t->hits = 0;

  t_SortedGraph sorted;
  t_Selector select = {&e, NULL};
  // The sorted graph is built once for all pairs and released after the report, which still
  // selects with it.
  if (p->select_with_sorted_graph) {
    SortGraphByValue(e.graph, &sorted);
    select.sorted = &sorted;
  }
  t_HashTable table;
  CreateHashTable(&table);
  std::vector<int> S(e.nodes);
  // The cache key has one character per node, so different pairs giving the same selection are
  // scored once.
  std::string key(e.nodes, '0');
  scalar no_reduction = -1;
  int major_width = WIDTH((long)majors), minor_width = WIDTH((long)minors);
  for (size_t i = 0; i < majors; i++) {
    if (p->show_progress) {
      printf("Evaluating MAJOR threshold: %*d/%d\n", major_width, (int)i + 1, (int)majors);
      fflush(stdout);
    }
    for (size_t j = 0; j < minors; j++) {
      size_t at = i * minors + j;
      int n = select.Select(S.data(), t->major[i], t->minor[j]);
      t->selected[at] = n;
      scalar P, R = Reduction(n, e.nodes, e.exponential_reduction);
      for (int k = 0; k < e.nodes; k++)
        key[k] = S[k] != 0 ? '1' : '0';
      t_HashEntry *found;
      // An empty selection gets -1 for both parts, and -1 is cached under its key.
      if (n == 0) {
        P = R = -1;
        t_HashEntry entry = {&key[0], -1};
        HashAddEntry(&table, &entry);
      } else if (p->alpha_ok <= 1e-6) {
        P = 0;
      } else if ((found = HashSearchEntry(&table, key.c_str())) != NULL) {
        P = found->ok;
        t->hits++;
      } else {
        P = e.score(S.data());
        // The percentage base is the score of the first pair, the smallest major and minor. If
        // that pair was empty or not scored, the base stays -1 and PerformanceAsPercentage leaves
        // P unchanged.
        if (i == 0 && j == 0)
          no_reduction = P;
        if (p->class_perf_as_percentage)
          P = PerformanceAsPercentage(P, no_reduction);
        t_HashEntry entry = {&key[0], P};
        HashAddEntry(&table, &entry);
      }
      // Both parts are minimised together, whether or not a learner scored.
      if (e.minimised && n > 0)
        R = 1 - R;
      t->performance[at] = P;
      t->reduction[at] = R;
      if (p->show_progress) {
        printf(e.instance_rules ? "Evaluating MINOR thresholds: %*d/%d\n"
                                : "Evaluating MINOR thresholds: %*d/%d\r",
               minor_width, (int)j + 1, (int)minors);
        fflush(stdout);
      }
    }
    if (p->show_progress) {
      printf("\n");
      fflush(stdout);
    }
  }
  DestroyHashTable(&table);
  // ChooseBest fills the coefficients and the best pair, which Report needs for its stars.
  ChooseBest(e, t);
  Report(e, *t, select);
  if (select.sorted != NULL)
    FreeSortedGraph(&sorted);
  return t->best_coefficient;
}
