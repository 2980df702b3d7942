/*
 * Writes a parameter-file template from the catalogue, with each key's built-in default and the
 * notes a user needs. WriteParameterTemplate fills a fresh record with defaults and prepares every
 * catalogue row against it. It then writes the header and walks the prepared rows in catalogue
 * order, writing each exact key spelling once, after its group title when that key opens a group.
 * For each key, WriteKey gathers every row the same file line would set, ignoring case, and turns
 * them into wrapped comment lines. It then writes the key line, commented out when one line cannot
 * reproduce every reading's default.
 */
#include "param_template.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <string>
#include <strings.h>
#include <vector>

#include "catalogue.h"

// Lines stay within what a reader of 99-character pieces takes whole.
static const size_t LINE_LIMIT = 99;

// Greedy word wrap on blanks. A word moves to a fresh "#" line only if the current line already
// holds a word, so a word longer than the limit still gets a line of its own. Two blanks in a row
// add an empty word.
static void WriteComment(FILE *f, const std::string &text)
{
  std::string line = "#";
  size_t at = 0;
  while (at < text.size()) {
    size_t end = text.find(' ', at);
    if (end == std::string::npos)
      end = text.size();
    std::string word = text.substr(at, end - at);
    if (line.size() > 1 && line.size() + 1 + word.size() > LINE_LIMIT) {
      fprintf(f, "%s\n", line.c_str());
      line = "#";
    }
    line += " " + word;
    at = end + 1;
  }
  fprintf(f, "%s\n", line.c_str());
}

// The shortest decimal that reads back as the same value.
static std::string RealText(scalar value)
{
  // Tries 1 to 17 significant digits and stops at the first text that strtod reads back as equal;
  // if none matches, the 17-digit text is kept. For example, 0.1 stops at "0.1" with one digit.
  char text[64];
  for (int digits = 1; digits <= 17; digits++) {
    snprintf(text, sizeof text, "%.*g", digits, value);
    if (strtod(text, NULL) == value)
      break;
  }
  return text;
}

// An enumeration default is an index into the row's name table; an integer default is truncated by
// the cast.
static std::string ValueText(const t_CatalogueRow *row)
{
  switch (row->type) {
  case ptInteger:
    return std::to_string((int)row->default_value);
  case ptReal:
    return RealText(row->default_value);
  case ptBoolean:
    return row->default_value != 0 ? "true" : "false";
  case ptEnumeration:
    return row->table->names[(int)row->default_value];
  case ptString:
    return "\"" + std::string(row->default_text) + "\"";
  }
  return "";
}

// A row with a prepare hook and no alternative key takes its default from settings read before it,
// so the template cannot state it as a fixed value.
static bool DefaultIsDerived(const t_CatalogueRow *row)
{
  return row->prepare != NULL && row->alternative_key == NULL;
}

static std::string Quoted(const char *key)
{
  return "\"" + std::string(key) + "\"";
}

static std::string NameList(const t_NameTable *table)
{
  std::string list = "one of:";
  for (int i = 0; i < table->count; i++)
    list += std::string(" ") + table->names[i] + (i + 1 < table->count ? "," : "");
  return list;
}

// Everything one line of the file would set: the readings of every key that
// matches it, and the other keys that share a setting with them.
struct t_KeyReadings {
  std::vector<t_CatalogueRow> rows;  // prepared with the defaults read before
  std::vector<std::string> same_line_keys;
  std::vector<std::string> notes;
  bool active;
};

// Rows are gathered in catalogue order. A spelling that differs from key only by case is added
// once per such row. One differing default text, or any derived default, makes the line inactive.
static t_KeyReadings CollectReadings(const char *key, const std::vector<t_CatalogueRow> &prepared)
{
  t_KeyReadings readings;
  readings.active = true;
  for (const t_CatalogueRow &row : prepared)
    if (strcasecmp(row.key, key) == 0) {
      readings.rows.push_back(row);
      if (strcmp(row.key, key) != 0)
        readings.same_line_keys.push_back(row.key);
    }
  for (const t_CatalogueRow &row : readings.rows)
    if (DefaultIsDerived(&row) || ValueText(&row) != ValueText(&readings.rows[0]))
      readings.active = false;
  return readings;
}

// Requires a row whose key equals key exactly; WriteKey only passes such keys. A row of a
// different key that writes the same field decides if it comes after that first row, because its
// reading overwrites.
static void AddSharingNotes(const char *key, const std::vector<t_CatalogueRow> &prepared,
                            t_KeyReadings *readings)
{
  size_t first = 0;
  while (strcmp(prepared[first].key, key) != 0)
    first++;
  for (const t_CatalogueRow &own : readings->rows) {
    if (own.field == NO_FIELD)
      continue;
    for (size_t i = 0; i < prepared.size(); i++) {
      const t_CatalogueRow &other = prepared[i];
      if (other.field != own.field || strcasecmp(other.key, key) == 0)
        continue;
      std::string note = "shares its setting with " + Quoted(other.key) +
                         (i > first ? ", read later, which decides"
                                    : ", read earlier; this key decides");
      if (std::find(readings->notes.begin(), readings->notes.end(), note) ==
          readings->notes.end())
        readings->notes.push_back(note);
    }
  }
}

// For three readings with defaults 1, 2 and 3, the loop builds "1", then ", 2", then " and 3",
// giving "read 3 times, with defaults 1, 2 and 3; …". These notes are skipped when other spellings
// exist.
static void AddReadingNotes(const t_KeyReadings *readings, std::vector<std::string> *notes)
{
  const std::vector<t_CatalogueRow> &rows = readings->rows;
  bool defaults_differ = false, fields_differ = false;
  for (const t_CatalogueRow &row : rows) {
    defaults_differ = defaults_differ || ValueText(&row) != ValueText(&rows[0]);
    fields_differ = fields_differ || row.field != rows[0].field;
  }
  std::string times = "read " + std::to_string(rows.size()) + " times";
  if (readings->same_line_keys.empty() && defaults_differ) {
    std::string defaults;
    for (size_t i = 0; i < rows.size(); i++)
      defaults += (i == 0 ? "" : i + 1 == rows.size() ? " and " : ", ") + ValueText(&rows[i]);
    notes->push_back(times + ", with defaults " + defaults + "; one line sets every reading");
  } else if (readings->same_line_keys.empty() && fields_differ) {
    notes->push_back(times + ", into different settings; one line sets them all");
  }
  for (const std::string &other : readings->same_line_keys)
    notes->push_back("keys compare without case, so this line also sets " +
                     Quoted(other.c_str()));
}

static void WriteKey(FILE *f, const char *key, const std::vector<t_CatalogueRow> &prepared)
{
  t_KeyReadings readings = CollectReadings(key, prepared);
  // The exact spelling is always among the rows, since the key came from one of them.
  const t_CatalogueRow &row =
    *std::find_if(readings.rows.begin(), readings.rows.end(),
                  [key](const t_CatalogueRow &r) { return strcmp(r.key, key) == 0; });
  std::vector<std::string> notes;
  if (row.type == ptEnumeration)
    notes.push_back(NameList(row.table));
  if (row.note != NULL)
    notes.push_back(DefaultIsDerived(&row) ? std::string("default: ") + row.note : row.note);
  AddReadingNotes(&readings, &notes);
  AddSharingNotes(key, prepared, &readings);
  notes.insert(notes.end(), readings.notes.begin(), readings.notes.end());
  if (!readings.active)
    notes.push_back(DefaultIsDerived(&row) ? "left unset so that its default follows that rule"
                                           : "left unset so that each reading keeps its own "
                                             "default");
  for (const std::string &note : notes)
    WriteComment(f, note);
  // An inactive key gets a leading '#', so reading the template back leaves its readings at their
  // own defaults.
  fprintf(f, "%s%s: %s\n", readings.active ? "" : "#", key, ValueText(&row).c_str());
  if (row.alternative_key != NULL) {
    t_CatalogueRow alternative = row;
    alternative.default_value = row.alternative_default;
    // The alternative key is always written active, with its own default shown in the row's type.
    fprintf(f, "%s: %s\n", row.alternative_key, ValueText(&alternative).c_str());
  }
}

static void WriteHeader(FILE *f)
{
  // The nine '#' put "multi-label" at the tenth character, as the header comment requires.
  fprintf(f, "#########multi-label parameters\n");
  WriteComment(f, "Template of the parameter file of mlsel: every key with its built-in "
                  "default. The first line must keep \"multi-label\" from its tenth "
                  "character on.");
  WriteComment(f, "A line sets a key when it begins with the key and a colon; every other "
                  "line is ignored, and of several lines for one key the first counts. "
                  "Booleans are true or false after one blank, strings stand between double "
                  "quotes, enumerations take one of the names listed.");
  WriteComment(f, "Keys written after a '#' are unset on purpose: remove the '#' to set them.");
}

void WriteParameterTemplate(FILE *f)
{
  // Defaults taken from earlier readings are those of an empty file.
  t_Parameters *p = new t_Parameters();
  // Defaults are set first so that PreparedRow sees the values an empty file would leave.
  SetDefaultsParameterValues(p);
  std::vector<t_CatalogueRow> prepared;
  for (int i = 0; i < catalogue_size; i++)
    prepared.push_back(PreparedRow(&catalogue[i], p));
  delete p;

  WriteHeader(f);
  std::vector<std::string> written;
  for (const t_CatalogueRow &row : prepared) {
    bool seen = false;
    // The comparison is exact: a key read several times is written once, but a case variant gets
    // its own line.
    for (const std::string &key : written)
      seen = seen || key == row.key;
    if (seen)
      continue;
    for (int g = 0; g < catalogue_groups_size; g++)
      if (strcmp(catalogue_groups[g].first_key, row.key) == 0)
        fprintf(f, "\n# ---- %s\n", catalogue_groups[g].title);
    WriteKey(f, row.key, prepared);
    written.push_back(row.key);
  }
}
