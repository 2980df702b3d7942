// The checking text reader of the conversion and splitting tools.
#include "data/ml_text.h"
#include "fuzz/fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *bytes, size_t size)
{
  std::string path = WriteScratchFile("data", bytes, size);
  RunReader([&] {
    t_MLTextReader reader;
    OpenMultiLabelText(&reader, "fuzz", path);
    reader.keep_values = true;
    t_MLTextLine line;
    while (NextMultiLabelLine(&reader, &line)) {
    }
  });
  ClearScratchFolder();
  return 0;
}
