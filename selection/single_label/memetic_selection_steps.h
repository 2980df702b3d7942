#ifndef SELECTION_SINGLE_LABEL_MEMETIC_SELECTION_STEPS_H
#define SELECTION_SINGLE_LABEL_MEMETIC_SELECTION_STEPS_H

#include <functional>

#include "core/parameters.h"
#include "core/types.h"

// Fitness of a chromosome; writes its performance and reduction.
typedef std::function<scalar(const int *chromosome, scalar *ok, scalar *reduction)>
  t_ChromosomeEvaluation;

// The training set that the evolutionary selection works on.
struct t_MemeticSet {
  scalar **x;
  int n;
  int d;
  const int *labels;
  int classes;
  int minority;
  const scalar *scales;  // per-instance distance scales or absent
  int **index;           // sparse index lists or absent
  scalar **distances;    // n x n or absent
  cachecell **lists;     // neighbour lists or absent
  const int *weights;    // input weights or absent
};

// Boosting-based selection run on a copy of the chromosome's n selection
// genes, forward when u < 0.5 and backward otherwise, with ratio u; the
// parameter record is not changed. evaluate receives those n genes only (a
// caller with local-k genes adds its own). The copy replaces the selection
// genes, and the fitness, performance and reduction, when its fitness is not
// lower; the genes after the first n are never touched. Returns true when it
// did.
bool BoostBasedMutation(const t_Parameters *p, const t_MemeticSet *set, scalar u,
                        int *chromosome, scalar *fitness, scalar *ok, scalar *reduction,
                        const t_ChromosomeEvaluation &evaluate);

// New local-k genes (chromosome[n .. 2n-1]) from OptimalLocalK. With
// no_selection_draw below "Local k mutation with no selection" they are
// recomputed for every instance and the chromosome is re-evaluated;
// otherwise a copy with genes computed for its selected instances replaces
// the chromosome when its fitness is not lower, and *increment receives the
// fitness gain (0 when not replaced). Returns true when the chromosome
// changed.
bool LocalKMutation(t_Parameters *p, const t_MemeticSet *set, scalar no_selection_draw,
                    bool first_call, int *chromosome, scalar *fitness, scalar *ok,
                    scalar *reduction, const t_ChromosomeEvaluation &evaluate,
                    scalar *increment);

#endif
