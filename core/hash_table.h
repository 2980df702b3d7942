#ifndef CORE_HASH_TABLE_H
#define CORE_HASH_TABLE_H

#include <cstdint>

#include "types.h"

// One remembered evaluation: a private copy of the key and its value.
struct t_HashEntry {
  char *key;
  scalar ok;
};

// Append-only table of (key, value) pairs in insertion order; the first value
// stored for a key is the one found. Entries grow in steps of 100. Beside the
// entries an open-addressing index maps a key's hash to its first entry, so a
// lookup costs O(key length) on average instead of a scan of every entry.
struct t_HashTable {
  int size;
  t_HashEntry *entries;
  uint64_t *hashes;  // hash of each entry's key, parallel to entries
  int *slots;        // index: entry number + 1, 0 for an empty slot
  int slot_count;    // a power of two, at least twice the number of indexed keys
  int indexed;       // number of distinct keys in the index
};

void CreateHashTable(t_HashTable *table);
void DestroyHashTable(t_HashTable *table);
// First entry whose key equals the given key, or NULL.
t_HashEntry *HashSearchEntry(const t_HashTable *table, const char *key);
// The same answer by a front-to-back scan of entries 0 .. size-1 (a snapshot).
t_HashEntry *HashScanEntries(int size, t_HashEntry *entries, const char *key);
// Appends a copy of entry->key with entry->ok; does not check for an equal key.
t_HashEntry *HashAddEntry(t_HashTable *table, const t_HashEntry *entry);
bool EqualKeys(const char *a, const char *b);

#endif
