// A program of someone else's that links the installed kcv_module: compiled
// by the install test against the installed headers and libraries alone.
// Five instances on a line, 0 and 1 of class 0, 5, 9 and 10 of class 1,
// scored leave-one-out for k = 1 .. 3: k = 1 and 2 get 4 of 5 right, k = 3
// gets 2 of 5, and the first best k is 1.
#include <cstdio>

#include "modules/kcv/k_ensemble_cv.h"

int main()
{
  scalar values[5] = {0, 1, 5, 9, 10};
  scalar *rows[5] = {&values[0], &values[1], &values[2], &values[3], &values[4]};
  int classes[5] = {0, 0, 1, 1, 1};
  t_ClassModel model = {1, nullptr, nullptr, 0, 5, rows, classes, false};
  t_kCVParameters p = {};
  p.out_file = stdout;
  p.min_k = 1;
  p.max_k = 3;
  p.knn_folds = 5;
  p.use_g_mean = false;
  int k = ObtainkCrossValidationEnsemble(&p, &model, nullptr, nullptr, 0, 5, rows, nullptr,
                                         classes, 2, 1);
  printf("k %d\n", k);
  return 0;
}
