// The strata of a training set and the seeded parameter file of its workers.
#include "modules/strata_farm/strata_of_set.h"

#include <cstdio>

#include "core/errors.h"
#include "core/memory.h"
#include "core/output_files.h"
#include "data/partition.h"
#include "selection/single_label/stratum_selection.h"

// Room comes first: S arrays of size row pointers (and of size list pointers when sparse), plus S
// label rows and S list rows. DataPartition then fills them, so the row arrays hold pointers only,
// never row values.
void BuildStrataOfSet(const t_Parameters *p, scalar **x, int n, const int *labels, int classes,
                      int **index, int d, int method, bool stratified, t_StrataOfSet *built)
{
  int size = p->internal_subset_size > 0 ? p->internal_subset_size : n;
  // Ceiling division: n = 1000 with size 300 gives S = (1000 + 299) / 300 = 4; an "Internal subset
  // size" of 0 makes size n and so one stratum.
  int S = (n + size - 1) / size;
  built->max_size = size;
  t_Strata *strata = &built->strata;
  strata->n_strata = S;
  strata->inputs = d;
  strata->classes = classes;
  // Taken over the whole set, not per stratum, so every job is handed the same minority class.
  strata->minority = SmallestClass(labels, n, classes);
  strata->ratio = p->random_selection_ratio;
  strata->data = (scalar ***)AllocateMemory(S, sizeof(scalar **), "BuildStrataOfSet: strata");
  strata->instances = AllocateIntegerVector(S, "BuildStrataOfSet: instances");
  AllocateIntegerMatrix(&strata->labels, S, size);
  AllocateIntegerMatrix(&built->list, S, size);
  strata->index =
    index != NULL ? (int ***)AllocateMemory(S, sizeof(int **), "BuildStrataOfSet: index") : NULL;
  for (int s = 0; s < S; s++) {
    strata->data[s] = (scalar **)AllocateMemory(size, sizeof(scalar *), "BuildStrataOfSet: rows");
    if (strata->index != NULL)
      strata->index[s] = (int **)AllocateMemory(size, sizeof(int *), "BuildStrataOfSet: lists");
  }
  // Partitions that cluster may change the number of strata: the record follows.
  DataPartition(p, x, n, labels, NULL, &strata->n_strata, &strata->data, &strata->instances,
                &strata->labels, classes, &built->list, index,
                index != NULL ? &strata->index : NULL, d, size, method, stratified, NULL);
}

// Frees the pointer arrays and the integer records only; the rows they point into stay with the
// caller. Every count follows n_strata as the partition left it.
void FreeStrataOfSet(t_StrataOfSet *built)
{
  t_Strata *strata = &built->strata;
  for (int s = 0; s < strata->n_strata; s++) {
    FreeMemory((void **)&strata->data[s]);
    if (strata->index != NULL)
      FreeMemory((void **)&strata->index[s]);
  }
  FreeMemory((void **)&strata->data);
  if (strata->index != NULL)
    FreeMemory((void **)&strata->index);
  FreeIntegerVector(&strata->instances);
  FreeIntegerMatrix(&strata->labels, strata->n_strata);
  FreeIntegerMatrix(&built->list, strata->n_strata);
}

// The file is read whole and "Seed: <seed>" is inserted right after its first line: "A: 1\nB: 2\n"
// with seed 7 becomes "A: 1\nSeed: 7\nB: 2\n". A file without a newline gets one added first, so
// an empty file becomes "\nSeed: 7\n".
std::string SeededParameterFile(const char *path, const std::string &output, int seed)
{
  FILE *f = fopen(path, "r");
  if (f == NULL)
    OnErrorExit(FILE_ERROR, "SeededParameterFile: Cannot read the parameter file");
  std::string text;
  char block[4096];
  size_t got;
  while ((got = fread(block, 1, sizeof block, f)) > 0)
    text.append(block, got);
  fclose(f);
  size_t first_line_end = text.find('\n');
  if (first_line_end == std::string::npos) {
    text += '\n';
    first_line_end = text.size() - 1;
  }
  text.insert(first_line_end + 1, "Seed: " + std::to_string(seed) + "\n");
  std::string copy = output + ".worker.params";
  WriteOutputText(copy.c_str(), text);
  return copy;
}
