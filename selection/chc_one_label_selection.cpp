// The per-label operator of the CHC search that hands one label's row to a
// single-label instance selection algorithm.
#include <cstdio>
#include <vector>

#include "core/catalogue.h"
#include "core/errors.h"
#include "core/random.h"
#include "selection/chc.h"
#include "selection/single_label/sl_selection.h"

// The algorithms "Random IS algorithm" draws from.
static const int drawn_algorithms[] = {iDROP2, iDROP3, iICF,   iMSS,  iRNN,
                                       iIB3,   iCNN,   iCNNTL, iOSS,  iUndersampling,
                                       iGCNN,  iRMHC,  iHMNEI, iRNGE, iMCS};
static const int n_drawn = sizeof drawn_algorithms / sizeof drawn_algorithms[0];

// Every algorithm the operator may run is checked before the search starts,
// so that a setting it lacks stops the run at once rather than mid-search.
void CheckOneLabelSelection(const t_Parameters *p, const t_MLTrainingSet *train)
{
  if (!p->ml_is_per_label || p->partial_selection_is_mutation <= 1e-6)
    return;
  std::vector<int> algorithms;
  if (p->random_is_algorithm)
    algorithms.assign(drawn_algorithms, drawn_algorithms + n_drawn);
  else
    algorithms.push_back(p->is_algorithm);
  for (int a : algorithms) {
    // SMOTE would replace the set, not select from the row.
    if (a == iSMOTE)
      OnErrorExit(INVALID_ARGUMENTS,
                  "CHCInstanceSelectionForML: SMOTE cannot select the instances of a label");
    CheckInstanceSelectionSettings(p, a, 2, false, train->index != NULL);
  }
}

int OneLabelSelectionMutation(t_CHCContext *x, t_CHCIndividual *ind)
{
  const t_MLTrainingSet *train = x->train;
  t_Parameters q = *x->p;
  int algorithm = q.random_is_algorithm ? drawn_algorithms[RandomIndex(n_drawn)] : q.is_algorithm;
  int n = x->n, label = RandomIndex(x->L), positives = 0;
  std::vector<int> targets(n, 0), S(n, 0);
  for (int i = 0; i < n; i++) {
    for (int j = 0; j < train->n_labels[i]; j++)
      targets[i] = targets[i] || train->labels[i][j] == label;
    positives += targets[i];
  }
  int minority = n - positives >= positives ? 1 : 0;
  scalar **rows = train->x;
  int count = n, *labels = targets.data(), *selection = S.data();
  InstanceSelectionAlgorithm(&q, algorithm, &selection, &rows, &count, train->d, 0, &labels, 2,
                             train->index, x->cache, NULL, minority, 1, NULL);
  int *row = ind->genes + (size_t)label * n;
  for (int i = 0; i < n; i++)
    row[i] = S[i];
  scalar before = ind->fitness;
  ind->fitness = EvaluateCHCIndividual(x, ind, &x->records[0], true, &ind->performance);
  if (q.show_progress > 1)
    printf("Partial selection single-label instance selection %s mutation: %lf -> %lf\n",
           instance_selection_algorithms_table.names[algorithm], before, ind->fitness);
  return 1;
}
