#include "param_loader.h"

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <string>
#include <strings.h>

#include "errors.h"

// Reads a whole line, without its line end (LF or CRLF). Returns false at the
// end of the file; any other read failure ends the run with the reader's name.
// Every key reads the file again, and only the loading thread reads it, so
// the characters are read without taking the stream's lock for each.
static bool ReadLine(FILE *f, std::string *line, const char *reader)
{
  line->clear();
  int c;
  while ((c = getc_unlocked(f)) != EOF && c != '\n')
    line->push_back((char)c);
  if (c == EOF) {
    if (ferror(f))
      OnErrorExit(READ_FAILED, reader);
    if (line->empty())
      return false;
  }
  if (!line->empty() && line->back() == '\r')
    line->pop_back();
  return true;
}

// Finds the key's setting line; on success value_at is the index just past the colon.
static bool FindSetting(FILE *f, const char *key, const char *reader, std::string *line,
                        size_t *value_at)
{
  size_t length = strlen(key);
  rewind(f);
  while (ReadLine(f, line, reader))
    if (line->size() > length && (*line)[length] == ':' &&
        strncasecmp(line->c_str(), key, length) == 0) {
      *value_at = length + 1;
      return true;
    }
  return false;
}

static const char *BooleanName(bool value)
{
  return value ? "true" : "false";
}

int LoadInteger(FILE *f, const char *key, int default_value, FILE *echo)
{
  std::string line;
  size_t at;
  if (!FindSetting(f, key, "LoadInteger", &line, &at)) {
    fprintf(echo, "%s = %d (*)\n", key, default_value);
    return default_value;
  }
  errno = 0;
  long value = strtol(line.c_str() + at, NULL, 10);
  // Out-of-range values are clamped; the echo shows the value used.
  if (value > INT_MAX)
    value = INT_MAX;
  if (value < INT_MIN)
    value = INT_MIN;
  fprintf(echo, "%s = %d\n", key, (int)value);
  return (int)value;
}

bool LoadBoolean(FILE *f, const char *key, bool default_value, FILE *echo)
{
  std::string line;
  size_t at;
  if (!FindSetting(f, key, "LoadBoolean", &line, &at)) {
    fprintf(echo, "%s = %s (*)\n", key, BooleanName(default_value));
    return default_value;
  }
  // True exactly when the second character after the colon is T or t.
  bool value = at + 1 < line.size() && (line[at + 1] == 'T' || line[at + 1] == 't');
  fprintf(echo, "%s = %s\n", key, BooleanName(value));
  return value;
}

scalar LoadReal(FILE *f, const char *key, scalar default_value, FILE *echo)
{
  std::string line;
  size_t at;
  if (!FindSetting(f, key, "LoadReal", &line, &at)) {
    fprintf(echo, "%s = %lf (*)\n", key, default_value);
    return default_value;
  }
  scalar value = strtod(line.c_str() + at, NULL);
  fprintf(echo, "%s = %lf\n", key, value);
  return value;
}

int LoadEnumerate(FILE *f, const char *key, const char *const *names, int count,
                  int default_index, FILE *echo)
{
  std::string line;
  size_t at;
  if (!FindSetting(f, key, "LoadEnumerate", &line, &at)) {
    fprintf(echo, "%s = %s (*)\n", key, names[default_index]);
    return default_index;
  }
  // The value starts at the second character after the colon.
  size_t begin = at + 1, end = line.size();
  while (begin < end && (line[begin] == ' ' || line[begin] == '\t'))
    begin++;
  while (end > begin && (line[end - 1] == ' ' || line[end - 1] == '\t'))
    end--;
  std::string value = begin < end ? line.substr(begin, end - begin) : std::string();
  int index = default_index;
  for (int i = 0; i < count; i++)
    if (strcasecmp(value.c_str(), names[i]) == 0) {
      index = i;
      break;
    }
  fprintf(echo, "%s = %s\n", key, names[index]);
  return index;
}

static void CopyString(const char *key, const std::string &value, char *destination,
                       size_t capacity)
{
  if (value.size() >= capacity) {
    std::string message = "LoadString: value of \"" + std::string(key) + "\" longer than " +
                          std::to_string(capacity - 1) + " characters";
    OnErrorExit(INVALID_ARGUMENTS, message.c_str());
  }
  memcpy(destination, value.c_str(), value.size() + 1);
}

void LoadString(FILE *f, const char *key, const char *default_text, char *destination,
                size_t capacity, FILE *echo)
{
  std::string line;
  size_t at;
  size_t open = std::string::npos, close = std::string::npos;
  if (FindSetting(f, key, "LoadString", &line, &at)) {
    open = line.find('"');
    if (open != std::string::npos)
      close = line.find('"', open + 1);
  }
  if (close == std::string::npos) {
    CopyString(key, default_text, destination, capacity);
    fprintf(echo, "%s = \"%s\" (*)\n", key, destination);
    return;
  }
  CopyString(key, line.substr(open + 1, close - open - 1), destination, capacity);
  fprintf(echo, "%s = \"%s\"\n", key, destination);
}

void LoadCatalogueRow(FILE *f, const t_CatalogueRow *catalogue_row, t_Parameters *p)
{
  t_CatalogueRow row = *catalogue_row;
  if (row.prepare != NULL)
    row.prepare(p, &row);
  char *field = row.field == NO_FIELD ? NULL : (char *)p + row.field;
  FILE *echo = p->out_file;
  scalar value = 0;
  switch (row.type) {
  case ptInteger: {
    int v = LoadInteger(f, row.key, (int)row.default_value, echo);
    if (field != NULL)
      memcpy(field, &v, sizeof v);
    value = v;
    break;
  }
  case ptReal: {
    scalar v = LoadReal(f, row.key, row.default_value, echo);
    if (field != NULL)
      memcpy(field, &v, sizeof v);
    value = v;
    break;
  }
  case ptBoolean: {
    bool v = LoadBoolean(f, row.key, row.default_value != 0, echo);
    if (field != NULL)
      memcpy(field, &v, sizeof v);
    value = v;
    break;
  }
  case ptEnumeration: {
    int v = LoadEnumerate(f, row.key, row.table->names, row.table->count,
                          (int)row.default_value, echo);
    if (field != NULL)
      memcpy(field, &v, sizeof v);
    value = v;
    break;
  }
  case ptString:
    LoadString(f, row.key, row.default_text, field, row.capacity, echo);
    break;
  }
  if (row.apply != NULL)
    row.apply(p, value);
}

static const char separator[] =
  "\u2500\u2500\u2500\u2500\u2500\u2500\u2500\u2500\u2500\u2500\u2500\u2500\u2500\u2500"
  "\u2500\u2500\u2500\u2500\u2500\u2500\u2500\u2500\u2500\u2500\u2500\u2500\u2500";

void LoadGlobalParameters(t_Parameters *p, const char *path, const char *program)
{
  SetDefaultsParameterValues(p);
  FILE *f = fopen(path, "r");
  if (f == NULL)
    OnErrorExit(INVALID_ARGUMENTS, (std::string("Cannot open parm file: ") + path).c_str());
  // Line 1 carries the program identifier from its tenth character on.
  std::string first;
  size_t length = strlen(program);
  if (!ReadLine(f, &first, "LoadGlobalParameters") || first.size() < 9 + length ||
      first.compare(9, length, program) != 0) {
    fclose(f);
    OnErrorExit(INVALID_ARGUMENTS,
                (std::string("Parameters not for this program: ") + path + ":1").c_str());
  }
  fprintf(p->out_file, "Parameters (* = default)\n%s\n", separator);
  for (int i = 0; i < catalogue_size; i++)
    LoadCatalogueRow(f, &catalogue[i], p);
  fclose(f);
  fprintf(p->out_file, "%s\n%s\n", separator, separator);
  ApplyConsistencyRules(p);
}
