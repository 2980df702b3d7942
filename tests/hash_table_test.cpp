/*
 * Exercises the string-keyed hash table: creating and destroying it, growing the entry array past
 * 100, duplicate keys, exact-length matching, the table's own copy of each key, and agreement
 * between the hashed lookup HashSearchEntry and the linear scan HashScanEntries. Entries keep
 * insertion order, so a key's first entry is the one both lookups return.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "core/hash_table.h"
#include "core/random.h"

static t_HashEntry *Add(t_HashTable *table, const char *key, scalar value)
{
  // The entry lives on the stack and its key is cast from const; a later test shows the table
  // keeps a copy of the key rather than this pointer.
  t_HashEntry entry = {(char *)key, value};
  return HashAddEntry(table, &entry);
}

TEST(HashTable, NewTableFindsNothing)
{
  t_HashTable table;
  CreateHashTable(&table);
  EXPECT_EQ(table.size, 0);
  EXPECT_EQ(HashSearchEntry(&table, "1010"), nullptr);
  EXPECT_EQ(HashScanEntries(table.size, table.entries, "1010"), nullptr);
  DestroyHashTable(&table);
  EXPECT_EQ(table.entries, nullptr);
}

TEST(HashTable, GrowsInStepsOfHundredAndKeepsEveryKey)
{
  t_HashTable table;
  CreateHashTable(&table);
  for (int i = 0; i < 100; i++)
    Add(&table, std::to_string(i * 7919).c_str(), i / 10.0);
  Add(&table, "extra", 42);  // the 101st entry grows the array
  EXPECT_EQ(table.size, 101);
  for (int i = 0; i < 100; i++) {
    t_HashEntry *found = HashSearchEntry(&table, std::to_string(i * 7919).c_str());
    ASSERT_NE(found, nullptr);
    EXPECT_EQ(found->ok, i / 10.0);
    // Entries stay at their insertion index after the array grows.
    EXPECT_EQ(found, &table.entries[i]);
  }
  EXPECT_EQ(HashSearchEntry(&table, "extra")->ok, 42);
  DestroyHashTable(&table);
}

TEST(HashTable, FirstValueWinsPrefixesDoNotMatchKeysAreCopied)
{
  t_HashTable table;
  CreateHashTable(&table);
  Add(&table, "101", 0.3);
  Add(&table, "101", 0.7);
  EXPECT_EQ(table.size, 2);
  EXPECT_EQ(HashSearchEntry(&table, "101")->ok, 0.3);
  // The duplicate is stored as a second entry, but lookup returns the first.
  EXPECT_EQ(HashSearchEntry(&table, "101"), &table.entries[0]);
  EXPECT_EQ(HashSearchEntry(&table, "10"), nullptr);
  EXPECT_EQ(HashSearchEntry(&table, "1010"), nullptr);

  char buffer[] = "0110";
  Add(&table, buffer, 0.9);
  // Changing the caller's buffer after adding leaves the stored key as it was.
  buffer[0] = '1';
  EXPECT_EQ(HashSearchEntry(&table, "0110")->ok, 0.9);
  EXPECT_EQ(HashSearchEntry(&table, "1110"), nullptr);
  DestroyHashTable(&table);
}

// The index must give the same answer as a front-to-back scan, for every key
// stored (duplicates included) and for keys never stored.
TEST(HashTable, IndexAgreesWithScanOnManyKeys)
{
  SeedRandomGenerator(17);
  t_HashTable table;
  CreateHashTable(&table);
  std::string key(60, '0');
  for (int i = 0; i < 3000; i++) {
    for (char &c : key)
      c = UniformDraw() < 0.5 ? '0' : '1';
    // The first character and the length are drawn apart from the rest; keys cut short repeat
    // often, which tests duplicates.
    key[0] = '0' + RandomIndex(2);
    key.resize(10 + RandomIndex(50));  // short keys repeat often
    Add(&table, key.c_str(), i);
    key.resize(60, '0');
  }
  for (int i = 0; i < table.size; i++) {
    const char *k = table.entries[i].key;
    // For a duplicate key both lookups must pick the same, earliest entry.
    EXPECT_EQ(HashSearchEntry(&table, k), HashScanEntries(table.size, table.entries, k));
  }
  EXPECT_EQ(HashSearchEntry(&table, "2"), nullptr);
  DestroyHashTable(&table);
}
