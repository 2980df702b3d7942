/*
 * Reads a parameter file into lines of "key: value" settings and loads typed values from them.
 * Each load echoes "key = value" to an echo stream, adding " (*)" when the key is absent and the
 * default is used, and warns when a value that is present cannot be read as written.
 * ReadParameterLines builds the lines and a lower-case key index once, and every Load function
 * then finds its key through FindSetting. LoadCatalogueRow maps one catalogue row onto a loader
 * and a field of t_Parameters. LoadGlobalParameters first checks the file's first line, then runs
 * every row in order.
 */
#include "param_loader.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <string>
#include <strings.h>

#include "errors.h"
#include "unmatched_keys.h"

// Keys longer than this are looked up by a scan of the lines: the index holds
// the text before each colon within this many characters of a line's start.
static const size_t indexed_key_length = 256;

static std::string LowerCase(const char *text, size_t length)
{
  std::string lower(text, length);
  for (char &c : lower)
    c = (char)tolower((unsigned char)c);
  return lower;
}

static void IndexLine(t_ParameterLines *text, size_t number)
{
  const std::string &line = text->lines[number];
  // Colons at offsets 0 to 256 are indexed, which allows keys up to indexed_key_length characters.
  // Every such colon adds a key, so a line "a:b: 1" is found under both "a" and "a:b".
  size_t limit = std::min(line.size(), indexed_key_length + 1);
  for (size_t at = 0; at < limit; at++)
    if (line[at] == ':')
      text->first_line.emplace(LowerCase(line.data(), at), number);
}

// Lines end with LF or CRLF; a last line without a line end counts as well.
void ReadParameterLines(FILE *f, const char *reader, t_ParameterLines *text)
{
  text->lines.clear();
  text->first_line.clear();
  std::string content;
  char buffer[65536];
  size_t got;
  // The whole file is read into memory first; ferror afterwards tells a read error apart from end
  // of file.
  while ((got = fread(buffer, 1, sizeof buffer, f)) > 0)
    content.append(buffer, got);
  if (ferror(f))
    OnErrorExit(READ_FAILED, reader);
  size_t start = 0;
  while (start < content.size()) {
    size_t end = content.find('\n', start);
    if (end == std::string::npos)
      end = content.size();
    // A CR is dropped only directly before the LF or the end, so "a\r\nb" gives "a" and "b". A
    // final LF adds no empty line, because the loop stops once start reaches the size.
    size_t stop = end > start && content[end - 1] == '\r' ? end - 1 : end;
    text->lines.emplace_back(content, start, stop - start);
    start = end + 1;
  }
  for (size_t i = 0; i < text->lines.size(); i++)
    IndexLine(text, i);
}

// The key's setting line, or NULL; value_at is the index just past the colon.
static const std::string *FindSetting(const t_ParameterLines &text, const char *key,
                                      size_t *value_at)
{
  // Both lookups find only lines that start with the key followed directly by a colon, so the
  // value always begins at length + 1; matching ignores case.
  size_t length = strlen(key);
  *value_at = length + 1;
  if (length <= indexed_key_length) {
    auto found = text.first_line.find(LowerCase(key, length));
    return found == text.first_line.end() ? NULL : &text.lines[found->second];
  }
  // For long keys, a line matches when it starts with the key, in any case, and a colon follows at
  // once.
  for (const std::string &line : text.lines)
    if (line.size() > length && line[length] == ':' && strncasecmp(line.c_str(), key, length) == 0)
      return &line;
  return NULL;
}

void WarnUnreadSetting(const char *key, const std::string &found, const std::string &used,
                       const std::string &reason, const char *const *names, int count)
{
  std::string text = "parameter \"" + std::string(key) + "\": " + QuotedInput(found) +
                     " read as " + used;
  if (!reason.empty())
    text += " (" + reason + ")";
  if (names != NULL) {
    text += "; names accepted:";
    for (int i = 0; i < count; i++)
      text += std::string(i == 0 ? " " : ", ") + names[i];
  }
  Warning(text);
}

static bool IsBlank(char c)
{
  return c == ' ' || c == '\t';
}

// The text after the colon without the blanks around it, up to a NUL as the
// readers see it.
static std::string ValueText(const std::string &line, size_t at)
{
  // c_str stops at an embedded NUL, so any text after one is not part of the value.
  const char *value = line.c_str() + at;
  size_t begin = 0, end = strlen(value);
  while (begin < end && IsBlank(value[begin]))
    begin++;
  while (end > begin && IsBlank(value[end - 1]))
    end--;
  return std::string(value + begin, end - begin);
}

static const char *BooleanName(bool value)
{
  return value ? "true" : "false";
}

// What follows a number: only blanks may.
static bool OnlyBlanks(const char *text)
{
  while (IsBlank(*text))
    text++;
  return *text == '\0';
}

int LoadInteger(const t_ParameterLines &text, const char *key, int default_value, FILE *echo)
{
  size_t at;
  const std::string *line = FindSetting(text, key, &at);
  if (line == NULL) {
    fprintf(echo, "%s = %d (*)\n", key, default_value);
    return default_value;
  }
  const char *start = line->c_str() + at;
  char *end;
  errno = 0;
  long value = strtol(start, &end, 10);
  // strtol returns a long and skips leading white space. Where long is wider than int, the bounds
  // test catches values past int, and ERANGE catches those past long: "Key: 3000000000" gives
  // 2147483647 with an out-of-range warning.
  bool clamped = value > INT_MAX || value < INT_MIN || errno == ERANGE;
  // Out-of-range values are clamped; the echo shows the value used.
  if (value > INT_MAX)
    value = INT_MAX;
  if (value < INT_MIN)
    value = INT_MIN;
  fprintf(echo, "%s = %d\n", key, (int)value);
  // With no digits at all, strtol gives 0, which is echoed and returned.
  if (end == start)
    WarnUnreadSetting(key, ValueText(*line, at), std::to_string(value), "not a number");
  else if (clamped)
    WarnUnreadSetting(key, ValueText(*line, at), std::to_string(value), "out of range");
  else if (!OnlyBlanks(end))
    WarnUnreadSetting(key, ValueText(*line, at), std::to_string(value),
                      "text after the number ignored");
  return (int)value;
}

// A boolean is true exactly when the second character after the colon is T
// or t, so that "Key: T..." reads as true; written directly after the colon,
// "true" is taken as true as well.
bool LoadBoolean(const t_ParameterLines &text, const char *key, bool default_value, FILE *echo)
{
  size_t at;
  const std::string *line = FindSetting(text, key, &at);
  if (line == NULL) {
    fprintf(echo, "%s = %s (*)\n", key, BooleanName(default_value));
    return default_value;
  }
  std::string word = ValueText(*line, at);
  std::string lower = LowerCase(word.c_str(), word.size());
  // Worked cases: "Key: T" and "Key: true" are true from the character at at + 1. In "Key:true"
  // that character is 'r', so it reads false, and only the unspaced rule makes it true. "Key:
  // true" with two blanks is false and warns that one blank must follow. "Key: Tomato" is true but
  // warns that it is not true or false.
  bool unspaced = at < line->size() && (*line)[at] != '\0' && !IsBlank((*line)[at]);
  bool value = at + 1 < line->size() && ((*line)[at + 1] == 'T' || (*line)[at + 1] == 't');
  if (unspaced && lower == "true")
    value = true;
  fprintf(echo, "%s = %s\n", key, BooleanName(value));
  bool meant_true = lower == "true" || lower == "t";
  bool meant_false = lower == "false" || lower == "f";
  if (!meant_true && !meant_false)
    WarnUnreadSetting(key, word, BooleanName(value), "not true or false");
  else if (meant_true != value)
    WarnUnreadSetting(key, word, BooleanName(value),
                      unspaced ? "a blank must follow the colon"
                               : "one blank, not more, must follow the colon");
  return value;
}

scalar LoadReal(const t_ParameterLines &text, const char *key, scalar default_value, FILE *echo)
{
  size_t at;
  const std::string *line = FindSetting(text, key, &at);
  if (line == NULL) {
    fprintf(echo, "%s = %lf (*)\n", key, default_value);
    return default_value;
  }
  const char *start = line->c_str() + at;
  char *end;
  scalar value = strtod(start, &end);
  fprintf(echo, "%s = %lf\n", key, value);
  char used[64];
  snprintf(used, sizeof used, "%g", value);
  if (end == start)
    WarnUnreadSetting(key, ValueText(*line, at), used, "not a number");
  else if (!OnlyBlanks(end))
    WarnUnreadSetting(key, ValueText(*line, at), used, "text after the number ignored");
  return value;
}

int LoadEnumerate(const t_ParameterLines &text, const char *key, const char *const *names,
                  int count, int default_index, FILE *echo)
{
  size_t at;
  const std::string *found = FindSetting(text, key, &at);
  if (found == NULL) {
    fprintf(echo, "%s = %s (*)\n", key, names[default_index]);
    return default_index;
  }
  const std::string &line = *found;
  // The value starts at the second character after the colon.
  size_t begin = at + 1, end = line.size();
  // The first character after the colon is skipped whatever it is: "Key:Fast" looks up "ast",
  // fails, and the warning adds that a blank must follow the colon.
  while (begin < end && (line[begin] == ' ' || line[begin] == '\t'))
    begin++;
  while (end > begin && (line[end - 1] == ' ' || line[end - 1] == '\t'))
    end--;
  std::string value = begin < end ? line.substr(begin, end - begin) : std::string();
  int index = -1;
  // The first name equal to the value, ignoring case, wins; an empty value matches only an empty
  // name.
  for (int i = 0; i < count; i++)
    if (strcasecmp(value.c_str(), names[i]) == 0) {
      index = i;
      break;
    }
  // An unknown value echoes and returns the default, and the warning lists every accepted name.
  fprintf(echo, "%s = %s\n", key, names[index < 0 ? default_index : index]);
  if (index >= 0)
    return index;
  bool unspaced = at < line.size() && line[at] != '\0' && !IsBlank(line[at]);
  WarnUnreadSetting(key, ValueText(line, at), std::string(names[default_index]) + ", the default",
                    unspaced ? "a blank must follow the colon" : "", names, count);
  return default_index;
}

static void CopyString(const char *key, const std::string &value, char *destination,
                       size_t capacity)
{
  // capacity counts the terminating NUL, so at most capacity - 1 characters fit. A longer value,
  // the default included, ends the run rather than being cut.
  if (value.size() >= capacity) {
    std::string message = "LoadString: value of \"" + std::string(key) + "\" longer than " +
                          std::to_string(capacity - 1) + " characters";
    OnErrorExit(INVALID_ARGUMENTS, message.c_str());
  }
  memcpy(destination, value.c_str(), value.size() + 1);
}

void LoadString(const t_ParameterLines &text, const char *key, const char *default_text,
                char *destination, size_t capacity, FILE *echo)
{
  size_t at;
  size_t open = std::string::npos, close = std::string::npos;
  const std::string *line = FindSetting(text, key, &at);
  if (line != NULL) {
    // The value lies between the first two double quotes anywhere on the line, and text around
    // them is ignored. A line with fewer than two quotes falls back to the default with a warning.
    open = line->find('"');
    if (open != std::string::npos)
      close = line->find('"', open + 1);
  }
  if (close == std::string::npos) {
    CopyString(key, default_text, destination, capacity);
    fprintf(echo, "%s = \"%s\" (*)\n", key, destination);
    if (line != NULL)
      WarnUnreadSetting(key, ValueText(*line, at), "\"" + std::string(destination) + "\", the default",
                        "the value must stand between double quotes");
    return;
  }
  CopyString(key, line->substr(open + 1, close - open - 1), destination, capacity);
  fprintf(echo, "%s = \"%s\"\n", key, destination);
}

// The readers over an open file read it whole from its start.
static t_ParameterLines ReadFromStart(FILE *f, const char *reader)
{
  t_ParameterLines text;
  // Each FILE overload rewinds and reparses the whole file for its one key, so loading many keys
  // this way reads the file once per key.
  rewind(f);
  ReadParameterLines(f, reader, &text);
  return text;
}

int LoadInteger(FILE *f, const char *key, int default_value, FILE *echo)
{
  return LoadInteger(ReadFromStart(f, "LoadInteger"), key, default_value, echo);
}

bool LoadBoolean(FILE *f, const char *key, bool default_value, FILE *echo)
{
  return LoadBoolean(ReadFromStart(f, "LoadBoolean"), key, default_value, echo);
}

scalar LoadReal(FILE *f, const char *key, scalar default_value, FILE *echo)
{
  return LoadReal(ReadFromStart(f, "LoadReal"), key, default_value, echo);
}

int LoadEnumerate(FILE *f, const char *key, const char *const *names, int count,
                  int default_index, FILE *echo)
{
  return LoadEnumerate(ReadFromStart(f, "LoadEnumerate"), key, names, count, default_index, echo);
}

void LoadString(FILE *f, const char *key, const char *default_text, char *destination,
                size_t capacity, FILE *echo)
{
  LoadString(ReadFromStart(f, "LoadString"), key, default_text, destination, capacity, echo);
}

void LoadCatalogueRow(const t_ParameterLines &text, const t_CatalogueRow *catalogue_row,
                      t_Parameters *p)
{
  // The row is copied so that prepare may change its copy without changing the catalogue entry.
  t_CatalogueRow row = *catalogue_row;
  if (row.prepare != NULL)
    row.prepare(p, &row);
  // field is a byte offset into t_Parameters, and the loaded value's bytes are copied there, so
  // the field must have the loader's type. With NO_FIELD the value is only echoed and passed to
  // apply.
  char *field = row.field == NO_FIELD ? NULL : (char *)p + row.field;
  FILE *echo = p->out_file;
  scalar value = 0;
  switch (row.type) {
  case ptInteger: {
    int v = LoadInteger(text, row.key, (int)row.default_value, echo);
    if (field != NULL)
      memcpy(field, &v, sizeof v);
    // value carries the result to apply as a scalar: booleans as 0 or 1, enumerations as their
    // index; strings leave it 0.
    value = v;
    break;
  }
  case ptReal: {
    scalar v = LoadReal(text, row.key, row.default_value, echo);
    if (field != NULL)
      memcpy(field, &v, sizeof v);
    value = v;
    break;
  }
  case ptBoolean: {
    bool v = LoadBoolean(text, row.key, row.default_value != 0, echo);
    if (field != NULL)
      memcpy(field, &v, sizeof v);
    value = v;
    break;
  }
  case ptEnumeration: {
    int v = LoadEnumerate(text, row.key, row.table->names, row.table->count,
                          (int)row.default_value, echo);
    if (field != NULL)
      memcpy(field, &v, sizeof v);
    value = v;
    break;
  }
  case ptString:
    LoadString(text, row.key, row.default_text, field, row.capacity, echo);
    break;
  }
  if (row.apply != NULL)
    row.apply(p, value);
}

// A rule of 27 horizontal box-drawing characters that frames the echoed parameter list.
static const char separator[] =
  "\u2500\u2500\u2500\u2500\u2500\u2500\u2500\u2500\u2500\u2500\u2500\u2500\u2500\u2500"
  "\u2500\u2500\u2500\u2500\u2500\u2500\u2500\u2500\u2500\u2500\u2500\u2500\u2500";

void LoadGlobalParameters(t_Parameters *p, const char *path, const char *program,
                          const char *const *own_keys)
{
  SetDefaultsParameterValues(p);
  FILE *f = fopen(path, "r");
  if (f == NULL)
    OnErrorExit(INVALID_ARGUMENTS, (std::string("Cannot open parm file: ") + path).c_str());
  t_ParameterLines text;
  ReadParameterLines(f, "LoadGlobalParameters", &text);
  fclose(f);
  // Line 1 carries the program identifier from its tenth character on.
  size_t length = strlen(program);
  // The identifier must start at offset 9 and match case-sensitively, and anything may follow it.
  // For program "abc", a first line whose characters 9 to 11 are "abc" passes; an empty file
  // fails.
  if (text.lines.empty() || text.lines[0].size() < 9 + length ||
      text.lines[0].compare(9, length, program) != 0)
    OnErrorExit(INVALID_ARGUMENTS,
                (std::string("Parameters not for this program: ") + path + ":1").c_str());
  fprintf(p->out_file, "Parameters (* = default)\n%s\n", separator);
  // Rows load in catalogue order, each echoing one line, so the echo follows the catalogue rather
  // than the file.
  for (int i = 0; i < catalogue_size; i++)
    LoadCatalogueRow(text, &catalogue[i], p);
  // Unmatched settings are checked only after every row has been loaded.
  WarnUnmatchedSettings(text, KnownKeys(own_keys));
  fprintf(p->out_file, "%s\n%s\n", separator, separator);
  ApplyConsistencyRules(p);
}
