/*
 * Stores keys with their values in an append-only array and finds them through a separate
 * open-addressing index of entry numbers. HashAddEntry copies the key, records its hash in the
 * parallel hashes array and places the entry with FindSlot, doubling the index through GrowIndex
 * once it passes half full. HashSearchEntry hashes and probes the same way, while HashScanEntries
 * scans instead. CreateHashTable must run before any add or search.
 */
#include "hash_table.h"

#include <cstdlib>
#include <cstring>

#include "errors.h"
#include "memory.h"

// Eight bytes at a time in four independent lanes: keys are as long as the
// training set, and a byte-wise hash would cost more than the scan it replaces.
static uint64_t HashKey(const char *key)
{
  const uint64_t multiplier = 0x9E3779B97F4A7C15ULL;
  size_t length = strlen(key), i = 0;
  uint64_t lane[4] = {length, 1, 2, 3};
  // Only whole 32-byte blocks go through the lanes: a 40-byte key takes one block and leaves 8
  // bytes for the byte-wise loop, while a 10-byte key skips the lanes entirely.
  for (; i + 32 <= length; i += 32)
    for (int j = 0; j < 4; j++) {
      uint64_t word;
      // memcpy reads the eight bytes without assuming the key is aligned for uint64_t.
      memcpy(&word, key + i + 8 * j, 8);
      lane[j] = (lane[j] ^ word) * multiplier;
      lane[j] ^= lane[j] >> 29;
    }
  uint64_t h = lane[0] ^ (lane[1] * 3) ^ (lane[2] * 5) ^ (lane[3] * 7);
  for (; i < length; i++)
    h = (h ^ (unsigned char)key[i]) * 1099511628211ULL;
  h ^= h >> 31;
  h *= multiplier;
  return h ^ (h >> 29);
}

bool EqualKeys(const char *a, const char *b)
{
  return strcmp(a, b) == 0;
}

void CreateHashTable(t_HashTable *table)
{
  table->entries = (t_HashEntry *)AllocateMemory(100, sizeof(t_HashEntry),
                                                 "CreateHashTable: ht->entries");
  table->hashes = (uint64_t *)AllocateMemory(100, sizeof(uint64_t),
                                             "CreateHashTable: ht->entries");
  table->slot_count = 256;
  // calloc zeroes the index because 0 marks an empty slot, and 256 is a power of two, as the
  // masking in FindSlot needs.
  table->slots = (int *)calloc(table->slot_count, sizeof(int));
  if (table->slots == NULL)
    OnErrorExit(MEMORY_ERROR, "CreateHashTable: ht->entries");
  table->size = 0;
  table->indexed = 0;
}

void DestroyHashTable(t_HashTable *table)
{
  if (table->entries == NULL)
    OnErrorExit(MEMORY_ERROR, "Attempt to free NULL pointer");
  for (int i = 0; i < table->size; i++)
    FreeMemory((void **)&table->entries[i].key);
  FreeMemory((void **)&table->entries);
  FreeMemory((void **)&table->hashes);
  FreeMemory((void **)&table->slots);
  table->size = 0;
}

// Slot holding the key's first entry, or the empty slot where it belongs.
static int FindSlot(const t_HashTable *table, const char *key, uint64_t hash)
{
  // Linear probing from hash & mask: with 256 slots a hash ending in 0xFF starts at slot 255, and
  // the next probe wraps to 0. The loop ends because the index is kept at most half full, so an
  // empty slot always exists.
  int mask = table->slot_count - 1;
  int s = (int)(hash & mask);
  while (table->slots[s] != 0) {
    int e = table->slots[s] - 1;
    if (table->hashes[e] == hash && EqualKeys(table->entries[e].key, key))
      return s;
    s = (s + 1) & mask;
  }
  return s;
}

t_HashEntry *HashSearchEntry(const t_HashTable *table, const char *key)
{
  if (table->size <= 0)
    return NULL;
  int s = FindSlot(table, key, HashKey(key));
  return table->slots[s] == 0 ? NULL : &table->entries[table->slots[s] - 1];
}

t_HashEntry *HashScanEntries(int size, t_HashEntry *entries, const char *key)
{
  for (int i = 0; i < size; i++)
    if (EqualKeys(entries[i].key, key))
      return &entries[i];
  return NULL;
}

static void GrowIndex(t_HashTable *table)
{
  int old_count = table->slot_count;
  int *old_slots = table->slots;
  table->slot_count = old_count * 2;
  table->slots = (int *)calloc(table->slot_count, sizeof(int));
  if (table->slots == NULL)
    OnErrorExit(MEMORY_ERROR, "HasdAddEntry: ht.entries");
  int mask = table->slot_count - 1;
  for (int i = 0; i < old_count; i++)
    if (old_slots[i] != 0) {
      // Keys in the old index are already distinct, so reinsertion needs only the stored hash and
      // an empty slot, never a key comparison.
      int s = (int)(table->hashes[old_slots[i] - 1] & mask);
      while (table->slots[s] != 0)
        s = (s + 1) & mask;
      table->slots[s] = old_slots[i];
    }
  free(old_slots);
}

t_HashEntry *HashAddEntry(t_HashTable *table, const t_HashEntry *entry)
{
  // Capacity starts at 100 and is full exactly when size is a multiple of 100: at size 100 both
  // arrays grow to 200 before entry 100 is written.
  if (table->size > 0 && table->size % 100 == 0) {
    size_t grown = (size_t)table->size + 100;
    void *e = realloc(table->entries, grown * sizeof(t_HashEntry));
    if (e == NULL)
      OnErrorExit(MEMORY_ERROR, "HasdAddEntry: ht.entries");
    table->entries = (t_HashEntry *)e;
    void *h = realloc(table->hashes, grown * sizeof(uint64_t));
    if (h == NULL)
      OnErrorExit(MEMORY_ERROR, "HasdAddEntry: ht.entries");
    table->hashes = (uint64_t *)h;
  }
  size_t length = strlen(entry->key);
  t_HashEntry *added = &table->entries[table->size];
  added->key = (char *)AllocateMemory(length + 1, 1, "HashAddEntry: ht.entries[ht->size].key");
  memcpy(added->key, entry->key, length + 1);
  added->ok = entry->ok;
  uint64_t hash = HashKey(added->key);
  table->hashes[table->size] = hash;
  table->size++;
  // The index keeps the first entry of a key: a later equal key is never found.
  int s = FindSlot(table, added->key, hash);
  // Slots hold entry number plus one, so the new entry at index size - 1 is stored as size.
  if (table->slots[s] == 0) {
    table->slots[s] = table->size;
    table->indexed++;
    // With 256 slots, the 129th distinct key makes 2 * 129 exceed 256, and the index doubles to
    // 512.
    if (2 * table->indexed > table->slot_count)
      GrowIndex(table);
  }
  return added;
}
