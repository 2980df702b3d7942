#ifndef LEARNERS_BOOSTING_WEIGHTS_H
#define LEARNERS_BOOSTING_WEIGHTS_H

#include "core/parameters.h"
#include "core/types.h"

// The boosting update of instance weights shared by the sequential searches
// that score their steps by a weighted error (the boosting-based instance
// selection and the margin-based feature selection). Each caller names what
// every ensemble method does in a table of its own: the two searches treat
// GentleBoost and FloatBoost in opposite ways.

// What an ensemble method does to the weights.
enum t_WeightRule {
  wrKeep,       // unchanged (and not normalised)
  wrAdaBoost,   // redraw when the error is >= 0.5, <= 0 or a restart is due; otherwise
                // right instances * sqrt(beta), wrong ones * sqrt(1 / beta)
  wrMadaBoost,  // as wrAdaBoost, but only the right instances change
  wrRedraw,     // every weight drawn anew (Poisson)
  wrExpMargin,  // each weight * e^-margin, the margin of its instance from the context
  wrReweight,   // redraw when the error is >= 0.5 or <= 1e-6; otherwise wrong ones * sqrt(beta)
  wrRefuse      // the run stops with the entry's code and message
};

struct t_WeightRuleEntry {
  int method;  // t_EnsembleMethod
  t_WeightRule rule;
  int code;             // wrRefuse only
  const char *message;  // wrRefuse only
};

// A caller's table. A method that it does not list stops the run with code 6,
// "Boosting method not valid".
struct t_WeightRuleTable {
  const t_WeightRuleEntry *entries;
  int count;
};

// The boosting-based instance selection: GentleBoost by the k-NN margin,
// FloatBoost refused (code 1).
extern const t_WeightRuleTable instance_selection_weight_rules;
// The margin-based feature selection: FloatBoost by the learner's margin,
// GentleBoost not a boosting method of it (code 6).
extern const t_WeightRuleTable feature_selection_weight_rules;

// Fills margins[q] for every instance q of the weighted set: the margin of
// q's true class under the caller's current model.
typedef void (*t_InstanceMargins)(void *source, scalar *margins);

// What a weight update is handed besides the weights: the caller's table and,
// for wrExpMargin, where the margins come from.
struct t_WeightingContext {
  const t_WeightRuleTable *rules;
  t_InstanceMargins margins;  // may be absent when no method of the table needs it
  void *source;               // handed to margins
};

// The rule of a method in a table; stops the run (the entry's code and
// message, or code 6 "Boosting method not valid") when the method is refused
// or missing.
t_WeightRule CheckWeightRule(const t_WeightRuleTable *rules, int method);

// Updates the n weights w after a step with weighted error epsilon; correct[q]
// is non-zero for the instances the step classifies right. beta is
// epsilon / (1 - epsilon). Redrawing prints "Reinitializing weights with
// error %lf" on standard output when "Show progress" is above 1 and
// "Verbose" above 0. Afterwards the weights are divided by their sum (1/n each
// when the sum is not positive), except under wrKeep.
void UpdateWeights(const t_Parameters *p, const t_WeightingContext *context, int method,
                   bool restart, scalar epsilon, const char *correct, scalar *w, int n);

#endif
