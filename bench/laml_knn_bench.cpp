// LAML-kNN against ML-kNN on one data set, in one run, best of 5 each:
// 1. as the test stage runs them: train on the training file (no cache) and
//    classify the test file;
// 2. as an instance selection scores a candidate: cluster (LAML-kNN), train
//    and classify the training set over its leave-one-out cache, a quarter
//    of the instances selected.
// Inputs are standardised as mlsel does. Threads from OMP_NUM_THREADS.
// Usage: laml_knn_bench <training file> <test file> [clusters (4)] [k (10)]
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "core/memory.h"
#include "core/param_loader.h"
#include "core/random.h"
#include "data/dataset.h"
#include "multilabel/ml_classifier.h"
#include "multilabel/performance_evaluation.h"
#include "core/neighbours_cache.h"

static double Seconds(std::chrono::steady_clock::time_point start)
{
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

struct t_Bench {
  t_Parameters p;
  t_MLTrainingSet train;
  t_MLInstances test;
  int clusters, k;
};

// Create, train without a cache and classify the test file.
static double TestStage(t_Bench *b, int method)
{
  int m = b->test.m, L = b->train.L;
  std::vector<scalar> scores((size_t)m * L);
  std::vector<int> predicted((size_t)m * L), n_predicted(m);
  std::vector<scalar *> score_rows(m);
  std::vector<int *> predicted_rows(m);
  for (int i = 0; i < m; i++) {
    score_rows[i] = &scores[(size_t)i * L];
    predicted_rows[i] = &predicted[(size_t)i * L];
  }
  t_MLPrediction out = {score_rows.data(), predicted_rows.data(), n_predicted.data(), false, false};
  SeedRandomGenerator(1);
  auto start = std::chrono::steady_clock::now();
  t_MLClassifier c;
  CreateMultiLabelClassifier(&b->p, &c, method, L, b->k, &b->train, b->clusters);
  TrainMultiLabelClassifier(&b->p, &c, &b->train, NULL, NULL, NULL);
  ClassifyDataset(&b->p, &c, &b->test, &b->train, NULL, NULL, NULL, &out);
  FreeMLClassifier(&c, L);
  return Seconds(start);
}

// One candidate scored on the training set over the cache.
static double Evaluation(t_Bench *b, int method, const int *selection, cachecell **cache)
{
  t_MLClassifier c;
  CreateMultiLabelClassifier(&b->p, &c, method, b->train.L, b->k, &b->train, b->clusters);
  SeedRandomGenerator(1);
  auto start = std::chrono::steady_clock::now();
  EvaluateClassifierPerformance(&b->p, &c, selection, NULL, cache, &b->train, NULL, false);
  double seconds = Seconds(start);
  FreeMLClassifier(&c, b->train.L);
  return seconds;
}

static double Best(double (*run)(t_Bench *, int), t_Bench *b, int method)
{
  double best = 1e30;
  for (int r = 0; r < 5; r++) {
    double t = run(b, method);
    best = t < best ? t : best;
  }
  return best;
}

int main(int argc, char **argv)
{
  if (argc < 3) {
    printf("usage: laml_knn_bench <training file> <test file> [clusters] [k]\n");
    return 1;
  }
  t_Bench b;
  b.p = {};
  SetDefaultsParameterValues(&b.p);
  b.p.out_file = fopen("/dev/null", "w");
  b.p.show_progress = 0;
  b.p.cv_folds = 0;
  b.p.pop_fw_eb_hamming_loss = 1;
  b.clusters = argc > 3 ? atoi(argv[3]) : 4;
  b.k = argc > 4 ? atoi(argv[4]) : 10;
  scalar **x, **t;
  int **labels, *n_labels, **test_labels, *test_n_labels, n, m, d, L, **index = NULL,
      **test_index = NULL;
  ReadMultiLabelData(&b.p, &x, &labels, &n_labels, &n, &d, &L, argv[1], &index);
  ReadMultiLabelData(&b.p, &t, &test_labels, &test_n_labels, &m, &d, &L, argv[2], &test_index);
  TypifyInputData(x, t, n, m, d);
  b.train = {x, NULL, labels, n_labels, n, d, L};
  b.test = {t, NULL, m};

  double mlknn = Best(TestStage, &b, mlMLkNN), laml = Best(TestStage, &b, mlLAMLkNN);
  printf("train + test, best of 5: ML-kNN %.4f s, LAML-kNN (%d clusters) %.4f s, ratio %.2f\n",
         mlknn, b.clusters, laml, laml / mlknn);

  cachecell **cache = NULL;
  ConstructAllNeighborsCache(x, n, d, NULL, &cache, NULL, NULL, NULL, true);
  std::vector<int> selection(n);
  SeedRandomGenerator(2);
  for (int &s : selection)
    s = UniformDraw() < 0.25;
  double best[2] = {1e30, 1e30};
  int methods[2] = {mlMLkNN, mlLAMLkNN};
  for (int r = 0; r < 5; r++)
    for (int i = 0; i < 2; i++) {
      double seconds = Evaluation(&b, methods[i], selection.data(), cache);
      best[i] = seconds < best[i] ? seconds : best[i];
    }
  printf("one candidate over the cache, best of 5: ML-kNN %.5f s, LAML-kNN %.5f s, ratio %.2f\n",
         best[0], best[1], best[1] / best[0]);
  FreeCacheMatrix(&cache, n);
  FreeMultiLabelData(&x, &labels, &n_labels, n, &index);
  FreeMultiLabelData(&t, &test_labels, &test_n_labels, m, &test_index);
  fclose(b.p.out_file);
  return 0;
}
