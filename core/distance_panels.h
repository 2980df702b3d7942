#ifndef CORE_DISTANCE_PANELS_H
#define CORE_DISTANCE_PANELS_H

#include <vector>

#include "types.h"

// Dense rows regrouped so that one query meets PANEL_ROWS rows at once: panel
// p holds rows p*PANEL_ROWS.. feature by feature, the value of feature f of
// its row c at cells[(p * d + f) * PANEL_ROWS + c]. The rows missing from the
// last panel are zeros. Each distance is summed in the same order as
// SquaredEuclideanDistance, so the values are the same to the last bit.
#define PANEL_ROWS 8

struct t_DensePanels {
  int n;
  int d;
  int count;
  std::vector<scalar> cells;
};

void BuildDensePanels(scalar *const *x, int n, int d, t_DensePanels *panels);

// Squared distances from query to the rows of panels first..last-1, one per
// row: out[j] for row first * PANEL_ROWS + j, rows beyond n left out.
void PanelDistances(const scalar *query, const t_DensePanels *panels, int first, int last,
                    scalar *out);
// The same with the instructions of one set: 0 plain, 1 AVX2, 2 AVX-512.
// False, with out untouched, when the processor lacks them.
bool PanelDistancesWith(int instruction_set, const scalar *query, const t_DensePanels *panels,
                        int first, int last, scalar *out);
// The widest set of vector instructions this processor runs: 0 plain (SSE2),
// 1 AVX2, 2 AVX-512.
int WidestInstructionSet();

#endif
