// Fitness evaluations per second of differential evolution (DE) or of RCGA
// relative multi-selection (RCGA) on one training file with the settings of a
// parameter file (threads from OMP_NUM_THREADS). The rate is measured over
// the generations only, after the cache is built and the first population
// scored, as chc_bench measures CHC.
// Usage: de_rcga_bench DE|RCGA <training file> <parameter file>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <omp.h>

#include "core/catalogue.h"
#include "core/memory.h"
#include "core/param_loader.h"
#include "core/random.h"
#include "data/dataset.h"
#include "selection/differential_evolution.h"
#include "selection/rcga_multi_selection.h"

struct t_Clock {
  std::chrono::steady_clock::time_point first, last;
  long first_evaluations, last_evaluations;
  int generations;
  scalar best;
};

static void Tick(void *context, const t_GenerationReport *report)
{
  t_Clock *clock = (t_Clock *)context;
  auto now = std::chrono::steady_clock::now();
  if (report->generation == 1) {
    clock->first = now;
    clock->first_evaluations = report->evaluations;
  }
  clock->last = now;
  clock->last_evaluations = report->evaluations;
  clock->generations = report->generation;
  clock->best = report->fitness[report->best];
}

int main(int argc, char **argv)
{
  bool de = argc == 4 && strcmp(argv[1], "DE") == 0;
  if (argc < 4 || (!de && strcmp(argv[1], "RCGA") != 0)) {
    printf("usage: de_rcga_bench DE|RCGA <training file> <parameter file>\n");
    return 1;
  }
  t_Parameters p = {};
  p.out_file = fopen("/dev/null", "w");
  LoadGlobalParameters(&p, argv[3], "multi-label");
  p.show_progress = 0;
  p.multi_selection = !de;
  p.ml_relative_multi_selection = !de;
  SeedRandomGenerator(p.seed != 0 ? p.seed : 1);
  scalar **x;
  int **labels, *n_labels, n, d, L, **index = NULL;
  ReadMultiLabelData(&p, &x, &labels, &n_labels, &n, &d, &L, argv[2], &index);
  // Standardised as mlsel would (the test file's rows do not change the training set's).
  if (p.typify && !p.sparse_format)
    TypifyInputData(x, NULL, n, 0, d);
  t_MLTrainingSet train = {x, index, labels, n_labels, n, d, L};
  int *selection = AllocateIntegerVector(n, "de_rcga_bench: selection");
  t_Clock clock = {};
  t_GenerationObserver observer = {Tick, &clock};
  auto start = std::chrono::steady_clock::now();
  int selected = 0, generations = 0;
  if (de) {
    scalar reduction = DifferentialEvolutionInstanceSelection(&p, &train, selection,
                                                              p.multi_label_method, &observer);
    selected = (int)(n - reduction * n + 0.5);
  } else {
    selected = RCGAMultiSelectionForML(&p, &train, selection, NULL, p.multi_label_method, NULL,
                                       &generations, &observer);
  }
  double total = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  double seconds = std::chrono::duration<double>(clock.last - clock.first).count();
  long evaluations = clock.last_evaluations - clock.first_evaluations;
  printf("%-4s threads %d  n %d  generations %d  selected %d/%d  best fitness %.4f  "
         "evaluations %ld in %.2f s: %.0f evaluations/s  (whole search %.2f s)\n",
         argv[1], omp_get_max_threads(), n, clock.generations, selected, n, clock.best,
         evaluations, seconds, seconds > 0 ? evaluations / seconds : 0.0, total);
  FreeIntegerVector(&selection);
  FreeMultiLabelData(&x, &labels, &n_labels, n, p.sparse_format ? &index : NULL);
  fclose(p.out_file);
  return 0;
}
