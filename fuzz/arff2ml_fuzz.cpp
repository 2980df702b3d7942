// The ARFF converter, with the XML file of label names after a NUL byte of
// the input and its options on a leading "#!" line. A conversion either
// stops leaving no output file or writes one that reads back.
#include "fuzz/fuzz_options.h"
#include "fuzz/fuzz_support.h"

#define main Arff2mlMain
#include "tools/arff2ml.cpp"
#undef main

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *bytes, size_t size)
{
  t_FuzzInput input = SplitFuzzInput(bytes, size);
  std::vector<std::string> arguments = input.options;
  size_t nul = input.body.find('\0');
  std::string arff = input.body.substr(0, nul);
  arguments.push_back(WriteScratchFile("data.arff", (const uint8_t *)arff.data(), arff.size()));
  if (nul != std::string::npos) {
    std::string xml = input.body.substr(nul + 1);
    arguments.push_back(WriteScratchFile("labels.xml", (const uint8_t *)xml.data(), xml.size()));
  }
  std::string output = ScratchFolder() + "/data.ml";
  arguments.push_back(output);
  int status = 1;
  bool finished = RunReader([&] { status = RunMain(Arff2mlMain, arguments); });
  if (!finished && FileExists(output))
    FuzzFailure("a stopped conversion left " + output);
  if (finished && status == 0)
    CheckMultiLabelFile(output, "arff2ml");
  ClearScratchFolder();
  return 0;
}
