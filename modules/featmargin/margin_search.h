#ifndef MODULES_FEATMARGIN_MARGIN_SEARCH_H
#define MODULES_FEATMARGIN_MARGIN_SEARCH_H

// The state of one margin-based feature selection, shared by its set-up and
// iterations (margin_feature_selection.cpp) and its steps
// (margin_search_steps.cpp).

#include <vector>

#include "modules/featmargin/featmargin.h"
#include "modules/featmargin/semi_cache.h"

struct t_MarginSearch {
  const t_Parameters *p;
  scalar **x;
  int n, d;
  const int *labels;
  int classes, minority;
  std::vector<int> usable;  // the features the search may select
  int features;             // their number
  bool filter;              // 1-NN over the semi-cache search
  int kind;                 // learner of the wrapper and of the performance
  int measure;              // of the floating steps: "Margin" or the performance measure

  t_SqDistanceCache cache;  // d2 NULL when not in use
  // Training rows: the whole set, or a class-stratified sample drawn anew
  // every iteration (the filter's neighbours are then the sample's rows).
  bool sample_training;
  std::vector<scalar *> tx;
  std::vector<int> tlabels;
  std::vector<char> reference;

  int *S;
  std::vector<int> life;
  std::vector<scalar> w;
  std::vector<char> hits;
  std::vector<int> prediction;
  scalar error;  // weighted error of the current selection
  // Instances by increasing weight; only the last sample_size are evaluated.
  std::vector<t_InstanceWeight> order;
  int sample_size;

  int candidates;  // evaluated per step
  bool mi_order;   // candidates by decreasing weighted mutual information
  t_DiscretisedFeatures discretised;
  t_WeightingContext context;

  // Textbook floating searches: the best performance seen at each size.
  bool textbook_floating;
  std::vector<scalar> best_of_size;

  int iteration;   // 0-based
  int chances, streak;
  int last_added, last_removed;
  bool forward_type;  // SFS, SFFS, LRS with l >= r
};

int SelectedCount(const t_MarginSearch *s);
scalar **TrainingRows(t_MarginSearch *s);
// Predictions of the filter for the current selection with `add` or `remove`
// toggled against the cache (-1: none).
void FilterPredictions(t_MarginSearch *s, int add, int remove, int *predictions);
// Weighted error of the current selection, its hit flags and (filter) its
// predictions.
void MeasureCurrentError(t_MarginSearch *s);
// Performance of the current selection by measure.
scalar SelectionPerformance(t_MarginSearch *s, int measure);
// Seconds since start on standard error when "Time all" is set.
void ReportTime(const t_Parameters *p, const char *what, long start);

// The forward and backward steps of one iteration.
void ForwardSteps(t_MarginSearch *s, int steps);
void BackwardSteps(t_MarginSearch *s, int steps);
// The conditional steps of the textbook floating searches, after SFFS's
// inclusion (removing) or SFBS's exclusion (adding): the feature whose
// change leaves the best performance is changed while that beats the best
// selection of the new size seen so far.
void TextbookFloatingSteps(t_MarginSearch *s, bool removing);

#endif
