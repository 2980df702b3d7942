#ifndef LEARNERS_CROSS_VALIDATION_SETS_H
#define LEARNERS_CROSS_VALIDATION_SETS_H

#include <vector>

#include "core/parameters.h"
#include "core/types.h"
#include "learners/instance_subset.h"

// The working sets, folds and measures that the hyper-parameter searches of
// the learners share.

// The instances a search works on: the selected ones, or a sample of them
// ("Sampling for cross-validation of hyper-parameters") that replaces the
// selection. A k-means sample's rows are copies: *copies keeps them for
// release (NULL otherwise). Returns whether a sample was drawn.
bool DrawWorkingSet(const t_Parameters *p, scalar **x, int n, const int *labels, int **index,
                    const int *selection, int classes, int d, t_InstanceSubset *w,
                    scalar ***copies, int *copies_n);
// Every instance, or only the selected ones, into w.
void GatherSet(scalar **x, int n, const int *labels, int **index, const int *selection,
               bool only_selected, t_InstanceSubset *w);
// The folds of a search over n instances (rows of d inputs, sparse when
// index is given): fold[i] in 0 .. folds - 1 for instance i, drawn from the
// random generator as the class-stratified "Random" partition of
// DataPartition (each class, shuffled, dealt round-robin from a randomly drawn
// fold on, the rotation going on from class to class), so that fold sizes
// differ by at most one and every class is spread as evenly as it can be.
// The partition is dealt over the instances in order, which lists them by
// class and then by their values (sparse rows by their lists), and training
// sets are gathered in that order: a seed gives the same instances the same
// folds and training sets whatever the order of the file. 2 <= folds <= n.
struct t_Folds {
  std::vector<int> fold;
  std::vector<int> order;
};
t_Folds CrossValidationFolds(const t_Parameters *p, scalar **x, int **index, const int *labels,
                             int n, int d, int classes, int folds);
// The instances of fold f, in the folds' order.
std::vector<int> FoldMembers(const t_Folds &folds, int f);
// The training part of fold f: the selected instances of w outside it, in
// the folds' order.
void GatherTrainingFold(t_InstanceSubset *w, const t_Folds &folds, int f,
                        t_InstanceSubset *training);
// Whether each training fold is undersampled before training.
bool UndersampledFolds(const t_Parameters *p, int classes);
// The class undersampled folds keep: minority when it names one, else the
// smaller class of the working set (class 1 on a tie).
int FoldMinority(const t_InstanceSubset *w, int minority);
// Stops the run when "Cross-validation performance measure" cannot judge a search.
void CheckMeasure(const t_Parameters *p, int classes);
// Name of "Cross-validation performance measure" as the parameter file writes it.
const char *MeasureName(const t_Parameters *p);
// Value of "Cross-validation performance measure" for a classes x classes
// confusion matrix (row-major cells) over n validated instances.
scalar MeasureOf(const t_Parameters *p, std::vector<int> &cells, int classes, int n,
                 int minority);

#endif
