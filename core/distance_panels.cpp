#include "distance_panels.h"

#include <algorithm>
#include <cstring>

// One value per row of a panel. Functions that pass these vectors are all
// inlined, so no vector crosses a call and the note on their calling
// convention without AVX-512 does not apply.
#pragma GCC diagnostic ignored "-Wpsabi"
typedef double t_PanelLanes __attribute__((vector_size(PANEL_ROWS * sizeof(double))));

void BuildDensePanels(scalar *const *x, int n, int d, t_DensePanels *panels)
{
  panels->n = n;
  panels->d = d;
  panels->count = (n + PANEL_ROWS - 1) / PANEL_ROWS;
  panels->cells.assign((size_t)panels->count * d * PANEL_ROWS, 0);
  for (int i = 0; i < n; i++) {
    scalar *panel = &panels->cells[(size_t)(i / PANEL_ROWS) * d * PANEL_ROWS];
    for (int f = 0; f < d; f++)
      panel[(size_t)f * PANEL_ROWS + i % PANEL_ROWS] = x[i][f];
  }
}

__attribute__((always_inline))
static inline t_PanelLanes Column(const scalar *panel, int f)
{
  t_PanelLanes v;
  memcpy(&v, panel + (size_t)f * PANEL_ROWS, sizeof v);
  return v;
}

__attribute__((always_inline))
static inline t_PanelLanes SquaredDifference(const scalar *query, const scalar *panel, int f)
{
  t_PanelLanes diff = query[f] - Column(panel, f);
  return diff * diff;
}

// SquaredEuclideanDistance sums in 32 lanes: lane j takes the terms of the
// features j, j + 32, j + 64, ... in turn, starting from zero; the lanes are
// then added as ((s0 + s1) + (s2 + s3)), where s_r, the lanes r mod 4, is
// ((L[r] + L[r+4]) + (L[r+8] + L[r+12])) + ((L[r+16] + L[r+20]) + (L[r+24] + L[r+28])),
// and last the features beyond the whole blocks of 32 are added one by one
// into a tail that starts from zero. Here every addition is the same, with
// one row of the panel per vector element.
__attribute__((always_inline))
static inline t_PanelLanes LaneGroup(const scalar *query, const scalar *panel, int blocks, int r)
{
  t_PanelLanes L[8] = {};
  for (int t = 0; t < blocks; t++) {
    int f = r + 32 * t;
#pragma GCC unroll 8
    for (int m = 0; m < 8; m++)
      L[m] += SquaredDifference(query, panel, f + 4 * m);
  }
  return ((L[0] + L[1]) + (L[2] + L[3])) + ((L[4] + L[5]) + (L[6] + L[7]));
}

__attribute__((always_inline))
static inline t_PanelLanes PanelDistance(const scalar *query, const scalar *panel, int d)
{
  int blocks = d / 32;
  t_PanelLanes s0 = LaneGroup(query, panel, blocks, 0);
  t_PanelLanes s1 = LaneGroup(query, panel, blocks, 1);
  t_PanelLanes s2 = LaneGroup(query, panel, blocks, 2);
  t_PanelLanes s3 = LaneGroup(query, panel, blocks, 3);
  t_PanelLanes tail = {};
  for (int f = 32 * blocks; f < d; f++)
    tail += SquaredDifference(query, panel, f);
  return ((s0 + s1) + (s2 + s3)) + tail;
}

__attribute__((always_inline))
static inline void PanelDistancesBody(const scalar *query, const t_DensePanels *panels, int first,
                                      int last, scalar *out)
{
  int d = panels->d;
  for (int p = first; p < last; p++) {
    t_PanelLanes v = PanelDistance(query, panels->cells.data() + (size_t)p * d * PANEL_ROWS, d);
    int rows = std::min(PANEL_ROWS, panels->n - p * PANEL_ROWS);
    if (rows == PANEL_ROWS) {
      memcpy(out, &v, sizeof v);
    } else {
      for (int c = 0; c < rows; c++)
        out[c] = v[c];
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
  PanelDistancesBody(query, panels, first, last, out);
}

__attribute__((target("avx2")))
static void PanelDistancesAVX2(const scalar *query, const t_DensePanels *panels, int first,
                               int last, scalar *out)
{
  PanelDistancesBody(query, panels, first, last, out);
}

static void PanelDistancesPlain(const scalar *query, const t_DensePanels *panels, int first,
                                int last, scalar *out)
{
  PanelDistancesBody(query, panels, first, last, out);
}

static int WidestInstructionSet()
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
