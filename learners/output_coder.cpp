// One-versus-one output coder: a two-class learner per pair of classes,
// trained and queried through the learner framework, and pairwise voting.
#include "learners/output_coder.h"

#include <cmath>
#include <vector>

#include "core/errors.h"
#include "core/memory.h"

// The coding matrix gets one column per pair, so 4 classes give 4*3/2 = 6 columns. Every learner
// pointer starts NULL and stays so until OutputCodingTraining fills it, which lets FreeOutputCoder
// release a coder that was never trained.
t_OutputCoder *CreateOneVsOneClassifier(const t_Parameters *p, int classes)
{
  int base = p->ovo_base_learner;
  if (base == clkNN)
    OnErrorExit(NOT_IMPLEMENTED, "k-NN for OVO method");
  // A coder over coders would create coders without end.
  if (base == clOVO)
    OnErrorExit(INVALID_ARGUMENTS, "OVO for OVO method");
  t_OutputCoder *coder =
    (t_OutputCoder *)AllocateMemory(1, sizeof(t_OutputCoder), "CreateOneVsOneClassifier");
  coder->n_binary = classes * (classes - 1) / 2;
  coder->binary_learner = base;
  AllocateIntegerMatrix(&coder->M, classes, coder->n_binary);
  // Classes outside a column's pair must read 0, since training treats a 0 entry as "instance left
  // out of this learner".
  ZeroIntegerMatrix(coder->M, classes, coder->n_binary);
  // b counts columns in the same (i, j) order that OneVsOneOutput walks, so column b and its
  // learner always belong to pair (i, j).
  int b = 0;
  for (int i = 0; i < classes - 1; i++)
    for (int j = i + 1; j < classes; j++, b++) {
      coder->M[i][b] = 1;
      coder->M[j][b] = -1;
    }
  coder->binary = (t_Learner **)AllocateMemory(coder->n_binary, sizeof(t_Learner *),
                                                "CreateOneVsOneClassifier: coder->binary");
  for (b = 0; b < coder->n_binary; b++)
    coder->binary[b] = NULL;
  return coder;
}

void OutputCodingTraining(const t_Parameters *p, scalar **x, int n, const int *labels, int d,
                          int classes, int **index, const int *mask, const int *selection,
                          bool release, t_Learner *learner)
{
  (void)classes;  // the coding matrix has a row per class already
  if (index != NULL)
    OnErrorExit(NOT_IMPLEMENTED, "Sparse format for output coding");
  t_OutputCoder *coder = learner->ocoder;
  // Both scratch vectors are reused for every column and freed once all learners are trained.
  int *local_subset = AllocateIntegerVector(n, "OutputCodingTraining: local_subset");
  int *local_labels = AllocateIntegerVector(n, "OutputCodingTraining: local_labels");
  for (int b = 0; b < coder->n_binary; b++) {
    for (int i = 0; i < n; i++) {
      // A label must index a row of M. For example, label 2 in the column of pair (0, 2) reads -1,
      // so the instance is kept as local class 1. A deselected instance reads 0 and is excluded.
      int e = (selection != NULL && selection[i] == 0) ? 0 : coder->M[labels[i]][b];
      local_subset[i] = e != 0;
      // Excluded instances get label -1, but the subset flag already keeps the two-class learner
      // from using them.
      local_labels[i] = e == 1 ? 0 : (e == -1 ? 1 : -1);
    }
    coder->binary[b] = (t_Learner *)AllocateMemory(1, sizeof(t_Learner),
                                                   "OutputCodingTraining: learner->ocoder->binary[b]");
    *coder->binary[b] = t_Learner{};
    SingleClassifierTraining(p, coder->binary_learner, x, n, local_labels, d, 2, NULL, mask,
                             local_subset, release, coder->binary[b]);
  }
  FreeIntegerVector(&local_subset);
  FreeIntegerVector(&local_labels);
}

int OneVsOneOutput(const t_Parameters *p, const t_OutputCoder *coder, const scalar *instance,
                   const int *mask, int d, int classes, scalar **x, int n, const int *labels,
                   const int *selection)
{
  std::vector<int> votes(classes, 0);
  int b = 0;
  for (int i = 0; i < classes - 1; i++)
    for (int j = i + 1; j < classes; j++, b++) {
      scalar s = 0;
      SingleClassifier2ClassOutput(p, coder->binary_learner, instance, d, 2, NULL, mask, x, n,
                                   labels, selection, *coder->binary[b], 0, &s);
      // A NaN score casts no vote for either class of the pair.
      if (std::isnan(s))
        continue;
      // Only a score of at least 1e-6 votes for the pair's first class i. A score of 0 or 1e-7
      // votes for j.
      votes[s >= 1e-6 ? i : j]++;
    }
  int best = 0;
  // The strict comparison keeps the lowest class on ties, so a query where every score was NaN
  // returns class 0.
  for (int c = 1; c < classes; c++)
    if (votes[c] > votes[best])
      best = c;
  return best;
}

void FreeOutputCoder(const t_Parameters *p, t_OutputCoder **coder, int classes, int d)
{
  t_OutputCoder *c = *coder;
  // The NULL check lets a coder from CreateOneVsOneClassifier be freed even when training never
  // ran for every column.
  for (int b = 0; b < c->n_binary; b++)
    if (c->binary[b] != NULL) {
      SingleClassifierFree(p, c->binary[b], c->binary_learner, 2, d);
      FreeMemory((void **)&c->binary[b]);
    }
  // M has one row per class, so classes must match the count given at creation.
  FreeIntegerMatrix(&c->M, classes);
  FreeMemory((void **)&c->binary);
  FreeMemory((void **)coder);
}
