#ifndef FUZZ_FUZZ_SUPPORT_H
#define FUZZ_FUZZ_SUPPORT_H

// Shared by the fuzz targets: every reader takes a path, so each input is
// written to a scratch file; a fatal stop of the toolkit becomes an exception
// that the target catches, after which the memory and files the reader left
// behind are released so that no state leaks into the next input.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>

// The scratch folder of this process (created on first use, emptied after
// every input).
const std::string &ScratchFolder();

// Writes bytes to a file of the scratch folder and returns its path.
std::string WriteScratchFile(const char *name, const uint8_t *bytes, size_t size);

// Runs the reader. A fatal stop with a documented code, a one-line message
// and nothing after it is a valid outcome: true when the reader finished,
// false after such a stop. A stop with an unknown code or a malformed message
// aborts (the fuzzer reports it). Memory and files allocated inside and not
// released are released on a stop; on a normal end they must all be released.
bool RunReader(const std::function<void()> &reader);

// For a reader whose blocks a library releases (LIBSVM frees the model it
// was handed): forgets the blocks recorded so far, which are released.
void ForgetTrackedBlocks();

// The last fatal stop's code and message.
int LastStopCode();
const std::string &LastStopMessage();

// Aborts with the text on standard error: a property of the reader failed.
[[noreturn]] void FuzzFailure(const std::string &text);

// Dense storage gives every instance d values however few its line lists: a
// sparse file announcing many features needs n * d values by design, so a
// target reads it densely only when n * d (from reading it sparsely; n = 0
// when that stopped) is small. Dense lines hold their values, so their storage
// is bounded by the file.
bool DenseStorageIsSmall(const uint8_t *bytes, size_t size, long n, long d);

// Files the process writes stop growing at this size (a write beyond it
// fails), so that a converter asked for huge output fails instead of filling
// the disk.
void LimitOutputFiles(size_t bytes);

// Removes every file of the scratch folder.
void ClearScratchFolder();

#endif
