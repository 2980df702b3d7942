// Lookups per second in the table of evaluated selections: the indexed search
// against a front-to-back scan of the same entries.
// Usage: hash_table_bench [keys] [key length]
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "core/hash_table.h"
#include "core/random.h"

// Keys of a converging population: copies of one selection with a few genes
// flipped, so that most keys share long runs of equal characters.
static std::vector<std::string> MakeKeys(int count, int length)
{
  std::string base(length, '0');
  for (char &c : base)
    c = UniformDraw() < 0.5 ? '0' : '1';
  std::vector<std::string> keys;
  for (int i = 0; i < count; i++) {
    std::string key = base;
    for (int flips = 0; flips < 5; flips++) {
      char &c = key[RandomIndex(length)];
      c = c == '0' ? '1' : '0';
    }
    keys.push_back(key);
  }
  return keys;
}

static double Seconds(std::chrono::steady_clock::time_point since)
{
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - since).count();
}

int main(int argc, char **argv)
{
  int count = argc > 1 ? atoi(argv[1]) : 20000;
  int length = argc > 2 ? atoi(argv[2]) : 2000;
  SeedRandomGenerator(1);
  std::vector<std::string> keys = MakeKeys(count, length);
  t_HashTable table;
  CreateHashTable(&table);
  for (int i = 0; i < count; i++) {
    t_HashEntry entry = {(char *)keys[i].c_str(), (scalar)i};
    HashAddEntry(&table, &entry);
  }

  long found = 0;
  auto start = std::chrono::steady_clock::now();
  for (int i = 0; i < count; i++)
    found += HashSearchEntry(&table, keys[i].c_str()) != NULL;
  double indexed = Seconds(start);

  // The scan is slow: time a sample of lookups spread over the whole table.
  int sample = count < 1000 ? count : 1000;
  long scanned = 0;
  start = std::chrono::steady_clock::now();
  for (int s = 0; s < sample; s++)
    scanned += HashScanEntries(table.size, table.entries, keys[(long)s * count / sample].c_str()) != NULL;
  double scan = Seconds(start);

  double indexed_rate = count / indexed, scan_rate = sample / scan;
  printf("keys: %d of %d characters (found %ld indexed, %ld scanned)\n", count, length, found,
         scanned);
  printf("indexed table: %.0f lookups/s\n", indexed_rate);
  printf("front-to-back scan: %.0f lookups/s\n", scan_rate);
  printf("speed-up: %.0fx\n", indexed_rate / scan_rate);
  DestroyHashTable(&table);
  return 0;
}
