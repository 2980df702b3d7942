#include "distance_panels.h"

#include <algorithm>
#include <cstring>

// Values of 8, 4 or 2 rows of a panel, as wide as the registers of AVX-512,
// AVX2 and SSE2: narrower machines take a panel in parts, so that the sums
// stay in registers. Functions that pass these vectors are all inlined, so
// no vector crosses a call and the note on their calling convention without
// AVX-512 does not apply.
#pragma GCC diagnostic ignored "-Wpsabi"
typedef double t_Lanes8 __attribute__((vector_size(8 * sizeof(double))));
typedef double t_Lanes4 __attribute__((vector_size(4 * sizeof(double))));
typedef double t_Lanes2 __attribute__((vector_size(2 * sizeof(double))));

void BuildDensePanels(scalar *const *x, int n, int d, t_DensePanels *panels)
{
  panels->n = n;
  panels->d = d;
  panels->count = (n + PANEL_ROWS - 1) / PANEL_ROWS;
  panels->cells.assign((size_t)panels->count * d * PANEL_ROWS, 0);
  for (int i = 0; i < n; i++) {
    scalar *panel = panels->cells.data() + (size_t)(i / PANEL_ROWS) * d * PANEL_ROWS;
    for (int f = 0; f < d; f++)
      panel[(size_t)f * PANEL_ROWS + i % PANEL_ROWS] = x[i][f];
  }
}

template <typename V>
__attribute__((always_inline))
static inline V Column(const scalar *panel, int f)
{
  V v;
  memcpy(&v, panel + (size_t)f * PANEL_ROWS, sizeof v);
  return v;
}

template <typename V>
__attribute__((always_inline))
static inline V SquaredDifference(const scalar *query, const scalar *panel, int f)
{
  V diff = query[f] - Column<V>(panel, f);
  return diff * diff;
}

// SquaredEuclideanDistance sums in 32 lanes: lane j takes the terms of the
// features j, j + 32, j + 64, ... in turn, starting from zero; the lanes are
// then added as ((s0 + s1) + (s2 + s3)), where s_r, the lanes r mod 4, is
// ((L[r] + L[r+4]) + (L[r+8] + L[r+12])) + ((L[r+16] + L[r+20]) + (L[r+24] + L[r+28])),
// and last the features beyond the whole blocks of 32 are added one by one
// into a tail that starts from zero. Here every addition is the same, with
// one row of the panel per vector element, except that a sum starts from its
// first term instead of adding it to zero: a square is never -0, so zero
// plus the term is the term itself, bit for bit.
template <typename V>
__attribute__((always_inline))
static inline V LaneGroup(const scalar *query, const scalar *panel, int blocks, int r)
{
  if (blocks == 0)
    return (V){};
  V L[8];
#pragma GCC unroll 8
  for (int m = 0; m < 8; m++)
    L[m] = SquaredDifference<V>(query, panel, r + 4 * m);
  for (int t = 1; t < blocks; t++) {
    int f = r + 32 * t;
#pragma GCC unroll 8
    for (int m = 0; m < 8; m++)
      L[m] += SquaredDifference<V>(query, panel, f + 4 * m);
  }
  return ((L[0] + L[1]) + (L[2] + L[3])) + ((L[4] + L[5]) + (L[6] + L[7]));
}

template <typename V>
__attribute__((always_inline))
static inline V PanelDistance(const scalar *query, const scalar *panel, int d)
{
  int blocks = d / 32;
  V s0 = LaneGroup<V>(query, panel, blocks, 0);
  V s1 = LaneGroup<V>(query, panel, blocks, 1);
  V s2 = LaneGroup<V>(query, panel, blocks, 2);
  V s3 = LaneGroup<V>(query, panel, blocks, 3);
  V sum = (s0 + s1) + (s2 + s3);
  int f = 32 * blocks;
  if (f == d)
    return sum + (V){};
  V tail = SquaredDifference<V>(query, panel, f);
  for (f++; f < d; f++)
    tail += SquaredDifference<V>(query, panel, f);
  return sum + tail;
}

template <typename V>
__attribute__((always_inline))
static inline void PanelDistancesBody(const scalar *query, const t_DensePanels *panels, int first,
                                      int last, scalar *out)
{
  const int width = sizeof(V) / sizeof(double);
  int d = panels->d;
  for (int p = first; p < last; p++) {
    const scalar *panel = panels->cells.data() + (size_t)p * d * PANEL_ROWS;
    int rows = std::min(PANEL_ROWS, panels->n - p * PANEL_ROWS);
    for (int part = 0; part < rows; part += width) {
      V v = PanelDistance<V>(query, panel + part, d);
      if (part + width <= rows) {
        memcpy(out + part, &v, sizeof v);
      } else {
        for (int c = 0; part + c < rows; c++)
          out[part + c] = v[c];
      }
    }
    out += rows;
  }
}

// One compiled copy per instruction set, each callable on its own so that
// all can be compared on a machine that has them all.
__attribute__((target("avx512f")))
static void PanelDistancesAVX512(const scalar *query, const t_DensePanels *panels, int first,
                                 int last, scalar *out)
{
  PanelDistancesBody<t_Lanes8>(query, panels, first, last, out);
}

__attribute__((target("avx2")))
static void PanelDistancesAVX2(const scalar *query, const t_DensePanels *panels, int first,
                               int last, scalar *out)
{
  PanelDistancesBody<t_Lanes4>(query, panels, first, last, out);
}

static void PanelDistancesPlain(const scalar *query, const t_DensePanels *panels, int first,
                                int last, scalar *out)
{
  PanelDistancesBody<t_Lanes2>(query, panels, first, last, out);
}

int WidestInstructionSet()
{
  __builtin_cpu_init();
  if (__builtin_cpu_supports("avx512f"))
    return 2;
  return __builtin_cpu_supports("avx2") ? 1 : 0;
}

static const int widest = WidestInstructionSet();

bool PanelDistancesWith(int instruction_set, const scalar *query, const t_DensePanels *panels,
                        int first, int last, scalar *out)
{
  if (instruction_set < 0 || instruction_set > widest)
    return false;
  if (instruction_set == 2)
    PanelDistancesAVX512(query, panels, first, last, out);
  else if (instruction_set == 1)
    PanelDistancesAVX2(query, panels, first, last, out);
  else
    PanelDistancesPlain(query, panels, first, last, out);
  return true;
}

void PanelDistances(const scalar *query, const t_DensePanels *panels, int first, int last,
                    scalar *out)
{
  PanelDistancesWith(widest, query, panels, first, last, out);
}
