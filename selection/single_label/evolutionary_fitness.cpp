// The fitness of a single-label instance selection and the reduction-shaped
// fitness of the add mutation.
#include <algorithm>
#include <cmath>
#include <vector>

#include "core/errors.h"
#include "core/parameter_enums.h"
#include "learners/knn.h"
#include "learners/learner.h"
#include "learners/measures.h"
#include "selection/single_label/evolutionary_selection.h"
#include "selection/single_label/sl_selection.h"

// Returns true as soon as a selected label differs from the first selected one. For example, a
// selection holding only class-0 instances returns false.
static bool TwoClassesSelected(const int *chromosome, int n, const int *labels)
{
  int first = -1;
  for (int i = 0; i < n; i++) {
    if (chromosome[i] == 0)
      continue;
    if (first < 0)
      first = labels[i];
    else if (labels[i] != first)
      return true;
  }
  return false;
}

// Looks up the single nearest selected neighbour and returns its local-k gene at chromosome[n +
// slot]. It returns 1 when no neighbour is found.
int LocalKOfQuery(const t_SLSet *set, const int *chromosome, int i)
{
  int slot = -1;
  SLNeighbours(set, chromosome, i, 1, true, &slot, NULL);
  // An instance selected by a mutation after the noise filter left it out
  // may still carry the gene 0.
  return slot < 0 ? 1 : std::max(chromosome[set->n + slot], 1);
}

int QueryClass(const t_Parameters *p, const t_SLSet *set, const int *chromosome, int i,
               bool local_k, const scalar *scales, std::vector<int> *slots)
{
  int k = local_k ? LocalKOfQuery(set, chromosome, i) : p->k;
  // The buffer gets at least one slot even when k is 0.
  slots->assign(k > 0 ? k : 1, -1);
  return kNearestNeighbourCache(i, chromosome, set->n, slots->data(), set->labels, k, set->lists,
                                set->x, set->d, set->classes, p->knn_weighted_votes, scales,
                                set->index, set->weights);
}

// Rows of the confusion matrix are true labels and columns are predicted classes. Under
// leave-one-out, each instance's gene is zeroed only for its own query and restored right after,
// so the chromosome is modified during the call.
static void KnnConfusion(t_Parameters *p, int *chromosome, const t_SLSet *set, bool local_k,
                         const scalar *scales, std::vector<std::vector<int>> *confusion)
{
  int n = set->n;
  std::vector<int> slots;
  for (int i = 0; i < n; i++) {
    int gene = chromosome[i];
    if (p->loo_for_knn_performance)
      chromosome[i] = 0;
    int predicted = QueryClass(p, set, chromosome, i, local_k, scales, &slots);
    chromosome[i] = gene;
    (*confusion)[set->labels[i]][predicted]++;
  }
}

// The confusion vectors are exposed as an int* array for the evaluation call. The minority class
// is passed only for two-class sets.
static void LearnerConfusion(t_Parameters *p, int *chromosome, const t_SLSet *set, int minority,
                             std::vector<std::vector<int>> *confusion)
{
  int classes = set->classes;
  std::vector<int *> rows(classes);
  for (int c = 0; c < classes; c++)
    rows[c] = (*confusion)[c].data();
  t_Measures measures;
  SingleClassifierEvaluation(p, set->x, set->n, set->labels, set->x, set->n, set->labels,
                             set->weights, set->d, chromosome, false, classes, p->chc_wrapper,
                             NULL, classes == 2 ? minority : 0, rows.data(), NULL, &measures,
                             NULL, NULL, NULL, NULL, set->lists, set->index, set->index);
}

// The multiclass measures are always filled. For two classes, the two-class measures are added
// with the minority class as the positive class. Any measure not listed in the switch exits with
// an error.
static scalar PerformanceOf(const t_Parameters *p, std::vector<std::vector<int>> &confusion,
                            int n, int minority)
{
  int classes = (int)confusion.size();
  std::vector<int *> rows(classes);
  for (int c = 0; c < classes; c++)
    rows[c] = confusion[c].data();
  t_Measures m = {};
  PrintMulticlassMeasures(rows.data(), classes, n, NULL, NULL, &m);
  if (classes == 2) {
    int other = 1 - minority;
    PrintTwoClassMeasures(NULL, NULL, &m, confusion[minority][minority], confusion[other][other],
                          confusion[other][minority], confusion[minority][other]);
  }
  switch (p->performance_measure) {
  case pfAccuracy:
    return m.accuracy;
  case pfGMean:
    return m.g_mean;
  case pfKappa:
    return m.kappa;
  case pfRecallMacro:
    return m.recall_macro;
  case pfRecallMacroGMean:
    return m.recall_macro_gmean;
  case pfAverageAccuracy:
    return m.average_accuracy;
  default:
    OnErrorExit(NOT_IMPLEMENTED, "Performance measure");
  }
}

// Selections with fewer than two classes score 0 on every output. Otherwise the fitness is the
// weighted sum of performance and reduction, or performance - 0.2 when the G-mean with ebus_gs_gm
// is set.
scalar EvaluateCHCIndividual(t_Parameters *p, int *chromosome, scalar *performance,
                             scalar *reduction, scalar **x, int n, scalar classification_weight,
                             scalar reduction_weight, const int *labels,
                             const scalar *instance_weights, int minority, cachecell **lists,
                             int d, int classes, bool local_k, const scalar *scales, int **index,
                             const int *weights)
{
  (void)instance_weights;  // the confusion counts every instance once
  if (!TwoClassesSelected(chromosome, n, labels)) {
    *performance = *reduction = 0;
    return 0;
  }
  if (p->performance_measure == pfauROC)
    OnErrorExit(NOT_IMPLEMENTED, "AUC for evaluation");
  t_SLSet set = {x, n, d, labels, classes, index, weights, lists, NULL};
  std::vector<std::vector<int>> confusion(classes, std::vector<int>(classes, 0));
  if (p->chc_wrapper == clkNN)
    KnnConfusion(p, chromosome, &set, local_k, scales, &confusion);
  else
    LearnerConfusion(p, chromosome, &set, minority, &confusion);
  *performance = PerformanceOf(p, confusion, n, minority);
  *reduction = 1 - (scalar)CountSelection(chromosome, n) / n;
  if (p->performance_measure == pfGMean && p->ebus_gs_gm)
    return *performance - 0.2;
  return reduction_weight * *reduction + classification_weight * *performance;
}

// Maps 0 to 0 and 1 to 1 for every a. The steepness a shrinks as c grows: c=0 gives a=10, and
// c=100 gives a=10·e^-2.5≈0.82, which brings the curve closer to the identity.
scalar ExponentialShaping(scalar x, scalar c)
{
  scalar a = 10 * exp(-0.025 * c);
  // tanh(a x) / tanh(a) = x (1 + O(a^2)): below 1e-8 the limit x is exact in
  // double precision, and the ratio itself turns 0/0 once a underflows.
  if (a < 1e-8)
    return x;
  return tanh(a * x) / tanh(a);
}

// For example, s=20, n=100, f=5, F=10 gives r=1-0.2·0.5=0.9, r_i=0.8 and r_f=0.5. The joint term
// is shaped with c=F·n.
scalar Fitness(const t_Parameters *p, int s, int n, int f, int F, scalar a)
{
  scalar r = 1 - ((scalar)s / n) * ((scalar)f / F);
  scalar r_i = 1 - (scalar)s / n;
  scalar r_f = 1 - (scalar)f / F;
  if (p->exponential_reduction)
    r = ExponentialShaping(r, (scalar)F * n);
  if (p->exponential_reduction_instance)
    r_i = ExponentialShaping(r_i, n);
  if (p->exponential_reduction_feature)
    r_f = ExponentialShaping(r_f, F);
  return a * p->ok_w + r_i * p->instance_reduction_weight + r_f * p->feature_reduction_weight +
         r * p->reduction_w;
}
