// Filters by trained learners: the robust decision tree (retrained until it
// fits every instance it keeps) and the consensus of five learners.
#include <algorithm>
#include <cstdio>
#include <vector>

#include "learners/learner.h"
#include "selection/single_label/sl_selection.h"

// Whether the selected instances span at least two classes.
static bool TwoClassesSelected(const t_SLSet *set, const int *S)
{
  int first = -1;
  for (int i = 0; i < set->n; i++)
    if (S[i] != 0) {
      if (first >= 0 && set->labels[i] != first)
        return true;
      first = set->labels[i];
    }
  return false;
}

// Trains `kind` on the selection and marks each instance it misclassifies.
static void MarkErrors(t_Parameters *p, int kind, const t_SLSet *set, const int *S,
                       std::vector<int> *errors)
{
  t_Learner learner = {};
  SingleClassifierTraining(p, kind, set->x, set->n, set->labels, set->d, set->classes,
                           set->index, set->weights, S, false, &learner);
  for (int i = 0; i < set->n; i++) {
    const int *index_i = set->index != NULL ? set->index[i] : NULL;
    int c = SingleClassifierOutput(p, kind, set->x[i], set->d, set->classes, index_i,
                                   set->weights, set->x, set->n, set->labels, S, learner,
                                   set->labels[i], NULL, i, set->index);
    (*errors)[i] += c != set->labels[i];
  }
  SingleClassifierFree(p, &learner, kind, set->classes, set->d);
}

// A set reduced to one class (or none) is not trained on again.
int RobustDT(t_Parameters *p, const t_SLSet *set, int *S)
{
  int n = set->n;
  for (int i = 0; i < n; i++)
    S[i] = 1;
  while (TwoClassesSelected(set, S)) {
    std::vector<int> errors(n, 0);
    MarkErrors(p, clDT, set, S, &errors);
    int removed = 0;
    for (int i = 0; i < n; i++)
      if (S[i] != 0 && errors[i] > 0) {
        S[i] = 0;
        removed++;
      }
    if (removed == 0)
      break;
  }
  return CountSelection(S, n);
}

int ConsensusFilter(t_Parameters *p, const t_SLSet *set, int *S)
{
  int n = set->n;
  // The filter's own copy of the record: fixed settings for its three learners.
  t_Parameters q = *p;
  q.prune_tree = false;
  q.soften_thresholds = false;
  q.svm_type = 0;
  q.svm_c = 1;
  q.eps = 0.1;
  q.cache_size = 10000;
  int k = std::max(3, p->k);
  if (p->verbose > 0)
    fprintf(p->out_file, "K for filter: %d\n", k);
  std::vector<int> all(n, 1), errors(n, 0);
  MarkErrors(&q, clDT, set, all.data(), &errors);
  q.kernel_type = 0;
  MarkErrors(&q, clSVM, set, all.data(), &errors);
  q.kernel_type = 2;
  q.gamma = set->d > 0 ? 1.0 / set->d : 1;
  MarkErrors(&q, clSVM, set, all.data(), &errors);
  for (int i = 0; i < n; i++) {
    errors[i] += SLClassify(p, set, all.data(), i, 1, true) != set->labels[i];
    errors[i] += SLClassify(p, set, all.data(), i, k, true) != set->labels[i];
  }
  for (int i = 0; i < n; i++)
    S[i] = errors[i] <= 2;
  int kept = CountSelection(S, n);
  if (p->verbose > 0)
    fprintf(p->out_file, "CF removed %d instances\n", n - kept);
  return kept;
}
