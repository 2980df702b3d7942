// The LIBSVM-format converter, with its options on a leading "#!" line. A
// conversion either stops leaving no output file or writes one that reads
// back.
#include "fuzz/fuzz_options.h"
#include "fuzz/fuzz_support.h"

#define main Libsvm2mlMain
#include "tools/libsvm2ml.cpp"
#undef main

// Every output line holds one flag per label, and in dense form one value per
// feature: a few bytes naming label 99999999 ask for lines of 200 MB. Such
// inputs do what they ask, and reading back some lines of a hundred thousand
// flags already takes over a second under the sanitizers, so the target
// leaves out inputs that name a number above ten thousand (the converter's
// own limit, 100000000, is tested apart).
static bool NamesHugeNumber(const std::string &text)
{
  long value = 0;
  for (char c : text) {
    if (!isdigit((unsigned char)c)) {
      value = 0;
      continue;
    }
    value = value * 10 + (c - '0');
    if (value > 10000)
      return true;
  }
  return false;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *bytes, size_t size)
{
  static bool limited = (LimitOutputFiles(32 << 20), true);
  (void)limited;
  if (NamesHugeNumber(std::string((const char *)bytes, size)))
    return 0;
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
