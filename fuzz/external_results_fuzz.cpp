// The files the external learner programs leave: predicted classes,
// class probabilities, the forest's per-tree votes and the node count. The
// first byte of an input chooses the reader, the rest is the file.
#include "fuzz/fuzz_support.h"

#include "learners/external_learners.cpp"
#include "learners/ranger_route.cpp"

extern "C" FILE *__real_fopen(const char *path, const char *mode);

static const int m = 4, classes = 3;
static const int tlabels[m] = {0, 2, 1, 0};

static void Predictions(const std::string &path, int first_class)
{
  int **confusion;
  AllocateIntegerMatrix(&confusion, classes, classes);
  FILE *f = OpenResultFile(path, "Cannot open predictions file");
  CountPredictedClasses(f, path, m, tlabels, classes, first_class, confusion);
  fclose(f);
  FreeIntegerMatrix(&confusion, classes);
}

static void Margins(const std::string &path)
{
  scalar average, minimum, margins[m];
  VoteMargins(path, 2, m, tlabels, classes, &average, &minimum, margins);
  for (int i = 0; i < m; i++)
    if (!(margins[i] >= -1 && margins[i] <= 1))
      FuzzFailure("a vote margin outside -1..1");
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *bytes, size_t size)
{
  static FILE *echo = __real_fopen("/dev/null", "w");
  if (size == 0)
    return 0;
  std::string path = WriteScratchFile("result", bytes + 1, size - 1);
  t_Parameters p = {};
  p.out_file = echo;
  RunReader([&] {
    switch (bytes[0] % 5) {
    case 0:
      Predictions(path, 0);
      break;
    case 1:
      Predictions(path, 1);
      break;
    case 2:
      ReadProbabilities(path, m, classes);
      break;
    case 3:
      Margins(path);
      break;
    default:
      ReportNodes(&p, path, "Nodes", "Number of nodes");
    }
  });
  ClearScratchFolder();
  return 0;
}
