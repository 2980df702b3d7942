#ifndef CORE_FILES_H
#define CORE_FILES_H

#include <string>

// Depth-first search of the directory tree for an entry called name, in the
// order of the directory listing. Returns 1 and sets path to "directory/name"
// of the first match, or returns 0 and leaves path unchanged. A directory that
// cannot be opened ends the run (code 3).
int FindFile(const char *name, const char *directory, std::string *path);

// "a/b" built without a length limit.
std::string JoinPath(const char *directory, const char *name);

#endif
