// Reading speed of the multi-label reader: seconds to read a data file into
// dense and into sparse storage, with the storage sizes the driver estimates.
//
//   ml_reader_bench [file ...]   (default: the tmc2007 and bibtex training files)
#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

#include "core/parameters.h"
#include "data/dataset.h"

static void Measure(const char *path, bool sparse)
{
  t_Parameters p = {};
  p.sparse_format = sparse;
  scalar **data = NULL;
  int **labels = NULL, *n_labels = NULL, **in_index = NULL;
  int n, d, L;
  auto start = std::chrono::steady_clock::now();
  ReadMultiLabelData(&p, &data, &labels, &n_labels, &n, &d, &L, path, &in_index);
  double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  double bytes = sparse ? (double)SparseStorageBytes(in_index, n) : (double)DenseStorageBytes(n, d);
  printf("%-50s %-6s n=%6d d=%5d L=%4d  %.3f s  %.1f MB\n", path, sparse ? "sparse" : "dense", n, d,
         L, seconds, bytes / 1e6);
  FreeMultiLabelData(&data, &labels, &n_labels, n, sparse ? &in_index : NULL);
}

int main(int argc, char **argv)
{
  std::vector<std::string> paths;
  for (int i = 1; i < argc; i++)
    paths.push_back(argv[i]);
  if (paths.empty()) {
    // The project root is two levels above this source file.
    std::string root = __FILE__;
    root = root.substr(0, root.rfind('/'));
    root = root.substr(0, root.rfind('/'));
    paths = {root + "/../shared/data/tmc2007/tmc2007.train",
             root + "/../shared/data/bibtex/bibtex.train"};
  }
  for (const std::string &path : paths) {
    if (FILE *f = fopen(path.c_str(), "r")) {
      fclose(f);
      Measure(path.c_str(), false);
      Measure(path.c_str(), true);
    } else {
      printf("%s: absent\n", path.c_str());
    }
  }
  return 0;
}
