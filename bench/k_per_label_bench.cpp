// One round of the per-label k search (GetKPerLabel, perpendicular search,
// k 1 .. 30, leave-one-out over the neighbours cache, fitness 1 - Hamming
// loss) with 1 and with 2 threads, in one run, best of 5 each, alternating.
// Prints the wall and processor seconds, the candidate vectors scored per
// second and the speed-up; the k's found with both must agree. Processor
// seconds that stay equal while the wall time does not halve mean that other
// work holds the cores. Inputs are standardised as mlsel does.
// Usage: k_per_label_bench <training file> [maximum k (30)]
#include <omp.h>

#include <algorithm>
#include <chrono>
#include <ctime>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "core/param_loader.h"
#include "data/dataset.h"
#include "multilabel/k_per_label.h"

static double Seconds(std::chrono::steady_clock::time_point start)
{
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

struct t_Timing {
  double wall = 1e30, processor = 1e30;
};

// One round with the given threads; keeps the best times, ks receives the k's.
static void Round(const t_Parameters *p, const t_MLTrainingSet *train, int threads,
                  std::vector<int> *ks, t_Timing *best)
{
  omp_set_num_threads(threads);
  auto start = std::chrono::steady_clock::now();
  clock_t processor = clock();
  GetKPerLabel(p, train, NULL, ks->data());
  best->wall = std::min(best->wall, Seconds(start));
  best->processor = std::min(best->processor, (double)(clock() - processor) / CLOCKS_PER_SEC);
}

int main(int argc, char **argv)
{
  if (argc < 2) {
    printf("usage: k_per_label_bench <training file> [maximum k]\n");
    return 1;
  }
  t_Parameters p = {};
  SetDefaultsParameterValues(&p);
  p.out_file = fopen("/dev/null", "w");
  p.show_progress = 0;
  p.cv_folds = 0;
  p.pop_fw_eb_hamming_loss = 1;
  p.ml_ksnn_ties_closer_to_cv_k = false;  // no global k search: the round alone
  p.ml_ksnn_min_k = 1;
  p.ml_ksnn_max_k = argc > 2 ? atoi(argv[2]) : 30;
  scalar **x;
  int **labels, *n_labels, n, d, L, **index = NULL;
  ReadMultiLabelData(&p, &x, &labels, &n_labels, &n, &d, &L, argv[1], &index);
  TypifyInputData(x, x, n, 0, d);
  t_MLTrainingSet train = {x, NULL, labels, n_labels, n, d, L};

  std::vector<int> one(L), two(L);
  t_Timing t1, t2;
  for (int r = 0; r < 5; r++) {
    Round(&p, &train, 1, &one, &t1);
    Round(&p, &train, 2, &two, &t2);
  }
  double evaluations = (double)L * (p.ml_ksnn_max_k - p.ml_ksnn_min_k + 1);
  printf("%d instances, %d labels, k %d..%d: %.0f vectors scored per round "
         "(cache construction included)\n",
         n, L, p.ml_ksnn_min_k, p.ml_ksnn_max_k, evaluations);
  printf("1 thread : %.3f s (processor %.3f s), %.0f evaluations/s\n", t1.wall, t1.processor,
         evaluations / t1.wall);
  printf("2 threads: %.3f s (processor %.3f s), %.0f evaluations/s\n", t2.wall, t2.processor,
         evaluations / t2.wall);
  printf("speed-up %.2f; k's %s\n", t1.wall / t2.wall, one == two ? "agree" : "DIFFER");
  FreeMultiLabelData(&x, &labels, &n_labels, n, &index);
  fclose(p.out_file);
  return one == two ? 0 : 1;
}
