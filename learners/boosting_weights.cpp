// The boosting update of instance weights and the method tables of its two
// callers.
#include "learners/boosting_weights.h"

#include <cmath>
#include <cstdio>
#include <vector>

#include "core/errors.h"
#include "core/parameter_enums.h"
#include "core/random.h"

// CheckWeightRule scans entries in order and takes the first whose method matches; the order has
// no other effect.
static const t_WeightRuleEntry instance_selection_entries[] = {
  {emNoBoost, wrKeep, 0, NULL},
  {emAdaBoost, wrAdaBoost, 0, NULL},
  {emMultiBoost, wrAdaBoost, 0, NULL},
  {emMadaBoost, wrMadaBoost, 0, NULL},
  {emWagging, wrRedraw, 0, NULL},
  {emGentleBoost, wrExpMargin, 0, NULL},
  {emReweightBoost, wrReweight, 0, NULL},
  {emBagging, wrRefuse, INVALID_ARGUMENTS, "Ensemble method not valid"},
  {emRandomSubsampling, wrRefuse, INVALID_ARGUMENTS, "Ensemble method not valid"},
  {emFloatBoost, wrRefuse, NOT_IMPLEMENTED, "FloatBoost for Boosted-Based IS"},
};

static const t_WeightRuleEntry feature_selection_entries[] = {
  {emNoBoost, wrKeep, 0, NULL},
  {emAdaBoost, wrAdaBoost, 0, NULL},
  {emMultiBoost, wrAdaBoost, 0, NULL},
  {emMadaBoost, wrMadaBoost, 0, NULL},
  {emWagging, wrRedraw, 0, NULL},
  {emFloatBoost, wrExpMargin, 0, NULL},
  {emReweightBoost, wrReweight, 0, NULL},
  {emBagging, wrRefuse, INVALID_ARGUMENTS, "Ensemble method not valid"},
  {emRandomSubsampling, wrRefuse, INVALID_ARGUMENTS, "Ensemble method not valid"},
};

// The count is the array's element count, fixed at compile time; the macro is right only when
// handed an array, not a pointer.
#define TABLE(entries) {entries, (int)(sizeof(entries) / sizeof(entries[0]))}
const t_WeightRuleTable instance_selection_weight_rules = TABLE(instance_selection_entries);
const t_WeightRuleTable feature_selection_weight_rules = TABLE(feature_selection_entries);

t_WeightRule CheckWeightRule(const t_WeightRuleTable *rules, int method)
{
  for (int e = 0; e < rules->count; e++) {
    const t_WeightRuleEntry &entry = rules->entries[e];
    if (entry.method != method)
      continue;
    if (entry.rule == wrRefuse)
      OnErrorExit(entry.code, entry.message);
    return entry.rule;
  }
  OnErrorExit(INVALID_ARGUMENTS, "Boosting method not valid");
}

// Each weight becomes an independent Poisson draw; UpdateWeights normalises them afterwards.
static void RedrawWeights(scalar *w, int n)
{
  for (int q = 0; q < n; q++)
    w[q] = Poisson();
}

static void MultiplyByMarginFactor(const t_WeightingContext *context, scalar *w, int n)
{
  if (context->margins == NULL)
    OnErrorExit(INVALID_ARGUMENTS, "UpdateWeights: the weighting context gives no margins");
  // The callback must write n margins, one per weight, in the same instance order as w.
  std::vector<scalar> margin(n);
  context->margins(context->source, margin.data());
  for (int q = 0; q < n; q++)
    w[q] *= exp(-margin[q]);
}

void UpdateWeights(const t_Parameters *p, const t_WeightingContext *context, int method,
                   bool restart, scalar epsilon, const char *correct, scalar *w, int n)
{
  t_WeightRule rule = CheckWeightRule(context->rules, method);
  // Guarding epsilon < 1 avoids dividing by zero; epsilon 0.2 gives beta 0.25 and sqrt(beta) 0.5,
  // so right instances halve and wrong ones double.
  scalar beta = epsilon < 1 ? epsilon / (1 - epsilon) : 1;
  switch (rule) {
  case wrKeep:
  // Returning here skips the normalisation below; a refused method never gets here, as
  // CheckWeightRule stops first.
  case wrRefuse:
    return;
  case wrAdaBoost:
  case wrMadaBoost:
    // At epsilon 0 beta is 0, which would zero the right instances and make sqrt(1 / beta)
    // infinite; from 0.5 up beta is at least 1, so wrong instances would not gain.
    if (epsilon >= 0.5 || epsilon <= 0 || restart) {
      RedrawWeights(w, n);
      if (p->show_progress > 1 && p->verbose > 0)
        printf("Reinitializing weights with error %lf\n", epsilon);
      break;
    }
    for (int q = 0; q < n; q++)
      if (correct[q])
        w[q] *= sqrt(beta);
      else if (rule == wrAdaBoost)
        w[q] *= sqrt(1 / beta);
    break;
  case wrRedraw:
    RedrawWeights(w, n);
    break;
  case wrExpMargin:
    MultiplyByMarginFactor(context, w, n);
    break;
  case wrReweight:
    if (epsilon >= 0.5 || epsilon <= 1e-6) {
      RedrawWeights(w, n);
      break;
    }
    // Only misclassified instances shrink, by sqrt(beta) < 1, so after normalisation the right
    // ones gain relative weight.
    for (int q = 0; q < n; q++)
      if (!correct[q])
        w[q] *= sqrt(beta);
    break;
  }
  // Weights 1 and 3 become 0.25 and 0.75; if every redraw gave 0, each weight becomes 1/n.
  scalar sum = 0;
  for (int q = 0; q < n; q++)
    sum += w[q];
  for (int q = 0; q < n; q++)
    w[q] = sum > 0 ? w[q] / sum : 1.0 / n;
}
