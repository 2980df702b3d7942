#ifndef SELECTION_SINGLE_LABEL_BOOST_BASED_SELECTION_H
#define SELECTION_SINGLE_LABEL_BOOST_BASED_SELECTION_H

#include "core/parameters.h"
#include "core/types.h"

// Boosting-based instance selection for a k-NN classifier: a sequential
// search ("Heuristic search": SFS, SBS, LRS, SFFS, SFBS) in which every
// candidate step is scored by the weighted accuracy it gives and the instance
// weights follow a boosting rule after every accepted step.
//
// selection: n multiplicities, in/out; with start_from_selection the search
// starts from it, and with "Filter noise" only its selected instances may be
// chosen. ratio is accepted for the dispatcher's sake and not used. scales:
// per-instance distance scales (distance from a query to j is divided by
// scales[j]) or absent. distances (n x n) and lists (per instance all
// instances by increasing distance) are built here when absent; the
// instance itself may stand anywhere in its own list. Writes the best
// selection seen and returns its number of selected instances.
int BoostBasedInstanceSelection(t_Parameters *p, int *selection, scalar **x, int n,
                                const int *labels, bool use_cache, scalar ratio, int d, int classes,
                                bool weighted_votes, const scalar *scales, int minority,
                                bool start_from_selection, int **index, scalar **distances,
                                cachecell **lists, const int *weights);

// Stops the run when the search cannot run with these settings: weighted
// votes, no neighbour cache ("IS use cache"), or a weight update it does not
// have ("Boosting-Based IS ensemble method").
void CheckBoostBasedSettings(const t_Parameters *p);

#endif
