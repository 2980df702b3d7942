// The parameter file: loader, echo and consistency rules.
#include <cstdio>

#include "core/param_loader.h"
#include "fuzz/fuzz_support.h"

extern "C" FILE *__real_fopen(const char *path, const char *mode);

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *bytes, size_t size)
{
  // Opened once with the unwrapped fopen and never closed, so every input shares this stream and
  // it never enters a reader's tracked streams.
  static FILE *echo = __real_fopen("/dev/null", "w");
  std::string path = WriteScratchFile("parameters", bytes, size);
  RunReader([&] {
    t_Parameters p = {};
    // The loader's echo goes to the discarded stream.
    p.out_file = echo;
    LoadGlobalParameters(&p, path.c_str(), "multi-label");
  });
  ClearScratchFolder();
  return 0;
}
