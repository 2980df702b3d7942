#include "screened_neighbours.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "distance_panels.h"
#include "distances.h"

// Rows of a panel as wide as the registers of AVX-512, AVX2 and SSE2. The
// functions that pass them are all inlined.
#pragma GCC diagnostic ignored "-Wpsabi"
typedef float t_Floats16 __attribute__((vector_size(16 * sizeof(float))));
typedef float t_Floats8 __attribute__((vector_size(8 * sizeof(float))));
typedef float t_Floats4 __attribute__((vector_size(4 * sizeof(float))));
typedef float t_Floats2 __attribute__((vector_size(2 * sizeof(float))));
typedef double t_Doubles8 __attribute__((vector_size(8 * sizeof(double))));
typedef double t_Doubles4 __attribute__((vector_size(4 * sizeof(double))));
typedef double t_Doubles2 __attribute__((vector_size(2 * sizeof(double))));

// NaN and infinities fail the first comparison.
static inline bool InRange(scalar v)
{
  scalar a = std::fabs(v);
  return a <= 0x1p50 && (a == 0 || a >= 0x1p-60);
}

bool ScreenableValue(scalar v)
{
  return InRange(v);
}

static scalar SquaredNorm(const scalar *x, int d)
{
  scalar sum = 0;
  for (int f = 0; f < d; f++)
    sum += x[f] * x[f];
  return sum;
}

static bool ScreenableRow(const scalar *x, int d)
{
  for (int f = 0; f < d; f++)
    if (!InRange(x[f]))
      return false;
  return true;
}

bool ScreenableRows(scalar *const *x, int m, int d)
{
  for (int i = 0; i < m; i++)
    if (!ScreenableRow(x[i], d))
      return false;
  return true;
}

void BuildScreeningPanels(scalar *const *x, int n, int d, t_ScreeningPanels *panels)
{
  panels->n = n;
  panels->d = d;
  panels->count = (n + SCREEN_ROWS - 1) / SCREEN_ROWS;
  panels->cells.assign((size_t)panels->count * d * SCREEN_ROWS, 0.0f);
  panels->norms.assign((size_t)panels->count * SCREEN_ROWS, 0);
  // Far beyond any data set; keeps d * 2^-24 negligible in the bound.
  bool usable = d < (1 << 20);
#pragma omp parallel for reduction(&& : usable) if (n > 4 * SCREEN_ROWS)
  for (int i = 0; i < n; i++) {
    float *panel = panels->cells.data() + (size_t)(i / SCREEN_ROWS) * d * SCREEN_ROWS;
    for (int f = 0; f < d; f++)
      panel[(size_t)f * SCREEN_ROWS + i % SCREEN_ROWS] = (float)x[i][f];
    panels->norms[i] = SquaredNorm(x[i], d);
    usable = usable && ScreenableRow(x[i], d);
  }
  panels->usable = usable;
}

// The dot products of Q float queries (rows of d in q) with the rows of one
// panel, into out[r * stride + c].
template <typename V, int Q>
__attribute__((always_inline))
static inline void DotPanel(const float *q, const float *panel, int d, float *out, size_t stride)
{
  const int width = sizeof(V) / sizeof(float), parts = SCREEN_ROWS / width;
  V sums[Q][parts];
  for (int r = 0; r < Q; r++)
    for (int v = 0; v < parts; v++)
      sums[r][v] = (V){};
  for (int f = 0; f < d; f++) {
    V column[parts];
    for (int v = 0; v < parts; v++)
      memcpy(&column[v], panel + (size_t)f * SCREEN_ROWS + v * width, sizeof(V));
#pragma GCC unroll 6
    for (int r = 0; r < Q; r++) {
      float x = q[(size_t)r * d + f];
      for (int v = 0; v < parts; v++)
        sums[r][v] += x * column[v];
    }
  }
  for (int r = 0; r < Q; r++)
    for (int v = 0; v < parts; v++)
      memcpy(out + r * stride + v * width, &sums[r][v], sizeof(V));
}

template <typename V, int Q>
__attribute__((always_inline))
static inline void DotsBody(const float *q, const t_ScreeningPanels *panels, float *out)
{
  size_t stride = (size_t)panels->count * SCREEN_ROWS;
  int d = panels->d;
  for (int p = 0; p < panels->count; p++)
    DotPanel<V, Q>(q, panels->cells.data() + (size_t)p * d * SCREEN_ROWS, d,
                   out + (size_t)p * SCREEN_ROWS, stride);
}

__attribute__((target("avx512f")))
static void DotsAVX512(const float *q, const t_ScreeningPanels *panels, float *out)
{
  DotsBody<t_Floats16, SCREEN_QUERIES>(q, panels, out);
}

__attribute__((target("avx2")))
static void DotsAVX2(const float *q, const t_ScreeningPanels *panels, float *out)
{
  DotsBody<t_Floats8, SCREEN_QUERIES>(q, panels, out);
}

// Sixteen registers: two queries of four vectors each at a time.
static void DotsPlain(const float *q, const t_ScreeningPanels *panels, float *out)
{
  size_t stride = (size_t)panels->count * SCREEN_ROWS;
  for (int r = 0; r < SCREEN_QUERIES; r += 2)
    DotsBody<t_Floats4, 2>(q + (size_t)r * panels->d, panels, out + r * stride);
}

static const int widest = WidestInstructionSet();

// Dot products of SCREEN_QUERIES float queries with every panel row.
static void Dots(int instruction_set, const float *q, const t_ScreeningPanels *panels, float *out)
{
  if (instruction_set == 2)
    DotsAVX512(q, panels, out);
  else if (instruction_set == 1)
    DotsAVX2(q, panels, out);
  else
    DotsPlain(q, panels, out);
}

// Queries first..first+SCREEN_QUERIES-1 as floats, the last repeated where
// the block runs past q.
static void FloatQueries(scalar *const *queries, int q, int first, int d, float *out)
{
  for (int r = 0; r < SCREEN_QUERIES; r++) {
    const scalar *x = queries[std::min(first + r, q - 1)];
    for (int f = 0; f < d; f++)
      out[(size_t)r * d + f] = (float)x[f];
  }
}

bool ScreeningDotsWith(int instruction_set, scalar *const *queries, int q,
                       const t_ScreeningPanels *panels, float *dots)
{
  if (instruction_set < 0 || instruction_set > widest)
    return false;
  size_t stride = (size_t)panels->count * SCREEN_ROWS;
  std::vector<float> block((size_t)SCREEN_QUERIES * panels->d), out(SCREEN_QUERIES * stride);
  for (int first = 0; first < q; first += SCREEN_QUERIES) {
    FloatQueries(queries, q, first, panels->d, block.data());
    Dots(instruction_set, block.data(), panels, out.data());
    for (int r = 0; r < SCREEN_QUERIES && first + r < q; r++)
      std::copy(out.begin() + r * stride, out.begin() + r * stride + panels->n,
                dots + (size_t)(first + r) * panels->n);
  }
  return true;
}

// Each row's estimate of the squared distance, less and plus its margin of
// error (see SelectNearest), for the rows of every panel, with the smallest
// of each per panel, which lets the scans pass over most panels at once.
template <typename D, typename F>
__attribute__((always_inline))
static inline void BoundsBody(scalar norm, const scalar *norms, const float *dots, int count,
                              scalar margin, scalar *low, scalar *high, scalar *lowest,
                              scalar *highest)
{
  const int width = sizeof(D) / sizeof(double);
  for (int p = 0; p < count; p++) {
    D least_low, least_high;
    for (int v = 0; v < SCREEN_ROWS / width; v++) {
      size_t j = (size_t)p * SCREEN_ROWS + v * width;
      F product;
      D others;
      memcpy(&product, dots + j, sizeof product);
      memcpy(&others, norms + j, sizeof others);
      D sum = norm + others;
      D estimate = sum - 2.0 * __builtin_convertvector(product, D);
      D error = margin * sum;
      D below = estimate - error, above = estimate + error;
      memcpy(low + j, &below, sizeof below);
      memcpy(high + j, &above, sizeof above);
      least_low = v == 0 ? below : (below < least_low ? below : least_low);
      least_high = v == 0 ? above : (above < least_high ? above : least_high);
    }
    scalar a = least_low[0], b = least_high[0];
    for (int c = 1; c < width; c++) {
      a = std::min(a, least_low[c]);
      b = std::min(b, least_high[c]);
    }
    lowest[p] = a;
    highest[p] = b;
  }
}

#define BOUNDS_ARGUMENTS                                                                          \
  scalar norm, const scalar *norms, const float *dots, int count, scalar margin, scalar *low,      \
      scalar *high, scalar *lowest, scalar *highest
#define BOUNDS_PASSED norm, norms, dots, count, margin, low, high, lowest, highest

__attribute__((target("avx512f")))
static void BoundsAVX512(BOUNDS_ARGUMENTS)
{
  BoundsBody<t_Doubles8, t_Floats8>(BOUNDS_PASSED);
}

__attribute__((target("avx2")))
static void BoundsAVX2(BOUNDS_ARGUMENTS)
{
  BoundsBody<t_Doubles4, t_Floats4>(BOUNDS_PASSED);
}

static void Bounds(BOUNDS_ARGUMENTS)
{
  if (widest == 2)
    BoundsAVX512(BOUNDS_PASSED);
  else if (widest == 1)
    BoundsAVX2(BOUNDS_PASSED);
  else
    BoundsBody<t_Doubles2, t_Floats2>(BOUNDS_PASSED);
}

struct t_Candidate {
  scalar distance;
  int index;
};

static bool Nearer(const t_Candidate &a, const t_Candidate &b)
{
  return a.distance < b.distance || (a.distance == b.distance && a.index < b.index);
}

struct t_SelectionScratch {
  std::vector<scalar> low, high, lowest, highest, heap;
  std::vector<t_Candidate> found;
};

// The K nearest rows of one query from its float dot products. With exact
// arithmetic |x - y|^2 = |x|^2 + |y|^2 - 2 x.y; computed with floats it is
// off by less than (d + 3) 2^-24 (|x|^2 + |y|^2) (rounding of the inputs to
// floats and of the d products and sums, the small terms of the doubles
// included), and the exact squared distance in doubles is off by far less.
// Twice that margin around each estimate gives a range sure to hold the
// distance. The K-th smallest upper end is then no nearer than the K-th
// nearest row, so a row whose lower end lies beyond it cannot be among the
// K nearest. In the screen's range every product is a normal float and a sum
// that falls below them is exact, so the bound holds without an absolute term.
static void SelectNearest(const scalar *query, scalar norm, const float *dots, scalar *const *rows,
                          const t_ScreeningPanels *panels, int K, int *list, scalar *distances,
                          t_SelectionScratch *w)
{
  int n = panels->n, d = panels->d;
  const scalar margin = (d + 4) * 0x1p-23;
  size_t keep = std::min(K, n);
  int count = panels->count;
  size_t padded = (size_t)count * SCREEN_ROWS;
  w->low.resize(padded);
  w->high.resize(padded);
  w->lowest.resize(count);
  w->highest.resize(count);
  scalar *low = w->low.data(), *high = w->high.data();
  Bounds(norm, panels->norms.data(), dots, count, margin, low, high, w->lowest.data(),
         w->highest.data());
  // The K-th smallest upper end: a heap of the K smallest so far, which
  // most panels pass by on one comparison. Rows past n are left out.
  std::vector<scalar> &heap = w->heap;
  heap.assign(high, high + keep);
  std::make_heap(heap.begin(), heap.end());
  for (int p = (int)(keep / SCREEN_ROWS); p < count && keep > 0; p++) {
    if (w->highest[p] >= heap.front())
      continue;
    int first = std::max(p * SCREEN_ROWS, (int)keep), last = std::min(n, (p + 1) * SCREEN_ROWS);
    for (int j = first; j < last; j++)
      if (high[j] < heap.front()) {
        std::pop_heap(heap.begin(), heap.end());
        heap.back() = high[j];
        std::push_heap(heap.begin(), heap.end());
      }
  }
  w->found.clear();
  if (keep > 0) {
    scalar bound = heap.front();
    for (int p = 0; p < count; p++) {
      if (w->lowest[p] > bound)
        continue;
      for (int j = p * SCREEN_ROWS; j < std::min(n, (p + 1) * SCREEN_ROWS); j++)
        if (low[j] <= bound)
          w->found.push_back({SquaredEuclideanDistance(query, rows[j], d), j});
    }
  }
  std::partial_sort(w->found.begin(), w->found.begin() + keep, w->found.end(), Nearer);
  for (int s = 0; s < K; s++) {
    list[s] = (size_t)s < keep ? w->found[s].index : -1;
    if (distances != NULL)
      distances[s] = (size_t)s < keep ? w->found[s].distance : HUGE_VAL;
  }
}

// What one thread keeps from call to call.
struct t_ScreeningScratch {
  std::vector<float> block, out;
  t_SelectionScratch selection;
};

bool ScreenedNearest(scalar *const *queries, int q, scalar *const *rows,
                     const t_ScreeningPanels *panels, int K, int *lists, scalar *distances)
{
  int d = panels->d;
  if (!panels->usable)
    return false;
  if (!ScreenableRows(queries, q, d))
    return false;
  size_t stride = (size_t)panels->count * SCREEN_ROWS;
  thread_local t_ScreeningScratch own;
  t_ScreeningScratch &w = own;
  w.block.resize((size_t)SCREEN_QUERIES * d);
  w.out.resize(SCREEN_QUERIES * stride);
  for (int first = 0; first < q; first += SCREEN_QUERIES) {
    FloatQueries(queries, q, first, d, w.block.data());
    Dots(widest, w.block.data(), panels, w.out.data());
    for (int r = 0; r < SCREEN_QUERIES && first + r < q; r++) {
      size_t at = (size_t)(first + r) * K;
      SelectNearest(queries[first + r], SquaredNorm(queries[first + r], d), &w.out[r * stride],
                    rows, panels, K, lists + at, distances != NULL ? distances + at : NULL,
                    &w.selection);
    }
  }
  return true;
}
