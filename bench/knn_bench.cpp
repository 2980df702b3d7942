// k-NN classification speed: the test half of a scikit-learn CSV set (odd
// instances) against the training half (even instances), both standardised
// as sltest does. Times SingleClassifierClassifyDataset (training included)
// and prints the best of the repetitions; writes the two standardised halves
// for the scikit-learn baseline of bench/knn_bench.sh.
//
//   knn_bench <set.csv> <k> <repetitions> <train out> <test out>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include <omp.h>

#include "core/catalogue.h"
#include "data/dataset.h"
#include "learners/learner.h"

struct t_Half {
  std::vector<std::vector<scalar>> rows;
  std::vector<scalar *> x;
  std::vector<int> labels;
};

static int ReadCsv(const char *path, t_Half *train, t_Half *test, int *classes)
{
  std::ifstream in(path);
  std::string line;
  std::getline(in, line);
  *classes = 0;
  for (int i = 0; std::getline(in, line); i++) {
    std::vector<scalar> values;
    std::stringstream fields(line);
    std::string field;
    while (std::getline(fields, field, ','))
      values.push_back(strtod(field.c_str(), NULL));
    // The label field is parsed as a double and truncated to int before it is dropped from the
    // inputs.
    int label = (int)values.back();
    values.pop_back();
    t_Half *half = i % 2 == 0 ? train : test;
    half->rows.push_back(values);
    half->labels.push_back(label);
    if (label + 1 > *classes)
      *classes = label + 1;
  }
  // The pointer arrays are filled only after every row is stored, so each pointer addresses a
  // row's final buffer.
  for (t_Half *half : {train, test})
    for (auto &row : half->rows)
      half->x.push_back(row.data());
  return train->rows.empty() ? 0 : (int)train->rows[0].size();
}

static void WriteHalf(const char *path, const t_Half &half, int d)
{
  FILE *f = fopen(path, "w");
  // Format: a header of instance count and inputs, then one line per instance with the inputs and
  // then the label; %.17g keeps enough digits to read back the same double.
  fprintf(f, "%zu %d\n", half.rows.size(), d);
  for (size_t i = 0; i < half.rows.size(); i++) {
    for (scalar v : half.rows[i])
      fprintf(f, "%.17g ", v);
    fprintf(f, "%d\n", half.labels[i]);
  }
  fclose(f);
}

int main(int argc, char **argv)
{
  if (argc != 6) {
    printf("knn_bench set.csv k repetitions train-out test-out\n");
    return 1;
  }
  t_Half train, test;
  int classes;
  int d = ReadCsv(argv[1], &train, &test, &classes);
  int n = (int)train.x.size(), m = (int)test.x.size();
  // Both halves are standardised in place before they are written, so the scikit-learn baseline
  // reads exactly the values this program classifies.
  TypifyInputData(train.x.data(), test.x.data(), n, m, d);
  WriteHalf(argv[4], train, d);
  WriteHalf(argv[5], test, d);
  t_Parameters p = {};
  SetDefaultsParameterValues(&p);
  p.k = atoi(argv[2]);
  int repetitions = atoi(argv[3]);
  // best starts huge so the first repetition always replaces it; accuracy keeps the last
  // repetition's value.
  double best = 1e300, accuracy = 0;
  for (int r = 0; r < repetitions; r++) {
    auto start = std::chrono::steady_clock::now();
    // Each repetition trains and classifies again, so the timing includes training.
    accuracy = SingleClassifierClassifyDataset(&p, clkNN, test.x.data(), m, test.labels.data(),
                                               train.x.data(), n, train.labels.data(), d, classes,
                                               NULL, NULL, false, -1, NULL, NULL, NULL);
    std::chrono::duration<double> elapsed = std::chrono::steady_clock::now() - start;
    if (elapsed.count() < best)
      best = elapsed.count();
  }
  printf("toolkit k-NN       %4d x %4d, %3d inputs, k %d, %d thread(s): best of %d %.6f s, "
         "accuracy %.6f\n",
         m, n, d, p.k, omp_get_max_threads(), repetitions, best, accuracy);
  return 0;
}
