#ifndef CORE_RANDOM_H
#define CORE_RANDOM_H

#include <cstdlib>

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

// A generator of its own for a piece of work whose draws must not depend on
// the thread that runs it or on what other threads draw: the same C library
// generator (random_r) on a 256-byte state of its own, so a stream seeded with
// s draws what the process generator draws after SeedRandomGenerator(s).
struct t_RandomStream {
  random_data data;
  char state[256];
};
void SeedRandomStream(t_RandomStream *stream, unsigned int seed);
// Makes every draw of the calling thread come from the stream (absent: from
// the process generator again) and returns the stream used before. Threads
// that a parallel region starts draw from the process generator.
t_RandomStream *UseRandomStream(t_RandomStream *stream);

#endif
