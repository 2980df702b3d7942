// The single-label data reader of sltest, into dense and into sparse storage.
#include "data/single_label_data.h"
#include "fuzz/fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *bytes, size_t size)
{
  std::string path = WriteScratchFile("data", bytes, size);
  // Dense storage of a sparse file needs n * d values by design: it is tried
  // only when that stays small (dense lines hold their values, so their
  // storage is bounded by the file).
  long file_n = 0, file_d = 0;
  for (bool sparse : {true, false}) {
    if (!sparse && !DenseStorageIsSmall(bytes, size, file_n, file_d))
      break;
    RunReader([&] {
      t_Parameters p = {};
      p.sparse_format = sparse;
      scalar **x = nullptr;
      int *labels = nullptr, **index = nullptr;
      int n = 0, d = 0, classes = 0;
      ReadSingleLabelData(&p, path.c_str(), &x, &labels, &n, &d, &classes, &index);
      file_n = n, file_d = d;
      for (int i = 0; i < n; i++)
        if (labels[i] < 0 || labels[i] >= classes)
          FuzzFailure("class outside the file's classes");
      FreeSingleLabelData(&x, &labels, n, &index);
    });
  }
  ClearScratchFolder();
  return 0;
}
