#ifndef CORE_PARAM_LOADER_H
#define CORE_PARAM_LOADER_H

#include <cstdio>
#include <string>
#include <unordered_map>
#include <vector>

#include "catalogue.h"
#include "parameters.h"

// Fills the record from the parameter file, echoing every reading to
// p->out_file, then applies the consistency rules. Failures are fatal. The
// file is read once; a setting whose text cannot be read as written gets one
// warning line on standard error (see WarnUnreadSetting), and so does a line
// that looks like a setting of no key (see WarnUnmatchedSettings). own_keys:
// the keys that the calling program reads itself after loading, NULL-ended,
// or NULL.
void LoadGlobalParameters(t_Parameters *p, const char *path, const char *program,
                          const char *const *own_keys = NULL);

// The lines of a parameter file, without their line ends, and for the text
// before each of the first colons of a line (in lower case) the first line
// that begins with it: a key's setting line is found without a scan.
struct t_ParameterLines {
  std::vector<std::string> lines;
  std::unordered_map<std::string, size_t> first_line;
};

// Reads the whole file from its current position; a read failure ends the
// run (code 5) with the reader's name.
void ReadParameterLines(FILE *f, const char *reader, t_ParameterLines *text);

// Typed readers over the lines read: each takes the first line that begins
// with the key and a colon (case-insensitive), echoes the value used and
// returns it.
int LoadInteger(const t_ParameterLines &text, const char *key, int default_value, FILE *echo);
bool LoadBoolean(const t_ParameterLines &text, const char *key, bool default_value, FILE *echo);
scalar LoadReal(const t_ParameterLines &text, const char *key, scalar default_value, FILE *echo);
int LoadEnumerate(const t_ParameterLines &text, const char *key, const char *const *names,
                  int count, int default_index, FILE *echo);
void LoadString(const t_ParameterLines &text, const char *key, const char *default_text,
                char *destination, size_t capacity, FILE *echo);

// The same readers over an open file, for a program's own keys beside the
// catalogue: each reads the file from its start.
int LoadInteger(FILE *f, const char *key, int default_value, FILE *echo);
bool LoadBoolean(FILE *f, const char *key, bool default_value, FILE *echo);
scalar LoadReal(FILE *f, const char *key, scalar default_value, FILE *echo);
int LoadEnumerate(FILE *f, const char *key, const char *const *names, int count,
                  int default_index, FILE *echo);
void LoadString(FILE *f, const char *key, const char *default_text, char *destination,
                size_t capacity, FILE *echo);

// Reads one catalogue row into its setting.
void LoadCatalogueRow(const t_ParameterLines &text, const t_CatalogueRow *row, t_Parameters *p);

// The one warning for a setting that cannot be read as written: names the
// key, the text found after the colon and the value used, with a reason when
// one helps; for an enumeration also the names accepted (names may be NULL).
void WarnUnreadSetting(const char *key, const std::string &found, const std::string &used,
                       const std::string &reason, const char *const *names = NULL,
                       int count = 0);

#endif
