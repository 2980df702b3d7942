/*
 * Differential evolution's mutation and binomial crossover on real vectors, with every result
 * element clamped into [lo, hi].
 */
#include "search/differential_operators.h"

#include "core/random.h"
#include "search/genetic_operators.h"

void DifferentialMutation(scalar *mutant, const scalar *base, const scalar *a, const scalar *b,
                          int n, scalar F, scalar lo, scalar hi)
{
  for (int i = 0; i < n; i++)
    mutant[i] = AssignWithinBoundsScalar(lo, base[i] + F * (a[i] - b[i]), hi);
}

void Recombination(scalar *trial, const scalar *target, const scalar *mutant, int n, scalar CR,
                   scalar lo, scalar hi)
{
  int j_rand = RandomIndex(n);
  for (int i = 0; i < n; i++) {
    // Even with CR at 0 the element at j_rand is taken from the mutant, whatever its draw.
    bool crossed = UniformDraw() < CR || i == j_rand;
    trial[i] = AssignWithinBoundsScalar(lo, crossed ? mutant[i] : target[i], hi);
  }
}
