#ifndef CORE_RANDOM_H
#define CORE_RANDOM_H

#include "types.h"

// The toolkit's one uniform draw, (random() - 1) / 2147483647; an index over n
// is the truncation of UniformDraw() * n, always within 0 .. n-1.
scalar UniformDraw(void);
// Index draw over n: trunc(UniformDraw() * n).
int RandomIndex(int n);

// Smallest i with x <= c[i] for x = u * c[n-1], at most n-1 (c cumulative).
int RouletteSelection(const scalar *c, int n);
// n random transpositions: the system's shuffle.
void RandomizeVector(int *v, int n);
void RandomizeScalarVector(scalar *v, int n);
int PoissonRandomNumber(int lambda);
scalar Poisson(void);

// Seeds the C library generators as the driver does: srandom and srand with
// the seed, a 256-byte state filled from random(), initstate and setstate.
void SeedRandomGenerator(unsigned int seed);

#endif
