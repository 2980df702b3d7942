#ifndef SELECTION_SINGLE_LABEL_STRATUM_SELECTION_H
#define SELECTION_SINGLE_LABEL_STRATUM_SELECTION_H

#include "core/parameters.h"
#include "core/types.h"

// Instance selection on one part of a large training set (a stratum, or a
// stratum restricted to a subspace of its features), done the same way
// wherever it runs: in the process that holds the whole set, in a worker
// process of the strata farm, one part after another or many at once.

// One part of the set: its rows (dense rows of d values, or sparse rows with
// their index lists numbered 1..d), one class each in 0..classes-1. stratum
// and subspace name the part; minority is the class the imbalance methods
// protect; ratio is the share RANDOM keeps.
struct t_StratumJob {
  int stratum;
  int subspace;
  scalar **x;
  int n;
  int d;
  const int *labels;
  int classes;
  int **index;
  int minority;
  scalar ratio;
};

// The seed of the part (stratum, subspace) of a run seeded with seed: a mix
// of the three numbers, so neighbouring parts get unrelated draws and part
// (0, 0) does not repeat the run's own draws.
unsigned int JobSeed(int seed, int stratum, int subspace);

// Runs p->is_algorithm ("Instance selection algorithm", with its settings and
// learner) on the part and writes its selection into selection (n entries,
// 1 kept, 0 left out); returns the number kept. Every draw comes from a
// generator of its own seeded with JobSeed(p->seed, stratum, subspace), so
// the result depends on nothing but the settings and the part: not on the
// thread, the process or the order in which parts are done. The record is
// only read (the algorithm works on a copy), so parts may be selected in
// parallel. Settings the algorithm cannot run with stop the run as
// InstanceSelectionAlgorithm does; SMOTE, which replaces the set instead of
// selecting from it, stops it with code 1.
int SelectStratumInstances(const t_Parameters *p, const t_StratumJob *job, int *selection);

// The class with the fewest of the n instances, the first of equals.
int SmallestClass(const int *labels, int n, int classes);

#endif
