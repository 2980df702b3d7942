#ifndef SELECTION_GENERATION_REPORT_H
#define SELECTION_GENERATION_REPORT_H

#include "core/types.h"

// Figures of one generation of a population search, for whoever watches it
// (tests, benchmarks). They are valid only during the call.
struct t_GenerationReport {
  int generation;
  int size;               // individuals in the population
  const scalar *fitness;  // their fitness, in population order
  int best;               // the first individual of largest fitness
  int best_k;             // its neighbour count
  long evaluations;       // fitness evaluations so far, the first population's included
};

typedef void (*t_GenerationObserverFunction)(void *context, const t_GenerationReport *report);

struct t_GenerationObserver {
  t_GenerationObserverFunction function;
  void *context;
};

inline void ReportGeneration(const t_GenerationObserver *observer,
                             const t_GenerationReport *report)
{
  if (observer != nullptr && observer->function != nullptr)
    observer->function(observer->context, report);
}

#endif
