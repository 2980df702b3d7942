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
// The folds of a search: the fold, 0 .. folds - 1, of each of n instances,
// drawn from the random generator as the class-stratified "Random" partition
// of DataPartition (each class, shuffled, dealt round-robin from a randomly
// drawn fold on, the rotation going on from class to class): fold sizes
// differ by at most one and every class is spread as evenly as it can be,
// whatever the order of the instances. 2 <= folds <= n.
std::vector<int> CrossValidationFolds(const t_Parameters *p, const int *labels, int n,
                                      int classes, int folds);
// The instances of fold f, in order.
std::vector<int> FoldMembers(const std::vector<int> &fold, int f);
// The training part of fold f: the selected instances of w outside it, in order.
void GatherTrainingFold(t_InstanceSubset *w, const std::vector<int> &fold, int f,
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
