#ifndef SELECTION_SUBPOPULATIONS_H
#define SELECTION_SUBPOPULATIONS_H

#include <vector>

#include "core/hash_table.h"
#include "core/parameters.h"
#include "core/types.h"
#include "multilabel/mlknn.h"

// The per-label subpopulations of cooperative coevolution. Subpopulation l
// holds 2S subindividuals of n 0/1 genes (slots S .. 2S-1 take the children
// of a generation); genes[l][slot] is the array of one subindividual, so that
// genes can be handed to the merge of a combination as it stands.
struct t_Subpopulations {
  int L = 0, S = 0, n = 0;
  std::vector<std::vector<int>> storage;        // L * 2S rows of n genes
  std::vector<std::vector<int *>> slot_rows;    // per label its 2S rows
  std::vector<int **> label_rows;               // per label slot_rows[l].data()
  int ***genes = nullptr;                       // label_rows.data()
  std::vector<std::vector<scalar>> fitness;     // L x 2S
  std::vector<std::vector<scalar>> accuracy;    // L x 2S, one-label performance
  std::vector<scalar *> accuracy_rows;          // per label accuracy[l].data()
  std::vector<std::vector<scalar>> difference;  // L x 2S, last difference term
  std::vector<std::vector<char>> elite;         // L x S, used by an elite combination
  std::vector<int> threshold;                   // incest threshold d_l
  std::vector<scalar> relevance;                // mean difference term of slots 0 .. S-1
  std::vector<t_HashTable> tables;              // one-label performance by genes, when used
  std::vector<int> hits;                        // successful searches per table
};

// The population of combinations the subpopulations are scored against:
// slots rows of L entries (an entry names subindividual e of its label when
// e >= 0; a negative entry -e-1 names none, remembering e), with the evolved
// neighbour count and quorum threshold of each. Only slots 0 .. size-1 count.
struct t_CombinationView {
  int size = 0;
  int **rows = nullptr;
  const int *ks = nullptr;
  const scalar *qs = nullptr;
  const scalar *fitness = nullptr;
};

// What every evaluation of one cooperative run shares; read-only while
// evaluations run side by side, except the tables (guarded inside).
struct t_CCContext {
  const t_Parameters *p;
  const t_MLTrainingSet *train;
  cachecell **cache;
  int method;
  t_HashTable *table;         // the population's, or NULL
  t_Subpopulations *sub;
  t_CombinationView population;  // size 0 without a population
  bool weighted;              // quorum weighed by the subindividuals' accuracies
  long *evaluations;          // calls of the multi-label fitness (counted atomically)
};

// Counts one call of the multi-label fitness.
void CountEvaluation(const t_CCContext *x);
// The multi-label fitness of one flat selection with ML-kNN's k (counted).
scalar EvaluateFlat(const t_CCContext *x, const int *selection, int k, scalar *performance);
// 0 .. n-1 in a random order.
std::vector<int> ShuffledList(int n);

// The six weights of a subindividual's fitness.
struct t_SubpopulationWeights {
  scalar fitness, isolated, difference, substitution, reduction, one_label;
};

// Allocates the L subpopulations of 2S slots and fills slots 0 .. S-1:
// balanced by undersampling, by undersampled pairs, or every gene kept with
// "Subpopulations CHC initialization probability". Thresholds n / factor,
// relevance 1, tables when "ML Use hash table".
void InitializeSubpopulations(const t_Parameters *p, t_Subpopulations *sub,
                              const t_MLTrainingSet *train);
void FreeSubpopulations(t_Subpopulations *sub);

// Fitness of subindividual slot of label l (its genes as they stand):
// weighted sum of the mean fitness of the combinations naming it, its
// fitness as the whole selection, the loss of fitness of those combinations
// without it (difference, written to *difference; kept when none names it)
// and with a substitute (substitutes[j]: the substitute for combination j),
// its reduction and its one-label performance (written to *accuracy when
// asked). Combinations are scored on private copies, so labels may be scored
// side by side. Draws no random number.
scalar EvaluateSubindividualFitness(const t_CCContext *x, const t_SubpopulationWeights *w, int l,
                                    int slot, const int *substitutes, scalar *difference,
                                    scalar *accuracy);

// One CHC generation of each listed subpopulation: crossover of incest-free
// pairs, evaluation of children and parents, DROP3 / OSS local searches,
// survival that never replaces elite members, restart on stagnation and the
// relevance update. Every random draw is made before the parallel loops,
// label after label in list order, so the outcome does not depend on the
// number of threads; the subpopulations' evaluations run side by side, each
// with slots evaluated in a nested parallel loop.
void PerformGeneration(t_CCContext *x, const std::vector<int> &labels);

// The one-label performance of every subindividual 0 .. S-1 of every label
// into sub->accuracy (weighted quorum).
void EvaluateSubpopulationAccuracies(t_CCContext *x);

// Threads of the outer and the nested loops: together no more than the
// threads asked for, and never above twice the machine's cores.
void NestedThreads(int items, int *outer, int *inner);

// A negative entry -e-1 names no subindividual; absent entry for e.
inline int AbsentEntry(int e) { return -e - 1; }

#endif
