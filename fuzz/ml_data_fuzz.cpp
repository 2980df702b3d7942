// The multi-label data reader, into dense and into sparse storage; what it
// reads is written as a selected-dataset file and must read back the same.
#include <cmath>
#include <cstdio>

#include "core/parameters.h"
#include "data/dataset.h"
#include "fuzz/fuzz_support.h"

struct t_Set {
  scalar **data = nullptr;
  int **labels = nullptr;
  int *n_labels = nullptr;
  int **index = nullptr;
  int n = 0, d = 0, L = 0;
  int lines = 0;  // instance lines, before those without labels are dropped
};

static void Read(bool sparse, const std::string &path, t_Set *set)
{
  t_Parameters p = {};
  p.sparse_format = sparse;
  ReadMultiLabelInstances(&p, &set->data, &set->labels, &set->n_labels, &set->n, &set->d, &set->L,
                          path.c_str(), &set->index);
  set->lines = set->n;
  RemoveInstancesWithNoLabels(&set->data, &set->labels, &set->n_labels, &set->n,
                              sparse ? &set->index : NULL);
}

static void Free(bool sparse, t_Set *set)
{
  FreeMultiLabelData(&set->data, &set->labels, &set->n_labels, set->n, sparse ? &set->index : NULL);
}

// Stored values of instance i as a dense row.
static std::vector<scalar> Row(const t_Set &set, int i)
{
  std::vector<scalar> row(set.d, 0);
  if (set.index == nullptr) {
    for (int j = 0; j < set.d; j++)
      row[j] = set.data[i][j];
  } else {
    for (int k = 0; set.index[i][k] != -1; k++)
      row[set.index[i][k] - 1] = set.data[i][k];
  }
  return row;
}

// The written file keeps every instance, its label list, and each value to
// the six significant digits of "%g".
static void CompareSets(const t_Set &a, const t_Set &b)
{
  if (a.n != b.n || a.d != b.d || a.L != b.L)
    FuzzFailure("selected-dataset file changes the counts");
  for (int i = 0; i < a.n; i++) {
    if (a.n_labels[i] != b.n_labels[i])
      FuzzFailure("selected-dataset file changes a label list");
    for (int l = 0; l < a.n_labels[i]; l++)
      if (a.labels[i][l] != b.labels[i][l])
        FuzzFailure("selected-dataset file changes a label list");
    std::vector<scalar> x = Row(a, i), y = Row(b, i);
    for (int j = 0; j < a.d; j++)
      if (!(fabs(x[j] - y[j]) <= 1e-5 * fabs(x[j]) + 1e-300))
        FuzzFailure("selected-dataset file changes a value");
  }
}

// Reads the file, writes what it read as a selected-dataset file and reads
// that back; false when the reader stopped. n and d are the file's counts.
static bool ReadAndWriteBack(bool sparse, const std::string &path, long *n, long *d)
{
  std::string written = ScratchFolder() + "/data.selected";
  return RunReader([&] {
    t_Set set, back;
    Read(sparse, path, &set);
    *n = set.lines;
    *d = set.d;
    SaveSelectedDataset(set.data, set.labels, set.n, set.d, set.n_labels, set.L,
                        sparse ? set.index : NULL, NULL, written.c_str());
    Read(sparse, written, &back);
    CompareSets(set, back);
    Free(sparse, &set);
    Free(sparse, &back);
  });
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *bytes, size_t size)
{
  std::string path = WriteScratchFile("data", bytes, size);
  long n = 0, d = 0;
  bool read = ReadAndWriteBack(true, path, &n, &d);
  if (DenseStorageIsSmall(bytes, size, read ? n : 0, d))
    ReadAndWriteBack(false, path, &n, &d);
  ClearScratchFolder();
  return 0;
}
