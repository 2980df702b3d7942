// One round of the per-label k search (GetKPerLabel, perpendicular search,
// k 1 .. 30, leave-one-out over the neighbours cache, fitness 1 - Hamming
// loss) with 1 and with 2 threads, in one run, best of 3 each. Prints the
// seconds, the candidate vectors scored per second and the speed-up; the k's
// found with both must agree. Inputs are standardised as mlsel does.
// Usage: k_per_label_bench <training file> [maximum k (30)]
#include <omp.h>

#include <chrono>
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

// Best of 3 rounds with the given threads; ks receives the k's found.
static double Round(const t_Parameters *p, const t_MLTrainingSet *train, int threads,
                    std::vector<int> *ks)
{
  omp_set_num_threads(threads);
  double best = 1e30;
  for (int r = 0; r < 3; r++) {
    auto start = std::chrono::steady_clock::now();
    GetKPerLabel(p, train, NULL, ks->data());
    double t = Seconds(start);
    best = t < best ? t : best;
  }
  return best;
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
  double t1 = Round(&p, &train, 1, &one), t2 = Round(&p, &train, 2, &two);
  double evaluations = (double)L * (p.ml_ksnn_max_k - p.ml_ksnn_min_k + 1);
  printf("%d instances, %d labels, k %d..%d: %.0f vectors scored per round "
         "(cache construction included)\n",
         n, L, p.ml_ksnn_min_k, p.ml_ksnn_max_k, evaluations);
  printf("1 thread : %.3f s, %.0f evaluations/s\n", t1, evaluations / t1);
  printf("2 threads: %.3f s, %.0f evaluations/s\n", t2, evaluations / t2);
  printf("speed-up %.2f; k's %s\n", t1 / t2, one == two ? "agree" : "DIFFER");
  FreeMultiLabelData(&x, &labels, &n_labels, n, &index);
  fclose(p.out_file);
  return one == two ? 0 : 1;
}
