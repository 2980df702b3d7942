#ifndef SELECTION_CHC_H
#define SELECTION_CHC_H

#include <vector>

#include "core/hash_table.h"
#include "core/parameters.h"
#include "core/types.h"
#include "metrics/ml_metrics.h"
#include "multilabel/ml_classifier.h"
#include "multilabel/mlknn.h"

// One individual of the CHC search: its chromosome (n multiplicities, or L
// rows of n 0/1 genes in per-label mode), its evolved neighbour counts
// ("LAML-kNN maximum number of clusters" rows of L counts; row 0 entry 0 is
// the ML-kNN k), its evolved cluster count and its scores.
struct t_CHCIndividual {
  int *genes;
  int **ks;
  int clusters;
  scalar fitness;
  scalar performance;
};

// What every evaluation of one CHC run shares. During a parallel batch all of
// it is read-only except the hash table (guarded inside the fitness) and the
// records, one per thread.
struct t_CHCContext {
  const t_Parameters *p;
  const t_MLTrainingSet *train;
  cachecell **cache;
  t_HashTable *table;             // NULL without "ML Use hash table"
  const t_MLMetrics *reference;   // NULL unless "Fitness as ratio"
  int method;
  int n, L, len;                  // len = n, or n L per label
  bool per_label;
  int K;                          // largest k the records hold
  int rows;                       // rows of the neighbour-count matrix
  std::vector<t_MLClassifier> records;  // one per OpenMP thread
  std::vector<int> kmeans_seeds;  // LAML-kNN: where every clustering of the run starts
  long evaluations;               // calls of the fitness so far
  scalar ks_increment;            // fitness gained by the per-label k optimisations
  int ks_optimisations;
};

// Where a search's result goes: the flat or per-label selection and, when
// given, the per-label and per-cluster neighbour counts.
struct t_CHCOutputs {
  int *selection;
  int **label_selection;
  int *ks;
  int **la_ks;
};

// Figures of one generation, for whoever watches the search.
struct t_CHCGenerationReport {
  int generation;
  scalar best_fitness;       // best of the population after survival
  scalar best_performance;
  int best_k;
  int threshold;             // incest threshold after this generation
  int children;
  bool restarted;
  long evaluations;
  scalar overall_performance;  // best performance seen in the run, -1 when not tracked
};

typedef void (*t_CHCObserverFunction)(void *context, const t_CHCGenerationReport *report);

struct t_CHCObserver {
  t_CHCObserverFunction function;
  void *context;
};

// CHC search for a subset of the training set (flat selection, or one row per
// label under "ML instance selection per label") together with the
// classifier's neighbour count. Fills selection (n entries) or
// label_selection (L rows of n), and ks / la_ks when given; writes "ML-kNN k"
// and "LAML-kNN number of clusters" into the parameter record. Returns the
// number of selected genes (flat) or of selected (label, instance) pairs;
// generations receives the generations performed. initial_population, when
// given, holds "Population size" chromosomes that replace the random start.
// Evaluations run in parallel over individuals; with one seed the result does
// not depend on the number of threads.
int CHCInstanceSelectionForML(t_Parameters *p, const t_MLTrainingSet *train, scalar mean_ir,
                              const scalar *ir_lbl, int *selection, int **label_selection,
                              int **initial_population, int *ks, int method, int **la_ks,
                              int *generations, const t_CHCObserver *observer = NULL);

// Trains the method on every instance, classifies the training set through
// the cache, prints the metric report (empty name) into the output file and
// keeps its values in reference.
void GetPerformanceWithAllInstances(const t_Parameters *p, int method,
                                    const t_MLTrainingSet *train, cachecell **cache,
                                    t_MLMetrics *reference);

// Start and end steps shared with the searches CHC hands over to and with
// differential evolution.

// The context of one run with the method over the training set: no cache,
// table or reference yet; K and the records are the caller's to set.
void SetUpContext(const t_Parameters *p, const t_MLTrainingSet *train, int method,
                  t_CHCContext *x);
// One classifier record per OpenMP thread, of capacity x->K.
void CreateEvaluationRecords(t_CHCContext *x);
void FreeEvaluationRecords(t_CHCContext *x);
// The neighbours cache when "Use neighbors cache" is set and it takes less
// than 256 GB (announce: its size on standard output at "Show progress" > 0);
// otherwise NULL, which leave-one-out evaluation refuses.
cachecell **BuildNeighboursCache(const t_Parameters *p, const t_MLTrainingSet *train,
                                 bool announce = true);
// "ML CHC initialization probability"; under multi-selection with
// "Multi-selection adjust initial percentage" divided by the mean
// multiplicity, both values printed into the output file.
scalar InitialProbability(const t_Parameters *p);
// Draws the rows x L neighbour counts within the k range, then the cluster count.
void DrawHyperParameters(const t_Parameters *p, t_CHCIndividual *ind, int rows, int L);
// The outputs and the parameter record take the individual's selection and
// hyper-parameters.
void WriteOutputs(t_Parameters *p, const t_CHCContext *x, const t_CHCIndividual *ind,
                  const t_CHCOutputs *out);
// Evaluates the individuals side by side, each thread with its own record and
// with x's table when it has one. Nothing inside draws a random number, so the
// outcome does not depend on how the individuals are shared out.
void EvaluateIndividuals(t_CHCContext *x, t_CHCIndividual *const *individuals, int count);

// Initialisers (h = "ML-kNN maximum k" / 2). Each draws in gene order.

// A balanced sample of the instances with and without label l, each kept with
// probability p; with multiplicities, a kept instance of the smaller group
// gets 1 .. h-1 copies.
void MultiSelectionIndividulaWithRandomUndersampling(int *genes, int l, scalar prob,
                                                     bool multiplicities,
                                                     const t_MLTrainingSet *train, int K);
// Gene i kept with probability (labels of i / L) p, with 1 .. h-1 copies.
void MultiSelectionIndividulaWithCardinality(int *genes, scalar prob,
                                             const t_MLTrainingSet *train, int K);
// Gene kept with probability p; its multiplicity m in 0 .. h drawn with
// weight proportional to 1/m.
void MultiSelectionWithRoulette(int *genes, int n, scalar prob, int K);

// Local operators on one individual, none of which draws a random number.

// Evaluates the individual as it stands (hash table optional) with the record.
scalar EvaluateCHCIndividual(t_CHCContext *x, t_CHCIndividual *ind, t_MLClassifier *c,
                             bool use_table, scalar *performance);
// Lowers every multiplicity above 1 to 1 in gene order, keeping a change that
// raises the fitness strictly. Evaluated without the hash table. Returns the
// number of evaluations.
int MultiSelectionMutation(t_CHCContext *x, t_CHCIndividual *ind, t_MLClassifier *c);
// Tries every k of ["ML-kNN minimum k", "ML-kNN maximum k"] (in parallel) and
// keeps the first strictly fitter one.
void kMemeticMutation(t_CHCContext *x, t_CHCIndividual *ind);
// Per-label chromosomes: removes each candidate instance from every label
// row, keeping the removal unless the fitness falls. candidates are the
// instances drawn for a try, in order. Returns the number of evaluations.
int PartialSelectionMutation(t_CHCContext *x, t_CHCIndividual *ind, t_MLClassifier *c,
                             const std::vector<int> &candidates);
// Per-label chromosomes: one drawn label's row is replaced by what a
// single-label instance selection algorithm ("Instance selection
// algorithm", or one drawn with "Random IS algorithm") selects on the
// two-class problem of that label; the individual is re-evaluated. Draws
// random numbers. Returns the number of evaluations.
int OneLabelSelectionMutation(t_CHCContext *x, t_CHCIndividual *ind);
// Stops the run when an algorithm that operator may run lacks a setting it
// needs, or cannot select from a row.
void CheckOneLabelSelection(const t_Parameters *p, const t_MLTrainingSet *train);

#endif
