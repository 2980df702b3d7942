// Runs a fuzz target once over every file of the given files and folders
// (its corpus), without the fuzzing engine: a regression run of the test
// suite. The target aborts on a fault; the run prints what it replayed.
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <dirent.h>
#include <string>
#include <sys/stat.h>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *bytes, size_t size);
extern "C" FILE *__real_fopen(const char *path, const char *mode);
extern "C" int __real_fclose(FILE *f);

static void Collect(const std::string &path, std::vector<std::string> *files)
{
  struct stat status;
  if (stat(path.c_str(), &status) != 0) {
    fprintf(stderr, "replay: %s not found\n", path.c_str());
    return;
  }
  if (!S_ISDIR(status.st_mode)) {
    files->push_back(path);
    return;
  }
  DIR *dir = opendir(path.c_str());
  while (struct dirent *entry = readdir(dir))
    if (entry->d_name[0] != '.')
      Collect(path + "/" + entry->d_name, files);
  closedir(dir);
}

static std::vector<uint8_t> ReadWhole(const std::string &path)
{
  std::vector<uint8_t> bytes;
  FILE *f = __real_fopen(path.c_str(), "rb");
  if (f == NULL)
    return bytes;
  int c;
  while ((c = fgetc(f)) != EOF)
    bytes.push_back((uint8_t)c);
  __real_fclose(f);
  return bytes;
}

int main(int argc, char **argv)
{
  std::vector<std::string> files;
  for (int a = 1; a < argc; a++)
    Collect(argv[a], &files);
  if (files.empty()) {
    fprintf(stderr, "replay: no inputs\n");
    return 2;
  }
  double slowest = 0;
  for (const std::string &file : files) {
    std::vector<uint8_t> bytes = ReadWhole(file);
    auto start = std::chrono::steady_clock::now();
    LLVMFuzzerTestOneInput(bytes.data(), bytes.size());
    double seconds =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    if (seconds > slowest)
      slowest = seconds;
  }
  fprintf(stderr, "replay: %zu inputs, slowest %.3f s\n", files.size(), slowest);
  return 0;
}
