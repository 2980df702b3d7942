#include "fuzz/fuzz_support.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <string>
#include <csignal>
#include <ctime>
#include <sys/resource.h>
#include <strings.h>
#include <sys/types.h>
#include <unistd.h>
#include <unordered_set>

#include "core/errors.h"
#include "core/run_cleanup.h"

// The targets link with --wrap for the allocation and stream functions, so
// that every call the toolkit's objects make goes through these first. While
// a reader runs, the blocks and streams it holds are recorded.
extern "C" {
void *__real_malloc(size_t size);
void *__real_calloc(size_t count, size_t size);
void *__real_realloc(void *block, size_t size);
void __real_free(void *block);
ssize_t __real_getline(char **line, size_t *capacity, FILE *f);
ssize_t __real___getdelim(char **line, size_t *capacity, int delimiter, FILE *f);
FILE *__real_fopen(const char *path, const char *mode);
int __real_fclose(FILE *f);
}

// An input that takes longer than this is a hang.
#define HANG_SECONDS 1.0

static bool tracking = false;
static std::unordered_set<void *> *blocks = nullptr;
static std::unordered_set<FILE *> *streams = nullptr;

static void Track(void *block)
{
  if (tracking && block != NULL)
    blocks->insert(block);
}

static void Untrack(void *block)
{
  if (tracking && block != NULL)
    blocks->erase(block);
}

// A line buffer the C library moved.
static void Retrack(char *before, char *after)
{
  if (after != before) {
    Untrack(before);
    Track(after);
  }
}

extern "C" {
void *__wrap_malloc(size_t size)
{
  void *block = __real_malloc(size);
  Track(block);
  return block;
}

void *__wrap_calloc(size_t count, size_t size)
{
  void *block = __real_calloc(count, size);
  Track(block);
  return block;
}

void *__wrap_realloc(void *block, size_t size)
{
  void *moved = __real_realloc(block, size);
  if (moved != NULL || size == 0)
    Untrack(block);
  Track(moved);
  return moved;
}

void __wrap_free(void *block)
{
  Untrack(block);
  __real_free(block);
}

ssize_t __wrap_getline(char **line, size_t *capacity, FILE *f)
{
  char *before = *line;
  ssize_t read = __real_getline(line, capacity, f);
  Retrack(before, *line);
  return read;
}

// With optimisation the C library's header turns getline into __getdelim.
ssize_t __wrap___getdelim(char **line, size_t *capacity, int delimiter, FILE *f)
{
  char *before = *line;
  ssize_t read = __real___getdelim(line, capacity, delimiter, f);
  Retrack(before, *line);
  return read;
}

FILE *__wrap_fopen(const char *path, const char *mode)
{
  FILE *f = __real_fopen(path, mode);
  if (tracking && f != NULL)
    streams->insert(f);
  return f;
}

int __wrap_fclose(FILE *f)
{
  if (tracking)
    streams->erase(f);
  return __real_fclose(f);
}
}

struct t_FatalStop {
  int code;
};

static int last_code = 0;
static std::string last_message;

int LastStopCode()
{
  return last_code;
}

const std::string &LastStopMessage()
{
  return last_message;
}

void FuzzFailure(const std::string &text)
{
  fprintf(stderr, "fuzz: %s\n", text.c_str());
  fflush(NULL);
  abort();
}

// A documented stop carries a known code and a message of one line.
// A message quotes input cut to a few dozen characters; with the scratch
// paths it names, no message comes near this length.
static const size_t longest_message = 2000;

// Warnings must be single lines of bounded length too; they are shown only
// with FUZZ_VERBOSE=1.
static void ObserveWarning(const char *text)
{
  if (strchr(text, '\n') != NULL || strlen(text) > longest_message)
    FuzzFailure(std::string("warning that is not one short line: \"") +
                std::string(text).substr(0, 200) + "\"");
  if (getenv("FUZZ_VERBOSE") != NULL)
    fprintf(stderr, "warning: %s\n", text);
}

static void ThrowFatalStop(int code, const char *message)
{
  if (code < NOT_IMPLEMENTED || code > MPI_ERROR)
    FuzzFailure("fatal stop with undocumented code " + std::to_string(code));
  if (message == NULL || message[0] == '\0' || strchr(message, '\n') != NULL)
    FuzzFailure(std::string("fatal stop without a one-line message: \"") +
                (message != NULL ? message : "(null)") + "\"");
  last_code = code;
  last_message = message;
  if (strlen(message) > longest_message)
    FuzzFailure("fatal stop with a message of " + std::to_string(strlen(message)) +
                " characters: input is quoted whole");
  // FUZZ_VERBOSE=1 shows every stop, to see what an input of a corpus does.
  if (getenv("FUZZ_VERBOSE") != NULL)
    fprintf(stderr, "stop %d: %s\n", code, message);
  throw t_FatalStop{code};
}

const std::string &ScratchFolder()
{
  static std::string folder;
  if (folder.empty()) {
    const char *base = access("/dev/shm", W_OK) == 0 ? "/dev/shm" : "/tmp";
    std::string pattern = std::string(base) + "/toolkit_fuzz_XXXXXX";
    std::vector<char> name(pattern.begin(), pattern.end());
    name.push_back('\0');
    if (mkdtemp(name.data()) == NULL)
      FuzzFailure("cannot create a scratch folder");
    folder = name.data();
    atexit([] {
      ClearScratchFolder();
      rmdir(folder.c_str());
    });
  }
  return folder;
}

void ClearScratchFolder()
{
  const std::string &folder = ScratchFolder();
  DIR *dir = opendir(folder.c_str());
  if (dir == NULL)
    return;
  while (struct dirent *entry = readdir(dir))
    if (strcmp(entry->d_name, ".") != 0 && strcmp(entry->d_name, "..") != 0)
      unlink((folder + "/" + entry->d_name).c_str());
  closedir(dir);
}

std::string WriteScratchFile(const char *name, const uint8_t *bytes, size_t size)
{
  std::string path = ScratchFolder() + "/" + name;
  FILE *f = __real_fopen(path.c_str(), "wb");
  if (f == NULL || fwrite(bytes, 1, size, f) != size || __real_fclose(f) != 0)
    FuzzFailure("cannot write " + path);
  return path;
}

void LimitOutputFiles(size_t bytes)
{
  signal(SIGXFSZ, SIG_IGN);
  struct rlimit limit = {bytes, bytes};
  setrlimit(RLIMIT_FSIZE, &limit);
}

void ForgetTrackedBlocks()
{
  blocks->clear();
}

bool DenseStorageIsSmall(const uint8_t *bytes, size_t size, long n, long d)
{
  static const char marker[] = "[MULTILABEL, SPARSE]";
  bool sparse_lines = size >= strlen(marker) && strncasecmp((const char *)bytes, marker, strlen(marker)) == 0;
  return !sparse_lines || (n > 0 && (double)n * d <= 1 << 22);
}

static void ReleaseLeftovers()
{
  for (FILE *f : *streams)
    __real_fclose(f);
  for (void *block : *blocks)
    __real_free(block);
  streams->clear();
  blocks->clear();
}

// Processor time of the process; wall-clock time means little on a loaded machine.
static double ProcessorSeconds()
{
  timespec now;
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
  return now.tv_sec + now.tv_nsec * 1e-9;
}

bool RunReader(const std::function<void()> &reader)
{
  if (blocks == nullptr) {
    blocks = new std::unordered_set<void *>;
    streams = new std::unordered_set<FILE *>;
    SetErrorHandler(ThrowFatalStop);
    SetWarningHandler(ObserveWarning);
  }
  bool finished = true;
  double start = ProcessorSeconds();
  tracking = true;
  try {
    reader();
  } catch (const t_FatalStop &) {
    finished = false;
    // The stop was caught, not ended: the temporary files a converter
    // registered are forgotten here, while their blocks are still tracked.
    ForgetTemporaryFiles();
  }
  fflush(stdout);
  tracking = false;
  double seconds = ProcessorSeconds() - start;
  if (seconds > HANG_SECONDS)
    FuzzFailure("hang: " + std::to_string(seconds) + " s of processor time on one input");
  if (finished && (!blocks->empty() || !streams->empty()))
    FuzzFailure(std::to_string(blocks->size()) + " blocks and " +
                std::to_string(streams->size()) + " streams not released after a normal end");
  ReleaseLeftovers();
  return finished;
}
