/*
 * Uniform draws and the helpers built on them. Each draw comes from the calling thread's own
 * stream when UseRandomStream has set one, and otherwise from the process-wide random() generator.
 * SeedRandomGenerator seeds the process generator and SeedRandomStream seeds a stream from the
 * same seed.
 */
#include "random.h"

#include <cmath>
#include <cstdlib>
#include <cstring>

// The stream the calling thread draws from, absent for the process generator.
static thread_local t_RandomStream *thread_stream = nullptr;

scalar UniformDraw(void)
{
  if (thread_stream != nullptr) {
    int32_t value;
    random_r(&thread_stream->data, &value);
    return (scalar)(value - 1) / 2147483647.0;
  }
  return (scalar)(random() - 1) / 2147483647.0;
}

int RandomIndex(int n)
{
  return (int)(UniformDraw() * n);
}

int RouletteSelection(const scalar *c, int n)
{
  // With c = {1, 3, 6} and u = 0.5, x is 3 and index 1 is chosen; the final return catches
  // rounding.
  scalar x = UniformDraw() * c[n - 1];
  for (int i = 0; i < n; i++)
    if (x <= c[i])
      return i;
  return n - 1;
}

void RandomizeVector(int *v, int n)
{
  for (int t = 0; t < n; t++) {
    int i = RandomIndex(n);
    int j = RandomIndex(n);
    int swap = v[i];
    v[i] = v[j];
    v[j] = swap;
  }
}

void RandomizeScalarVector(scalar *v, int n)
{
  for (int t = 0; t < n; t++) {
    int i = RandomIndex(n);
    int j = RandomIndex(n);
    scalar swap = v[i];
    v[i] = v[j];
    v[j] = swap;
  }
}

int PoissonRandomNumber(int lambda)
{
  scalar limit = exp(-(scalar)lambda);
  int k = 0;
  scalar p = 1;
  // Multiplies uniform draws until the product drops to e^-lambda; the number of factors less one
  // is the result.
  do {
    p *= UniformDraw();
    k++;
  } while (p > limit);
  return k - 1;
}

scalar Poisson(void)
{
  // u = 0 gives -log10(0.001) = 3; larger draws give smaller values.
  return -log10((999 * UniformDraw() + 1) / 1000);
}

// The state must outlive every later draw: random() keeps a pointer to it.
static char random_state[256];

void SeedRandomGenerator(unsigned int seed)
{
  srandom(seed);
  srand(seed);
  for (int i = 0; i < 256; i++)
    random_state[i] = (char)(random() & 0xff);
  initstate(seed, random_state, 256);
  setstate(random_state);
}

void SeedRandomStream(t_RandomStream *stream, unsigned int seed)
{
  // initstate_r reads the record's state pointer: it must start cleared.
  memset(stream, 0, sizeof *stream);
  initstate_r(seed, stream->state, sizeof stream->state, &stream->data);
}

t_RandomStream *UseRandomStream(t_RandomStream *stream)
{
  t_RandomStream *previous = thread_stream;
  thread_stream = stream;
  return previous;
}
