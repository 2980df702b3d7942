// The single-label data reader of sltest, into dense and into sparse storage.
#include "data/single_label_data.h"
#include "fuzz/fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *bytes, size_t size)
{
  std::string path = WriteScratchFile("data", bytes, size);
  for (bool sparse : {false, true}) {
    RunReader([&] {
      t_Parameters p = {};
      p.sparse_format = sparse;
      scalar **x = nullptr;
      int *labels = nullptr, **index = nullptr;
      int n = 0, d = 0, classes = 0;
      ReadSingleLabelData(&p, path.c_str(), &x, &labels, &n, &d, &classes, &index);
      for (int i = 0; i < n; i++)
        if (labels[i] < 0 || labels[i] >= classes)
          FuzzFailure("class outside the file's classes");
      FreeSingleLabelData(&x, &labels, n, &index);
    });
  }
  ClearScratchFolder();
  return 0;
}
