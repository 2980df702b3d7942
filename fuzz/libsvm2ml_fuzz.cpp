// The LIBSVM-format converter, with its options on a leading "#!" line. A
// conversion either stops leaving no output file or writes one that reads
// back.
#include "fuzz/fuzz_options.h"
#include "fuzz/fuzz_support.h"

#define main Libsvm2mlMain
#include "tools/libsvm2ml.cpp"
#undef main

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *bytes, size_t size)
{
  t_FuzzInput input = SplitFuzzInput(bytes, size);
  std::vector<std::string> arguments = input.options;
  arguments.push_back(
    WriteScratchFile("data.svm", (const uint8_t *)input.body.data(), input.body.size()));
  std::string output = ScratchFolder() + "/data.ml";
  arguments.push_back(output);
  int status = 1;
  bool finished = RunReader([&] { status = RunMain(Libsvm2mlMain, arguments); });
  if (!finished && FileExists(output))
    FuzzFailure("a stopped conversion left " + output);
  if (finished && status == 0)
    CheckMultiLabelFile(output, "libsvm2ml");
  ClearScratchFolder();
  return 0;
}
