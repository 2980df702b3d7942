#ifndef MODULES_FEATMARGIN_FEATMARGIN_H
#define MODULES_FEATMARGIN_FEATMARGIN_H

// Margin-based feature selection (library featmargin): a sequential search
// (SFS, SBS, LRS, SFFS, SFBS by "Heuristic search") in which every candidate
// feature is scored by the weighted error of a classifier, and the instance
// weights follow a boosting rule ("MABUSE FS ensemble method") after every
// accepted step. With "MABUSE FS classifier: k-NN" and "k-NN k: 1" the
// classifier is the leave-one-out 1-NN rule over a cache of squared
// distances (the filter form); any other learner of the framework is trained
// on each candidate selection (the wrapper form).
//
// Data: x holds n dense rows of d values, labels one class per instance in
// 0 .. classes-1. A selection S holds one int per feature, 1 = selected.
// Progress goes to standard output ("Show progress"), timings to standard
// error ("Time all") and the lines "@Feature ranking time" and "Time limit ..."
// to p->out_file. The parameter record is only read.

#include <cstdint>
#include <vector>

#include "core/parameters.h"
#include "core/types.h"
#include "learners/boosting_weights.h"

// ---------------------------------------------------------------------------
// Entry points

// Selects features of n rows for a job of a caller (a worker of the strata
// farm, the Python package, the driver featmargin_run): seeds the random
// generator with seed, runs MarginBasedFeatureSelection from the empty (or,
// for backward searches, the full) selection over the features of the
// subspace and writes 1 into selected[f] for every chosen feature, 0 for the
// others (d entries). subspace lists subspace_size distinct feature numbers
// 0 .. d-1, in any order, or is absent for all d features; features outside
// it are never selected and the rows are not copied. The minority class of
// the two-class measures is the class with the fewest instances (the first
// of equal ones). Returns the number of selected features. The random
// generator is shared: call it from one thread at a time.
int SelectFeaturesByMargin(const t_Parameters *p, scalar **x, int n, const int *labels, int d,
                           int classes, const int *subspace, int subspace_size, unsigned int seed,
                           int *selected);

// The same without seeding: the draws come from the calling thread's
// generator as it stands (a stream of core/random.h for a caller that selects
// in parallel threads, as the strata farm's jobs do).
int SelectFeaturesByMarginUnseeded(const t_Parameters *p, scalar **x, int n, const int *labels,
                                   int d, int classes, const int *subspace, int subspace_size,
                                   int *selected);

// The search over all d features. S: d ints, read as the start when
// start_from_S is set (otherwise the search starts empty, or full for the
// backward searches), and receiving the best selection seen. minority: the
// minority class of "GMean". context: what the weight updates are handed;
// absent, the feature-selection table of learners/boosting_weights.h with
// the learner's margins (FloatBoost). A context without margins gets the
// learner's. Returns the number of features of the best selection.
// Stops the run (code 6) for data without instances or features, a feature
// life below 1 or an ensemble method the search does not have, and (code 1)
// for a weighted sampling ratio below 1 with the wrapper form or with
// "Margin" as performance.
int MarginBasedFeatureSelection(const t_Parameters *p, int *S, scalar **x, int n,
                                const int *labels, int d, int classes, int minority,
                                bool start_from_S, const t_WeightingContext *context);

// The same over the features of a subspace (absent: all d).
int MarginBasedFeatureSelectionInSubspace(const t_Parameters *p, int *S, scalar **x, int n,
                                          const int *labels, int d, int classes, int minority,
                                          bool start_from_S, const t_WeightingContext *context,
                                          const int *subspace, int subspace_size);

// The stop rule, after `iteration` finished iterations, with `selected` of
// `features` features selected: stop at 10 * features iterations; stop when
// every feature is selected (SFS, SFFS, LRS with "Plus l" >= "Minus r") or at
// most one (the other searches); go on while fewer than "MABUSE FS minimum
// selected percentage" * features are selected; then stop when chances
// exceed "MABUSE FS second chances" or the streak exceeds "MABUSE FS/SIFS2
// maximum losing streak" (a limit of 0 does not count; with both 0, at the
// first lost iteration).
bool MarginBasedFeatureSelectionStop(const t_Parameters *p, int selected, int chances, int streak,
                                     int features, int iteration);

// ---------------------------------------------------------------------------
// Squared-distance cache

// d2[i][j]: squared Euclidean distance of rows i and j over the features
// added so far (minus those removed). Absent (d2 NULL) when not in use.
struct t_SqDistanceCache {
  scalar **d2;
  int n;
};

// Bytes the cache of n instances takes, (n² + n) · 8, in 64 bits.
uint64_t SqDistanceCacheBytes(int64_t n);
// Whether that is at most 32 GB (2^30 bytes a GB).
bool SqDistanceCacheFits(int64_t n);
// An n × n cache of zeros (no feature yet). Allocation failures stop the run
// (code 4).
void ReserveAndInitializeCache(t_SqDistanceCache *cache, int n);
// Fills the cache with the squared distances over the features set in S
// (d entries), in ascending feature order.
void InitializaCacheToActualSqDistance(t_SqDistanceCache *cache, scalar **x, const int *S, int d);
// Adds (sign +1) or subtracts (sign -1) feature f's squared differences:
// n² additions.
void UpdateCache(t_SqDistanceCache *cache, scalar **x, int f, int sign);
void ReleaseCache(t_SqDistanceCache *cache);

// ---------------------------------------------------------------------------
// Semi-cache search: the leave-one-out (or fold-wise) 1-NN rule

// An instance with its weight; CompareWeight orders them by increasing
// weight (qsort comparator), equal weights by instance number.
struct t_InstanceWeight {
  int instance;
  scalar weight;
};
int CompareWeight(const void *a, const void *b);

// Predicts each instance i by the class of its nearest instance j in another
// fold (the first of equal distances); predictions[i] is -1 when no such j
// exists, which counts as a wrong prediction. With one fold every instance
// is its own fold (leave-one-out); otherwise each instance's fold is drawn
// uniformly from 0 .. folds-1 on every call. Distances: with a cache, the
// cached squared distance plus (for add >= 0) or minus (for remove >= 0) the
// squared difference in that feature; without one, the squared distance over
// the features set in S (the caller sets or clears the feature in S).
void NearestNeighborWithSemiCache(scalar **x, const int *S, int n, int d, const int *labels,
                                  const t_SqDistanceCache *cache, int *predictions, int add,
                                  int remove, int folds);
// The same for the sample_size heaviest instances of order (n records sorted
// by CompareWeight) only; the others are predicted as their own class.
void NearestNeighborWithSemiCacheWihtWeights(scalar **x, const int *S, int n, int d,
                                             const int *labels, const t_SqDistanceCache *cache,
                                             int *predictions, int add, int remove, int folds,
                                             const t_InstanceWeight *order, int sample_size);
// Sets hits[i] to whether predictions[i] is labels[i] and returns the summed
// weight of the wrong predictions.
scalar GetFilterWeightedError(int n, const int *labels, char *hits, const scalar *w,
                              const int *predictions);
// Mean over the instances of the leave-one-out 1-NN margin
// (d_miss - d_hit) / (d_miss + d_hit), d_hit and d_miss the Euclidean
// distances to the nearest other instance of the same and of another class
// (with the cache ± one feature as above). An instance with no other
// instance of its class scores -1, one with no instance of another class +1,
// one with both distances 0 scores 0.
scalar NearestNeighborMarginWithSemiCache(scalar **x, const int *S, int n, int d,
                                          const int *labels, const t_SqDistanceCache *cache,
                                          int add, int remove);

// ---------------------------------------------------------------------------
// Feature information

// Each listed feature discretised ("Discretizer": FAYYAD supervised cuts or
// WPKID equal-frequency intervals; NONE stops the run, code 6, "Information
// gain needs discretization method").
struct t_DiscretisedFeatures {
  int n = 0;
  std::vector<int> feature;    // feature numbers, in the order given
  std::vector<int> intervals;  // per listed feature
  std::vector<int> bin;        // bin[k * n + i]: interval of instance i in listed feature k
};
void DiscretiseFeatures(const t_Parameters *p, scalar **x, int n, const int *labels, int classes,
                        const int *features, int count, t_DiscretisedFeatures *out);
// Mutual information in bits of listed feature k's interval with the class,
// with the instances weighted by w (n weights of any positive sum; absent:
// equal weights).
scalar WeightedMutualInformation(const t_DiscretisedFeatures *discretised, int k,
                                 const int *labels, int classes, const scalar *w);

// A feature with its ranking score; CompareRankingScore orders them by
// decreasing score, equal scores by feature number (qsort comparator).
struct t_FeatureScore {
  int feature;
  scalar score;
};
int CompareRankingScore(const void *a, const void *b);
// ranking[k] = (features[k], mutual information of its discretised values
// with the class), unsorted.
void FeatureRankingAlgorithm(const t_Parameters *p, scalar **x, int n, const int *labels,
                             int classes, const int *features, int count,
                             t_FeatureScore *ranking);

// ---------------------------------------------------------------------------
// Weighted error and performance of a selection

// Trains the learner of the kind on the training rows (tx, tn, tlabels)
// restricted to the features of S ("Cross-validate hyper-parameters" tunes
// it first), classifies every instance of x, sets hits and returns the
// summed weight w of the wrongly classified ones.
scalar GetWeightedErrorFS(const t_Parameters *p, int kind, const int *S, scalar **x, int n,
                          const int *labels, int d, int classes, scalar **tx, int tn,
                          const int *tlabels, const scalar *w, char *hits);

// Performance of a selection by measure (t_PerformanceMeasure). With
// use_predictions (the filter's predictions) and a measure other than
// "Margin", a confusion matrix [class][prediction] over the sample_size
// heaviest instances of order (all n when order is absent); otherwise the
// learner trains on the training rows and classifies every instance. A
// prediction of -1 counts in its class's row only. "Accuracy": trace /
// count; "GMean" (two classes, else code 6): sqrt of the rates of the other
// class and the minority class, a rate of an empty row 0; "Kappa": (trace·n
// − Σ row·column) / (n² − Σ row·column), 0 when the denominator is at most
// 1e-6; "Margin": the learner's mean margin over every instance. auROC,
// auPRC, RecallMacro and RecallMacroGMean stop the run (code 1); other
// measures give 0. A weighted sample smaller than n stops the run (code 1)
// where the learner must classify.
scalar SubspaceUnweightedPerformance(const t_Parameters *p, int kind, const int *S,
                                     const int *labels, int n, int classes, scalar **x, int d,
                                     int measure, int minority, scalar **tx, int tn,
                                     const int *tlabels, bool use_predictions,
                                     const int *predictions, const t_InstanceWeight *order,
                                     int sample_size);
// Stops the run, as the performance would, for a measure that the selection
// cannot use with these classes.
void CheckSubspaceMeasure(int measure, int classes);

// ---------------------------------------------------------------------------
// FloatBoost's conditional exclusion

// With more than one feature selected, removes selected features (never
// just_added, only features with life left) while the best removal keeps
// the performance at least at the reference: the performance of S at the
// start, then of each accepted removal (the last of equal ones wins). The
// performance is NearestNeighborMarginWithSemiCache with "MABUSE FS
// conditional exclusion with margin", else SubspaceUnweightedPerformance by
// "MABUSE FS Performance measure" (the filter's predictions with filter
// set). Each removal decrements the feature's life, updates *selected and
// the cache; predictions are recomputed when anything was removed. The
// training rows are rows of x (the whole x, or a sample of its rows: the
// filter's neighbours are then taken from the sample). Returns the number
// of features removed.
int ConditionalExclusionMarginBasedFS(const t_Parameters *p, int *S, int *selected, scalar **x,
                                      int n, int d, const int *labels, int classes, int minority,
                                      scalar **tx, int tn, const int *tlabels, bool filter,
                                      int *predictions, t_SqDistanceCache *cache, int *life,
                                      int just_added, const t_InstanceWeight *order,
                                      int sample_size);

#endif
