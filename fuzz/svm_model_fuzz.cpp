// The support vector machine's model files. A model that loads is saved and
// must load again.
#include "fuzz/fuzz_support.h"
#include "learners/svm.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *bytes, size_t size)
{
  std::string path = WriteScratchFile("model", bytes, size);
  std::string copy = ScratchFolder() + "/copy";
  bool loaded = RunReader([&] {
    t_SVM *svm = LoadSupportVectorMachine(path.c_str());
    bool saved = SaveSupportVectorMachine(copy.c_str(), svm);
    FreeSupportVectorMachine(&svm);
    ForgetTrackedBlocks();  // LIBSVM released the model's blocks
    if (!saved)
      FuzzFailure("a loaded model cannot be saved");
  });
  if (loaded && !RunReader([&] {
        t_SVM *svm = LoadSupportVectorMachine(copy.c_str());
        FreeSupportVectorMachine(&svm);
        ForgetTrackedBlocks();
      }))
    FuzzFailure("a saved model does not load again: " + LastStopMessage());
  ClearScratchFolder();
  return 0;
}
