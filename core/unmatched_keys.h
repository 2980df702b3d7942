#ifndef CORE_UNMATCHED_KEYS_H
#define CORE_UNMATCHED_KEYS_H

#include <string>
#include <vector>

#include "param_loader.h"

// The keys that a loading run knows: the keys that the toolkit's programs
// read beside the catalogue, every catalogue key, the keys that rows read in
// place of others, and the caller's own keys (a NULL-ended list, or NULL).
std::vector<std::string> KnownKeys(const char *const *own_keys);

// The known key nearest to a text by edit distance, ignoring case; of equals
// the first. Empty when no key is known.
std::string ClosestKey(const std::string &text, const std::vector<std::string> &keys);

// Lines that match no key are ignored, as notes may stand anywhere; a line
// that looks like a setting gets one warning on standard error per key text
// (its line number, the text, why it is not read and the closest known key).
// A line looks like a setting when it begins with a letter, the text before
// its first colon is made of the characters that keys use and a value
// follows; or when, blanks removed, its key text is a known key. The first
// line (the program identifier) is not examined.
void WarnUnmatchedSettings(const t_ParameterLines &text, const std::vector<std::string> &keys);

#endif
