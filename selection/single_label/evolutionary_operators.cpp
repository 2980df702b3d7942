// Memetic operators of the evolutionary single-label selection: RNN-style
// removal, a classic selection algorithm as mutation, greedy addition, and
// the local search of the steady-state memetic scheme.
#include <cstdio>
#include <numeric>
#include <vector>

#include "core/catalogue.h"
#include "core/errors.h"
#include "core/parameter_enums.h"
#include "core/random.h"
#include "learners/instance_subset.h"
#include "learners/knn.h"
#include "selection/single_label/evolutionary_selection.h"
#include "selection/single_label/sl_selection.h"

// Copies the field pointers into a t_SLSet. The minority class and scales are not carried over.
t_SLSet SLSetOfMemetic(const t_MemeticSet *set)
{
  return t_SLSet{set->x, set->n, set->d, set->labels, set->classes, set->index, set->weights,
                 set->lists, set->distances};
}

// Weighted errors over the instances of `order`, stopping once above limit.
static scalar ErrorsUpTo(const t_Parameters *p, const t_SLSet *sl, const int *chromosome,
                         const std::vector<int> &order, const scalar *instance_weights,
                         bool local_k, const scalar *scales, scalar errors, scalar limit)
{
  std::vector<int> slots;
  for (int i : order) {
    if (errors > limit)
      break;
    if (QueryClass(p, sl, chromosome, i, local_k, scales, &slots) != sl->labels[i])
      errors += instance_weights != NULL ? instance_weights[i] : 1;
  }
  return errors;
}

// E and the wrong/right split are computed once, before any removal. Every later removal is
// therefore judged against that first baseline, not against the chromosome as it shrinks. Selected
// instances are tried in random order.
int RNNMutationCHC(t_Parameters *p, int *chromosome, int slot, const t_MemeticSet *set,
                   const scalar *instance_weights, scalar *evaluations, bool local_k)
{
  if (p->performance_measure == pfGMean)
    OnErrorExit(UNSPECIFIED_ERROR, "Need updating");
  t_SLSet sl = SLSetOfMemetic(set);
  int n = set->n;
  std::vector<int> wrong, right, slots;
  scalar E = 0;
  for (int i = 0; i < n; i++) {
    bool miss = QueryClass(p, &sl, chromosome, i, local_k, set->scales, &slots) != set->labels[i];
    (miss ? wrong : right).push_back(i);
    if (miss)
      E += instance_weights != NULL ? instance_weights[i] : 1;
  }
  std::vector<int> order(n);
  std::iota(order.begin(), order.end(), 0);
  RandomizeVector(order.data(), n);
  int removed = 0, tried = 0;
  for (int c : order) {
    if (chromosome[c] == 0)
      continue;
    tried++;
    int gene = chromosome[c];
    // Trial removal of c; gene holds any multiplicity so a rejected removal can restore it.
    chromosome[c] = 0;
    // The first group holds the likeliest errors, so the count passes E soonest.
    scalar errors = ErrorsUpTo(p, &sl, chromosome, wrong, instance_weights, local_k, set->scales,
                               0, E);
    // The second pass starts from the first pass's total and stops at once if that total already
    // exceeds E.
    errors = ErrorsUpTo(p, &sl, chromosome, right, instance_weights, local_k, set->scales,
                        errors, E);
    // Equal error counts keep c removed.
    if (errors > E)
      chromosome[c] = gene;
    else
      removed++;
  }
  // Each tried instance counts as 1/n of an evaluation; for example, 10 tries with n=50 add 0.2.
  if (evaluations != NULL && n > 0)
    *evaluations += (scalar)tried / n;
  if (p->verbose >= 4)
    fprintf(p->out_file, "Individual %d: RNN removed %3d instances\n", slot, removed);
  return removed;
}

// The algorithm run on the selected instances only; its selection replaces
// their genes.
static void SelectAmongSelected(t_Parameters *p, int *chromosome, int n, const int *labels,
                                scalar **x, int d, int algorithm, int classes, int **index,
                                const int *weights)
{
  // positions maps each subset index back to its instance in the chromosome. S starts with every
  // member selected.
  t_InstanceSubset members;
  members.Clear(index != NULL);
  std::vector<int> positions;
  for (int i = 0; i < n; i++)
    if (chromosome[i] != 0) {
      positions.push_back(i);
      members.Add(x, labels, index, i);
    }
  int m = members.n();
  std::vector<int> S(m, 1);
  int *selection = S.data(), *sub_labels = members.labels.data();
  scalar **sub_rows = members.x.data();
  int count = m;
  InstanceSelectionAlgorithm(p, algorithm, &selection, &sub_rows, &count, d, 0, &sub_labels,
                             classes, members.Index(), NULL, NULL, 0, 0, weights);
  // Each selected gene is overwritten with the algorithm's 0/1 verdict, so multiplicities above 1
  // are replaced.
  for (int j = 0; j < m; j++)
    chromosome[positions[j]] = S[j];
}

// Returns the selected count taken before the run when ls_only_use_selected is set, otherwise n.
// An empty selection returns 0 without running the algorithm.
int InstanceSelectionMutation(t_Parameters *p, int *chromosome, int n, const int *labels,
                              scalar **x, int d, int algorithm, int classes, int **index,
                              const int *weights)
{
  int given = p->ls_only_use_selected ? CountSelection(chromosome, n) : n;
  if (CountSelection(chromosome, n) == 0)
    return 0;
  if (p->ls_only_use_selected) {
    SelectAmongSelected(p, chromosome, n, labels, x, d, algorithm, classes, index, weights);
  } else {
    std::vector<int> all_labels(labels, labels + n);
    int *sub_labels = all_labels.data(), count = n;
    scalar **rows = x;
    // Runs on the whole set, with the chromosome itself passed as the selection array.
    InstanceSelectionAlgorithm(p, algorithm, &chromosome, &rows, &count, d, 0, &sub_labels,
                               classes, index, NULL, NULL, 0, 0, weights);
  }
  if (p->verbose > 2)
    fprintf(p->out_file, "Instance selection method (%s) removed %3d instances\n",
            instance_selection_algorithms_table.names[algorithm], given);
  return given;
}
