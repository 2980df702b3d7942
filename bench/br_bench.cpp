// Binary relevance with a linear SVM: train on the training file and classify
// the test file, as the test stage does; best of the repetitions. Prints the
// time and the share of (instance, label) decisions that are right.
// With an outputs file, writes per test instance the L predicted flags and the
// L scores, for comparison with tests/oracles/br_cc_svm_oracle.py.
// Usage: br_bench <training file> <test file> [repetitions (3)] [kind (SVM)]
//                 [kernel (0, linear)] [gamma (1)] [outputs file]
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "core/catalogue.h"
#include "core/random.h"
#include "core/vectors.h"
#include "data/dataset.h"
#include "multilabel/ml_classifier.h"

int main(int argc, char **argv)
{
  if (argc < 3) {
    printf("usage: br_bench <training file> <test file> [repetitions] [kind]\n");
    return 1;
  }
  t_Parameters p = {};
  SetDefaultsParameterValues(&p);
  p.out_file = fopen("/dev/null", "w");
  p.kernel_type = argc > 5 ? atoi(argv[5]) : 0;  // linear
  p.gamma = argc > 6 ? atof(argv[6]) : 1;
  p.svm_c = 1;
  p.br_model = argc > 4 ? atoi(argv[4]) : clSVM;
  int repetitions = argc > 3 ? atoi(argv[3]) : 3;
  scalar **x, **t;
  int **labels, *n_labels, **test_labels, *test_n_labels, n, m, d, L, **index = NULL,
      **test_index = NULL;
  ReadMultiLabelData(&p, &x, &labels, &n_labels, &n, &d, &L, argv[1], &index);
  ReadMultiLabelData(&p, &t, &test_labels, &test_n_labels, &m, &d, &L, argv[2], &test_index);
  t_MLTrainingSet train = {x, NULL, labels, n_labels, n, d, L};
  t_MLInstances test = {t, NULL, m};
  t_MLPrediction out = PredictionScratch(m, L);

  double best = 1e30;
  for (int r = 0; r < repetitions; r++) {
    SeedRandomGenerator(1);
    auto start = std::chrono::steady_clock::now();
    t_MLClassifier c;
    CreateMultiLabelClassifier(&p, &c, mlBR, L, 0, &train);
    TrainMultiLabelClassifier(&p, &c, &train, NULL, NULL, NULL);
    ClassifyDataset(&p, &c, &test, &train, NULL, NULL, NULL, &out);
    FreeMLClassifier(&c, L);
    double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    best = seconds < best ? seconds : best;
  }
  long right = 0;
  for (int i = 0; i < m; i++)
    for (int l = 0; l < L; l++)
      right += LabelInList(l, out.predicted[i], out.n_predicted[i]) ==
               LabelInList(l, test_labels[i], test_n_labels[i]);
  printf("toolkit BR %-4s %4d x %4d, %3d inputs, %2d labels: fit + predict best of %d %.4f s, "
         "label decisions right %.6f\n",
         LearnerName(p.br_model), m, n, d, L, repetitions, best, (double)right / ((double)m * L));
  if (argc > 7) {
    FILE *f = fopen(argv[7], "w");
    for (int i = 0; i < m; i++) {
      for (int l = 0; l < L; l++)
        fprintf(f, "%d ", LabelInList(l, out.predicted[i], out.n_predicted[i]));
      for (int l = 0; l < L; l++)
        fprintf(f, "%.17g%c", out.scores[i][l], l + 1 < L ? ' ' : '\n');
    }
    fclose(f);
  }
  FreeMultiLabelData(&x, &labels, &n_labels, n, &index);
  FreeMultiLabelData(&t, &test_labels, &test_n_labels, m, &test_index);
  fclose(p.out_file);
  return 0;
}
