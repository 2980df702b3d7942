// Time of the whole metrics report (classification and ranking blocks) on a
// test set the size of the largest benchmark: 7,077 instances, 22 labels,
// scores rounded to two decimals so that ties are common.
#include <chrono>
#include <cmath>
#include <cstdio>
#include <vector>

#include "core/memory.h"
#include "core/random.h"
#include "metrics/ml_metrics.h"

static const int N = 7077, L = 22, REPEATS = 10;

static double Seconds(std::chrono::steady_clock::time_point since)
{
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - since).count();
}

// Ascending list of the labels drawn with the given probability; at least one
// when at_least_one is set.
static int DrawList(int *list, scalar probability, bool at_least_one)
{
  int count = 0;
  for (int l = 0; l < L; l++)
    if (UniformDraw() < probability)
      list[count++] = l;
  if (count == 0 && at_least_one)
    list[count++] = RandomIndex(L);
  return count;
}

int main()
{
  SeedRandomGenerator(12345);
  int **actual, **predicted;
  scalar **scores;
  AllocateIntegerMatrix(&actual, N, L);
  AllocateIntegerMatrix(&predicted, N, L);
  AllocateScalarMatrix(&scores, N, L);
  std::vector<int> n_actual(N), n_predicted(N);
  for (int i = 0; i < N; i++) {
    n_actual[i] = DrawList(actual[i], 0.2, true);
    n_predicted[i] = DrawList(predicted[i], 0.2, false);
    for (int l = 0; l < L; l++)
      scores[i][l] = std::round(UniformDraw() * 100.0) / 100.0;
  }
  FILE *out = fopen("/dev/null", "w");
  if (out == NULL)
    return 1;

  t_MLMetrics m = {};
  double classification = 0.0, ranking = 0.0;
  for (int r = 0; r < REPEATS; r++) {
    auto start = std::chrono::steady_clock::now();
    PrintClassificationMetrics(&m, actual, n_actual.data(), predicted, n_predicted.data(), N, L,
                               true, out, "Bench", true);
    classification += Seconds(start);
    start = std::chrono::steady_clock::now();
    PrintRankingMetrics(&m, actual, n_actual.data(), scores, N, L, out, "Bench", true);
    ranking += Seconds(start);
  }
  auto start = std::chrono::steady_clock::now();
  scalar micro = AUCMicro(actual, n_actual.data(), scores, N, L);
  double micro_time = Seconds(start);
  fclose(out);

  printf("Metrics report on %d instances x %d labels (mean of %d runs)\n", N, L, REPEATS);
  printf("Classification block: %.6f s\n", classification / REPEATS);
  printf("Ranking block:        %.6f s\n", ranking / REPEATS);
  printf("Whole report:         %.6f s\n", (classification + ranking) / REPEATS);
  printf("AUC micro alone:      %.6f s (value %.6f)\n", micro_time, micro);

  FreeScalarMatrix(&scores, N);
  FreeIntegerMatrix(&predicted, N);
  FreeIntegerMatrix(&actual, N);
  return 0;
}
