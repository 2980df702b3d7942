#ifndef SEARCH_DIFFERENTIAL_OPERATORS_H
#define SEARCH_DIFFERENTIAL_OPERATORS_H

#include "core/types.h"

// Operators of differential evolution on real genes; draws through UniformDraw.

// mutant = base + F (a - b), element by element, each clamped to [lo, hi].
void DifferentialMutation(scalar *mutant, const scalar *base, const scalar *a, const scalar *b,
                          int n, scalar F, scalar lo, scalar hi);
// Binomial crossover: j_rand is drawn over n, then every element draws; the
// trial takes the mutant's element when its draw is below CR or it is j_rand,
// else the target's, clamped to [lo, hi].
void Recombination(scalar *trial, const scalar *target, const scalar *mutant, int n, scalar CR,
                   scalar lo, scalar hi);

#endif
