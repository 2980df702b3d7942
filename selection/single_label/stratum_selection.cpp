// Instance selection on one part of a training set, with draws of its own.
#include "selection/single_label/stratum_selection.h"

#include <cstdint>
#include <memory>
#include <vector>

#include "core/errors.h"
#include "core/memory.h"
#include "core/parameter_enums.h"
#include "core/random.h"
#include "selection/single_label/sl_selection.h"

// One round of splitmix64's finaliser: every input bit reaches every output bit.
static uint64_t Mix(uint64_t z)
{
  z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9ULL;
  z = (z ^ (z >> 27)) * 0x94d049bb133111ebULL;
  return z ^ (z >> 31);
}

unsigned int JobSeed(int seed, int stratum, int subspace)
{
  uint64_t z = Mix((uint32_t)seed + 0x9e3779b97f4a7c15ULL);
  z = Mix(z ^ ((uint64_t)(uint32_t)stratum << 32 | (uint32_t)subspace));
  return (unsigned int)(z >> 32);
}

int SmallestClass(const int *labels, int n, int classes)
{
  std::vector<int> counts(classes > 0 ? classes : 1, 0);
  for (int i = 0; i < n; i++)
    counts[labels[i]]++;
  int smallest = 0;
  for (int c = 1; c < classes; c++)
    if (counts[c] < counts[smallest])
      smallest = c;
  return smallest;
}

// Restores the thread's former generator however the selection ends.
struct t_StreamInUse {
  t_RandomStream *previous;
  explicit t_StreamInUse(t_RandomStream *stream) : previous(UseRandomStream(stream)) {}
  ~t_StreamInUse() { UseRandomStream(previous); }
};

int SelectStratumInstances(const t_Parameters *p, const t_StratumJob *job, int *selection)
{
  if (p->is_algorithm == iSMOTE)
    OnErrorExit(NOT_IMPLEMENTED,
                "SelectStratumInstances: SMOTE replaces the set and gives no selection of it");
  if (job->n == 0)
    return 0;
  // The algorithms take a record they may write to; parts selected at the
  // same time must not share one.
  std::unique_ptr<t_Parameters> copy(new t_Parameters(*p));
  t_RandomStream stream;
  SeedRandomStream(&stream, JobSeed(p->seed, job->stratum, job->subspace));
  t_StreamInUse in_use(&stream);

  scalar **x = job->x;
  int n = job->n;
  int *labels = const_cast<int *>(job->labels);
  int *S = AllocateIntegerVector(n, "SelectStratumInstances: selection");
  InstanceSelectionAlgorithm(copy.get(), p->is_algorithm, &S, &x, &n, job->d, job->ratio, &labels,
                             job->classes, job->index, NULL, NULL, job->minority, 0, NULL);
  int selected = 0;
  for (int i = 0; i < job->n; i++) {
    selection[i] = S[i] != 0;
    selected += selection[i];
  }
  FreeIntegerVector(&S);
  return selected;
}
