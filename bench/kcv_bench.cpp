// The k-ensemble cross-validation on the shared benchmark sets (training
// files, standardised, class = the first label's flag; medical has many equal
// distances), 10 folds, against the plain search in the same run: every
// distance computed pair by pair, then for every fold and k a scan of all
// prototypes per instance (EvaluatekEnsemble). Prints the seconds of each, best of three, and whether
// every score agrees bit for bit. Run from the project root:
//   ./build/kcv_bench [shared data directory]
#include <omp.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

#include "core/memory.h"
#include "core/parameters.h"
#include "data/dataset.h"
#include "modules/kcv/k_ensemble_cv.h"

static double Seconds(std::chrono::steady_clock::time_point since)
{
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - since).count();
}

static std::vector<scalar> PlainSearch(const t_Parameters *p, t_ClassModel *model, int n,
                                       scalar **data, const int *y)
{
  scalar **D;
  AllocateScalarMatrix(&D, n, n);
  for (int i = 0; i < n; i++)
    for (int j = 0; j < n; j++)
      D[i][j] = EuclideanDistanceSubspaceScalar(data[i], model->protos[j], model->inputs,
                                                model->subspace);
  std::vector<int> fold(n, 1);
  std::vector<scalar> score(p->max_k + 1, 0.0);
  for (int f = 0; f < p->knn_folds; f++) {
    int lo = f * n / p->knn_folds, hi = (f + 1) * n / p->knn_folds;
    std::fill(fold.begin() + lo, fold.begin() + hi, 0);
    for (int k = p->min_k; k <= p->max_k; k++) {
      model->k = k;
      score[k] += EvaluatekEnsemble(fold.data(), model, model->sample, D, lo, hi, y, 2, 1,
                                    p->use_g_mean);
    }
    std::fill(fold.begin() + lo, fold.begin() + hi, 1);
  }
  for (int k = p->min_k; k <= p->max_k; k++)
    score[k] /= p->knn_folds;
  FreeScalarMatrix(&D, n);
  return score;
}

int main(int argc, char **argv)
{
  std::string shared = argc > 1 ? argv[1] : "../shared/data";
  printf("%-9s %5s %4s %7s %9s %9s %9s %6s\n", "set", "n", "d", "k range", "plain s",
         "1 thr s", "2 thr s", "scores");
  for (const char *name : {"emotions", "medical", "scene", "yeast"}) {
    std::string path = shared + "/" + name + "/" + name + ".train";
    t_Parameters p = {};
    scalar **data;
    int **labels, *n_labels, **in_index = NULL, n, d, L;
    ReadMultiLabelData(&p, &data, &labels, &n_labels, &n, &d, &L, path.c_str(), &in_index);
    TypifyInputData(data, NULL, n, 0, d);
    std::vector<int> y(n);
    for (int i = 0; i < n; i++)
      y[i] = labels[i][0] == 0;
    for (int max_k : {25, 100}) {
      p.min_k = 1;
      p.max_k = max_k;
      p.knn_folds = 10;
      for (bool weighted : {false, true}) {
        t_ClassModel model = {d, NULL, NULL, 0, n, data, y.data(), weighted};
        double plain = 1e9, one = 1e9, two = 1e9;
        std::vector<scalar> expected, got[2];
        for (int rep = 0; rep < 3; rep++) {
          auto start = std::chrono::steady_clock::now();
          expected = PlainSearch(&p, &model, n, data, y.data());
          plain = std::min(plain, Seconds(start));
          for (int threads = 1; threads <= 2; threads++) {
            omp_set_num_threads(threads);
            got[threads - 1].assign(max_k + 1, 0.0);
            start = std::chrono::steady_clock::now();
            kCrossValidationEnsembleScores(&p, &model, NULL, n, data, y.data(), 2, 1,
                                           got[threads - 1].data());
            double t = Seconds(start);
            (threads == 1 ? one : two) = std::min(threads == 1 ? one : two, t);
          }
        }
        bool same = got[0] == expected && got[1] == expected;
        printf("%-9s %5d %4d %3d..%-3d %9.3f %9.3f %9.3f %6s%s\n", name, n, d, 1, max_k, plain,
               one, two, same ? "same" : "DIFFER", weighted ? "  (weighted votes)" : "");
      }
    }
    FreeMultiLabelData(&data, &labels, &n_labels, n, &in_index);
  }
  return 0;
}
