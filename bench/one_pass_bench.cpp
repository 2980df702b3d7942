// The single-label test report's classification of the test set: the plain
// block (measures only) against the block with margins and the predictions
// file, which take everything from the same one pass; and, beside them, the
// former way of a pass per output (classes, then margins, then the
// predictions file again). Two generated sets shaped like well-known ones:
//
//   letter-like   13,342 training and 6,658 test instances, 16 integer inputs
//                 0..15, 26 classes; k-NN with k 1 (margins by the nearest
//                 instance of each side) and k 5
//   satimage-like 4,435 training and 2,000 test instances, 36 inputs, 6
//                 classes; SVM (RBF, C 1, gamma 1/36)
//
// For each learner it prints the seconds of the best of the repetitions of
// the whole report block (training included), the block with margins and
// predictions over the plain one, and the pass-level times with the trained
// learner: classes only, one pass with score and margin, and the three
// separate passes; last, how many of the test instances' classes, scores and
// margins differ in any bit between the one pass and the separate operations.
//
//   one_pass_bench [repetitions]    (default 3)
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "core/catalogue.h"
#include "core/random.h"
#include "learners/learner.h"
#include "learners/test_report.h"

struct t_Set {
  std::vector<std::vector<scalar>> rows;
  std::vector<scalar *> x;
  std::vector<int> labels;
  int n() const { return (int)rows.size(); }
};

struct t_Shape {
  const char *name;
  int train, test, d, classes;
  bool integers;
  scalar spread;
};

// Instances around one centre per class: integers 0..15 rounded from the
// noisy centre, or reals.
static void Generate(const t_Shape &s, t_Set *train, t_Set *test)
{
  std::mt19937 generator(11);
  std::normal_distribution<scalar> noise(0, s.spread);
  std::vector<std::vector<scalar>> centres(s.classes, std::vector<scalar>(s.d));
  for (auto &centre : centres)
    for (scalar &v : centre)
      v = s.integers ? (scalar)(generator() % 16) : (generator() % 1000) / 100.0;
  for (int i = 0; i < s.train + s.test; i++) {
    t_Set *set = i < s.train ? train : test;
    int c = (int)(generator() % s.classes);
    std::vector<scalar> row(s.d);
    for (int j = 0; j < s.d; j++) {
      scalar v = centres[c][j] + noise(generator);
      row[j] = s.integers ? std::min(15.0, std::max(0.0, (scalar)std::lround(v))) : v;
    }
    set->rows.push_back(row);
    set->labels.push_back(c);
  }
  for (t_Set *set : {train, test})
    for (auto &row : set->rows)
      set->x.push_back(row.data());
}

static double Seconds(std::chrono::steady_clock::time_point since)
{
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - since).count();
}

// One report block of the learner; returns its seconds.
static double ReportBlock(t_Parameters p, int kind, t_Set &train, t_Set &test, int d, int classes,
                          bool margins_and_predictions)
{
  p.out_file = tmpfile();
  p.evaluate_margin = margins_and_predictions;
  p.evaluate_with_knn = kind == clkNN;
  p.evaluate_with_svm = kind == clSVM;
  std::string predictions = "one_pass_bench.predictions";
  auto start = std::chrono::steady_clock::now();
  TestAllClassifiers(&p, train.x.data(), train.n(), train.labels.data(), classes, test.x.data(),
                     test.n(), test.labels.data(), d, NULL, NULL, "one_pass_bench", 1, false, NULL,
                     margins_and_predictions ? predictions.c_str() : NULL, NULL, NULL, NULL,
                     NULL);
  double seconds = Seconds(start);
  fclose(p.out_file);
  remove(predictions.c_str());
  return seconds;
}

static bool SameBits(scalar a, scalar b)
{
  return memcmp(&a, &b, sizeof a) == 0;
}

struct t_Passes {
  double classes_only, one_pass, separate;
  int differing;
};

// The passes over the test set with one trained learner, each in parallel
// over the instances as the report runs them.
static t_Passes Passes(const t_Parameters *p, int kind, t_Set &train, t_Set &test, int d,
                       int classes, int repetitions)
{
  t_Learner learner = {};
  SingleClassifierTraining(p, kind, train.x.data(), train.n(), train.labels.data(), d, classes,
                           NULL, NULL, NULL, true, &learner);
  int m = test.n();
  std::vector<t_Outcome> one(m), apart(m), plain(m);
  t_Passes t = {1e30, 1e30, 1e30, 0};
  for (int r = 0; r < repetitions; r++) {
    auto start = std::chrono::steady_clock::now();
#pragma omp parallel for schedule(dynamic, 1)
    for (int i = 0; i < m; i++)
      plain[i] = SingleClassifierOutcome(p, kind, test.x[i], d, classes, NULL, NULL,
                                         train.x.data(), train.n(), train.labels.data(), NULL,
                                         learner, test.labels[i], NULL, -1, NULL, 1, false, false);
    t.classes_only = std::min(t.classes_only, Seconds(start));
    start = std::chrono::steady_clock::now();
#pragma omp parallel for schedule(dynamic, 1)
    for (int i = 0; i < m; i++)
      one[i] = SingleClassifierOutcome(p, kind, test.x[i], d, classes, NULL, NULL, train.x.data(),
                                       train.n(), train.labels.data(), NULL, learner,
                                       test.labels[i], NULL, -1, NULL, 1, true, true);
    t.one_pass = std::min(t.one_pass, Seconds(start));
    start = std::chrono::steady_clock::now();
    // Classes, two-class scores and margins, each pass on its own.
#pragma omp parallel for schedule(dynamic, 1)
    for (int i = 0; i < m; i++)
      apart[i].predicted = SingleClassifierOutput(p, kind, test.x[i], d, classes, NULL, NULL,
                                                  train.x.data(), train.n(), train.labels.data(),
                                                  NULL, learner, test.labels[i], NULL, -1, NULL);
#pragma omp parallel for schedule(dynamic, 1)
    for (int i = 0; i < m; i++)
      SingleClassifier2ClassOutput(p, kind, test.x[i], d, classes, NULL, NULL, train.x.data(),
                                   train.n(), train.labels.data(), NULL, learner, 1,
                                   &apart[i].score);
#pragma omp parallel for schedule(dynamic, 1)
    for (int i = 0; i < m; i++)
      apart[i].margin = SingleClassifierMargin(p, kind, test.x[i], d, classes, NULL, NULL,
                                               test.labels[i], train.x.data(), train.n(),
                                               train.labels.data(), NULL, learner);
    t.separate = std::min(t.separate, Seconds(start));
  }
  for (int i = 0; i < m; i++)
    t.differing += one[i].predicted != apart[i].predicted || plain[i].predicted != one[i].predicted ||
                   !SameBits(one[i].score, apart[i].score) ||
                   !SameBits(one[i].margin, apart[i].margin);
  SingleClassifierFree(p, &learner, kind, classes, d);
  return t;
}

int main(int argc, char **argv)
{
  int repetitions = argc > 1 ? atoi(argv[1]) : 3;
  if (repetitions < 1) {
    printf("one_pass_bench [repetitions]\n");
    return 1;
  }
  struct t_Run {
    t_Shape shape;
    int kind, k;
  } runs[] = {
    {{"letter-like", 13342, 6658, 16, 26, true, 2.5}, clkNN, 1},
    {{"letter-like", 13342, 6658, 16, 26, true, 2.5}, clkNN, 5},
    {{"satimage-like", 4435, 2000, 36, 6, false, 1.5}, clSVM, 1},
  };
  // The table comes last: the SVM's report prints its warning on the way.
  std::string table;
  char row[256];
  snprintf(row, sizeof row, "%-14s %-8s %9s %9s %6s | %9s %9s %9s %6s %7s | %s\n", "set",
           "learner", "plain s", "full s", "ratio", "classes s", "one s", "apart s", "one/c",
           "apart/c", "differing");
  table += row;
  for (const t_Run &run : runs) {
    t_Set train, test;
    Generate(run.shape, &train, &test);
    t_Parameters p = {};
    SetDefaultsParameterValues(&p);
    p.k = run.k;
    p.kernel_type = 2;
    p.gamma = 0;
    SeedRandomGenerator(1);
    double plain = 1e30, full = 1e30;
    for (int r = 0; r < repetitions; r++) {
      plain = std::min(plain, ReportBlock(p, run.kind, train, test, run.shape.d,
                                          run.shape.classes, false));
      full = std::min(full, ReportBlock(p, run.kind, train, test, run.shape.d, run.shape.classes,
                                        true));
    }
    t_Passes t = Passes(&p, run.kind, train, test, run.shape.d, run.shape.classes, repetitions);
    std::string learner = std::string(LearnerName(run.kind)) +
                          (run.kind == clkNN ? " k " + std::to_string(run.k) : "");
    snprintf(row, sizeof row,
             "%-14s %-8s %9.3f %9.3f %6.3f | %9.3f %9.3f %9.3f %6.3f %7.3f | %d of %d\n",
             run.shape.name, learner.c_str(), plain, full, full / plain, t.classes_only,
             t.one_pass, t.separate, t.one_pass / t.classes_only, t.separate / t.classes_only,
             t.differing, test.n());
    table += row;
  }
  fputs(table.c_str(), stdout);
  return 0;
}
