/*
 * Finds a named entry anywhere below a directory by depth-first descent and returns its joined
 * path, with JoinPath building each path that is tried.
 */
#include "files.h"

#include <cstring>
#include <dirent.h>
#include <sys/stat.h>

#include "errors.h"

std::string JoinPath(const char *directory, const char *name)
{
  std::string path(directory);
  path += '/';
  path += name;
  return path;
}

int FindFile(const char *name, const char *directory, std::string *path)
{
  DIR *dir = opendir(directory);
  if (dir == NULL)
    OnErrorExit(FILE_ERROR, ("Cannot open datasets directory: " + std::string(directory)).c_str());
  int found = 0;
  struct dirent *entry;
  // A match inside a subdirectory sets found, which also ends the listing at every level above it.
  while (!found && (entry = readdir(dir)) != NULL) {
    if (strcmp(entry->d_name, name) == 0) {
      *path = JoinPath(directory, name);
      found = 1;
    } else if (strcmp(entry->d_name, ".") != 0 && strcmp(entry->d_name, "..") != 0) {
      std::string sub = JoinPath(directory, entry->d_name);
      struct stat status;
      if (stat(sub.c_str(), &status) == 0 && S_ISDIR(status.st_mode))
        found = FindFile(name, sub.c_str(), path);
    }
  }
  closedir(dir);
  return found;
}
