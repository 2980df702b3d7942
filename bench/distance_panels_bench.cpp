// Squared distances from a block of query rows to every training row: one by
// one with SquaredEuclideanDistance, as the classifier computed them before,
// against the panels, which give the same values. Best of 7 rounds that
// alternate the two, in seconds and in terms (features of a pair) per second.
// Then the K nearest rows of each query (ties by index): the panels' exact
// distances with a partial sort, against the screened search, which must
// find the same lists.
// Usage: distance_panels_bench [training rows] [features] [queries] [K]
// (defaults: the size of yeast, 1500 103 917; scene is 1211 294 1196)
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "core/distance_panels.h"
#include "core/distances.h"
#include "core/random.h"
#include "core/screened_neighbours.h"

static double Seconds(std::chrono::steady_clock::time_point since)
{
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - since).count();
}

// Tiles of 16 queries, as the classifier takes them.
static const int TILE = 16;

// The K nearest of every query both ways; prints the times, true when the
// lists agree.
static bool NearestLists(const std::vector<scalar *> &x, const std::vector<scalar *> &q, int d,
                         int K)
{
  int n = (int)x.size(), m = (int)q.size();
  K = std::min(K, n);
  std::vector<int> exact((size_t)m * K), screened((size_t)m * K);
  std::vector<scalar> row(n);
  std::vector<std::pair<scalar, int>> order(n);
  double best_exact = 1e30, best_screened = 1e30;
  for (int round = 0; round < 7; round++) {
    auto start = std::chrono::steady_clock::now();
    t_DensePanels panels;
    BuildDensePanels(x.data(), n, d, &panels);
    for (int r = 0; r < m; r++) {
      PanelDistances(q[r], &panels, 0, panels.count, row.data());
      for (int j = 0; j < n; j++)
        order[j] = {row[j], j};
      std::partial_sort(order.begin(), order.begin() + K, order.end());
      for (int s = 0; s < K; s++)
        exact[(size_t)r * K + s] = order[s].second;
    }
    best_exact = std::min(best_exact, Seconds(start));
    start = std::chrono::steady_clock::now();
    t_ScreeningPanels screen;
    BuildScreeningPanels(x.data(), n, d, &screen);
    ScreenedNearest(q.data(), m, x.data(), &screen, K, screened.data(), NULL);
    best_screened = std::min(best_screened, Seconds(start));
  }
  bool same = exact == screened;
  printf("%d nearest of %d queries among %d rows: exact distances and a partial sort %.4f s, "
         "screened %.4f s, %.2fx, lists %s\n",
         K, m, n, best_exact, best_screened, best_exact / best_screened,
         same ? "identical" : "DIFFERENT");
  return same;
}

int main(int argc, char **argv)
{
  int n = argc > 1 ? atoi(argv[1]) : 1500;
  int d = argc > 2 ? atoi(argv[2]) : 103;
  int m = argc > 3 ? atoi(argv[3]) : 917;
  int K = argc > 4 ? atoi(argv[4]) : 10;
  SeedRandomGenerator(1);
  std::vector<scalar> train((size_t)n * d), test((size_t)m * d);
  for (scalar &v : train)
    v = UniformDraw() * 2 - 1;
  for (scalar &v : test)
    v = UniformDraw() * 2 - 1;
  std::vector<scalar *> x(n), q(m);
  for (int i = 0; i < n; i++)
    x[i] = &train[(size_t)i * d];
  for (int i = 0; i < m; i++)
    q[i] = &test[(size_t)i * d];
  std::vector<scalar> one((size_t)TILE * n), panel((size_t)TILE * n);
  double best_one = 1e30, best_panels = 1e30;
  bool same = true;
  for (int round = 0; round < 7; round++) {
    auto start = std::chrono::steady_clock::now();
    for (int s = 0; s < m; s += TILE) {
      int e = std::min(m, s + TILE);
      for (int j = 0; j < n; j++)
        for (int r = s; r < e; r++)
          one[(size_t)(r - s) * n + j] = SquaredEuclideanDistance(q[r], x[j], d);
    }
    best_one = std::min(best_one, Seconds(start));
    start = std::chrono::steady_clock::now();
    t_DensePanels panels;
    BuildDensePanels(x.data(), n, d, &panels);
    for (int s = 0; s < m; s += TILE) {
      int e = std::min(m, s + TILE);
      for (int p = 0; p < panels.count; p++)
        for (int r = s; r < e; r++)
          PanelDistances(q[r], &panels, p, p + 1,
                         &panel[(size_t)(r - s) * n + (size_t)p * PANEL_ROWS]);
    }
    best_panels = std::min(best_panels, Seconds(start));
    // The last tile of both must agree to the bit.
    same = same && memcmp(one.data(), panel.data(), one.size() * sizeof(scalar)) == 0;
  }
  double terms = (double)n * m * d;
  printf("%d x %d distances of %d features: one by one %.4f s (%.2f G terms/s), "
         "panels %.4f s (%.2f G terms/s), %.2fx, values %s\n",
         m, n, d, best_one, terms / best_one / 1e9, best_panels, terms / best_panels / 1e9,
         best_one / best_panels, same ? "identical" : "DIFFERENT");
  bool lists_same = NearestLists(x, q, d, K);
  return same && lists_same ? 0 : 1;
}
