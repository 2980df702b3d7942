/*
 * Finds parameter-file lines that look like settings but match no known key, and warns about each
 * with a suggested key. KnownKeys gathers the toolkit's extra keys, the catalogue keys with their
 * alternatives, and the caller's list. WarnUnmatchedSettings turns that list into a lowercase set,
 * the characters keys use and the longest key length, then hands each line to Slip to tell a slip
 * from a note. ClosestKey supplies the suggestion through a case-blind edit distance.
 */
#include "unmatched_keys.h"

#include <algorithm>
#include <cctype>
#include <iterator>
#include <set>

#include "catalogue.h"
#include "errors.h"

static std::string Lower(const std::string &text)
{
  std::string lower = text;
  for (char &c : lower)
    c = (char)tolower((unsigned char)c);
  return lower;
}

// Keys that programs of the toolkit read beside the catalogue: one parameter
// file may serve them all, so no program warns of another's keys.
static const char *const program_keys[] = {"k-ensemble CV folds", "k-ensemble CV G-mean"};

std::vector<std::string> KnownKeys(const char *const *own_keys)
{
  std::vector<std::string> keys(std::begin(program_keys), std::end(program_keys));
  for (int i = 0; i < catalogue_size; i++) {
    keys.push_back(catalogue[i].key);
    if (catalogue[i].alternative_key != NULL)
      keys.push_back(catalogue[i].alternative_key);
  }
  for (; own_keys != NULL && *own_keys != NULL; own_keys++)
    keys.push_back(*own_keys);
  return keys;
}

// Levenshtein distance over two rows.
static size_t EditDistance(const std::string &a, const std::string &b)
{
  // Only two rows are kept. After the swap at the end of each pass, the last finished row sits in
  // previous, which is why the result is read from there. For "kye" against "key" the result is 2,
  // two replacements.
  std::vector<size_t> previous(b.size() + 1), current(b.size() + 1);
  for (size_t j = 0; j <= b.size(); j++)
    previous[j] = j;
  for (size_t i = 1; i <= a.size(); i++) {
    current[0] = i;
    for (size_t j = 1; j <= b.size(); j++) {
      size_t replace = previous[j - 1] + (a[i - 1] == b[j - 1] ? 0 : 1);
      current[j] = std::min({replace, previous[j] + 1, current[j - 1] + 1});
    }
    std::swap(previous, current);
  }
  return previous[b.size()];
}

std::string ClosestKey(const std::string &text, const std::vector<std::string> &keys)
{
  std::string lower = Lower(text), best;
  // Strict less-than keeps the earliest key among equal distances. With no keys the loop never
  // runs and best stays empty.
  size_t best_distance = (size_t)-1;
  for (const std::string &key : keys) {
    size_t distance = EditDistance(lower, Lower(key));
    if (distance < best_distance) {
      best_distance = distance;
      best = key;
    }
  }
  return best;
}

static bool IsBlank(char c)
{
  return c == ' ' || c == '\t';
}

static std::string Trimmed(const std::string &text)
{
  size_t begin = 0, end = text.size();
  while (begin < end && IsBlank(text[begin]))
    begin++;
  while (end > begin && IsBlank(text[end - 1]))
    end--;
  return text.substr(begin, end - begin);
}

// Why a line is not read as a setting, or empty when it is read or is taken
// for a note.
static std::string Slip(const std::string &line, const std::set<std::string> &known,
                        const std::set<char> &key_characters, size_t longest_key)
{
  size_t colon = line.find(':');
  if (colon == std::string::npos || colon == 0)
    return "";
  std::string key = line.substr(0, colon);
  std::string trimmed = Lower(Trimmed(key));
  // Matching uses the lowercased text with its blanks kept. So "Seed:" matches a key "seed", while
  // " Seed:" or "Seed :" only match once trimmed and get the blank warning.
  if (known.count(Lower(key)) > 0)
    return "";
  if (known.count(trimmed) > 0)
    return "no blank may stand before the key or the colon";
  // A key text is taken for a note when it does not start with a letter, or when it is more than
  // ten characters longer than the longest known key.
  if (!isalpha((unsigned char)line[0]) || key.size() > longest_key + 10)
    return "";
  for (char c : key)
    if (key_characters.count((char)tolower((unsigned char)c)) == 0)
      return "";
  std::string value = Trimmed(line.substr(colon + 1));
  // "see http://..." is a note with an address, not a setting.
  if (value.empty() || value.compare(0, 2, "//") == 0)
    return "";
  return "no such key";
}

void WarnUnmatchedSettings(const t_ParameterLines &text, const std::vector<std::string> &keys)
{
  std::set<std::string> known;
  std::set<char> key_characters = {' '};
  size_t longest_key = 0;
  for (const std::string &key : keys) {
    known.insert(Lower(key));
    for (char c : Lower(key))
      key_characters.insert(c);
    longest_key = std::max(longest_key, key.size());
  }
  std::set<std::string> warned;
  // Index 0, the first line, is skipped; reported numbers count from one.
  for (size_t i = 1; i < text.lines.size(); i++) {
    const std::string &line = text.lines[i];
    std::string slip = Slip(line, known, key_characters, longest_key);
    if (slip.empty())
      continue;
    std::string key = line.substr(0, line.find(':'));
    // The set is keyed on the trimmed lowercase text, so only the first line with a given key text
    // is reported.
    if (!warned.insert(Lower(Trimmed(key))).second)
      continue;
    Warning("parameter file line " + std::to_string(i + 1) + ": " + QuotedInput(key, 80) +
            " is not read (" + slip + "), the line is ignored; did you mean \"" +
            ClosestKey(Trimmed(key), keys) + "\"?");
  }
}
