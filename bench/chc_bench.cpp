// Fitness evaluations per second of the CHC instance selection on one
// training file with the settings of a parameter file (threads from
// OMP_NUM_THREADS). The rate is measured over the generations only, after the
// cache is built and the first population scored, with the hash table off so
// that every evaluation trains and scores a classifier. The processor time of
// the same generations (all threads together) is printed beside the wall
// time: on a machine that others load, evaluations per processor second times
// the threads is what the search reaches when it has the processors to itself.
// Usage: chc_bench <training file> <parameter file>
#include <chrono>
#include <cstdio>
#include <ctime>
#include <omp.h>

#include "core/catalogue.h"
#include "core/memory.h"
#include "core/param_loader.h"
#include "core/random.h"
#include "data/dataset.h"
#include "selection/chc.h"

static double ProcessorSeconds()
{
  timespec t;
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
  return t.tv_sec + t.tv_nsec * 1e-9;
}

struct t_Clock {
  std::chrono::steady_clock::time_point first, last;
  double first_processor, last_processor;
  long first_evaluations, last_evaluations;
  int generations;
  scalar best;
};

static void Tick(void *context, const t_CHCGenerationReport *report)
{
  t_Clock *clock = (t_Clock *)context;
  auto now = std::chrono::steady_clock::now();
  if (report->generation == 1) {
    clock->first = now;
    clock->first_processor = ProcessorSeconds();
    clock->first_evaluations = report->evaluations;
  }
  clock->last = now;
  clock->last_processor = ProcessorSeconds();
  clock->last_evaluations = report->evaluations;
  clock->generations = report->generation;
  clock->best = report->best_fitness;
}

int main(int argc, char **argv)
{
  if (argc < 3) {
    printf("usage: chc_bench <training file> <parameter file>\n");
    return 1;
  }
  t_Parameters p = {};
  p.out_file = fopen("/dev/null", "w");
  LoadGlobalParameters(&p, argv[2], "multi-label");
  p.show_progress = 0;
  // Every evaluation is counted, so none may be answered from the table.
  p.ml_use_hash_table = false;
  SeedRandomGenerator(p.seed != 0 ? p.seed : 1);
  scalar **x;
  int **labels, *n_labels, n, d, L, **index = NULL;
  ReadMultiLabelData(&p, &x, &labels, &n_labels, &n, &d, &L, argv[1], &index);
  // Standardised as mlsel would (the test file's rows do not change the training set's).
  if (p.typify && !p.sparse_format)
    TypifyInputData(x, NULL, n, 0, d);
  t_MLTrainingSet train = {x, index, labels, n_labels, n, d, L};
  int *selection = AllocateIntegerVector(n, "chc_bench: selection");
  t_Clock clock = {};
  t_CHCObserver observer = {Tick, &clock};
  int generations = 0;
  auto start = std::chrono::steady_clock::now();
  int count = CHCInstanceSelectionForML(&p, &train, 0, NULL, selection, NULL, NULL, NULL,
                                        p.multi_label_method, NULL, &generations, &observer);
  double total = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  double seconds = std::chrono::duration<double>(clock.last - clock.first).count();
  long evaluations = clock.last_evaluations - clock.first_evaluations;
  double processor = clock.last_processor - clock.first_processor;
  printf("threads %d  n %d  generations %d  selected %d/%d  best fitness %.4f  "
         "evaluations %ld in %.2f s: %.0f evaluations/s  (processor %.2f s: %.0f per "
         "processor second; whole search %.2f s)\n",
         omp_get_max_threads(), n, generations, count, n, clock.best, evaluations, seconds,
         seconds > 0 ? evaluations / seconds : 0.0, processor,
         processor > 0 ? evaluations / processor : 0.0, total);
  FreeIntegerVector(&selection);
  FreeMultiLabelData(&x, &labels, &n_labels, n, p.sparse_format ? &index : NULL);
  fclose(p.out_file);
  return 0;
}
